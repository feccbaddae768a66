// The dialog resources: their bytes read back with this test's own readers and compared with the
// dialogs' values, and (when the Windows resource compiler is at hand) with what it makes of the
// generated resource script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "resources/dialogs.h"
#include "tests/support/test_folder.h"

namespace {

// ---- Readers ---------------------------------------------------------------------------------

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& bytes) : b_(bytes) {}
    // A failure is never reset, so a caller can read a whole structure and ask once at the end.
    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ == b_.size(); }
    // Little-endian: the bytes C0 00 give 0x00C0. With fewer than two bytes left it fails and
    // yields 0.
    uint16_t u16() {
        if (pos_ + 2 > b_.size()) return fail();
        uint16_t v = static_cast<uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    // Reinterprets the same 16 bits as signed, so FFFF reads as -1 and FFFA as -6, a y position
    // that occurs in the dialogs below.
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        // The low half is read in a statement of its own because the operands of | have no fixed
        // order of evaluation. C0 00 C0 04 gives 0x04C000C0.
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    // UTF-16LE up to its zero; the dialogs' texts are all ASCII.
    std::string wide() {
        std::string out;
        // A failed u16() also returns 0, so running out of bytes ends the loop as a terminator
        // would; ok_ tells the two apart.
        for (uint16_t c = u16(); ok_ && c != 0; c = u16()) {
            // The failure is only recorded and reading goes on, so the fields after the text are
            // still read from their right places.
            if (c > 0x7f) ADD_FAILURE() << "non-ASCII character " << c;
            out += static_cast<char>(c);
        }
        return out;
    }
    std::string narrow() {
        std::string out;
        while (pos_ < b_.size() && b_[pos_] != 0) out += static_cast<char>(b_[pos_++]);
        // Reaching the end without a zero is a failure; the comma expression records it and still
        // returns the text gathered so far.
        if (pos_ >= b_.size()) return fail(), out;
        ++pos_;
        return out;
    }
    // Moves to the next multiple of 4, counted from the start of the buffer, and does nothing if
    // already there. The skipped bytes must exist and be zero: from 30 it checks bytes 30 and 31
    // and stops at 32.
    void skipTo4() {
        while (pos_ % 4 != 0) {
            if (pos_ >= b_.size() || b_[pos_] != 0) {
                fail();
                return;
            }
            ++pos_;
        }
    }

  private:
    // Jumping to the end makes later u16() calls fail too, so no field is read from a wrong
    // offset. It also makes atEnd() true, which is why the callers test ok() as well. The returned
    // 0 lets u16() fail in a single return.
    uint16_t fail() {
        ok_ = false;
        pos_ = b_.size();
        return 0;
    }
    // A reference and not a copy: the vector must outlive the reader.
    const std::vector<uint8_t>& b_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Used both for what readTemplate() finds and for the expected values. ctl() fills it by position,
// so the order of the members matters.
struct Control {
    uint32_t style, exStyle;
    int x, y, w, h;
    int id;
    std::string cls;
    std::string text;
};

struct Template {
    uint32_t style, exStyle;
    int x, y, w, h;
    std::string caption;
    int fontSize;
    std::string font;
    std::vector<Control> controls;
};

// Maps the predefined window class ordinals of a dialog template to their names. Another ordinal
// becomes text that equals no expected class, so 0x85 gives "?133" and the comparison shows the
// number.
std::string className(uint16_t ordinal) {
    switch (ordinal) {
        case 0x80:
            return "BUTTON";
        case 0x81:
            return "EDIT";
        case 0x82:
            return "STATIC";
        case 0x83:
            return "LISTBOX";
    }
    return "?" + std::to_string(ordinal);
}

// Reads a classic dialog template in the order its fields are stored, so the order of these
// statements is the format. The EXPECT checks record a failure and let the parse continue. The
// result is nullopt if the bytes run out, padding is not zero, or bytes are left over.
std::optional<Template> readTemplate(const std::vector<uint8_t>& bytes) {
    Reader r(bytes);
    Template t{};
    t.style = r.u32();
    t.exStyle = r.u32();
    int count = r.u16();
    t.x = r.i16();
    t.y = r.i16();
    t.w = r.i16();
    t.h = r.i16();
    EXPECT_EQ(r.u16(), 0) << "no menu";
    EXPECT_EQ(r.u16(), 0) << "the default class";
    t.caption = r.wide();
    // This style bit (DS_SETFONT) says that a point size and a font name follow the caption.
    // Without it those fields would be absent, and the two reads below would consume the start of
    // the first control.
    EXPECT_TRUE(t.style & 0x40) << "the template carries its font";
    t.fontSize = r.u16();
    t.font = r.wide();
    for (int i = 0; i < count; ++i) {
        // Each control starts on a 4-byte boundary, while the text before it can end on any even
        // offset. Padding is skipped before a control and not after the last one, so trailing
        // padding would count as leftover bytes.
        r.skipTo4();
        Control c{};
        c.style = r.u32();
        c.exStyle = r.u32();
        c.x = r.i16();
        c.y = r.i16();
        c.w = r.i16();
        c.h = r.i16();
        c.id = r.u16();
        // 0xFFFF announces that the class is given by ordinal in the next word. A class given by
        // name would have its first character here.
        EXPECT_EQ(r.u16(), 0xFFFF) << "class by ordinal";
        c.cls = className(r.u16());
        c.text = r.wide();
        // A count of extra bytes for the control; it has to be 0 because the loop does not skip
        // such bytes.
        EXPECT_EQ(r.u16(), 0) << "no creation data";
        t.controls.push_back(c);
    }
    if (!r.ok() || !r.atEnd()) return std::nullopt;
    return t;
}

// One item as stored: four 16-bit values, then a zero-terminated byte string, so 8 bytes plus the
// help text and its zero.
struct Record {
    int id, kind, state, further;
    std::string help;
};

// The eleven leading numbers take 22 bytes and the empty string one more, so the records start at
// byte 23.
struct Items {
    int defaultItem, cancelItem, third, count, scrollList;
    int five[5];
    int hidden;
    std::string empty;
    std::vector<Record> records;
};

// Unlike the template, this format has no padding: each record starts right after the zero of the
// previous help text. It returns nullopt if the bytes run out or some remain after the last
// record.
std::optional<Items> readItems(const std::vector<uint8_t>& bytes) {
    Reader r(bytes);
    Items it{};
    it.defaultItem = r.i16();
    it.cancelItem = r.i16();
    it.third = r.i16();
    it.count = r.i16();
    it.scrollList = r.i16();
    for (int& v : it.five) v = r.i16();
    it.hidden = r.i16();
    it.empty = r.narrow();
    // The ok() test ends the loop at the first short record when the stored count promises more
    // than the bytes hold. A negative count reads no records, and any bytes left then make the
    // result nullopt.
    for (int i = 0; i < it.count && r.ok(); ++i) {
        Record rec{};
        rec.id = r.u16();
        rec.kind = r.i16();
        rec.state = r.i16();
        rec.further = r.i16();
        rec.help = r.narrow();
        it.records.push_back(rec);
    }
    if (!r.ok() || !r.atEnd()) return std::nullopt;
    return it;
}

// ---- The dialogs' values ---------------------------------------------------------------------

struct ExpectedDialog {
    // The values a dialog must have in both encodings. Controls and records are kept in separate
    // orders because the two differ: in three of the dialogs item 100 is the last control but the
    // first record.
    const char* name;
    const char* caption;
    int w, h;
    std::vector<Control> controls;  // template order
    std::vector<int> header;        // the eleven header values
    std::vector<Record> records;    // item order
    std::size_t itemBytes;
};

// Takes the arguments in the order that reads best in the table and puts them into Control's
// member order. The extended style is fixed at 0.
Control ctl(int id, const char* cls, const char* text, int x, int y, int w, int h, uint32_t style) {
    return {style, 0, x, y, w, h, id, cls, text};
}

// Built on the first call and kept, so references into it stay valid across tests. The values are
// spelled out here and not taken from dialogDescriptions(), so a change there shows up as a
// mismatch. A byte count can be checked by hand: DSP_QUIMEV0200 has 23 header bytes, 12 records of
// 8, and help strings of 9 * 3 + 18 + 2 * 15, which makes 194.
const std::vector<ExpectedDialog>& expectedDialogs() {
    static const std::vector<ExpectedDialog> dialogs = {
        {"DSP_QUIMEV0100",
         "Variable Set & Find Next Dialog box",
         239,
         150,
         {
             ctl(100, "EDIT", "", 5, 13, 97, 12, 0x50830080),
             ctl(101, "EDIT", "", 109, 12, 124, 12, 0x50830080),
             ctl(102, "EDIT", "", 5, 34, 229, 30, 0x50a31144),
             ctl(103, "EDIT", "", 5, 75, 229, 30, 0x50a31144),
             ctl(104, "BUTTON", "Find", 9, 135, 36, 12, 0x50030001),
             ctl(105, "BUTTON", "Change", 50, 135, 36, 12, 0x50030000),
             ctl(106, "BUTTON", "Change Find", 90, 135, 48, 12, 0x50030000),
             ctl(107, "BUTTON", "Next word", 143, 135, 43, 12, 0x50030000),
             ctl(108, "BUTTON", "Cancel", 191, 135, 36, 12, 0x50030000),
             ctl(109, "BUTTON", "Yes", 50, 114, 25, 10, 0x50020009),
             ctl(110, "BUTTON", "No", 94, 114, 22, 10, 0x50010009),
             ctl(111, "STATIC", "", 0, 0, 0, 0, 0x5802000c),
             ctl(112, "STATIC", "&Variable format name ", 5, 0, 71, 8, 0x5002000c),
             ctl(113, "STATIC", "&Variable Setting", 110, 0, 52, 8, 0x5002000c),
             ctl(114, "STATIC", "&Before", 5, 24, 22, 8, 0x5002000c),
             ctl(115, "STATIC", "&After", 5, 65, 16, 8, 0x5002000c),
             ctl(116, "STATIC", "", 5, 131, 229, 1, 0x50020010),
             ctl(117, "STATIC", "Color Set", 10, 114, 30, 8, 0x5002000c),
             ctl(118, "STATIC", "", 5, 110, 119, 15, 0x50020012),
         },
         {4, 8, 4, 19, -1, -1, -1, -1, -1, -1, 11},
         {
             {100, 9, 0, -1, "-1"},
             {101, 9, 0, -1, "-1"},
             {102, 9, 0, -1, "-1"},
             {103, 9, 0, -1, "-1"},
             {104, 2, 0, 0, "-1"},
             {105, 2, 0, 0, "-1"},
             {106, 2, 0, 0, "-1"},
             {107, 2, 0, 0, "-1"},
             {108, 2, 0, 0, "-1"},
             {109, 10, 0, -1, "-1"},
             {110, 10, 1, -1, "clnthelp:radio"},
             {111, 4, 0, 0, "-1"},
             {112, 4, 0, 0, "-1"},
             {113, 4, 0, 0, "-1"},
             {114, 4, 0, 0, "-1"},
             {115, 4, 0, 0, "-1"},
             {116, 1, 0, 0, "-1"},
             {117, 4, 0, 0, "-1"},
             {118, 1, 0, 0, "-1"},
         },
         244},
        {"DSP_QUIMEV0200",
         "Variable Set Dialog box",
         224,
         90,
         {
             ctl(101, "LISTBOX", "", 3, 11, 110, 59, 0x50a30053),
             ctl(102, "EDIT", "", 117, 11, 104, 12, 0x50830080),
             ctl(103, "BUTTON", "Set", 49, 76, 36, 12, 0x50030001),
             ctl(104, "BUTTON", "Cancel", 139, 76, 36, 12, 0x50030000),
             ctl(105, "BUTTON", "Yes", 120, 56, 25, 10, 0x50020009),
             ctl(106, "BUTTON", "No", 171, 56, 22, 10, 0x50010009),
             ctl(107, "STATIC", "", 3, 72, 219, 1, 0x50020010),
             ctl(108, "STATIC", "Variable format name ", 3, 2, 71, 8, 0x5002000c),
             ctl(109, "STATIC", "Variable Setting", 119, 2, 52, 8, 0x5002000c),
             ctl(110, "STATIC", "Color Set", 117, 44, 30, 8, 0x5002000c),
             ctl(111, "STATIC", "", 117, 53, 103, 14, 0x50020012),
             ctl(100, "STATIC", "", 0, 0, 0, 0, 0x5802000c),
         },
         {3, 4, 3, 12, 1, -1, -1, -1, -1, -1, 0},
         {
             {100, 4, 0, 0, "-1"},
             {101, 8, 0, -1, "-1"},
             {102, 9, 0, -1, "clnthelp:edit box"},
             {103, 2, 0, 0, "-1"},
             {104, 2, 0, 0, "-1"},
             {105, 10, 0, -1, "clnthelp:radio"},
             {106, 10, 1, -1, "clnthelp:radio"},
             {107, 1, 0, 0, "-1"},
             {108, 4, 0, 0, "-1"},
             {109, 4, 0, 0, "-1"},
             {110, 4, 0, 0, "-1"},
             {111, 1, 0, 0, "-1"},
         },
         194},
        {"DSP_QUIMEV0300",
         "Variable Set Dialog box",
         115,
         115,
         {
             ctl(101, "LISTBOX", "", 3, 14, 113, 59, 0x50a30053),
             ctl(102, "EDIT", "", 4, 80, 104, 12, 0x50830080),
             ctl(103, "BUTTON", "Set", 7, 100, 36, 12, 0x50030001),
             ctl(104, "BUTTON", "Cancel", 65, 100, 36, 12, 0x50030000),
             ctl(105, "STATIC", "", 3, 96, 109, 1, 0x50020010),
             ctl(106, "STATIC", "Choose a variable format", 3, 2, 82, 8, 0x5002000c),
             ctl(107, "STATIC", "Selected Variable format", 6, 71, 80, 8, 0x5002000c),
             ctl(108, "STATIC", "Import variable from list", 140, -6, 76, 8, 0x5002000c),
             ctl(100, "STATIC", "", 0, 0, 0, 0, 0x5802000c),
         },
         {3, 4, 3, 9, 1, -1, -1, -1, -1, -1, 0},
         {
             {100, 4, 0, 0, "-1"},
             {101, 8, 0, -1, "-1"},
             {102, 9, 0, -1, "clnthelp:edit box"},
             {103, 2, 0, 0, "-1"},
             {104, 2, 0, 0, "-1"},
             {105, 1, 0, 0, "-1"},
             {106, 4, 0, 0, "-1"},
             {107, 4, 0, 0, "-1"},
             {108, 4, 0, 0, "-1"},
         },
         137},
        {"DSP_QUIMDV0100",
         "Variable Set Dialog box",
         153,
         90,
         {
             ctl(101, "LISTBOX", "", 3, 11, 76, 59, 0x50a30053),
             ctl(102, "EDIT", "", 82, 11, 68, 12, 0x50830080),
             ctl(103, "BUTTON", "All", 85, 38, 21, 10, 0x50030009),
             ctl(104, "BUTTON", "Used Only", 85, 48, 46, 10, 0x50000009),
             ctl(105, "BUTTON", "Set", 27, 76, 36, 12, 0x50030001),
             ctl(106, "BUTTON", "Cancel", 87, 76, 36, 12, 0x50030000),
             ctl(107, "STATIC", "", 3, 72, 147, 1, 0x50020010),
             ctl(108, "STATIC", "Language ", 3, 2, 35, 8, 0x5002000c),
             ctl(109, "STATIC", "A choice language", 84, 2, 61, 8, 0x5002000c),
             ctl(110, "STATIC", "Variable Set", 437, -6, 40, 8, 0x5002000c),
             ctl(111, "STATIC", "Setting condition", 82, 25, 56, 8, 0x5002000c),
             ctl(112, "STATIC", "", 82, 35, 68, 25, 0x50020012),
             ctl(100, "STATIC", "", 0, 0, 0, 0, 0x5802000c),
         },
         {5, 6, 5, 13, 1, -1, -1, -1, -1, -1, 0},
         {
             {100, 4, 0, 0, "-1"},
             {101, 8, 0, -1, "-1"},
             {102, 9, 0, -1, "clnthelp:edit box"},
             {103, 10, 1, -1, "clnthelp:radio"},
             {104, 10, 0, -1, "clnthelp:radio"},
             {105, 2, 0, 0, "-1"},
             {106, 2, 0, 0, "-1"},
             {107, 1, 0, 0, "-1"},
             {108, 4, 0, 0, "-1"},
             {109, 4, 0, 0, "-1"},
             {110, 4, 0, 0, "-1"},
             {111, 4, 0, 0, "-1"},
             {112, 1, 0, 0, "-1"},
         },
         // 23 header bytes, 13 records of 8 bytes, help strings 3 * 10 + 18 + 15 * 2.
         205},
    };
    return dialogs;
}

class DialogResourceTest : public ::testing::TestWithParam<std::size_t> {
  protected:
    // The parameter is an index into the table and is not range-checked, so the values given to
    // the suite must stay below the table's size.
    const ExpectedDialog& want() const { return expectedDialogs()[GetParam()]; }
};

TEST_P(DialogResourceTest, TemplateReadsBackAsTheDialog) {
    const ExpectedDialog& d = want();
    // Type 5 is the standard Windows dialog type; the item description of the same dialog is
    // stored under the same name with type 500.
    const std::vector<uint8_t>* bytes = findDialogResource(5, d.name);
    ASSERT_NE(bytes, nullptr);
    std::optional<Template> t = readTemplate(*bytes);
    ASSERT_TRUE(t) << "the template does not parse to its end";
    // The style, the origin and the font are the same for the four dialogs, so they stand here and
    // not in the table.
    EXPECT_EQ(t->style, 0x04c000c0u);
    EXPECT_EQ(t->exStyle, 0u);
    EXPECT_EQ(t->x, 0);
    EXPECT_EQ(t->y, 0);
    EXPECT_EQ(t->w, d.w);
    EXPECT_EQ(t->h, d.h);
    EXPECT_EQ(t->caption, d.caption);
    EXPECT_EQ(t->fontSize, 8);
    EXPECT_EQ(t->font, "MS Sans Serif");
    // Fatal on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(t->controls.size(), d.controls.size());
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const Control& got = t->controls[i];
        const Control& exp = d.controls[i];
        SCOPED_TRACE("control " + std::to_string(exp.id));
        EXPECT_EQ(got.id, exp.id);
        EXPECT_EQ(got.cls, exp.cls);
        EXPECT_EQ(got.text, exp.text);
        EXPECT_EQ(got.x, exp.x);
        EXPECT_EQ(got.y, exp.y);
        EXPECT_EQ(got.w, exp.w);
        EXPECT_EQ(got.h, exp.h);
        EXPECT_EQ(got.style, exp.style);
        EXPECT_EQ(got.exStyle, 0u);
    }
}

