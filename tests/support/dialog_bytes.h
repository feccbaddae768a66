// Writes the two dialog resources (plain dialog template, item description) from a description in
// code, for tests and for the test plug-in. Independent of hostsim's reader on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One control of the template. A non-zero classOrdinal wins and className is then ignored; the id
// and the coordinates are stored as 16 bits each.
struct ControlLayout {
    int id = 0;
    uint16_t classOrdinal = 0;  // 0x80 BUTTON, 0x81 EDIT, 0x82 STATIC, 0x83 LISTBOX; 0 = by name
    std::string className;      // used when classOrdinal is 0
    std::string text;
    uint32_t style = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
};

// The default style has bit 0x40 set. dialogTemplateBytes writes fontSize and fontName only when
// that bit is there, so a style without it drops both.
struct TemplateLayout {
    uint32_t style = 0x04c000c0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    std::string caption;
    std::string fontName = "MS Sans Serif";
    uint16_t fontSize = 8;
    std::vector<ControlLayout> controls;
};

struct ItemLayout {
    int id = 0;
    int kind = 0;
    int state = 0;
    int further = 0;
    std::string help = "-1";
};

// An item's number is its index in items, counted from 0, so inserting an item shifts the numbers
// that the fields above it refer to.
struct DescriptionLayout {
    int defaultItem = -1, cancelItem = -1, thirdValue = -1, scrollListItem = -1;
    int five[5] = {-1, -1, -1, -1, -1};
    int hiddenItem = -1;
    std::vector<ItemLayout> items;  // in item number order
};

namespace detail {

// Low byte first. Negative values keep their bit pattern, so -1 becomes FF FF; bits above the
// sixteenth are dropped without notice.
inline void put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<int>(v & 0xFFFF));
    put16(out, static_cast<int>(v >> 16));
}

// UTF-8 to zero-terminated UTF-16LE (the texts here are well-formed).
inline void putWide(std::vector<uint8_t>& out, const std::string& s) {
    // The lead byte tells how many bytes follow. C3 A9, for example, starts with 3 and one extra
    // byte, giving 3 * 64 + 0x29 = 0xE9.
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        int extra = 0;
        if (c < 0x80)
            cp = c;
        else if (c < 0xE0)
            cp = c & 0x1F, extra = 1;
        else if (c < 0xF0)
            cp = c & 0x0F, extra = 2;
        else
            cp = c & 0x07, extra = 3;
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += 1 + extra;
        // Code points above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, which is written
        // as D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put16(out, static_cast<int>(0xD800 + (cp >> 10)));
            put16(out, static_cast<int>(0xDC00 + (cp & 0x3FF)));
        } else {
            put16(out, static_cast<int>(cp));
        }
    }
    put16(out, 0);
}

// Counts from the start of the vector, so the template must begin at offset 0 of out.
inline void align4(std::vector<uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

}  // namespace detail

inline std::vector<uint8_t> dialogTemplateBytes(const TemplateLayout& t) {
    using namespace detail;
    std::vector<uint8_t> out;
    put32(out, t.style);
    put32(out, 0);  // extended style
    put16(out, static_cast<int>(t.controls.size()));
    put16(out, t.x);
    put16(out, t.y);
    put16(out, t.width);
    put16(out, t.height);
    put16(out, 0);  // no menu
    put16(out, 0);  // default class
    putWide(out, t.caption);
    if (t.style & 0x40) {
        put16(out, t.fontSize);
        putWide(out, t.fontName);
    }
    for (const auto& c : t.controls) {
        // Each control starts on a four-byte boundary. Everything before it is written in 16-bit
        // units, so the padding is either none or two bytes.
        align4(out);
        put32(out, c.style);
        put32(out, 0);
        put16(out, c.x);
        put16(out, c.y);
        put16(out, c.width);
        put16(out, c.height);
        put16(out, c.id);
        // The word 0xFFFF announces an ordinal in place of a class name; a name starts directly
        // with its first character.
        if (c.classOrdinal) {
            put16(out, 0xFFFF);
            put16(out, c.classOrdinal);
        } else {
            putWide(out, c.className);
        }
        putWide(out, c.text);
        put16(out, 0);  // no creation data
    }
    return out;
}

inline std::vector<uint8_t> itemDescriptionBytes(const DescriptionLayout& d) {
    using namespace detail;
    std::vector<uint8_t> out;
    put16(out, d.defaultItem);
    put16(out, d.cancelItem);
    put16(out, d.thirdValue);
    put16(out, static_cast<int>(d.items.size()));
    put16(out, d.scrollListItem);
    for (int v : d.five) put16(out, v);
    put16(out, d.hiddenItem);
    // With this byte the header is 23 bytes long. Nothing is aligned in this format, so the first
    // item starts at an odd offset.
    out.push_back(0);
    for (const auto& it : d.items) {
        put16(out, it.id);
        put16(out, it.kind);
        put16(out, it.state);
        put16(out, it.further);
        // The help text goes out as single bytes, not UTF-16, and ends at its zero byte. An item
        // with "-1" therefore takes 8 + 2 + 1 = 11 bytes.
        out.insert(out.end(), it.help.begin(), it.help.end());
        out.push_back(0);
    }
    return out;
}

}  // namespace testsupport
