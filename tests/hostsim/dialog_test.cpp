/*
 * Checks how parseDialog turns two byte blocks, a dialog template and an item description, into
 * one Dialog. The tests start from structured layouts, encode them with dialogTemplateBytes and
 * itemDescriptionBytes, and change either the layout before encoding or the bytes after it. A good
 * pair is judged by the fields and items of the result, a bad one by an empty result and the text
 * left in error. Items are looked up by number, which need not follow the order of the controls in
 * the template; radio groups do follow that order.
 */
#include "hostsim/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/hostsim/dialog_fixture.h"

namespace {

using hostsim::Dialog;
using hostsim::parseDialog;
using testsupport::dialogTemplateBytes;
using testsupport::itemDescriptionBytes;

// Parses the unmodified fixture. An ASSERT cannot be used in a function that returns a value, so a
// failure is reported with the parser's message and an empty Dialog is returned instead of
// dereferencing an empty result.
Dialog parseFixture() {
    std::string error;
    auto d = parseDialog("LANG", dialogTemplateBytes(fixture::languageTemplate()),
                         itemDescriptionBytes(fixture::languageDescription()), &error);
    EXPECT_TRUE(d) << error;
    return d ? *d : Dialog{};
}

TEST(DialogParse, ReadsHeaderControlsAndRecords) {
    Dialog d = parseFixture();
    EXPECT_EQ(d.name, "LANG");
    EXPECT_EQ(d.style, 0x04c000c0u);
    EXPECT_EQ(d.width, 153);
    EXPECT_EQ(d.height, 90);
    EXPECT_EQ(d.caption, "Pick a language");
    EXPECT_EQ(d.fontName, "MS Sans Serif");
    EXPECT_EQ(d.fontSize, 8);
    EXPECT_EQ(d.defaultItem, 5);
    EXPECT_EQ(d.cancelItem, 6);
    EXPECT_EQ(d.thirdValue, 5);
    EXPECT_EQ(d.scrollListItem, 1);
    EXPECT_EQ(d.hiddenItem, 0);
    for (int v : d.fiveValues) EXPECT_EQ(v, -1);
    // Must hold before the item pointers below are dereferenced, since item() answers null for a
    // number that does not exist.
    ASSERT_EQ(d.items.size(), 10u);
    // Items are stored in number order, so position and number agree: control 100 is items[0]
    // although the template lists it last.
    for (size_t i = 0; i < d.items.size(); ++i) EXPECT_EQ(d.items[i].number, static_cast<int>(i));

    const auto& hidden = *d.item(0);
    EXPECT_EQ(hidden.control.id, 100);
    EXPECT_EQ(hidden.control.className, "STATIC");
    EXPECT_EQ(hidden.control.style, 0x5802000cu);
    EXPECT_EQ(hidden.templateIndex, 9);  // last in the template, first as an item

    const auto& list = *d.item(1);
    EXPECT_EQ(list.control.className, "LISTBOX");
    EXPECT_EQ(list.kind, hostsim::kItemScrollList);
    EXPECT_EQ(list.further, -1);
    EXPECT_EQ(list.state, -1);  // nothing selected until the plug-in says so
    EXPECT_EQ(list.control.x, 3);
    EXPECT_EQ(list.control.height, 59);

    EXPECT_EQ(d.item(2)->control.className, "EDIT");
    EXPECT_EQ(d.item(2)->help, "clnthelp:edit box");
    EXPECT_EQ(d.item(3)->control.text, "All");
    // The description supplies the initial state and the current state starts out equal to it: 1
    // for "All", 0 for its neighbour.
    EXPECT_EQ(d.item(3)->initialState, 1);
    EXPECT_EQ(d.item(3)->state, 1);
    EXPECT_EQ(d.item(4)->state, 0);
    EXPECT_EQ(d.item(5)->control.text, "Set");
    EXPECT_EQ(d.item(5)->kind, hostsim::kItemPushButton);
    EXPECT_EQ(d.item(8)->control.text, "Language ");  // trailing blank kept
    EXPECT_EQ(d.item(9)->control.x, 437);
    EXPECT_EQ(d.item(9)->control.y, -6);  // positions are signed
    // Ten items are numbered 0 to 9, so 10 is the first number without one and yields null.
    EXPECT_EQ(d.item(10), nullptr);
}

TEST(DialogParse, ClassNamesTextOrdinalsAndNonAsciiText) {
    auto t = fixture::languageTemplate();
    // With the ordinal at 0 the class is written as a string. The hidden control stands last in
    // the template, so controls[4] here is item 5 below, controls[2] is item 3 and controls[3] is
    // item 4.
    t.controls[4].classOrdinal = 0;
    t.controls[4].className = "BUTTON";       // class as a string
    t.controls[2].text = "全部";              // outside Latin-1
    // U+1F600 is stored as the two units D83D DE00 and must come back as this one four-byte UTF-8
    // sequence, not as two separate characters.
    t.controls[3].text = "\xF0\x9F\x98\x80";  // beyond 16 bits: a surrogate pair
    auto bytes = dialogTemplateBytes(t);
    std::string error;
    auto d = parseDialog("X", bytes, itemDescriptionBytes(fixture::languageDescription()), &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->item(5)->control.className, "BUTTON");
    EXPECT_EQ(d->item(3)->control.text, "全部");
    EXPECT_EQ(d->item(4)->control.text, "\xF0\x9F\x98\x80");
}

TEST(DialogParse, CreationDataIsSkipped) {
    // A control with four bytes of creation data (size word 6 counts itself) still parses and the
    // next control is found at its aligned place.
    auto t = fixture::languageTemplate();
    auto bytes = dialogTemplateBytes(t);
    std::string error;
    // The unchanged pair must parse first, so that a failure further down is due to the creation
    // data.
    ASSERT_TRUE(
        parseDialog("X", bytes, itemDescriptionBytes(fixture::languageDescription()), &error));
    // Rebuild with creation data on the last control: append after its zero size word.
    testsupport::TemplateLayout one = t;
    // With a single control its size word is the last thing in the template, so it can be replaced
    // by cutting and appending at the end.
    one.controls = {t.controls.back()};
    auto single = dialogTemplateBytes(one);
    // Takes off the two-byte zero size word. The new word 6 stands for its own 2 bytes plus the 4
    // data bytes that follow.
    single.resize(single.size() - 2);
    testsupport::detail::put16(single, 6);
    single.insert(single.end(), {1, 2, 3, 4});
    testsupport::DescriptionLayout desc;
    // The description is cut down to one record as well, because the number of items must equal
    // the number of controls.
    desc.items = {{100, 4, 0, 0, "-1"}};
    EXPECT_TRUE(parseDialog("X", single, itemDescriptionBytes(desc), &error)) << error;
    // One byte less leaves 3 data bytes where the size word promises 4: the parser must refuse
    // this and not stop quietly at the end of the data.
    single.resize(single.size() - 1);
    EXPECT_FALSE(parseDialog("X", single, itemDescriptionBytes(desc), &error));
}

TEST(DialogParse, EveryTruncationIsAnError) {
    auto templ = dialogTemplateBytes(fixture::languageTemplate());
    auto desc = itemDescriptionBytes(fixture::languageDescription());
    // Tries each length from 0 to one byte short of the whole. All must fail, so even the last
    // byte is needed. The other block stays intact, and the error must name the one that was cut.
    for (size_t cut = 0; cut < templ.size(); ++cut) {
        // A separate copy that ends at the cut, so the bytes after it are not there for the parser
        // to read.
        std::vector<uint8_t> part(templ.begin(), templ.begin() + cut);
        std::string error;
        EXPECT_FALSE(parseDialog("X", part, desc, &error)) << "template cut at " << cut;
        EXPECT_NE(error.find("dialog template"), std::string::npos) << error;
    }
    for (size_t cut = 0; cut < desc.size(); ++cut) {
        std::vector<uint8_t> part(desc.begin(), desc.begin() + cut);
        std::string error;
        EXPECT_FALSE(parseDialog("X", templ, part, &error)) << "description cut at " << cut;
        EXPECT_NE(error.find("item description"), std::string::npos) << error;
    }
}

TEST(DialogParse, GarbageNeverCrashes) {
    auto templ = dialogTemplateBytes(fixture::languageTemplate());
    auto desc = itemDescriptionBytes(fixture::languageDescription());
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        auto t = templ;
        auto d = desc;
        // Odd rounds damage the template, even rounds the description, and the other stays valid.
        // This lets the damage reach code that pure noise would seldom get to.
        auto& target = round % 2 ? t : d;
        int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) target[random() % target.size()] = random() & 0xFF;
        std::string error;
        auto parsed = parseDialog("X", t, d, &error);
        // A changed byte may still give a valid dialog, or even be the same value again, so
        // success is allowed. Only a refusal without a message is wrong.
        if (!parsed) {
            EXPECT_FALSE(error.empty());
        }
    }
    for (int round = 0; round < 500; ++round) {
        // Between 0 and 199 bytes, used for both blocks at once. The result is ignored: the call
        // just has to return.
        std::vector<uint8_t> noise(random() % 200);
        for (auto& b : noise) b = random() & 0xFF;
        std::string error;
        parseDialog("X", noise, noise, &error);
    }
}