TEST_P(DialogResourceTest, ItemDescriptionReadsBackFieldByField) {
    const ExpectedDialog& d = want();
    const std::vector<uint8_t>* bytes = findDialogResource(500, d.name);
    ASSERT_NE(bytes, nullptr);
    // Checked apart from the parse, so a wrong length is reported as a number even when the parse
    // then fails.
    EXPECT_EQ(bytes->size(), d.itemBytes);
    std::optional<Items> items = readItems(*bytes);
    ASSERT_TRUE(items) << "the item description does not parse to its end";
    // Puts the fields back into one list in stored order: five single values, the block of five,
    // then the hidden item. That gives the eleven numbers of the table's header, and one
    // comparison prints them side by side.
    std::vector<int> header = {items->defaultItem, items->cancelItem, items->third, items->count,
                               items->scrollList};
    header.insert(header.end(), std::begin(items->five), std::end(items->five));
    header.push_back(items->hidden);
    EXPECT_EQ(header, d.header);
    EXPECT_EQ(items->empty, "");
    ASSERT_EQ(items->records.size(), d.records.size());
    for (std::size_t i = 0; i < d.records.size(); ++i) {
        const Record& got = items->records[i];
        const Record& exp = d.records[i];
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(got.id, exp.id);
        // Record i carries id i + 100. The header names items by index, so adding 100 turns such
        // an index into a control id, which the tests below rely on.
        EXPECT_EQ(got.id, static_cast<int>(i) + 100) << "records in item order";
        EXPECT_EQ(got.kind, exp.kind);
        EXPECT_EQ(got.state, exp.state);
        EXPECT_EQ(got.further, exp.further);
        EXPECT_EQ(got.help, exp.help);
    }
}

