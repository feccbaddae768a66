// Replacing text by a variable with its colour mark, against the fake host.
#include "authoring/replace_with_variable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/state.h"
#include "tests/authoring/fake_host.h"

namespace {

constexpr VsObjectId kDoc = FakeHost::kDocument;

// "Widget Pro" at offsets 4 to 14 of a paragraph of format "Body"; its first character has the
// character format "Emphasis", the rest "Plain".
class ReplaceWithVariable : public ::testing::Test {
  protected:
    // Client state and the host error number are globals that outlive a test, so both are reset
    // before the fake is connected. The fake itself is a member and starts empty for each test.
    void SetUp() override {
        resetClientState();
        HostErrorNumber = 0;
        hostConnect(host.services());
        p = host.addParagraph(30, "Body");
        // The two formats get different colours, so a check on the result tells which format the
        // colour was taken from.
        pgfColour = host.addColour("Black");
        charColour = host.addColour("Teal");
        // The fake keeps object-valued properties under the pair of object and property. This
        // entry makes Black the colour of the paragraph format, and the one for the character
        // format below makes Teal its colour.
        host.ids[{host.addNamed(HO_PgfFmt, "Body"), HP_Color}] = pgfColour;
        emphasis = host.addNamed(HO_CharFmt, "Emphasis");
        host.ids[{emphasis, HP_Color}] = charColour;
        format = host.addVarFormat("Product", false);
        host.setCharTag(p, 4, "Emphasis");
        // Offsets 5 to 13 differ from offset 4, so a variable that took its properties from a
        // later character would show up as "Plain".
        for (int i = 5; i < 14; ++i) host.setCharTag(p, i, "Plain");
    }
    // Runs after failing commands too, so the error paths must also give back what they got from
    // the host.
    void TearDown() override {
        hostConnect(nullptr);
        EXPECT_EQ(host.outstanding(), 0) << "host memory not given back";
    }

    // Uses find instead of the index operator, which would add an empty entry for a name that is
    // only being asked about. 0 stands for no such colour.
    VsObjectId colourNamed(const std::string& name) const {
        auto it = host.named.find({HO_Color, name});
        return it == host.named.end() ? 0 : it->second;
    }
    // Marks from up to but not including to. An existing red is used again, so the document never
    // gets a second one from here.
    void markRed(int from, int to) {
        VsObjectId red = colourNamed("red") ? colourNamed("red") : host.addColour("red");
        for (int i = from; i < to; ++i) host.setCharColour(p, i, red);
    }

    // The end is exclusive: ten characters from offset 4 give 14.
    TextRange text() const { return {{p, 4}, {p, 14}}; }

