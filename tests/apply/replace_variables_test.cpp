// Replacing the variables of one format by plain text, against the fake host: the order of the
// host calls around each variable, the range the properties go to, the red mark, and the failures
// that a real document cannot show.
#include "apply/replace_variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/colour_marks.h"
#include "list_fixture.h"

namespace {

class ReplaceVariablesTest : public ListFixture {
  protected:
    static constexpr VsObjectId kFormat = 40;
    static constexpr VsObjectId kOtherFormat = 41;
    static constexpr VsObjectId kPgf = 60;
    static constexpr VsObjectId kRedId = 70;

    void SetUp() override {
        ListFixture::SetUp();
        current = this;
        host.strings[{kTarget, kFormat, HP_Definition}] = "日本語";
        services().addText = &addTextCountingCharacters;
        services().setTextProps = &recordSetTextProps;
    }
    void TearDown() override {
        current = nullptr;
        ListFixture::TearDown();
    }

    // Variables chained in this order, each of the format given, at offsets 0, 1, 2, ...
    void addVariables(const std::vector<std::pair<VsObjectId, VsObjectId>>& vars) {
        VsObjectId previous = 0;
        int32_t offset = 0;
        for (auto [var, format] : vars) {
            if (previous == 0)
                host.ids[{0, kTarget, HP_FirstVar}] = var;
            else
                host.ids[{kTarget, previous, HP_NextVar}] = var;
            host.ids[{kTarget, var, HP_VarFmt}] = format;
            host.ranges[{kTarget, var, HP_TextRange}] = {{kPgf, offset}, {kPgf, offset + 1}};
            previous = var;
            ++offset;
        }
    }

    std::size_t logIndex(const std::string& line) const {
        auto it = std::find(host.log.begin(), host.log.end(), line);
        EXPECT_NE(it, host.log.end()) << line;
        return static_cast<std::size_t>(it - host.log.begin());
    }

    // The first occurrence of line after position from; the log's size when there is none.
    std::size_t indexAfter(const std::string& line, std::size_t from) const {
        auto it = std::find(host.log.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                            host.log.end(), line);
        return static_cast<std::size_t>(it - host.log.begin());
    }

    std::vector<VsTextRange> propsRanges;
    static ReplaceVariablesTest* current;

