#include "hostsim/render/html.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "hostsim/colour.h"
#include "hostsim/utf8.h"

namespace hostsim::render {
namespace {

const char* kCommonCss = R"css(
:root { color-scheme: light; }
body { font: 14px/1.45 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; margin: 16px 24px;
       color: #000; background: #fff; }
h1 { font-size: 20px; margin: 0 0 12px; }
h2 { font-size: 17px; margin: 20px 0 8px; }
h3 { font-size: 14px; margin: 12px 0 6px; }
.note { color: #555; }
.error { color: #a00; font-weight: bold; }
code, .mono { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; }
)css";

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    // Leaves an eighth more room for references; longer results simply grow the string.
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Zero means that no valid sequence starts here. One byte is then replaced and decoding
        // tries again at the next.
        size_t n = utf8Length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        ++i;
        // Each continue goes on with the outer loop, not the switch; the default leaves the switch
        // for the control character test.
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += "&quot;";
                continue;
            case '\'':
                out += "&#39;";
                continue;
            // A carriage return is not kept and becomes the picture U+240D.
            case '\n':
            case '\t':
                out += static_cast<char>(c);
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            // U+2400 + c, or U+2421 for DEL: a visible picture of the control character.
            uint32_t cp = c == 0x7F ? 0x2421 : 0x2400 + c;
            // Encodes the code point as three UTF-8 bytes: 0x07 becomes U+2407, written as E2 90
            // 87.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The name goes in unescaped and must be a plain literal.
std::string attribute(const char* name, std::string_view value) {
    return std::string(" ") + name + "=\"" + escape(value) + "\"";
}

std::string pageHtml(const Page& page) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'";
    // A page's own font comes in its styles, as a data: address, and from nowhere else.
    if (page.css.find("@font-face") != std::string::npos) out += "; font-src data:";
    out += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += escape(page.title);
    out += "</title>\n<style>";
    out += kCommonCss;
    out += page.css;
    out += "</style>\n</head>\n<body>\n";
    out += page.body;
    out += "</body>\n</html>\n";
    return out;
}

std::string cssColour(const int32_t cmyk[4]) {
    return rgbOfCmyk(cmyk);
}

std::string points(int32_t metric) {
    char buf[32];
    // 81920 gives "1.250" and then 1.25pt; 655360 gives "10.000" and then 10pt. The point stops
    // the loop before it reaches zeros of the whole part.
    std::snprintf(buf, sizeof buf, "%.3f", metric / 65536.0);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + "pt";
}

}  // namespace hostsim::render