TEST_P(DialogResourceTest, BothEncodingsDescribeTheSameControls) {
    const ExpectedDialog& d = want();
    std::optional<Template> t = readTemplate(*findDialogResource(5, d.name));
    std::optional<Items> items = readItems(*findDialogResource(500, d.name));
    ASSERT_TRUE(t && items);
    // With equal counts and distinct record ids, finding each record's id among the controls pairs
    // the two lists one to one.
    ASSERT_EQ(static_cast<std::size_t>(items->count), t->controls.size());
    // Points into t->controls, so that vector must not change while the map is in use.
    std::map<int, const Control*> byId;
    for (const Control& c : t->controls) byId[c.id] = &c;
    // count() looks without inserting, whereas operator[] would add a null entry for an unknown
    // id. Stopping here keeps a missing control from being dereferenced further down.
    for (const Record& r : items->records) ASSERT_TRUE(byId.count(r.id)) << r.id;
    // The hidden item is the zero-size control, the default and cancel items are push buttons,
    // the scroll list item is the list box.
    const Control* hidden = byId[items->hidden + 100];
    // In DSP_QUIMEV0100 the hidden item is 11, which is control 111; in the other three it is 0,
    // which is control 100.
    EXPECT_EQ(hidden->style, 0x5802000cu);
    EXPECT_EQ(hidden->w + hidden->h, 0);
    // Records are stored in item order, so the header's index is used on them directly, without
    // the 100.
    EXPECT_EQ(items->records[static_cast<std::size_t>(items->defaultItem)].kind, 2);
    EXPECT_EQ(items->records[static_cast<std::size_t>(items->cancelItem)].kind, 2);
    // -1 means that the dialog has no such item, as in DSP_QUIMEV0100. The other three hold 1,
    // which is the list box with id 101.
    if (items->scrollList >= 0) {
        EXPECT_EQ(byId[items->scrollList + 100]->cls, "LISTBOX");
    }
}

