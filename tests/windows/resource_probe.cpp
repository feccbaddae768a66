// Loads varsync.dll the way the host does and asks its GetResource what a host would ask: the
// plug-in's own path (type 0), each dialog resource, and names it does not have. Built for
// Windows and run under Wine; prints one line per check and exits 1 when any check fails.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/windows/bare_host.h"

namespace {

const char* const kDialogNames[] = {"DSP_QUIMEV0100", "DSP_QUIMEV0200", "DSP_QUIMEV0300",
                                    "DSP_QUIMDV0100"};
constexpr WORD kJapanese = 1041;

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

std::string utf8(const wchar_t* wide, int length) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    return _stricmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

void checkExports(HMODULE module) {
    check(GetProcAddress(module, "_ApiClientInit@16") != nullptr, "exports _ApiClientInit@16");
    for (const char* other : {"ApiClientInit", "ApiClientInit@16", "_ApiClientInit"}) {
        check(GetProcAddress(module, other) == nullptr, std::string("does not export ") + other);
    }
}

void checkRefusals(VsApiClientInitFn init, HMODULE module) {
    check(init(module, nullptr, VS_PROTOCOL_VERSION, nullptr) == -1, "refuses a null host");
    bare::Host noServices;
    noServices.host.getInterface = [](const VsHost*, const char*) -> const void* {
        return nullptr;
    };
    check(init(module, &noServices.host, VS_PROTOCOL_VERSION, nullptr) == -1,
          "refuses a host without services");
    check(noServices.callbacks == nullptr, "registers nothing with a host without services");
    bare::Host current;
    check(init(module, &current.host, 1, nullptr) == -1, "refuses protocol 1");
    current.host.size = 0;
    check(init(module, &current.host, VS_PROTOCOL_VERSION, nullptr) == -1,
          "refuses a host table of size 0");
    check(current.callbacks == nullptr, "registers nothing with a refused host");
}

void checkOwnPath(const VsClientCallbacks& cb, HMODULE module) {
    // The boundary's strings are UTF-8, whatever the code page of the system.
    wchar_t wide[MAX_PATH * 2] = {};
    DWORD length = GetModuleFileNameW(module, wide, MAX_PATH * 2);
    std::string expected = utf8(wide, static_cast<int>(length));
    VsResource out{};
    check(cb.getResource(0, "", &out) == 0, "type 0 answers");
    const char* path = static_cast<const char*>(out.data);
    std::string answered = path ? std::string(path, out.size) : std::string();
    check(answered == expected, "type 0 is the module's own file: " + answered);
    check(path && path[out.size] == '\0', "type 0 is zero-terminated after its size");
    check(endsWithNoCase(answered, "\\varsync.dll"), "type 0 names varsync.dll");
}

void checkDialogs(const VsClientCallbacks& cb, HMODULE module) {
    for (const char* name : kDialogNames) {
        for (WORD type : {WORD{5}, WORD{500}}) {
            std::string what = std::string(name) + " type " + std::to_string(type);
            VsResource out{};
            check(cb.getResource(type, name, &out) == 0, what + " answers");
            HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(type), name, kJapanese);
            const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
            check(found != nullptr, what + " is in the DLL with language 1041");
            check(bytes != nullptr && out.data == bytes, what + " answers the DLL's own resource");
            check(found && out.size == SizeofResource(module, found) && out.size > 0,
                  what + " answers the resource's size");
        }
    }
}

void checkUnknown(const VsClientCallbacks& cb) {
    struct Case {
        int32_t type;
        const char* name;
    };
    const Case cases[] = {{5, "DSP_NOSUCH0100"},
                          // The type is a full 32-bit integer: its upper bits count.
                          {65536 + 5, "DSP_QUIMEV0100"},
                          {-65536 + 500, "DSP_QUIMEV0100"},
                          {500, "DSP_NOSUCH0100"},
                          {6, "DSP_QUIMEV0100"},
                          {5, ""},
                          {500, "dsp_quimev0100x"},
                          // Win32 finds names in any letter case; both builds answer only the
                          // names as they are spelled.
                          {5, "dsp_quimev0100"},
                          {500, "Dsp_Quimev0200"}};
    for (const Case& c : cases) {
        VsResource out{};
        check(cb.getResource(c.type, c.name, &out) != 0,
              "fails for type " + std::to_string(c.type) + " name \"" + c.name + "\"");
    }
}

}  // namespace

int main() {
    // The path as typed, also when it holds characters outside the system's code page.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fprintf(stderr, "usage: resource-probe varsync.dll\n");
        return 2;
    }
    HMODULE module = LoadLibraryW(argv[1]);
    check(module != nullptr, "loads " + utf8(argv[1], lstrlenW(argv[1])));
    if (!module) return 1;
    checkExports(module);
    auto init = reinterpret_cast<VsApiClientInitFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "_ApiClientInit@16")));
    if (!init) return 1;
    checkRefusals(init, module);

    // The handle the host passes does not steer the look-ups: with NULL or the host's own
    // executable the DLL still answers its own path and resources.
    for (HMODULE passed : {module, HMODULE{}, GetModuleHandleW(nullptr)}) {
        bare::Host host;
        check(init(passed, &host.host, VS_PROTOCOL_VERSION, nullptr) == 0, "connects to a host");
        check(host.callbacks != nullptr && host.callbacks->getResource != nullptr,
              "registers a GetResource callback");
        if (!host.callbacks || !host.callbacks->getResource) return 1;
        checkOwnPath(*host.callbacks, module);
        checkDialogs(*host.callbacks, module);
        checkUnknown(*host.callbacks);
    }
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
