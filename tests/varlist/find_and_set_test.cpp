#include "apply/find_and_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <string>

#include "list_fixture.h"

namespace {

using Strings = std::vector<std::string>;

constexpr VsObjectId kDialog = 77;
constexpr VsObjectId kFormat = 60;
constexpr VsObjectId kFirstPgf = 10;
constexpr VsObjectId kItemBase = 900;  // item i of the dialog is kItemBase + i

// What the replaced services answer and saw.
struct Script {
    std::deque<VsTextRange> hits;   // answers of find, in order; then nothing
    std::vector<VsTextLoc> starts;  // where each search began
    std::deque<int> events;         // the item each showing delivers; -1 none
    int showings = 0;
    bool resourceFails = false;
    int modalFailsFrom = -1;  // the showing (0-based) from which the host cannot show the dialog
    std::set<int32_t> missingItems;
    std::vector<std::pair<int32_t, std::string>> params;  // the find parameters of the first search
};
Script script;

int32_t VS_CALL scriptedFind(const VsHostServices*, VsObjectId, const VsTextLoc* start,
                             const VsPropertyList* params, VsTextRange* out) {
    fake::Host::current->log.push_back("find");
    if (script.starts.empty())
        for (uint32_t i = 0; i < params->len; ++i) {
            const VsPropVal& v = params->val[i];
            std::string value = v.value.kind == VS_VAL_STRING ? std::string(v.value.sval)
                                                              : std::to_string(v.value.ival);
            script.params.emplace_back(v.prop, std::to_string(v.value.kind) + ":" + value);
        }
    script.starts.push_back(*start);
    *out = VsTextRange{};
    if (script.hits.empty()) return -95;
    *out = script.hits.front();
    script.hits.pop_front();
    return 0;
}

int32_t VS_CALL scriptedResource(const VsHostServices*, int32_t, const char* name,
                                 VsObjectId* out) {
    fake::Host::current->log.push_back(std::string("openResource(") + name + ")");
    if (script.resourceFails) return -5;
    *out = kDialog;
    return 0;
}

int32_t VS_CALL scriptedItem(const VsHostServices*, VsObjectId, int32_t index, VsObjectId* out) {
    if (script.missingItems.count(index)) return -3;
    *out = kItemBase + static_cast<VsObjectId>(index);
    return 0;
}

// The host delivers the user's button as a DialogEvent while the dialog is up.
int32_t VS_CALL scriptedModal(const VsHostServices*, int32_t number, VsObjectId) {
    fake::Host::current->log.push_back("modalDialog(" + std::to_string(number) + ")");
    if (script.modalFailsFrom >= 0 && script.showings >= script.modalFailsFrom) return -5;
    ++script.showings;
    int item = -1;
    if (!script.events.empty()) {
        item = script.events.front();
        script.events.pop_front();
    }
    if (item >= 0) findAndSetEvent(item, 0);
    return 0;
}

VsTextRange at(VsObjectId pgf, int32_t beg, int32_t end) {
    return {{pgf, beg}, {pgf, end}};
}

class FindAndSet : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        script = Script{};
        services().find = scriptedFind;
        services().openResource = scriptedResource;
        services().dialogItem = scriptedItem;
        services().modalDialog = scriptedModal;
        host.ids[{0, kTarget, HP_FirstPgf}] = kFirstPgf;
        host.strings[{kTarget, kFormat, HP_Name}] = "WidgetName";
        host.strings[{kTarget, kFormat, HP_Definition}] = "Widget";
        host.named[{kTarget, HO_Color, "red"}] = 55;  // replacements in modes 0 and 1 succeed
        // Plain text wherever the hits fall: a hit is only replaced when it holds text alone.
        setText(kTarget, kFirstPgf, {"The Widget and the Widget, and the Widget."});
        setNo(false);
    }

    void restart(std::deque<VsTextRange> hits, std::deque<int> events) {
        script = Script{};
        script.hits = std::move(hits);
        script.events = std::move(events);
    }

    void setNo(bool on) { host.ints[{kDialog, kItemBase + 10, HP_ItemState}] = on ? 1 : 0; }

    int count(const std::string& line) const {
        return static_cast<int>(std::count(host.log.begin(), host.log.end(), line));
    }
    int replacements() const {
        return static_cast<int>(std::count_if(host.log.begin(), host.log.end(), [](auto& l) {
            return l.rfind("newAnchoredObject(", 0) == 0;
        }));
    }
};

