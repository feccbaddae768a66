// Colour definitions, own colours, command 55's marking and command 10's removal, against the
// fake host.
#include "authoring/colour_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/commands.h"
#include "client/state.h"
#include "tests/authoring/fake_host.h"

namespace {

constexpr int32_t P = 65536;  // one percent
constexpr VsObjectId kDoc = FakeHost::kDocument;

class ColourTest : public ::testing::Test {
  protected:
    // The client state and HostErrorNumber are globals that outlive a test, so both are reset
    // before the fake is connected. Derived fixtures call this first and then fill the document.
    void SetUp() override {
        resetClientState();
        HostErrorNumber = 0;
        hostConnect(host.services());
    }
    // Disconnects while the fake still exists, since the host member is destroyed only after
    // TearDown. The balance check then runs for every test on this fixture, including those that
    // end in an early return or an alert.
    void TearDown() override {
        hostConnect(nullptr);
        EXPECT_EQ(host.outstanding(), 0) << "host memory not given back";
    }

    // rfind with position 0 matches only at the start of the entry. The log is not cleared between
    // calls within a test, so the count covers all runs made so far.
    int callsStartingWith(const std::string& prefix) const {
        return int(std::count_if(host.calls.begin(), host.calls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // Looks in the fake's own table and returns 0 for an absent name, the same value ensureColour
    // gives on failure.
    VsObjectId colourNamed(const std::string& name) const {
        auto it = host.named.find({HO_Color, name});
        return it == host.named.end() ? 0 : it->second;
    }
    // The colour of each character of [from, to) of pgf.
    std::vector<VsObjectId> colours(VsObjectId pgf, int from, int to) const {
        std::vector<VsObjectId> result;
        for (int i = from; i < to; ++i) result.push_back(host.charColour(pgf, i));
        return result;
    }

    FakeHost host;
};

// ---- ensureColour ----------------------------------------------------------------------------

struct StandardColour {
    const char* name;
    int32_t cyan, magenta, yellow, black;
};

class EnsureStandardColour : public ColourTest,
                             public ::testing::WithParamInterface<StandardColour> {};

// The whole log is compared, so an extra call, a missing one or another order fails. The empty
// string property is set before the four ink values; OtherNameIsCreatedThenRefused depends on that
// same order.
TEST_P(EnsureStandardColour, CreatesTheColourWithItsValuesInOrder) {
    const StandardColour& c = GetParam();
    // Neither 0 nor 1, so that a write of either value by ensureColour would show.
    clientState.continueFlag = 2;
    ObjectId colour = ensureColour(kDoc, c.name);
    ASSERT_NE(colour, 0u);
    EXPECT_EQ(colourNamed(c.name), colour);
    const std::string id = std::to_string(colour);
    std::vector<std::string> expected = {
        "newNamedObject 35 " + std::string(c.name) + " = " + id,
        "setString " + id + " 1465 \"\"",
        "setMetric " + id + " 1457 " + std::to_string(c.cyan),
        "setMetric " + id + " 1458 " + std::to_string(c.magenta),
        "setMetric " + id + " 1459 " + std::to_string(c.yellow),
        "setMetric " + id + " 1460 " + std::to_string(c.black),
        "setInt " + id + " 1468 0",
        "setInt " + id + " 1462 0",
    };
    EXPECT_EQ(host.calls, expected);
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(clientState.continueFlag, 2) << "success leaves continueFlag alone";
}

// Values are given as cyan, magenta, yellow, black. Red is thus full magenta and yellow, each 100
// * 65536 = 6553600, with no cyan or black.
INSTANTIATE_TEST_SUITE_P(Colours, EnsureStandardColour,
                         ::testing::Values(StandardColour{"red", 0, 100 * P, 100 * P, 0},
                                           StandardColour{"blue", 100 * P, 50 * P, 0, 0},
                                           StandardColour{"green", 100 * P, 0, 100 * P, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cyan is 0 in the standard red, so finding 42 * P afterwards proves that an existing colour is
// not put back to its standard values. continueFlag starts at 0 to show that finding the colour
// does not set it to 1 either.
TEST_F(ColourTest, ExistingColourIsUsedAsTheDocumentHoldsIt) {
    VsObjectId red = host.addColour("red");
    host.ints[{red, HP_Cyan}] = 42 * P;  // changed by the user
    clientState.continueFlag = 0;
    EXPECT_EQ(ensureColour(kDoc, "red"), red);
    EXPECT_TRUE(host.calls.empty()) << "nothing is set on a colour that exists";
    EXPECT_EQ(host.ints[(std::pair<VsObjectId, int32_t>{red, HP_Cyan})], 42 * P);
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(ColourTest, ColourThatCannotBeCreated) {
    host.failing.insert("newNamedObject");
    EXPECT_EQ(ensureColour(kDoc, "blue"), 0u);
    EXPECT_EQ(host.alerts, std::vector<std::string>{"Not cleate Color format."});
    EXPECT_EQ(host.alertKinds, std::vector<int32_t>{ALERT_Note});
    EXPECT_EQ(clientState.continueFlag, 0);
    // The refused creation is not logged by the fake, so an empty log means that no property was
    // set on the id 0 either.
    EXPECT_TRUE(host.calls.empty());
}

// "Red" differs from "red" only in case. The name is checked after the creation and the first
// string property but before the ink values, so the document keeps a colour without any setMetric
// call.
TEST_F(ColourTest, OtherNameIsCreatedThenRefused) {
    EXPECT_EQ(ensureColour(kDoc, "Red"), 0u) << "names compare with their case";
    EXPECT_EQ(host.alerts, std::vector<std::string>{"Not color name."});
    EXPECT_EQ(clientState.continueFlag, 0);
    VsObjectId made = colourNamed("Red");
    ASSERT_NE(made, 0u) << "the colour made before the name check stays";
    EXPECT_EQ(host.calls.back(), "setString " + std::to_string(made) + " 1465 \"\"");
    EXPECT_EQ(callsStartingWith("setMetric"), 0);
}

// ---- ownColour -------------------------------------------------------------------------------

struct OwnColourCase {
    const char* what;
    bool charFormatExists;
    bool charFormatHasColour;
    bool pgfFormatHasColour;
    int expected;  // 1 char format's, 2 paragraph format's, 0 none
};

class OwnColour : public ColourTest, public ::testing::WithParamInterface<OwnColourCase> {};

// The character tag leads by name to a character format and the paragraph's tag to a paragraph
// format. The tag is set at offset 3 only, the very position ownColour is asked about.
TEST_P(OwnColour, CharacterFormatFirstThenParagraphFormat) {
    const OwnColourCase& c = GetParam();
    VsObjectId pgf = host.addParagraph(10, "Body");
    VsObjectId charColour = host.addColour("Blue Ink");
    VsObjectId pgfColour = host.addColour("Grey");
    // Has the same name as the tag given to addParagraph, which is how the paragraph's format is
    // found.
    VsObjectId pgfFormat = host.addNamed(HO_PgfFmt, "Body");
    if (c.pgfFormatHasColour) host.ids[{pgfFormat, HP_Color}] = pgfColour;
    host.setCharTag(pgf, 3, "Emphasis");
    if (c.charFormatExists) {
        VsObjectId charFormat = host.addNamed(HO_CharFmt, "Emphasis");
        if (c.charFormatHasColour) host.ids[{charFormat, HP_Color}] = charColour;
    }
    ObjectId expected = c.expected == 1 ? charColour : c.expected == 2 ? pgfColour : 0;
    EXPECT_EQ(ownColour(kDoc, {pgf, 3}), expected);
}

// In CharFormatWithoutColour, "Emphasis" exists but has no colour entry, so the search falls
// through to "Body" and gives "Grey". NoSuchCharFormat takes the same way out when the tag names
// no format at all.
INSTANTIATE_TEST_SUITE_P(Formats, OwnColour,
                         ::testing::Values(OwnColourCase{"CharFormatColour", true, true, true, 1},
                                           OwnColourCase{"CharFormatWithoutColour", true, false,
                                                         true, 2},
                                           OwnColourCase{"NoSuchCharFormat", false, false, true, 2},
                                           OwnColourCase{"NeitherHasOne", true, false, false, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

// No tag is set on the text, so the paragraph format alone decides.
TEST_F(ColourTest, OwnColourOfTextWithoutCharacterTag) {
    VsObjectId pgf = host.addParagraph(4, "Heading");
    VsObjectId colour = host.addColour("Navy");
    host.ids[{host.addNamed(HO_PgfFmt, "Heading"), HP_Color}] = colour;
    EXPECT_EQ(ownColour(kDoc, {pgf, 0}), colour);
}

// ---- markColours -----------------------------------------------------------------------------

// A document with "Numeric" text, ranged objects (one without text), user and system variables.
class MarkColours : public ColourTest {
  protected:
    // Ranges exclude their end and none overlap: p1 holds numeric text at 2-5, v1 at 10-13, the
    // cross-reference at 20-24 and vs at 30-32; p2 holds v2 at 0-1, numeric text at 10-12 and the
    // note at 30-31. Each character can therefore get at most one mark, whatever the order of the
    // passes.
    void SetUp() override {
        ColourTest::SetUp();
        p1 = host.addParagraph(40, "Body");
        p2 = host.addParagraph(40, "Body");
        host.numericHits = {{{p1, 2}, {p1, 5}}, {{p2, 10}, {p2, 12}}};
        crossRef = host.addRangedObject({{p1, 20}, {p1, 24}});
        // Added between two objects that have text, so a pass that stopped here would leave the
        // note unmarked.
        host.addRangedObject({});  // no text
        note = host.addRangedObject({{p2, 30}, {p2, 31}});
        user = host.addVarFormat("Product", false);
        system = host.addVarFormat("Page Count", true);
        v1 = host.addVariable(user, {p1, 10}, 3);
        // The system variable lies between the two user variables. Tests that break it can tell
        // what was done before the break (v1) from what was left out after it (v2).
        vs = host.addVariable(system, {p1, 30}, 2);
        v2 = host.addVariable(user, {p2, 0}, 1);
    }

    // Most windows reach one character beyond the range on each side, where 0 means unmarked, so a
    // range one too long or too short fails. For the hit at 2-5, the window 1-6 must read 0, blue,
    // blue, blue, 0.
    void expectFullyMarked() {
        VsObjectId red = colourNamed("red"), blue = colourNamed("blue"),
                   green = colourNamed("green");
        ASSERT_NE(red, 0u);
        ASSERT_NE(blue, 0u);
        ASSERT_NE(green, 0u);
        using C = std::vector<VsObjectId>;
        EXPECT_EQ(colours(p1, 1, 6), (C{0, blue, blue, blue, 0}));
        EXPECT_EQ(colours(p2, 10, 13), (C{blue, blue, 0}));
        EXPECT_EQ(colours(p1, 19, 25), (C{0, green, green, green, green, 0}));
        EXPECT_EQ(colours(p2, 30, 32), (C{green, 0}));
        EXPECT_EQ(colours(p1, 9, 14), (C{0, red, red, red, 0}));
        EXPECT_EQ(colours(p1, 30, 32), (C{0, 0})) << "a system variable stays unmarked";
        EXPECT_EQ(colours(p2, 0, 2), (C{red, 0}));
    }

    VsObjectId p1 = 0, p2 = 0, crossRef = 0, note = 0, user = 0, system = 0, v1 = 0, vs = 0, v2 = 0;
};

TEST_F(MarkColours, MarksNumericBlueRangedGreenUserVariablesRed) {
    markColours(0);
    expectFullyMarked();
    EXPECT_TRUE(host.alerts.empty());
    // Each search starts one past the last hit; the third comes back to the first and ends it.
    std::vector<VsTextLoc> starts = {{p1, 0}, {p1, 3}, {p2, 11}};
    // The step is from the start of a hit, not its end: the hit at p1 2-5 leads to a search from
    // 3, the one at p2 10-12 to a search from 11, and that one wraps to p1 2.
    ASSERT_EQ(host.findStarts.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_TRUE(host.findStarts[i] == starts[i]) << i;
    EXPECT_EQ(host.redisplays, 2);
    // Two numeric hits, two ranged objects with text and two user variables. The object without
    // text and the system variable add no call.
    EXPECT_EQ(callsStartingWith("setTextPropVal"), 2 + 2 + 2) << "each range is marked once";
    EXPECT_EQ(clientState.continueFlag, 1);
}

// The marks do not overlap here, so the final colours cannot show the order of the passes; it is
// read from the log, where the last word of each setTextPropVal entry is the colour id.
TEST_F(MarkColours, PassesRunInTheirOrder) {
    markColours(kDoc);
    std::vector<std::string> marks;
    for (const std::string& c : host.calls)
        if (c.rfind("setTextPropVal", 0) == 0) marks.push_back(c.substr(c.rfind(' ') + 1));
    const std::string r = std::to_string(colourNamed("red")),
                      b = std::to_string(colourNamed("blue")),
                      g = std::to_string(colourNamed("green"));
    EXPECT_EQ(marks, (std::vector<std::string>{b, b, g, g, r, r}));
}

// The log runs on through both calls. The total of three creations therefore covers both runs, and
// the second run is cut out as everything after the length of the first.
TEST_F(MarkColours, RunTwiceCreatesEachColourOnceAndMarksTheSameText) {
    markColours(0);
    std::vector<std::string> firstCalls = host.calls;
    markColours(0);
    expectFullyMarked();
    EXPECT_EQ(callsStartingWith("newNamedObject"), 3);
    std::vector<std::string> secondRun(host.calls.begin() + firstCalls.size(), host.calls.end());
    std::vector<std::string> firstMarks;
    for (const std::string& c : firstCalls)
        if (c.rfind("setTextPropVal", 0) == 0) firstMarks.push_back(c);
    EXPECT_EQ(secondRun, firstMarks) << "the second run only marks, with the same colours";
}

// Magenta stays at 10 * P instead of the standard 100 * P, because markColours gets its red
// through ensureColour, which leaves an existing colour alone.
TEST_F(MarkColours, UsesARedTheUserChanged) {
    VsObjectId red = host.addColour("red");
    host.ints[{red, HP_Magenta}] = 10 * P;
    markColours(0);
    EXPECT_EQ(colourNamed("red"), red);
    EXPECT_EQ(host.charColour(p1, 10), red);
    EXPECT_EQ(host.ints[(std::pair<VsObjectId, int32_t>{red, HP_Magenta})], 10 * P);
    EXPECT_EQ(callsStartingWith("newNamedObject 35 red"), 0);
}

// Covers the other way the search can end: the third one, from p2 11, finds nothing instead of
// wrapping to the first hit. The number of searches is three either way.
TEST_F(MarkColours, SearchThatEndsWithoutComingBack) {
    host.searchWraps = false;
    markColours(0);
    expectFullyMarked();
    EXPECT_EQ(host.findStarts.size(), 3u);
}

// Document 0 means the active one, and here there is none.
TEST_F(MarkColours, NoDocumentActive) {
    host.ids[{0, HP_ActiveDocument}] = 0;
    markColours(0);
    EXPECT_EQ(host.alerts,
              std::vector<std::string>{"Please open a document before invoking this command."});
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MarkColours, GivenDocumentNeedsNoActiveOne) {
    host.ids[{0, HP_ActiveDocument}] = 0;
    markColours(kDoc);
    expectFullyMarked();
}

// The check comes before any colour is made, hence the empty log. No pass runs, although the
// variables and ranged objects could be reached without the first paragraph.
TEST_F(MarkColours, NoFirstParagraphMarksNothing) {
    host.ids.erase({kDoc, HP_FirstPgf});
    markColours(0);
    EXPECT_EQ(host.alerts, std::vector<std::string>{"Not first text range ! "});
    EXPECT_TRUE(host.calls.empty()) << "not even the variables are marked";
    EXPECT_TRUE(host.findStarts.empty());
}

// The variables are walked as v1, vs, v2, so the break at vs leaves v1 red and v2 unmarked. Their
// pass is the last, which is why the blue and green marks are already in place.
TEST_F(MarkColours, VariableWithoutFormatStopsTheVariablePassOnly) {
    host.ids[{vs, HP_VarFmt}] = 0;
    markColours(0);
    EXPECT_EQ(host.alerts, std::vector<std::string>{"No varFmtId"});
    VsObjectId red = colourNamed("red");
    EXPECT_EQ(host.charColour(p1, 10), red) << "the variable before it is marked";
    EXPECT_EQ(host.charColour(p2, 0), 0u) << "the variables after it are not";
    EXPECT_EQ(host.charColour(p1, 2), colourNamed("blue")) << "earlier passes' marks stay";
    EXPECT_EQ(host.charColour(p1, 20), colourNamed("green"));
}

// v1 is the first variable, so the walk ends before any red mark is set.
TEST_F(MarkColours, UserVariableWithoutTextRangeStopsTheVariablePass) {
    host.ranges[{v1, HP_TextRange}] = {};
    markColours(0);
    EXPECT_EQ(host.alerts, std::vector<std::string>{"No text range."});
    EXPECT_EQ(host.charColour(p2, 0), 0u);
    EXPECT_EQ(host.charColour(p1, 2), colourNamed("blue"));
}

// The format is tested for being a system one before the range is read. With the order reversed,
// this document would give "No text range." and v2 would stay unmarked.
TEST_F(MarkColours, SystemVariableWithoutTextRangeIsNotLookedAt) {
    host.ranges[{vs, HP_TextRange}] = {};
    markColours(0);
    EXPECT_TRUE(host.alerts.empty());
    expectFullyMarked();
}

// Each of the 2 + 2 + 2 ranges asks for its colour anew, so the alert comes six times.
// setTextPropVal is still called for each range, although ensureColour returned 0.
TEST_F(MarkColours, ColoursThatCannotBeMadeReportForEachRangeAndThePassesGoOn) {
    host.failing.insert("newNamedObject");
    markColours(0);
    std::vector<std::string> expected(6, "Not cleate Color format.");
    EXPECT_EQ(host.alerts, expected);
    EXPECT_EQ(callsStartingWith("setTextPropVal"), 6);
    // A failed ensureColour sets the flag to 0, as ColourThatCannotBeCreated shows, but that must
    // not be visible after markColours.
    EXPECT_EQ(clientState.continueFlag, 1) << "the marking leaves continueFlag as it was";
}

// ---- removeColourMarks -------------------------------------------------------------------------

// A marked document: red variables with and without a character-format colour, a variable red
// only after its first character, a red system variable, blue and green text.
class RemoveColourMarks : public ColourTest {
  protected:
    // Each range is one case: 0-3 falls back to "Teal" from its character format, 10-12 to "Black"
    // because "Plain" has no colour, 20-23 starts blue and turns red at 21, and 30-31 belongs to a
    // system variable. The text at 40-42 and 50-52 belongs to no variable.
    void SetUp() override {
        ColourTest::SetUp();
        p = host.addParagraph(60, "Body");
        red = host.addColour("red");
        blue = host.addColour("blue");
        green = host.addColour("green");
        pgfColour = host.addColour("Black");
        charColour = host.addColour("Teal");
        host.ids[{host.addNamed(HO_PgfFmt, "Body"), HP_Color}] = pgfColour;
        host.ids[{host.addNamed(HO_CharFmt, "Emphasis"), HP_Color}] = charColour;
        host.addNamed(HO_CharFmt, "Plain");  // no colour of its own
        VsObjectId user = host.addVarFormat("Product", false);
        VsObjectId system = host.addVarFormat("Page Count", true);
        withCharColour = host.addVariable(user, {p, 0}, 3);
        paint(0, 3, red, "Emphasis");
        withPgfColour = host.addVariable(user, {p, 10}, 2);
        paint(10, 12, red, "Plain");
        redLater = host.addVariable(user, {p, 20}, 3);
        paint(20, 21, blue, "");
        paint(21, 23, red, "");
        systemVar = host.addVariable(system, {p, 30}, 1);
        paint(30, 31, red, "");
        paint(40, 42, blue, "");
        paint(50, 52, green, "");
    }

    // Writes straight into the fake and leaves no entry in host.calls; the tests that expect an
    // empty log rely on this. An empty tag leaves the character without one, so its own colour
    // comes from the paragraph format.
    void paint(int from, int to, VsObjectId colour, const std::string& tag) {
        for (int i = from; i < to; ++i) {
            host.setCharColour(p, i, colour);
            if (!tag.empty()) host.setCharTag(p, i, tag);
        }
    }

    VsObjectId p = 0, red = 0, blue = 0, green = 0, pgfColour = 0, charColour = 0;
    VsObjectId withCharColour = 0, withPgfColour = 0, redLater = 0, systemVar = 0;
};

TEST_F(RemoveColourMarks, TakesRedOffMarkedVariablesAndDeletesRed) {
    removeColourMarks();
    using C = std::vector<VsObjectId>;
    EXPECT_EQ(colours(p, 0, 3), (C{charColour, charColour, charColour}));
    EXPECT_EQ(colours(p, 10, 12), (C{pgfColour, pgfColour}));
    // The variable starts blue at 20, so it is passed over as a whole. Characters 21 and 22 go on
    // holding the id of red, even though that colour is deleted at the end.
    EXPECT_EQ(colours(p, 20, 23), (C{blue, red, red})) << "only the first character counts";
    EXPECT_EQ(colours(p, 30, 31), (C{pgfColour})) << "system variables lose the mark too";
    EXPECT_EQ(colours(p, 40, 42), (C{blue, blue}));
    EXPECT_EQ(colours(p, 50, 52), (C{green, green}));
    EXPECT_EQ(host.deleted, std::set<VsObjectId>{red});
    EXPECT_EQ(colourNamed("red"), 0u);
    EXPECT_EQ(colourNamed("blue"), blue);
    EXPECT_EQ(colourNamed("green"), green);
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(clientState.continueFlag, 1);
}

// A red changed by the user survives repeated marking, but not a removal: the colour is deleted
// with its 5 * P magenta, and the next marking makes a new one with another id and 100 * P.
TEST_F(RemoveColourMarks, NextMarkingCreatesRedAgainWithItsStandardValues) {
    host.ints[{red, HP_Magenta}] = 5 * P;
    removeColourMarks();
    markColours(0);
    VsObjectId again = colourNamed("red");
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, red);
    EXPECT_EQ(host.ints[(std::pair<VsObjectId, int32_t>{again, HP_Magenta})], 100 * P);
    EXPECT_EQ(host.ints[(std::pair<VsObjectId, int32_t>{again, HP_Yellow})], 100 * P);
    EXPECT_EQ(host.charColour(p, 0), again);
}

TEST_F(RemoveColourMarks, NoActiveDocument) {
    host.ids[{0, HP_ActiveDocument}] = 0;
    removeColourMarks();
    EXPECT_EQ(host.alerts,
              std::vector<std::string>{"Please open a document before invoking this command."});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(RemoveColourMarks, NoRedColour) {
    // Only the name is taken away; the characters keep the colour id. The removal looks red up by
    // name, so it stops before it touches any variable.
    host.named.erase({HO_Color, "red"});
    removeColourMarks();
    EXPECT_EQ(host.alerts, std::vector<std::string>{"Not color."});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.charColour(p, 0), red);
}

// Red exists, so the first check passes and the walk then finds no variable to start from. The
// colour must survive, since its deletion belongs to a completed walk.
TEST_F(RemoveColourMarks, RedButNoVariable) {
    host.ids.erase({kDoc, HP_FirstVar});
    removeColourMarks();
    EXPECT_EQ(host.alerts, std::vector<std::string>{"No varId"});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_TRUE(host.deleted.empty());
    EXPECT_EQ(colourNamed("red"), red);
}

// redLater is the third variable: the two before it already have their own colours back, while the
// system variable after it is still red. Red itself is deleted only after the whole walk, so the
// remaining marks still refer to a colour that exists.
TEST_F(RemoveColourMarks, VariableWithoutTextRange) {
    host.ranges[{redLater, HP_TextRange}] = {};
    removeColourMarks();
    EXPECT_EQ(host.alerts, std::vector<std::string>{"No text range."});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(host.charColour(p, 0), charColour) << "marks removed so far stay removed";
    EXPECT_EQ(host.charColour(p, 30), red);
    EXPECT_EQ(colourNamed("red"), red);
}

// ---- Through the dispatcher --------------------------------------------------------------------

TEST_F(MarkColours, Command55MarksTheActiveDocumentWithoutQuestionOrReport) {
    // Starts at 0, the value a failed command leaves behind, to show that it does not keep the
    // marking from running.
    clientState.continueFlag = 0;
    dispatchCommand(55);
    expectFullyMarked();
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(callsStartingWith("close"), 0);
}

TEST_F(RemoveColourMarks, Command10AsksFirstAndReportsTheEnd) {
    // Gives the client a dialog id, so that the check for close calls below is made with a dialog
    // on record.
    clientState.dialogId = 77;
    dispatchCommand(10);
    EXPECT_EQ(host.alerts,
              (std::vector<std::string>{"[Delete Color] Start?", "Processing ended."}));
    EXPECT_EQ(host.alertKinds, (std::vector<int32_t>{ALERT_Confirm, ALERT_Note}));
    EXPECT_EQ(colourNamed("red"), 0u);
    EXPECT_EQ(callsStartingWith("close"), 0) << "command 10 closes no dialog";
}

// A confirm answer of 1 declines. The question is then the only alert, with neither a change to
// the document nor a report of the end.
TEST_F(RemoveColourMarks, Command10DeclinedDoesNothing) {
    host.confirmAnswer = 1;
    dispatchCommand(10);
    EXPECT_EQ(host.alerts, std::vector<std::string>{"[Delete Color] Start?"});
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.charColour(p, 0), red);
}

// The question comes before the check for red, so it is asked even when there is nothing to
// remove. The failure's own message then takes the place of "Processing ended."
TEST_F(RemoveColourMarks, Command10ThatFailsReportsNoEnd) {
    host.named.erase({HO_Color, "red"});
    dispatchCommand(10);
    EXPECT_EQ(host.alerts, (std::vector<std::string>{"[Delete Color] Start?", "Not color."}));
}

}  // namespace
