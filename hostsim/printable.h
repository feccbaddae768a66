// Strings from files, made safe to print on one line of a terminal or a transcript: a control
// character (line feed, escape, C1 controls) or a byte that is no UTF-8 becomes an escape
// (\n, \t, \r, \xNN), so that no file can colour the terminal, move its cursor, or add a line
// of its own ("> quit", "hostsim: scenario passed") to what hostsim prints.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "hostsim/utf8.h"

namespace hostsim {

inline std::string printable(std::string_view text) {
    auto plain = [&](size_t i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        return c >= 0x20 && c < 0x7f;
    };
    size_t i = 0;
    while (i < text.size() && plain(i)) ++i;
    if (i == text.size()) return std::string(text);
    std::string out(text.substr(0, i));
    char buf[8];
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (plain(i)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t n = c >= 0x80 ? utf8Length(text, i) : 0;
        // U+0080 to U+009F are controls too (0xC2 0x80 to 0xC2 0x9F).
        bool c1 = n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        if (n > 0 && !c1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
        ++i;
    }
    return out;
}

// The same for a text of several lines that hostsim itself put together (a diff): its line
// breaks stay, and every line is printable. The strings from files within it are printable()
// already where they went in, so that none adds a line.
inline std::string printableLines(std::string_view text) {
    std::string out;
    for (size_t at = 0;;) {
        size_t end = text.find('\n', at);
        out += printable(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        out += '\n';
        at = end + 1;
    }
}

}  // namespace hostsim