TEST_F(FindAndSet, SearchesForTheDefinitionFromTheFirstParagraph) {
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(script.params,
              (std::vector<std::pair<int32_t, std::string>>{{1, "3:Widget"}, {15, "1:1"}}));
    ASSERT_EQ(script.starts.size(), 1u);
    EXPECT_EQ(script.starts[0], (VsTextLoc{kFirstPgf, 0}));
    EXPECT_EQ(script.showings, 0);  // nothing found: no dialog
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(FindAndSet, FindMovesOnFromTheOccurrencesEndObjectOneCharacterPastItsBegin) {
    // An occurrence that runs from one object into the next.
    script.hits = {{{kFirstPgf, 4}, {11, 2}}, at(12, 0, 6), {{kFirstPgf, 4}, {11, 2}}};
    script.events = {4, 4};
    findAndSet(kTarget, kFormat, 0);
    ASSERT_EQ(script.starts.size(), 3u);
    EXPECT_EQ(script.starts[1], (VsTextLoc{11, 5}));
    EXPECT_EQ(script.starts[2], (VsTextLoc{12, 1}));
    EXPECT_EQ(script.showings, 2);  // back at the first occurrence: the run ends
    EXPECT_EQ(clientState.continueFlag, 1);
}

// A host answering a hit at the largest offset (found by fuzzing): Find cannot move on past it,
// and the run ends as when the search is through, instead of overflowing the offset.
TEST_F(FindAndSet, FindAtTheLastOffsetEndsTheRun) {
    const int32_t last = std::numeric_limits<int32_t>::max();
    script.hits = {at(kFirstPgf, last, last), at(kFirstPgf, 4, 10)};
    script.events = {4, 4};
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(script.starts.size(), 1u) << "no search after the last offset";
    EXPECT_EQ(script.showings, 1);
    EXPECT_EQ(clientState.continueFlag, 1);
}

TEST_F(FindAndSet, ChangeFindReplacesAndSearchesFromTheSameStart) {
    script.hits = {at(kFirstPgf, 4, 10), at(kFirstPgf, 8, 14)};
    script.events = {6, 6};
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(replacements(), 2);
    for (const VsTextLoc& start : script.starts) EXPECT_EQ(start, (VsTextLoc{kFirstPgf, 0}));
    EXPECT_EQ(clientState.continueFlag, 1);
}

TEST_F(FindAndSet, ChangeShowsTheResultAgainWhileChangeIsPressed) {
    script.hits = {at(kFirstPgf, 4, 8)};
    setText(kTarget, kFirstPgf, {"Now ", "done"});
    script.events = {5, 5, 5, 8};  // Change, Change again twice, then Cancel: the run goes on
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(script.showings, 4);
    EXPECT_EQ(replacements(), 1);
    fake::Key after{kDialog, kItemBase + 3, HP_ItemText};
    EXPECT_EQ(host.strings[after], "Now done");
    EXPECT_EQ(script.starts.size(), 2u);  // searched on after the Cancel
    EXPECT_EQ(clientState.continueFlag, 1);
}

TEST_F(FindAndSet, NextWordAndCancelEndTheRun) {
    script.hits = {at(kFirstPgf, 4, 10), at(kFirstPgf, 20, 26)};
    script.events = {7};
    findAndSet(kTarget, kFormat, 1);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_EQ(script.starts.size(), 1u);

    restart({at(kFirstPgf, 4, 10)}, {8});
    findAndSet(kTarget, kFormat, 1);
    EXPECT_EQ(clientState.continueFlag, 2);
    EXPECT_EQ(replacements(), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(FindAndSet, AShowingClosedWithoutAnEventDoesNotActOnAnEarlierItem) {
    // A showing that ends without an item event (the window's close box) acts on no item: not on
    // one left by an earlier command, not on the "Change" that showed the result. The host can
    // show the dialog five times, so that a run that asks again for ever still ends.
    struct Case {
        const char* name;
        int leftover;  // lastDialogItem before the run
        std::deque<int> events;
        int showings;
        int replaced;
    };
    const Case cases[] = {
        {"a leftover Change is not taken", 5, {-1}, 1, 0},
        {"a leftover Next word is not taken", 7, {-1}, 1, 0},
        {"the result closed after Change", 0, {5, -1}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart({at(kFirstPgf, 4, 10)}, c.events);
        script.modalFailsFrom = 5;
        int before = replacements();
        clientState.lastDialogItem = c.leftover;
        findAndSet(kTarget, kFormat, 0);
        EXPECT_EQ(script.showings, c.showings);
        EXPECT_EQ(replacements() - before, c.replaced);
        EXPECT_EQ(clientState.continueFlag, 1);
    }
}

TEST_F(FindAndSet, TheNoButtonSelectsTheFormatsOwnColour) {
    // With "No" off the command mode marks red; with it on the own colour is wanted, which this
    // document's formats do not give: the variable is set unmarked, and the run goes on.
    script.hits = {at(kFirstPgf, 4, 10)};
    script.events = {6};
    findAndSet(kTarget, kFormat, 1);
    EXPECT_EQ(count("getNamedObject(2,35,red)"), 1);
    EXPECT_TRUE(messages().empty());

    restart({at(kFirstPgf, 4, 10)}, {6});
    setNo(true);
    findAndSet(kTarget, kFormat, 1);
    EXPECT_EQ(count("getNamedObject(2,35,red)"), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(replacements(), 2);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_EQ(script.starts.size(), 2u);  // searched on after the replacement
}

// The run ends once every occurrence has been offered: a search that comes back to one the user
// passed over with "Find". The first occurrence is no mark of that: once changed it is never met
// again, and once refused it is offered again.
TEST_F(FindAndSet, TheRunEndsAfterEveryOccurrenceWasOfferedOnce) {
    struct Case {
        const char* what;
        std::deque<VsTextRange> hits;
        std::deque<int> events;
        int showings, replaced;
        Strings messages;
    };
    VsTextRange x = at(kFirstPgf, 0, 6), y = at(kFirstPgf, 20, 26), z = at(kFirstPgf, 30, 36);
    // An anchor inside x: "Change" refuses it.
    const Case cases[] = {
        {"the first changed, the others passed", {x, y, z, y, z}, {6, 4, 4, 4, 4}, 3, 1, {}},
        {"the first refused, then passed", {x, x, y, x}, {5, 4, 4, 4}, 3, 0, {"No Variable set! "}},
        {"the only one passed", {x, x}, {4, 4}, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.log.clear(), host.alerts.clear();
        bool refuse = !c.messages.empty();
        setText(kTarget, kFirstPgf, {"The Widget and the Widget, and the Widget."});
        if (refuse) {
            host.texts[{kTarget, kFirstPgf}].push_back(
                VsTextItem{3, VS_TI_MARKER_ANCHOR, nullptr, 300});
            host.locs[{kTarget, 300, HP_AnchorLocation}] = {kFirstPgf, 3};
        }
        restart(c.hits, c.events);
        findAndSet(kTarget, kFormat, 0);
        EXPECT_EQ(script.showings, c.showings);
        EXPECT_EQ(replacements(), c.replaced);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(clientState.continueFlag, 1);
    }
}

TEST_F(FindAndSet, AnOccurrenceWithAnAnchorInsideIsRefusedAndFoundAgain) {
    host.texts[{kTarget, kFirstPgf}] = {VsTextItem{6, VS_TI_MARKER_ANCHOR, nullptr, 300}};
    host.locs[{kTarget, 300, HP_AnchorLocation}] = {kFirstPgf, 6};
    VsTextRange first = at(kFirstPgf, 0, 3), split = at(kFirstPgf, 4, 10);
    script.hits = {first, split, split, first};
    script.events = {4, 5, 4};
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(messages(), Strings{"No Variable set! "});
    EXPECT_EQ(replacements(), 0);
    EXPECT_EQ(script.showings, 3);
    EXPECT_EQ(script.starts[2], script.starts[1]);  // the refused one is searched for again
    EXPECT_EQ(clientState.continueFlag, 1);
}

TEST_F(FindAndSet, ADialogTheHostCannotShowEndsTheRunAsCancelled) {
    // Left from an earlier showing; acting on it without the user could go on for ever.
    clientState.lastDialogItem = 5;
    script.hits = {at(kFirstPgf, 4, 10), at(kFirstPgf, 4, 10)};
    script.modalFailsFrom = 0;
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(clientState.continueFlag, 2);
    EXPECT_EQ(replacements(), 0);
    EXPECT_TRUE(messages().empty());

    // The same while the result of a "Change" is shown again.
    restart({at(kFirstPgf, 4, 10), at(kFirstPgf, 4, 10)}, {5});
    script.modalFailsFrom = 1;
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(clientState.continueFlag, 2);
    EXPECT_EQ(replacements(), 1);
    EXPECT_EQ(script.starts.size(), 1u);
}

TEST_F(FindAndSet, NoFirstParagraph) {
    host.ids.erase({0, kTarget, HP_FirstPgf});
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(messages(), Strings{"Not first text range ! "});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_TRUE(script.starts.empty());
}

TEST_F(FindAndSet, NoDialogResource) {
    script.hits = {at(kFirstPgf, 4, 10)};
    script.resourceFails = true;
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(messages(), Strings{"Unable to open dialog resource."});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(script.showings, 0);
}

struct MissingItemCase {
    const char* name;
    int item;
    const char* message;
    int showings;  // a text box is filled before the showing; "No" is read after it
};

class MissingItem : public FindAndSet, public ::testing::WithParamInterface<MissingItemCase> {};

TEST_P(MissingItem, EndsTheRunWithItsMessage) {
    const MissingItemCase& c = GetParam();
    script.hits = {at(kFirstPgf, 4, 10)};
    script.events = {5, 7};
    script.missingItems = {c.item};
    findAndSet(kTarget, kFormat, 0);
    EXPECT_EQ(messages(), Strings{c.message});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(script.showings, c.showings);
    EXPECT_EQ(replacements(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MissingItem,
    ::testing::Values(MissingItemCase{"FormatNameBox", 0, "Unable to open dialog item.", 0},
                      MissingItemCase{"DefinitionBox", 1, "Unable to open dialog item.", 0},
                      MissingItemCase{"BeforeBox", 2, "Unable to open dialog item.", 0},
                      MissingItemCase{"AfterBox", 3, "Unable to open dialog item.", 0},
                      MissingItemCase{"NoButton", 10, "ft_itemId error! ", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindAndSetEvent, RecordsTheFiveButtonsAndZeroForAnyOtherItem) {
    for (int item = -2; item <= 20; ++item) {
        clientState.lastDialogItem = 99;
        findAndSetEvent(item, 0x7);
        int expected = item >= 4 && item <= 8 ? item : 0;
        EXPECT_EQ(clientState.lastDialogItem, expected) << "item " << item;
    }
}

// ---- trimAnchors ----

struct TrimCase {
    const char* name;
    std::vector<int32_t> anchors;  // anchor offsets, in text order
    std::vector<int32_t> others;   // positions that are no character and no anchor (variables)
    int32_t beg, end;
    bool accepted;
    int32_t trimmedBeg, trimmedEnd;
    const char* character = "x";  // what each character of the paragraph is
    VsObjectId endPgf = 0;        // where the range ends; 0: the paragraph it begins in
};

class TrimAnchors : public ListFixture, public ::testing::WithParamInterface<TrimCase> {};

// The paragraph holds 40 positions: the anchors, the other positions, and characters between them
// as string items (one per stretch, at its offset).
TEST_P(TrimAnchors, StepsOverAnchorsAtTheEndsAndRefusesAnythingButTextInside) {
    const TrimCase& c = GetParam();
    const int32_t kinds[] = {VS_TI_MARKER_ANCHOR, VS_TI_FN_ANCHOR, VS_TI_TBL_ANCHOR,
                             VS_TI_FRAME_ANCHOR};
    constexpr int32_t kLength = 40;
    auto isHole = [&](int32_t at) {
        for (const auto* list : {&c.anchors, &c.others})
            for (int32_t offset : *list)
                if (offset == at) return true;
        return false;
    };
    std::vector<VsTextItem>& items = host.texts[{kTarget, kFirstPgf}];
    std::vector<std::string> pieces;  // reserved: the items point into them
    pieces.reserve(kLength);
    for (int32_t at = 0; at < kLength;) {
        if (isHole(at)) {
            ++at;
            continue;
        }
        int32_t from = at;
        std::string piece;
        for (; at < kLength && !isHole(at); ++at) piece += c.character;
        pieces.push_back(piece);
        items.push_back(VsTextItem{from, VS_TI_STRING, pieces.back().data(), 0});
    }
    for (size_t i = 0; i < c.anchors.size(); ++i) {
        VsObjectId anchored = 300 + static_cast<VsObjectId>(i);
        // The item's own offset is not what counts: the anchored object's location is.
        items.push_back(VsTextItem{-1, kinds[i % 4], nullptr, anchored});
        host.locs[{kTarget, anchored, HP_AnchorLocation}] = {999, c.anchors[i]};
    }
    clientState.continueFlag = 7;
    const VsObjectId endPgf = c.endPgf ? c.endPgf : kFirstPgf;
    VsTextRange r = trimAnchors(kTarget, {{kFirstPgf, c.beg}, {endPgf, c.end}});
    EXPECT_EQ(clientState.continueFlag, c.accepted ? 1 : 0);
    VsTextRange expected = c.accepted
                               ? VsTextRange{{kFirstPgf, c.trimmedBeg}, {kFirstPgf, c.trimmedEnd}}
                               : VsTextRange{};
    EXPECT_EQ(r, expected);
    if (c.endPgf == 0) {  // the four anchor kinds and the strings
        EXPECT_EQ(host.log.front(), "getText(2,10,30721)");
    }
}

constexpr VsObjectId kNextPgf = kFirstPgf + 1;

INSTANTIATE_TEST_SUITE_P(
    Ranges, TrimAnchors,
    ::testing::Values(
        TrimCase{"NoAnchors", {}, {}, 4, 10, true, 4, 10},
        TrimCase{"Elsewhere", {1, 12, 30}, {2, 11}, 4, 10, true, 4, 10},
        TrimCase{"AtTheBegin", {4}, {}, 4, 10, true, 5, 10},
        TrimCase{"RunAtTheBegin", {4, 5, 6}, {}, 4, 10, true, 7, 10},
        TrimCase{"JustBeforeTheBegin", {3}, {}, 4, 10, true, 4, 10},
        TrimCase{"AtTheEnd", {9}, {}, 4, 10, true, 4, 9},
        TrimCase{"RunAtTheEnd", {8, 9}, {}, 4, 10, true, 4, 8},
        TrimCase{"JustAfterTheEnd", {10}, {}, 4, 10, true, 4, 10},
        TrimCase{"BothEnds", {4, 9}, {}, 4, 10, true, 5, 9},
        TrimCase{"Inside", {6}, {}, 4, 10, false, 0, 0},
        TrimCase{"InsideNextToOneAtTheBegin", {4, 5, 7}, {}, 4, 10, false, 0, 0},
        TrimCase{"BeginAfterTrimmingIsNotInside", {4, 8, 9}, {}, 4, 10, true, 5, 8},
        // A variable is no anchor to step over: wherever it stands, the replacement would delete
        // it, and its definition with it.
        TrimCase{"VariableInside", {}, {7}, 4, 10, false, 0, 0},
        TrimCase{"VariableAtTheBegin", {}, {4}, 4, 10, false, 0, 0},
        TrimCase{"VariableAtTheEnd", {}, {9}, 4, 10, false, 0, 0},
        TrimCase{"VariableBehindAnAnchorAtTheEnd", {9}, {8}, 4, 10, false, 0, 0},
        // Offsets count characters, not bytes.
        TrimCase{"MultiByteCharacters", {4}, {12}, 4, 10, true, 5, 10, "\u00e9"},
        TrimCase{"FourByteCharacters", {}, {}, 4, 10, true, 4, 10, "\U0001F600"},
        TrimCase{"MultiByteUpToAVariable", {}, {9}, 4, 10, false, 0, 0, "\u00e9"},
        // A paragraph break, or a range into another text object, is refused before anything is
        // read.
        TrimCase{"IntoTheNextParagraph", {}, {}, 4, 2, false, 0, 0, "x", kNextPgf},
        TrimCase{"EmptyRangeIntoTheNextParagraph", {}, {}, 40, 0, false, 0, 0, "x", kNextPgf},
        // Offsets at the end of the int range (found by fuzzing): no overflow.
        TrimCase{"AnchorAtTheLastOffset", {INT32_MAX}, {}, 4, 10, true, 4, 10},
        TrimCase{"RangeAtTheLastOffset",
                 {INT32_MAX},
                 {},
                 INT32_MAX,
                 INT32_MAX,
                 true,
                 INT32_MAX,
                 INT32_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFixture, TrimAnchorsRefusesTextItCannotRead) {
    setText(kTarget, kFirstPgf, {"plain text"});
    host.failAll = -2;
    clientState.continueFlag = 7;
    EXPECT_EQ(trimAnchors(kTarget, {{kFirstPgf, 1}, {kFirstPgf, 4}}), VsTextRange{});
    EXPECT_EQ(clientState.continueFlag, 0);
}

}  // namespace
