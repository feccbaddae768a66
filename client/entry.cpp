#include "client/entry.h"

#include "client/commands.h"
#include "client/dialog_events.h"
#include "client/host/services.h"
#include "client/menu.h"
#include "client/state.h"
#include "resources/dialogs.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;

// Callbacks of the plug-in that are running now: a Command, Initialize or Quit that arrives while
// one runs (inside a modal dialog, say) is ignored, so that the running command goes on
// undisturbed.
int gRunning = 0;

bool insideCallback() {
    return gRunning > 0;
}

// Nothing thrown inside the plug-in may reach the host: every callback ends here.
template <typename Body>
int32_t guarded(Body body) {
    ++gRunning;
    try {
        body();
    } catch (...) {
    }
    --gRunning;
    return kOk;
}

int32_t VS_CALL onInitialize(int32_t kind) {
    if (insideCallback()) return kOk;
    return guarded([&] { initializeMenus(kind); });
}

// The plug-in forgets its state: documents it remembered belong to the session that ends.
int32_t VS_CALL onQuit(void) {
    if (insideCallback()) return kOk;
    return guarded([] { resetClientState(); });
}

int32_t VS_CALL onCommand(int32_t number) {
    if (insideCallback()) return kOk;
    return guarded([&] { dispatchCommand(number); });
}

int32_t VS_CALL onMessage(int32_t, int32_t, int32_t) {
    return kOk;
}

int32_t VS_CALL onDialogEvent(int32_t dialogNumber, int32_t item, int32_t modifiers) {
    return guarded([&] { routeDialogEvent(dialogNumber, item, modifiers); });
}

int32_t VS_CALL onNotify(int32_t, VsObjectId, const char*, int32_t) {
    return kOk;
}

// The path stays valid for as long as the plug-in is loaded.
const std::string* ownPath() {
    static const std::string path = pluginFilePath();
    return &path;
}

#if defined(_WIN32)
// The DLL's own module, asked of the loader by an address inside it: the handle the host passes
// may be NULL or another module's, and would then search the host's executable.
HMODULE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

// The DLL's own resources, as the resource compiler wrote them. Only names of our dialogs count,
// spelled exactly: the Win32 lookup alone would also accept them in other letter cases.
int32_t findModuleResource(int32_t type, const char* name, VsResource* out) {
    if (type != kResourceTypeDialog && type != kResourceTypeItems) return kFailed;
    if (!findDialogDescription(name)) return kFailed;
    HMODULE module = ownModule();
    HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(type), name, kResourceLanguage);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return kFailed;
    out->data = bytes;
    out->size = SizeofResource(module, found);
    return kOk;
}
#endif

int32_t VS_CALL onGetResource(int32_t type, const char* name, VsResource* out) {
    try {
        if (!out) return kFailed;
        if (type == 0) {
            const std::string* path = ownPath();
            if (path->empty()) return kFailed;
            out->data = path->c_str();
            out->size = static_cast<uint32_t>(path->size());
            return kOk;
        }
        if (!name) return kFailed;
#if defined(_WIN32)
        return findModuleResource(type, name, out);
#else
        if (type != kResourceTypeDialog && type != kResourceTypeItems) return kFailed;
        const std::vector<uint8_t>* bytes = findDialogResource(static_cast<uint16_t>(type), name);
        if (!bytes) return kFailed;
        out->data = bytes->data();
        out->size = static_cast<uint32_t>(bytes->size());
        return kOk;
#endif
    } catch (...) {
        return kFailed;
    }
}

const VsClientCallbacks kCallbacks = {
    VS_CLIENT_CALLBACKS_VERSION,
    sizeof(VsClientCallbacks),
    onInitialize,
    onQuit,
    onCommand,
    onMessage,
    onDialogEvent,
    onNotify,
    onGetResource,
};

}  // namespace

const VsClientCallbacks& clientCallbacks() {
    return kCallbacks;
}

#if defined(_WIN32)
std::string pluginFilePath() {
    wchar_t wide[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(ownModule(), wide, sizeof wide / sizeof wide[0]);
    if (length == 0 || length >= sizeof wide / sizeof wide[0]) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr,
                                    nullptr);
    std::string path(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), path.data(), bytes, nullptr,
                        nullptr);
    return path;
}
#else
std::string pluginFilePath() {
    Dl_info info{};
    // Any symbol of the plug-in names the file it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&onGetResource), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}
#endif

// The module handle is not kept: the plug-in finds its own module from an address inside it.
extern "C" int32_t VS_EXPORT_CALL ApiClientInit(void* /*module*/, const VsHost* host,
                                                int32_t protocolVersion, void*) {
    try {
        // Refused before any call: a protocol or a connection table the plug-in cannot read.
        if (protocolVersion != VS_PROTOCOL_VERSION) return kFailed;
        if (!VS_TABLE_USABLE(host, 1, VS_HOST_SIZE_1)) return kFailed;
        if (!host->getInterface || !host->registerClient) return kFailed;
        const auto* services =
            static_cast<const VsHostServices*>(host->getInterface(host, VS_HOST_SERVICES_ID));
        if (!hostServicesUsable(services)) return kFailed;
        // A new connection starts clean, whatever an earlier one left.
        resetClientState();
        HostErrorNumber = 0;
        hostConnect(services);
        if (host->registerClient(host, &kCallbacks) != 0) {
            hostConnect(nullptr);
            return kFailed;
        }
        return kOk;
    } catch (...) {
        return kFailed;
    }
}