// Each case makes one change to a pair that parses, so the refusal can be traced to that change.
TEST(DialogParse, InconsistentResourcesAreRejected) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each changes one
        // of the two layouts in place.
        void (*change)(testsupport::TemplateLayout&, testsupport::DescriptionLayout&);
        const char* message;
    };
    const Case cases[] = {
        {"record names a missing control", [](auto&, auto& d) { d.items[9].id = 120; },
         "control id 120, which the template lacks"},
        {"kind does not fit class", [](auto&, auto& d) { d.items[1].kind = 9; },
         "is a LISTBOX but its item kind is 9"},
        {"unknown kind", [](auto&, auto& d) { d.items[7].kind = 3; }, "unknown item kind 3"},
        {"fewer records than controls", [](auto&, auto& d) { d.items.pop_back(); },
         "has 9 items, the template 10 controls"},
        {"default item is no button", [](auto&, auto& d) { d.defaultItem = 2; },
         "default item 2 is not of the right kind"},
        {"cancel item missing", [](auto&, auto& d) { d.cancelItem = 40; },
         "cancel item 40 is not an item"},
        {"duplicate control id", [](auto& t, auto&) { t.controls[1].id = 101; },
         "appears twice in the template"},
        {"control id below 100", [](auto& t, auto&) { t.controls[0].id = 99; }, "below 100"},
        {"unknown class ordinal", [](auto& t, auto&) { t.controls[0].classOrdinal = 0x99; },
         "unknown class ordinal"},
        {"extended template", [](auto& t, auto&) { t.style = 0xFFFF0001u; }, "extended template"},
    };
    for (const auto& c : cases) {
        // Fresh layouts for each case, as the change before this one altered its own copies.
        auto t = fixture::languageTemplate();
        auto d = fixture::languageDescription();
        c.change(t, d);
        std::string error;
        EXPECT_FALSE(parseDialog("LANG", dialogTemplateBytes(t), itemDescriptionBytes(d), &error))
            << c.name;
        // The table holds only the telling part of each message; the check below fixes its
        // beginning, the dialog's name as given to parseDialog.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.rfind("dialog LANG: ", 0), 0u) << error;
    }
}