// A dialog added to the table is not tested until its index is added here. The generator names
// each test after its dialog, so the names must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(FourDialogs, DialogResourceTest, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) {
                             return std::string(expectedDialogs()[info.param].name);
                         });

TEST(DialogResources, DefaultAndCancelButtons) {
    struct Case {
        const char* name;
        int defaultItem;
        const char* defaultText;
        int cancelItem;
    };
    // Item numbers and not ids: 4 in the first row is the control with id 104, whose text is
    // "Find".
    const Case cases[] = {{"DSP_QUIMEV0100", 4, "Find", 8},
                          {"DSP_QUIMEV0200", 3, "Set", 4},
                          {"DSP_QUIMEV0300", 3, "Set", 4},
                          {"DSP_QUIMDV0100", 5, "Set", 6}};
    for (const Case& c : cases) {
        std::optional<Template> t = readTemplate(*findDialogResource(5, c.name));
        std::optional<Items> items = readItems(*findDialogResource(500, c.name));
        ASSERT_TRUE(t && items);
        EXPECT_EQ(items->defaultItem, c.defaultItem) << c.name;
        EXPECT_EQ(items->cancelItem, c.cancelItem) << c.name;
        for (const Control& ctl : t->controls) {
            if (ctl.id == c.defaultItem + 100) {
                EXPECT_EQ(ctl.text, c.defaultText) << c.name;
            }
            if (ctl.id == c.cancelItem + 100) {
                EXPECT_EQ(ctl.text, "Cancel") << c.name;
            }
        }
    }
}

