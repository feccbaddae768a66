#include "hostsim/io/system_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace hostsim {

#if defined(_WIN32)

namespace {

// Below this many characters a path goes as it is; above, it takes the prefix. The margin leaves
// room for what a save adds to the name (".tmp-hostsim-100").
constexpr size_t kShortPath = MAX_PATH - 20;

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

const std::wstring kPrefix = L"\\\\?\\", kSharePrefix = L"\\\\?\\UNC\\";

}  // namespace

std::filesystem::path systemPath(const std::string& utf8) {
    std::wstring path = wide(utf8);
    if (path.rfind(kPrefix, 0) == 0) return path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.size() < kShortPath) return path;
    // The full path, with "." and ".." resolved: the prefix turns that off.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    if (full.rfind(L"\\\\", 0) == 0) return kSharePrefix + full.substr(2);
    return kPrefix + full;
}

std::filesystem::path pathOf(const std::string& utf8) {
    return wide(utf8);
}

std::string utf8Path(const std::filesystem::path& path) {
    std::wstring text = path.wstring();
    if (text.rfind(kSharePrefix, 0) == 0)
        text = L"\\\\" + text.substr(kSharePrefix.size());
    else if (text.rfind(kPrefix, 0) == 0)
        text = text.substr(kPrefix.size());
    return narrow(text);
}

std::string genericUtf8Path(const std::filesystem::path& path) {
    std::string text = utf8Path(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

#else

std::filesystem::path systemPath(const std::string& utf8) {
    return utf8;
}

std::filesystem::path pathOf(const std::string& utf8) {
    return utf8;
}

std::string utf8Path(const std::filesystem::path& path) {
    return path.string();
}

std::string genericUtf8Path(const std::filesystem::path& path) {
    return path.generic_string();
}

#endif

}  // namespace hostsim