TEST(DialogParse, RadioGroupsFollowTemplateOrderAndGroupStyle) {
    Dialog d = parseFixture();
    // The whole group comes back whichever member is asked for, and the one asked for is included.
    EXPECT_EQ(d.radioGroup(3), (std::vector<int>{3, 4}));
    EXPECT_EQ(d.radioGroup(4), (std::vector<int>{3, 4}));
    EXPECT_TRUE(d.radioGroup(5).empty());  // not a radio button

    // Three radio buttons, the third starting a group of its own.
    testsupport::TemplateLayout t;
    t.caption = "R";
    // Controls "a" and "c" carry the style bit 0x00020000 and "b" does not. So "b" joins the group
    // that "a" began, and "c" begins the next one.
    t.controls = {{100, 0x80, "", "a", 0x50020009},
                  {101, 0x80, "", "b", 0x50000009},
                  {102, 0x80, "", "c", 0x50020009},
                  {103, 0x80, "", "OK", 0x50030001}};
    testsupport::DescriptionLayout desc;
    // The default item must be a button. Control 103 is item 3, the "OK" button.
    desc.defaultItem = 3;
    desc.items = {{100, 10, 1, -1}, {101, 10, 0, -1}, {102, 10, 1, -1}, {103, 2, 0, 0}};
    std::string error;
    auto r = parseDialog("R", dialogTemplateBytes(t), itemDescriptionBytes(desc), &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->radioGroup(1), (std::vector<int>{0, 1}));
    // "c" directly follows two other radio buttons, yet its group holds only itself: the style bit
    // divides them, not a control of another kind.
    EXPECT_EQ(r->radioGroup(2), (std::vector<int>{2}));
}

}  // namespace