    FakeHost host;
    VsObjectId p = 0, pgfColour = 0, charColour = 0, emphasis = 0, format = 0;
};

struct ModeCase {
    const char* what;
    // A plain int, so that values outside the named modes can be passed as well.
    int mode;
    bool textMarkedRed;
    bool expectRed;  // else the colour of the character format "Emphasis"
};

// Each case gets a new fixture and so a new fake; a red colour made in one case cannot help the
// next.
class ReplaceInMode : public ReplaceWithVariable, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ReplaceInMode, VariableTakesTheFirstCharactersPropertiesAndItsColour) {
    const ModeCase& c = GetParam();
    // The mark sits on the characters, while charColour belongs to their format. In mode 2 on red
    // text the two differ, and the variable must get Teal, not the red it can see.
    if (c.textMarkedRed) markRed(4, 14);
    ObjectId v = replaceWithVariable(kDoc, format, text(), c.mode);
    ASSERT_NE(v, 0u);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(host.ids[(std::pair<VsObjectId, int32_t>{v, HP_VarFmt})], format);
    VsTextRange placed = host.ranges[{v, HP_TextRange}];
    EXPECT_EQ(placed.beg.obj, p);
    // The variable goes in at offset 14 and ends up at 4, because the ten characters before it are
    // deleted afterwards.
    EXPECT_EQ(placed.beg.offset, 4);
    EXPECT_EQ(host.charTag(p, 4), "Emphasis") << "the first replaced character's format";
    VsObjectId expected = c.expectRed ? colourNamed("red") : charColour;
    // Without this check a missing colour would compare as 0 with an unmarked character's 0 and
    // could pass.
    ASSERT_NE(expected, 0u);
    EXPECT_EQ(host.charColour(p, 4), expected);
    // The variable comes first, right after the text, takes the properties and its colour; only
    // then does the text go.
    std::vector<std::string> order;
    // A log line starts with its verb. The four verbs left out belong to making and filling
    // objects, so one expected order serves the modes that need a new red and those that do not.
    for (const std::string& call : host.calls) {
        std::string verb = call.substr(0, call.find(' '));
        if (verb != "newNamedObject" && verb != "setString" && verb != "setMetric" &&
            verb != "setInt")
            order.push_back(verb);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"newAnchoredObject", "setTextProps",
                                               "setTextPropVal", "deleteText"}));
    // Looks at the unfiltered log: the insertion comes before even the making of a colour. It goes
    // to the end of the range, since inserting at 4 would shift the text still to be deleted.
    EXPECT_EQ(host.calls[0], "newAnchoredObject Product at " + std::to_string(p) + ":14");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplaceInMode,
    ::testing::Values(ModeCase{"Tran", 0, false, true}, ModeCase{"TranOnRed", 0, true, true},
                      ModeCase{"NoTran", 1, false, true}, ModeCase{"NoTranOnRed", 1, true, true},
                      ModeCase{"Own", 2, false, false}, ModeCase{"OwnOnRed", 2, true, false},
                      // A mode that names none colours like 2 and never fails for it.
                      ModeCase{"Unknown3", 3, false, false},
                      ModeCase{"UnknownNegativeOnRed", -1, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ReplaceWithVariable, RedModeCreatesRedWhenMissing) {
    ObjectId v = replaceWithVariable(kDoc, format, text(), ColourRed);
    ASSERT_NE(v, 0u);
    // The fixture adds only Black and Teal, so a red found here was made by the command.
    VsObjectId red = colourNamed("red");
    ASSERT_NE(red, 0u);
    EXPECT_EQ(host.ints[(std::pair<VsObjectId, int32_t>{red, HP_Magenta})], 100 * 65536);
    EXPECT_EQ(host.charColour(p, 4), red);
}

TEST_F(ReplaceWithVariable, OwnModeOnRedTextWithoutCharacterColourTakesTheParagraphs) {
    markRed(4, 14);
    // With the character format's colour gone, the next source is the paragraph format's Black.
    // The red mark on the text is no source in this mode.
    host.ids.erase({emphasis, HP_Color});
    ASSERT_NE(replaceWithVariable(kDoc, format, text(), ColourOwn), 0u);
    EXPECT_EQ(host.charColour(p, 4), pgfColour);
}

// Nothing is deleted before the variable is in place, and a variable that cannot be completed is
// taken out again: whatever fails, the text stays as it was.
struct FailureCase {
    const char* what;
    const char* failing;  // the service that fails; "" none
    bool noName, noOwnColour;
    int mode;
    // Compared as a whole, so an extra, missing or reordered message fails the case.
    std::vector<std::string> alerts;
    bool variableMade;  // and taken out again
};

class ReplaceFailing : public ReplaceWithVariable,
                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplaceFailing, TheTextStaysAndTheVariableGoes) {
    const FailureCase& c = GetParam();
    if (*c.failing) host.failing.insert(c.failing);
    if (c.noName) host.strings[{format, HP_Name}] = "";
    EXPECT_EQ(replaceWithVariable(kDoc, format, text(), c.mode), 0u);
    EXPECT_EQ(host.alerts, c.alerts);
    EXPECT_EQ(clientState.continueFlag, 0);
    // Holds for the case where deleteText itself fails too, so it relies on the fake logging no
    // call that it refuses.
    for (const std::string& call : host.calls)
        EXPECT_NE(call.rfind("deleteText", 0), 0u) << "the text was deleted";
    // The fake keeps this link after the variable is deleted, which is why the id can still be
    // looked up in the set of deleted objects. If no variable was made, the index operator yields
    // 0.
    VsObjectId v = host.ids[{kDoc, HP_FirstVar}];
    if (c.variableMade) {
        ASSERT_NE(v, 0u);
        EXPECT_EQ(host.deleted.count(v), 1u) << "the variable was left in";
    } else {
        EXPECT_EQ(v, 0u);
    }
    EXPECT_EQ(host.charTag(p, 4), "Emphasis") << "the text keeps its properties";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReplaceFailing,
    ::testing::Values(
        FailureCase{
            "FormatWithoutName", "", true, false, ColourRed, {"Not get Variable name ! "}, false},
        FailureCase{"PropertiesUnread",
                    "getTextProps",
                    false,
                    false,
                    ColourRed,
                    {"Not get paragraph text ! "},
                    false},
        FailureCase{"VariableNotInserted",
                    "newAnchoredObject",
                    false,
                    false,
                    ColourOwn,
                    {"Not get paragraph text ! "},
                    false},
        FailureCase{"PropertiesNotSet",
                    "setTextProps",
                    false,
                    false,
                    ColourOwn,
                    {"Not get paragraph text ! "},
                    true},
        FailureCase{"NoRedColour",
                    "newNamedObject",
                    false,
                    false,
                    ColourRedNoTran,
                    {"Not cleate Color format.", "No color! "},
                    true},
        FailureCase{"MarkNotSet", "setTextPropVal", false, false, ColourRed, {"No color! "}, true},
        FailureCase{"TextNotDeleted",
                    "deleteText",
                    false,
                    false,
                    ColourRed,
                    {"Not get paragraph text ! "},
                    true}),
    [](const auto& info) { return std::string(info.param.what); });

// A format that gives no colour is no failure: the variable keeps the properties it took.
TEST_F(ReplaceWithVariable, OwnModeWithoutAnyColourSetsTheVariableUnmarked) {
    host.ids.erase({emphasis, HP_Color});
    // Takes away the second source as well: the paragraph still names "Body", but no format is
    // found under that name.
    host.named.erase({HO_PgfFmt, "Body"});
    for (int mode : {ColourOwn, 5}) {
        SCOPED_TRACE(mode);
        // Both passes share one fake, so the log is emptied to keep the check for marks to the
        // current pass.
        host.calls.clear();
        ObjectId v = replaceWithVariable(kDoc, format, text(), mode);
        EXPECT_NE(v, 0u);
        EXPECT_TRUE(host.alerts.empty());
        EXPECT_EQ(clientState.continueFlag, 1);
        EXPECT_EQ(host.deleted.count(v), 0u);
        EXPECT_EQ(host.charTag(p, 4), "Emphasis");
        for (const std::string& call : host.calls)
            EXPECT_NE(call.rfind("setTextPropVal", 0), 0u) << "no mark";
        EXPECT_EQ(colourNamed("red"), 0u) << "an unknown mode does not mark red";
    }
}

}  // namespace