    // A host that counts text positions: three characters, not nine bytes.
    static int32_t VS_CALL addTextCountingCharacters(const VsHostServices*, VsObjectId doc,
                                                     const VsTextLoc* loc, const char* text,
                                                     VsTextLoc* after) {
        current->host.log.push_back("addText(" + std::to_string(doc) + "," +
                                    std::to_string(loc->offset) + "," + text + ")");
        if (after) *after = {loc->obj, loc->offset + 3};
        return 0;
    }
    static int32_t VS_CALL recordSetTextProps(const VsHostServices*, VsObjectId,
                                              const VsTextRange* r, const VsPropertyList*) {
        current->propsRanges.push_back(*r);
        return 0;
    }
};

ReplaceVariablesTest* ReplaceVariablesTest::current = nullptr;

TEST_F(ReplaceVariablesTest, EachVariableOfTheFormatBecomesItsDefinition) {
    addVariables({{1, kFormat}, {2, kOtherFormat}, {3, kFormat}});
    replaceVariablesByText(kTarget, kFormat);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(host.deleted,
              (std::vector<std::pair<VsObjectId, VsObjectId>>{{kTarget, 1}, {kTarget, 3}}));
    // Properties, then the next variable, then the text goes in; only then is the variable
    // deleted, so that a text the host did not take loses nothing.
    for (int v : {1, 3}) {
        SCOPED_TRACE(v);
        std::string id = std::to_string(v);
        std::size_t removed = logIndex("deleteObject(2," + id + ")");
        std::size_t next = logIndex("getId(2," + id + ",1046)");
        EXPECT_LT(next, removed);
        EXPECT_LT(indexAfter("getTextProps(2,60)", logIndex("getTextRange(2," + id + ",1071)")),
                  next);
        EXPECT_LT(logIndex("addText(2," + std::to_string(v - 1) + ",日本語)"), removed);
        EXPECT_LT(next, logIndex("addText(2," + std::to_string(v - 1) + ",日本語)"));
    }
    // The properties cover the text as far as the host says it went.
    ASSERT_EQ(propsRanges.size(), 2u);
    EXPECT_EQ(propsRanges[0], (TextRange{{kPgf, 0}, {kPgf, 3}}));
    EXPECT_EQ(propsRanges[1], (TextRange{{kPgf, 2}, {kPgf, 5}}));
}

TEST_F(ReplaceVariablesTest, ARedMarkBecomesTheOwnColourFirst) {
    struct Case {
        const char* name;
        bool redExists;
        VsObjectId colourAtStart;
        bool unmarked;
    };
    const Case cases[] = {
        {"red mark", true, kRedId, true},
        {"another colour", true, 71, false},
        {"no red in the document", false, kRedId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear(), host.named.clear();
        addVariables({{1, kFormat}});
        if (c.redExists) host.named[{kTarget, HO_Color, kRed}] = kRedId;
        host.ids[{kTarget, kPgf, HP_Color}] = c.colourAtStart;
        host.strings[{kTarget, kPgf, HP_CharTag}] = "Emphasis";
        host.named[{kTarget, HO_CharFmt, "Emphasis"}] = 80;
        host.ids[{kTarget, 80, HP_Color}] = 81;

        replaceVariablesByText(kTarget, kFormat);
        bool set = std::count(host.log.begin(), host.log.end(), "setTextPropVal(2,60,751,4,81)");
        EXPECT_EQ(set, c.unmarked);
        if (c.unmarked) {
            EXPECT_LT(logIndex("setTextPropVal(2,60,751,4,81)"), logIndex("getTextProps(2,60)"));
        }
        EXPECT_EQ(
            std::count_if(host.log.begin(), host.log.end(),
                          [](const std::string& l) { return l.rfind("setTextPropVal(", 0) == 0; }),
            c.unmarked ? 1 : 0);
        EXPECT_EQ(clientState.continueFlag, 1);
    }
}

TEST_F(ReplaceVariablesTest, FailuresStopTheWalkWithTheirMessage) {
    struct Case {
        const char* name;
        std::vector<std::pair<VsObjectId, VsObjectId>> vars;
        VsObjectId withoutRange;  // a variable whose range has no start object
        const char* message;
        std::size_t deleted;  // variables replaced before the failure
    };
    const Case cases[] = {
        {"a variable without a format",
         {{1, kFormat}, {2, 0}, {3, kFormat}},
         0,
         "No targetvarfmtId",
         1},
        {"a variable without a text range",
         {{1, kFormat}, {2, kFormat}, {3, kFormat}},
         2,
         "No text range.",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ids.clear(), host.ranges.clear(), host.alerts.clear(), host.deleted.clear();
        clientState.continueFlag = 1;
        addVariables(c.vars);
        if (c.withoutRange) host.ranges[{kTarget, c.withoutRange, HP_TextRange}] = {};
        replaceVariablesByText(kTarget, kFormat);
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_EQ(messages(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(host.deleted.size(), c.deleted);
    }
}

// A format without variables, in a document with none left or with others only, is passed over:
// the same list gives the same outcome whatever its row order.
TEST_F(ReplaceVariablesTest, AFormatWithoutVariablesIsPassedOverSilently) {
    for (const auto& vars : {std::vector<std::pair<VsObjectId, VsObjectId>>{},
                             std::vector<std::pair<VsObjectId, VsObjectId>>{{1, kOtherFormat}}}) {
        SCOPED_TRACE(vars.size());
        host.ids.clear(), host.ranges.clear(), host.alerts.clear(), host.deleted.clear();
        clientState.continueFlag = 0;
        addVariables(vars);
        replaceVariablesByText(kTarget, kFormat);
        EXPECT_EQ(clientState.continueFlag, 1);
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(host.deleted.empty());
    }
}

// A host call that fails leaves the variable it was about as it was, and no replacement by a
// definition that could not be read; the walk ends as failed, for the command to report.
TEST_F(ReplaceVariablesTest, AFailedCallKeepsTheVariable) {
    struct Case {
        const char* name;
        fake::Key failing;  // the read that fails; all zero: none
        bool addTextFails, deleteFails;
        std::size_t added;  // texts put in (and, for a failed deletion, taken out again)
    };
    const Case cases[] = {
        {"the definition", {kTarget, kFormat, HP_Definition}, false, false, 0},
        {"the first variable", {0, kTarget, HP_FirstVar}, false, false, 0},
        {"the next variable", {kTarget, 1, HP_NextVar}, false, false, 0},
        {"the insertion", {}, true, false, 0},
        {"the deletion", {}, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ids.clear(), host.ranges.clear(), host.alerts.clear(), host.deleted.clear();
        host.log.clear(), host.errors.clear();
        addVariables({{1, kFormat}, {2, kFormat}});
        if (c.failing != fake::Key{}) host.errors[c.failing] = -1;
        if (c.addTextFails)
            services().addText = [](const VsHostServices*, VsObjectId, const VsTextLoc*,
                                    const char*, VsTextLoc*) -> int32_t { return -1; };
        if (c.deleteFails) host.onDelete = [](VsObjectId, VsObjectId) { return -1; };
        clientState.continueFlag = 1;
        replaceVariablesByText(kTarget, kFormat);
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_TRUE(messages().empty()) << "the command tells";
        std::size_t added = std::count_if(host.log.begin(), host.log.end(), [](const auto& l) {
            return l.rfind("addText(", 0) == 0;
        });
        EXPECT_EQ(added, c.added);
        if (c.deleteFails) {
            EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                                    [](const auto& l) { return l.rfind("deleteText(", 0) == 0; }),
                      1)
                << "the text taken out again";
        } else {
            EXPECT_TRUE(host.deleted.empty());
        }
        services().addText = &addTextCountingCharacters;
        host.onDelete = nullptr;
    }
}

}  // namespace
