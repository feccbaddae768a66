/*
 * Keeps the dialogs as constant tables and turns them into three forms: the binary dialog
 * template, the binary item description and the text of a resource script. Both binary encoders
 * build their bytes with a Writer. findDialogResource runs them over the whole table at its first
 * call and afterwards only hands out pointers to the kept results. The script generator walks the
 * same table and prints the bytes of encodeItemDescription itself, so a change to a table entry
 * reaches the binary and the script alike.
 */
#include "resources/dialogs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <utility>

namespace {

using C = ControlClass;

// Contains the kStyleSetFont bit (0x40), which is what makes encodeDialogTemplate write the font
// size and name.
constexpr uint32_t kDialogStyle = 0x04c000c0;
constexpr const char* kFont = "MS Sans Serif";
constexpr uint16_t kFontSize = 8;

// Control styles shared by the dialogs.
constexpr uint32_t kSingleLineBox = 0x50830080;
constexpr uint32_t kMultiLineBox = 0x50a31144;
constexpr uint32_t kList = 0x50a30053;
constexpr uint32_t kDefaultButton = 0x50030001;
constexpr uint32_t kButton = 0x50030000;
constexpr uint32_t kLabel = 0x5002000c;
constexpr uint32_t kHidden = 0x5802000c;
constexpr uint32_t kLine = 0x50020010;
constexpr uint32_t kFrame = 0x50020012;

// Find and set.
constexpr DialogControl kFindAndSet[] = {
    {100, C::Edit, "", 5, 13, 97, 12, kSingleLineBox, ItemTextBox, 0, -1, "-1"},
    {101, C::Edit, "", 109, 12, 124, 12, kSingleLineBox, ItemTextBox, 0, -1, "-1"},
    {102, C::Edit, "", 5, 34, 229, 30, kMultiLineBox, ItemTextBox, 0, -1, "-1"},
    {103, C::Edit, "", 5, 75, 229, 30, kMultiLineBox, ItemTextBox, 0, -1, "-1"},
    {104, C::Button, "Find", 9, 135, 36, 12, kDefaultButton, ItemPushButton, 0, 0, "-1"},
    {105, C::Button, "Change", 50, 135, 36, 12, kButton, ItemPushButton, 0, 0, "-1"},
    {106, C::Button, "Change Find", 90, 135, 48, 12, kButton, ItemPushButton, 0, 0, "-1"},
    {107, C::Button, "Next word", 143, 135, 43, 12, kButton, ItemPushButton, 0, 0, "-1"},
    {108, C::Button, "Cancel", 191, 135, 36, 12, kButton, ItemPushButton, 0, 0, "-1"},
    {109, C::Button, "Yes", 50, 114, 25, 10, 0x50020009, ItemRadioButton, 0, -1, "-1"},
    {110, C::Button, "No", 94, 114, 22, 10, 0x50010009, ItemRadioButton, 1, -1, "clnthelp:radio"},
    {111, C::Static, "", 0, 0, 0, 0, kHidden, ItemLabel, 0, 0, "-1"},
    {112, C::Static, "&Variable format name ", 5, 0, 71, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {113, C::Static, "&Variable Setting", 110, 0, 52, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {114, C::Static, "&Before", 5, 24, 22, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {115, C::Static, "&After", 5, 65, 16, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {116, C::Static, "", 5, 131, 229, 1, kLine, ItemLine, 0, 0, "-1"},
    {117, C::Static, "Color Set", 10, 114, 30, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {118, C::Static, "", 5, 110, 119, 15, kFrame, ItemLine, 0, 0, "-1"},
};

// Creating a variable format from a selection.
constexpr DialogControl kCreateFromSelection[] = {
    {101, C::ListBox, "", 3, 11, 110, 59, kList, ItemScrollList, 0, -1, "-1"},
    {102, C::Edit, "", 117, 11, 104, 12, kSingleLineBox, ItemTextBox, 0, -1, "clnthelp:edit box"},
    {103, C::Button, "Set", 49, 76, 36, 12, kDefaultButton, ItemPushButton, 0, 0, "-1"},
    {104, C::Button, "Cancel", 139, 76, 36, 12, kButton, ItemPushButton, 0, 0, "-1"},
    {105, C::Button, "Yes", 120, 56, 25, 10, 0x50020009, ItemRadioButton, 0, -1, "clnthelp:radio"},
    {106, C::Button, "No", 171, 56, 22, 10, 0x50010009, ItemRadioButton, 1, -1, "clnthelp:radio"},
    {107, C::Static, "", 3, 72, 219, 1, kLine, ItemLine, 0, 0, "-1"},
    {108, C::Static, "Variable format name ", 3, 2, 71, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {109, C::Static, "Variable Setting", 119, 2, 52, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {110, C::Static, "Color Set", 117, 44, 30, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {111, C::Static, "", 117, 53, 103, 14, kFrame, ItemLine, 0, 0, "-1"},
    {100, C::Static, "", 0, 0, 0, 0, kHidden, ItemLabel, 0, 0, "-1"},
};

// Importing a variable format from the list.
constexpr DialogControl kImportFromList[] = {
    {101, C::ListBox, "", 3, 14, 113, 59, kList, ItemScrollList, 0, -1, "-1"},
    {102, C::Edit, "", 4, 80, 104, 12, kSingleLineBox, ItemTextBox, 0, -1, "clnthelp:edit box"},
    {103, C::Button, "Set", 7, 100, 36, 12, kDefaultButton, ItemPushButton, 0, 0, "-1"},
    {104, C::Button, "Cancel", 65, 100, 36, 12, kButton, ItemPushButton, 0, 0, "-1"},
    {105, C::Static, "", 3, 96, 109, 1, kLine, ItemLine, 0, 0, "-1"},
    {106, C::Static, "Choose a variable format", 3, 2, 82, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {107, C::Static, "Selected Variable format", 6, 71, 80, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {108, C::Static, "Import variable from list", 140, -6, 76, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {100, C::Static, "", 0, 0, 0, 0, kHidden, ItemLabel, 0, 0, "-1"},
};

// Language and condition.
constexpr DialogControl kLanguage[] = {
    {101, C::ListBox, "", 3, 11, 76, 59, kList, ItemScrollList, 0, -1, "-1"},
    {102, C::Edit, "", 82, 11, 68, 12, kSingleLineBox, ItemTextBox, 0, -1, "clnthelp:edit box"},
    {103, C::Button, "All", 85, 38, 21, 10, 0x50030009, ItemRadioButton, 1, -1, "clnthelp:radio"},
    {104, C::Button, "Used Only", 85, 48, 46, 10, 0x50000009, ItemRadioButton, 0, -1,
     "clnthelp:radio"},
    {105, C::Button, "Set", 27, 76, 36, 12, kDefaultButton, ItemPushButton, 0, 0, "-1"},
    {106, C::Button, "Cancel", 87, 76, 36, 12, kButton, ItemPushButton, 0, 0, "-1"},
    {107, C::Static, "", 3, 72, 147, 1, kLine, ItemLine, 0, 0, "-1"},
    {108, C::Static, "Language ", 3, 2, 35, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {109, C::Static, "A choice language", 84, 2, 61, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {110, C::Static, "Variable Set", 437, -6, 40, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {111, C::Static, "Setting condition", 82, 25, 56, 8, kLabel, ItemLabel, 0, 0, "-1"},
    {112, C::Static, "", 82, 35, 68, 25, kFrame, ItemLine, 0, 0, "-1"},
    {100, C::Static, "", 0, 0, 0, 0, kHidden, ItemLabel, 0, 0, "-1"},
};

// The values are positional, in the order of DialogDescription. The item numbers after the font
// size are control ids less 100: in the first dialog 4 is control 104 (Find), 8 is control 108
// (Cancel) and the hidden item 11 is control 111. Renumbering a control therefore means changing
// these numbers too. In the other three the hidden item is 0, control 100, which stands last in
// its table.
constexpr DialogDescription kDialogs[] = {
    {1,
     "DSP_QUIMEV0100",
     "Variable Set & Find Next Dialog box",
     0,
     0,
     239,
     150,
     kDialogStyle,
     0,
     kFont,
     kFontSize,
     4,
     8,
     4,
     -1,
     {-1, -1, -1, -1, -1},
     11,
     kFindAndSet},
    {2,
     "DSP_QUIMEV0200",
     "Variable Set Dialog box",
     0,
     0,
     224,
     90,
     kDialogStyle,
     0,
     kFont,
     kFontSize,
     3,
     4,
     3,
     1,
     {-1, -1, -1, -1, -1},
     0,
     kCreateFromSelection},
    {3,
     "DSP_QUIMEV0300",
     "Variable Set Dialog box",
     0,
     0,
     115,
     115,
     kDialogStyle,
     0,
     kFont,
     kFontSize,
     3,
     4,
     3,
     1,
     {-1, -1, -1, -1, -1},
     0,
     kImportFromList},
    {4,
     "DSP_QUIMDV0100",
     "Variable Set Dialog box",
     0,
     0,
     153,
     90,
     kDialogStyle,
     0,
     kFont,
     kFontSize,
     5,
     6,
     5,
     1,
     {-1, -1, -1, -1, -1},
     0,
     kLanguage},
};

// Collects the bytes of one resource, low byte first whatever the byte order of the machine.
// Nothing is aligned unless alignTo4 is called, so the order of the calls is the layout of the
// resource.
class Writer {
  public:
    void u16(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v & 0xff));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Negative values go out in two's complement: -1 becomes ff ff.
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    // The low half goes first, so 0x04c000c0 is written as c0 00 c0 04.
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xffff));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // Zero-terminated UTF-16LE from UTF-8.
    void wide(std::string_view text) {
        for (char32_t c : decodeUtf8(text)) {
            if (c < 0x10000) {
                u16(static_cast<uint16_t>(c));
            } else {
                // Above U+FFFF a character takes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
                // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
                c -= 0x10000;
                u16(static_cast<uint16_t>(0xD800 + (c >> 10)));
                u16(static_cast<uint16_t>(0xDC00 + (c & 0x3ff)));
            }
        }
        // Written for an empty text too, which is then just these two zero bytes.
        u16(0);
    }
    // Zero-terminated bytes.
    void narrow(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
    }
    // Counts from the start of the buffer, so the padding is right only while the Writer holds the
    // resource from its first byte.
    void alignTo4() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    // Moves the buffer out, so this is the last call on a Writer.
    std::vector<uint8_t> take() { return std::move(bytes_); }

  private:
    // The lead byte tells how many bytes follow and how many of its own bits count. For E3 81 82
    // extra is 2, the mask 0x0F leaves 3, and two rounds of six bits give 0xC1 and then U+3042.
    static std::vector<char32_t> decodeUtf8(std::string_view text) {
        std::vector<char32_t> out;
        for (std::size_t i = 0; i < text.size();) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
            // A sequence needs extra + 1 bytes, so one cut off by the end of the text is refused
            // before the loop below could read past it. Only one byte is skipped, and the next is
            // judged afresh: a three-byte sequence that lacks its last byte yields two U+FFFD.
            if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) {
                out.push_back(0xFFFD);  // a stray byte
                ++i;
                continue;
            }
            char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
            for (int k = 1; k <= extra; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            out.push_back(c);
            i += static_cast<std::size_t>(extra) + 1;
        }
        return out;
    }

    std::vector<uint8_t> bytes_;
};

}  // namespace

// The span views the constant table itself, so it and pointers into it stay valid without an
// owner.
std::span<const DialogDescription> dialogDescriptions() {
    return kDialogs;
}

// The name must match exactly, case included; null when no dialog has it.
const DialogDescription* findDialogDescription(std::string_view name) {
    for (const DialogDescription& dialog : kDialogs) {
        if (name == dialog.name) return &dialog;
    }
    return nullptr;
}

// The fields follow the Windows DLGTEMPLATE layout, which has no field names or offsets: a reader
// finds each one only by its place, so none can be moved or left out.
std::vector<uint8_t> encodeDialogTemplate(const DialogDescription& dialog) {
    Writer w;
    w.u32(dialog.style);
    w.u32(dialog.extendedStyle);
    w.u16(static_cast<uint16_t>(dialog.controls.size()));
    w.i16(dialog.x);
    w.i16(dialog.y);
    w.i16(dialog.width);
    w.i16(dialog.height);
    w.u16(0);  // no menu
    w.u16(0);  // the default window class
    w.wide(dialog.caption);
    // A reader expects the font fields exactly when this style bit is set. Written without it,
    // they would be taken for the start of the first control.
    if (dialog.style & kStyleSetFont) {
        w.u16(dialog.fontSize);
        w.wide(dialog.fontName);
    }
    for (const DialogControl& c : dialog.controls) {
        // Windows expects each control record on a four-byte boundary, and the texts before it end
        // anywhere. A control with an empty text takes 26 bytes, for example, so the next one
        // starts after two bytes of padding.
        w.alignTo4();
        w.u32(c.style);
        w.u32(0);  // extended style
        w.i16(c.x);
        w.i16(c.y);
        w.i16(c.width);
        w.i16(c.height);
        w.u16(c.id);
        // Announces that the class follows as an ordinal, such as 0x0080 for a button, and not as
        // a string with the class name.
        w.u16(0xFFFF);
        w.u16(static_cast<uint16_t>(c.controlClass));
        w.wide(c.text);
        w.u16(0);  // no creation data
    }
    return w.take();
}

// Writes a header of eleven 16-bit values and the zero of an empty string, 23 bytes in all, and
// then one record per control. appendItemDescription relies on both that size and the shape of the
// records. The header names items by number, while the records carry the control id, which is 100
// higher.
std::vector<uint8_t> encodeItemDescription(const DialogDescription& dialog) {
    Writer w;
    w.i16(dialog.defaultItem);
    w.i16(dialog.cancelItem);
    w.i16(dialog.thirdValue);
    w.i16(static_cast<int16_t>(dialog.controls.size()));
    w.i16(dialog.scrollListItem);
    for (int16_t v : dialog.fiveValues) w.i16(v);
    w.i16(dialog.hiddenItem);
    w.narrow("");
    // Records go in the order of item numbers, whatever the template order.
    std::map<uint16_t, const DialogControl*> byId;
    // The ids of a dialog must be unique: the map keeps one control per id, whereas the count in
    // the header is that of the whole table. Sorting brings control 100, last in three of the
    // templates, to the front of their records.
    for (const DialogControl& c : dialog.controls) byId[c.id] = &c;
    for (const auto& [id, c] : byId) {
        // Four 16-bit values and a zero-terminated help string: with the help "-1" a record takes
        // 8 + 3 = 11 bytes.
        w.u16(id);
        w.i16(c->kind);
        w.i16(c->initialState);
        w.i16(c->further);
        w.narrow(c->help);
    }
    return w.take();
}

const std::vector<uint8_t>* findDialogResource(uint16_t type, std::string_view name) {
    using Encoded = std::array<std::vector<uint8_t>, 2>;
    // Filled once, at the first call, in the order of kDialogs, so that one index serves both.
    // Nothing changes it afterwards, which is why the pointers returned below stay valid.
    static const std::vector<Encoded> encoded = [] {
        std::vector<Encoded> all;
        for (const DialogDescription& dialog : kDialogs)
            all.push_back({encodeDialogTemplate(dialog), encodeItemDescription(dialog)});
        return all;
    }();
    for (std::size_t i = 0; i < std::size(kDialogs); ++i) {
        if (name != kDialogs[i].name) continue;
        if (type == kResourceTypeDialog) return &encoded[i][0];
        if (type == kResourceTypeItems) return &encoded[i][1];
        // The name was found but the type is neither of the two; names do not repeat, so searching
        // on would be pointless.
        return nullptr;
    }
    return nullptr;
}

namespace {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "\"\"";  // the resource compiler's own escape
        else
            out += c;
    }
    return out + "\"";
}

// Pads with zeros to at least the given number of digits: 0x80 with 4 digits is written 0x0080.
std::string hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*x", digits, static_cast<unsigned>(v));
    return buf;
}

// Raw bytes as a string literal: printable characters as they are, others as three-digit octal
// escapes, which never swallow the character that follows.
std::string rawLiteral(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to) {
    std::string out = "\"";
    for (std::size_t i = from; i < to; ++i) {
        uint8_t b = bytes[i];
        // Quotes and backslashes are printable but would end the literal or start an escape, so
        // they go out in octal as well: a quote becomes \042, a zero byte \000.
        if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", b);
            out += buf;
        }
    }
    return out + "\"";
}

// Writes as text the same fields that encodeDialogTemplate writes as bytes, controls in template
// order too. The class is given by its ordinal, so no class name has to be kept beside the enum.
void appendDialog(std::string& rc, const DialogDescription& d) {
    rc += std::string(d.name) + " DIALOG " + std::to_string(d.x) + ", " + std::to_string(d.y) +
          ", " + std::to_string(d.width) + ", " + std::to_string(d.height) + "\n";
    rc += "STYLE " + hex(d.style, 8) + "\n";
    // Left out when zero, as it is in all four dialogs.
    if (d.extendedStyle) rc += "EXSTYLE " + hex(d.extendedStyle, 8) + "\n";
    rc += "CAPTION " + quoted(d.caption) + "\n";
    rc += "FONT " + std::to_string(d.fontSize) + ", " + quoted(d.fontName) + "\n";
    rc += "BEGIN\n";
    for (const DialogControl& c : d.controls) {
        rc += "    CONTROL " + quoted(c.text) + ", " + std::to_string(c.id) + ", " +
              hex(static_cast<uint16_t>(c.controlClass), 4) + ", " + hex(c.style, 8) + ", " +
              std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.width) +
              ", " + std::to_string(c.height) + "\n";
    }
    rc += "END\n\n";
}

// Splits the encoded bytes over several literals purely for readability; joined, they are exactly
// the result of encodeItemDescription.
void appendItemDescription(std::string& rc, const DialogDescription& d) {
    std::vector<uint8_t> bytes = encodeItemDescription(d);
    rc += std::string(d.name) + " " + std::to_string(kResourceTypeItems) + "\nBEGIN\n";
    // The header, then one line per item record (each ends with its help string's zero).
    constexpr std::size_t kHeader = 23;
    rc += "    " + rawLiteral(bytes, 0, kHeader);
    std::size_t at = kHeader;
    while (at < bytes.size()) {
        // The eight fixed bytes are skipped first because they may hold zeros themselves, such as
        // the high byte of the id; only after them does a zero mean the end of the help string.
        // With the help "-1" the first record starts at 23, its zero is found at 33, and the next
        // record starts at 34.
        std::size_t end = at + 8;
        while (end < bytes.size() && bytes[end] != 0) ++end;
        // Steps past the zero so that it stays with its record; the bound keeps the end inside the
        // buffer when no zero is found.
        end = std::min(end + 1, bytes.size());
        rc += ",\n    " + rawLiteral(bytes, at, end);
        at = end;
    }
    rc += "\nEND\n\n";
}

}  // namespace

std::string dialogResourceScript() {
    // The LANGUAGE statement comes first because it applies to the resources after it. Its two
    // numbers make up kResourceLanguage: sublanguage 1 shifted left by ten bits plus 0x11 is 1024
    // + 17 = 1041.
    std::string rc =
        "// The plug-in's dialogs, written by varsync_rcgen from their descriptions.\n"
        "LANGUAGE 0x11, 0x1\n\n";
    for (const DialogDescription& d : kDialogs) {
        // Both resources carry the same name and are told apart by their type alone.
        appendDialog(rc, d);
        appendItemDescription(rc, d);
    }
    return rc;
}