TEST(DialogResources, OnlyTheFourNamesAndTwoTypes) {
    EXPECT_EQ(dialogDescriptions().size(), 4u);
    // The misses around the valid keys: the next name in the series, two unknown types, and a name
    // cut by one character, which must not match as a prefix.
    EXPECT_EQ(findDialogResource(5, "DSP_QUIMEV0400"), nullptr);
    EXPECT_EQ(findDialogResource(0, "DSP_QUIMEV0100"), nullptr);
    EXPECT_EQ(findDialogResource(501, "DSP_QUIMEV0100"), nullptr);
    EXPECT_EQ(findDialogResource(5, "DSP_QUIMEV010"), nullptr);
    // The numbers follow the order of the list and start at 1.
    for (std::size_t i = 0; i < dialogDescriptions().size(); ++i)
        EXPECT_EQ(dialogDescriptions()[i].number, static_cast<int>(i) + 1);
}

// ---- The resource script, through the Windows resource compiler --------------------------------

struct CompiledResource {
    // Stays 0 when the file gives the type as a string, since readResFile() keeps only an ordinal
    // type.
    uint16_t type;
    std::string name;
    uint16_t language;
    std::vector<uint8_t> data;
};

// Reads a .res file: a sequence of headers (sizes, type and name as ordinal or string, ...) each
// followed by its DWORD-aligned data.
std::vector<CompiledResource> readResFile(const std::vector<uint8_t>& file) {
    std::vector<CompiledResource> out;
    std::size_t pos = 0;
    auto u16 = [&](std::size_t at) {
        return static_cast<uint16_t>(file[at] | (file[at + 1] << 8));
    };
    auto u32 = [&](std::size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
    // 32 bytes is the smallest header: two sizes (8), type and name as ordinals (4 each), and 16
    // bytes of fixed fields. Fewer bytes than that cannot start another entry.
    while (pos + 32 <= file.size()) {
        uint32_t dataSize = u32(pos);
        // Counts from the start of the entry and includes the two size fields, so the data begins
        // at pos + headerSize.
        uint32_t headerSize = u32(pos + 4);
        std::size_t at = pos + 8;
        // Reads one type or name at the shared offset and moves it past what was read. An ordinal
        // is 0xFFFF and a value, 4 bytes in total; otherwise it is UTF-16 text up to a zero. The
        // output for the other form is left as it was.
        auto idOrName = [&](uint16_t* ordinal, std::string* name) {
            if (u16(at) == 0xFFFF) {
                *ordinal = u16(at + 2);
                at += 4;
                return;
            }
            for (uint16_t c = u16(at); c != 0; c = u16(at)) {
                *name += static_cast<char>(c);
                at += 2;
            }
            // Steps over the terminating zero, which the loop leaves unread.
            at += 2;
        };
        CompiledResource r{};
        std::string typeName;
        uint16_t nameOrdinal = 0;
        idOrName(&r.type, &typeName);
        idOrName(&nameOrdinal, &r.name);
        // The fixed fields start on a 4-byte boundary. With an ordinal type and a 14-character
        // name, the name ends at 8 + 4 + 30 = 42, so they start at 44 and the language is at 50.
        // Rounding the file offset works because pos is itself a multiple of 4.
        at = (at + 3) & ~std::size_t{3};
        r.language = u16(at + 6);  // after DataVersion (4) and MemoryFlags (2)
        std::size_t data = pos + headerSize;
        // An entry cut short ends the reading and is not returned, so it shows up as a missing
        // resource in the caller's count.
        if (data + dataSize > file.size()) break;
        r.data.assign(file.begin() + static_cast<long>(data),
                      file.begin() + static_cast<long>(data + dataSize));
        // A 32-bit .res file opens with an empty entry that marks the format: no data and a header
        // of 32 bytes. It is not a resource and is left out.
        if (dataSize != 0 || headerSize != 32) out.push_back(std::move(r));
        // The next entry starts on a 4-byte boundary. From 32, a 60-byte header and 194 data bytes
        // end at 286, so pos becomes 288.
        pos = (data + dataSize + 3) & ~std::size_t{3};
    }
    return out;
}

TEST(ResourceScript, NamesEveryDialogInLanguage1041) {
    std::string rc = dialogResourceScript();
    // The script gives the language in two parts, primary 0x11 and sublanguage 1. The sublanguage
    // sits above the low ten bits: 0x11 + (1 << 10) = 1041.
    EXPECT_NE(rc.find("LANGUAGE 0x11, 0x1\n"), std::string::npos);
    for (const DialogDescription& d : dialogDescriptions()) {
        // The spaces and line ends are part of the searched text, so a longer name or another type
        // number would not match.
        EXPECT_NE(rc.find(std::string(d.name) + " DIALOG 0, 0, "), std::string::npos) << d.name;
        EXPECT_NE(rc.find(std::string(d.name) + " 500\n"), std::string::npos) << d.name;
    }
}

#if defined(VARSYNC_WINDRES) && defined(VARSYNC_RCGEN)
// Runs the script generator and then the resource compiler as separate programs, and compares each
// compiled resource with the built-in bytes. This ties the script to the byte tables through a
// tool that shares no code with the readers above.
TEST(ResourceScript, TheResourceCompilerMakesTheSameBytes) {
    namespace fs = std::filesystem;
    fs::path dir = testsupport::freshTestFolder("rc-");
    fs::path rc = dir / "dialogs.rc";
    fs::path res = dir / "dialogs.res";
    // Each path is quoted because the command goes through a shell, where a space would split it.
    std::string generate = std::string("\"") + VARSYNC_RCGEN + "\" \"" + rc.string() + "\"";
    ASSERT_EQ(std::system(generate.c_str()), 0) << generate;
    std::string compile = std::string("\"") + VARSYNC_WINDRES + "\" -O res -i \"" + rc.string() +
                          "\" -o \"" + res.string() + "\"";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    std::ifstream in(res, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration, and {} stands
    // for the end-of-stream iterator. The whole file is in memory afterwards, so the folder can be
    // removed before the checks.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(dir);

    std::vector<CompiledResource> compiled = readResFile(file);
    // Four dialogs with two types each.
    ASSERT_EQ(compiled.size(), 8u);
    for (const CompiledResource& r : compiled) {
        SCOPED_TRACE(r.name + " type " + std::to_string(r.type));
        EXPECT_EQ(r.language, 1041);
        // Looked up by the type and name read from the file, so the order in which the compiler
        // writes the entries does not matter.
        const std::vector<uint8_t>* ours = findDialogResource(r.type, r.name);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(r.data, *ours);
    }
}
#else
// Keeps the same test name in builds without the tools, so the run reports it as skipped instead
// of leaving it out.
TEST(ResourceScript, TheResourceCompilerMakesTheSameBytes) {
    GTEST_SKIP() << "no Windows resource compiler (windres) was found at configure time";
}
#endif

}  // namespace
