// The least host a plug-in connects to: it offers a services table with no services in it and
// keeps the callbacks the plug-in registers. Enough to ask GetResource, which needs no host
// service.
#pragma once

#include <cstring>

#include "client/host/abi.h"

namespace bare {

struct Host {
    VsHost host{};
    VsHostServices services{};
    const VsClientCallbacks* callbacks = nullptr;

    Host() {
        host.version = VS_HOST_VERSION;
        host.size = sizeof(VsHost);
        host.ctx = this;
        host.getInterface = &getInterface;
        host.registerClient = &registerClient;
        services.version = VS_HOST_SERVICES_VERSION;
        services.size = sizeof(VsHostServices);
        services.ctx = this;
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

  private:
    static const void* VS_CALL getInterface(const VsHost* self, const char* id) {
        Host* me = static_cast<Host*>(self->ctx);
        return std::strcmp(id, VS_HOST_SERVICES_ID) == 0 ? &me->services : nullptr;
    }
    static int32_t VS_CALL registerClient(const VsHost* self, const VsClientCallbacks* callbacks) {
        static_cast<Host*>(self->ctx)->callbacks = callbacks;
        return 0;
    }
};

}  // namespace bare
