// Telling well-formed UTF-8 without decoding it into a copy: the checks of every string the
// plug-in hands over, and of the text a page shows, read it where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hostsim {

// Length of the well-formed UTF-8 sequence starting at text[i]; 0 when it is not one (a stray
// or missing continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF).
inline size_t utf8Length(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    if (n == 1) return 1;
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// True when the whole text is well-formed UTF-8.
inline bool isUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8Length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace hostsim
