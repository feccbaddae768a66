// The plug-in's face towards the host: its one export and the seven callbacks.
#pragma once

#include <string>

#include "client/host/abi.h"

#if defined(_WIN32)
#define VARSYNC_EXPORT  // exported through the module definition file
#else
#define VARSYNC_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VARSYNC_EXPORT int32_t VS_EXPORT_CALL ApiClientInit(void* module, const VsHost* host,
                                                               int32_t protocolVersion,
                                                               void* reserved);

// The callback table that ApiClientInit registers.
const VsClientCallbacks& clientCallbacks();

// The path of the plug-in's own file; empty when it cannot be found.
std::string pluginFilePath();
