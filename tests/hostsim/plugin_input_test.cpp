// What a plug-in hands the services that it should not: strings that are not UTF-8, and tables
// too large to make. Each is refused with -43 and changes nothing; saving never throws.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "fixture.h"

namespace hostsim::test {
namespace {

// One format and one paragraph, because the cases need the id of each. "Widget here" is long
// enough for the ranges 0 to 3 used below, and the document saves without error as long as no bad
// string gets in.
const char* kDoc = R"({
  "hdoc": 1,
  "variableFormats": [{"name": "Product", "definition": "Widget"}],
  "text": ["Widget here"]
})";

// Invalid UTF-8 of several kinds: a stray continuation byte, a cut sequence, an overlong form,
// a surrogate, a value beyond U+10FFFF, a cut four-byte sequence.
const char* const kBadTexts[] = {"Ger\x80t",     "Ger\xc3",          "\xc0\xaf",
                                 "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\xf0\x9f\x98"};

// What a case needs to make its call. The test fills in the ids once and changes only the bad
// string between calls.
struct Context {
    const VsHostServices* s;
    VsObjectId doc;
    VsObjectId pgf;
    VsObjectId format;
    const char* bad;
};

// One service call with a spoiled string. The name becomes part of the test's name, so it must be
// unique and made of characters that GoogleTest accepts there.
struct StringCase {
    const char* name;
    std::function<int32_t(const Context&)> call;
};

// A property list of one entry made by the host, whose string the case then spoils by hand.
VsPropertyList* oneEntry(const Context& c, int32_t prop) {
    // The list belongs to the host's memory, and the caller of this helper must release it.
    VsPropertyList* list = nullptr;
    c.s->newPropertyList(c.s, 1, &list);
    list->val[0].prop = prop;
    return list;
}

// Runs the call and then releases the list whatever the status was. The entry may then hold only
// strings the host made or none, so cases that plant a foreign pointer restore the entry and
// release the list themselves.
int32_t withList(const Context& c, VsPropertyList* list,
                 const std::function<int32_t(const VsPropertyList*)>& call) {
    int32_t status = call(list);
    c.s->releasePropertyList(c.s, list);
    return status;
}

// Each case returns the status of the service it is named after, not that of the calls that
// prepare for it, because the test compares this one value with -43.
const StringCase kStringCases[] = {
    {"SetStringDefinition",
     [](const Context& c) {
         return c.s->setString(c.s, c.doc, c.format, code::kDefinition, c.bad);
     }},
    {"SetStringName",
     [](const Context& c) { return c.s->setString(c.s, c.doc, c.format, code::kName, c.bad); }},
    {"SetStrings",
     [](const Context& c) {
         // The bad string comes second, so a check of the first string alone would miss it, and
         // storing strings one by one would leave a partial change.
         char* texts[] = {const_cast<char*>("fine"), const_cast<char*>(c.bad)};
         VsStringList list{2, texts};
         return c.s->setStrings(c.s, c.doc, c.format, code::kDefinition, &list);
     }},
    {"NewNamedObject",
     [](const Context& c) {
         VsObjectId out = 0;
         return c.s->newNamedObject(c.s, c.doc, code::kVarFmt, c.bad, &out);
     }},
    {"GetNamedObject",
     [](const Context& c) {
         VsObjectId out = 0;
         return c.s->getNamedObject(c.s, c.doc, code::kVarFmt, c.bad, &out);
     }},
    {"NewAnchoredObjectFormat",
     [](const Context& c) {
         VsObjectId out = 0;
         VsTextLoc at{c.pgf, 0};
         return c.s->newAnchoredObject(c.s, c.doc, code::kVar, c.bad, &at, &out);
     }},
    {"AddText",
     [](const Context& c) {
         VsTextLoc at{c.pgf, 0};
         return c.s->addText(c.s, c.doc, &at, c.bad, nullptr);
     }},
    {"SetTextPropValString",
     [](const Context& c) {
         // This value lives on the stack and the host does not own it, so nothing is released. The
         // casts are needed because the fields are plain char pointers.
         VsPropVal v{};
         v.prop = code::kCharTag;
         v.value.kind = VS_VAL_STRING;
         v.value.sval = const_cast<char*>(c.bad);
         VsTextRange r{{c.pgf, 0}, {c.pgf, 3}};
         return c.s->setTextPropVal(c.s, c.doc, &r, &v);
     }},
    {"SetTextPropValName",
     [](const Context& c) {
         VsPropVal v{};
         v.prop = code::kCharTag;
         // The value is a valid empty string here, so the name is the part that has to be checked.
         v.name = const_cast<char*>(c.bad);
         v.value.kind = VS_VAL_STRING;
         v.value.sval = const_cast<char*>("");
         VsTextRange r{{c.pgf, 0}, {c.pgf, 3}};
         return c.s->setTextPropVal(c.s, c.doc, &r, &v);
     }},
    {"SetTextProps",
     [](const Context& c) {
         VsPropertyList* list = oneEntry(c, code::kCharTag);
         c.s->propValSetString(c.s, &list->val[0], "");
         // The host's own string is set aside, the bad one takes its place for the call, and the
         // original is put back before the release. Otherwise the host's block would no longer be
         // reachable through the list.
         char* own = list->val[0].value.sval;
         list->val[0].value.sval = const_cast<char*>(c.bad);
         VsTextRange r{{c.pgf, 0}, {c.pgf, 3}};
         int32_t status = c.s->setTextProps(c.s, c.doc, &r, list);
         list->val[0].value.sval = own;
         c.s->releasePropertyList(c.s, list);
         return status;
     }},
    {"FindParameterName",
     [](const Context& c) {
         VsPropertyList* list = oneEntry(c, 1);
         // A valid search text that occurs in the document, so that the spoiled name is what has
         // to stop the search.
         c.s->propValSetString(c.s, &list->val[0], "Widget");
         char* own = list->val[0].name;
         list->val[0].name = const_cast<char*>(c.bad);
         VsTextLoc start{c.pgf, 0};
         VsTextRange out{};
         int32_t status = c.s->find(c.s, c.doc, &start, list, &out);
         // The name goes back to what the host put there before the list is released, as with the
         // value in the case above.
         list->val[0].name = own;
         c.s->releasePropertyList(c.s, list);
         return status;
     }},
    {"NewTableFormat",
     [](const Context& c) {
         VsObjectId out = 0;
         VsTextLoc at{c.pgf, 0};
         return c.s->newTable(c.s, c.doc, c.bad, 2, 1, 0, 0, &at, &out);
     }},
    {"OpenPath",
     [](const Context& c) {
         VsObjectId out = 0;
         VsPropertyList* ret = nullptr;
         return c.s->open(c.s, c.bad, nullptr, &ret, &out);
     }},
    {"PropValSetString",
     [](const Context& c) {
         // The callback gets a const list, but that does not make the entries const, so the setter
         // can still be given a pointer to the first one.
         return withList(c, oneEntry(c, 1), [&](const VsPropertyList* list) {
             int32_t status = c.s->propValSetString(c.s, &list->val[0], c.bad);
             // A new entry starts with a null string. Finding it null after the refusal shows that
             // the check comes before the entry is touched.
             EXPECT_EQ(list->val[0].value.sval, nullptr) << "the entry is left as it was";
             return status;
         });
     }},
    {"PropValSetStrings",
     [](const Context& c) {
         return withList(c, oneEntry(c, 13), [&](const VsPropertyList* list) {
             char* texts[] = {const_cast<char*>(c.bad)};
             VsStringList value{1, texts};
             int32_t status = c.s->propValSetStrings(c.s, &list->val[0], &value);
             // For a list of strings the untouched state is a length of 0.
             EXPECT_EQ(list->val[0].value.ssval.len, 0u) << "the entry is left as it was";
             return status;
         });
     }},
    {"PropValSetName",
     [](const Context& c) {
         return withList(c, oneEntry(c, 13), [&](const VsPropertyList* list) {
             int32_t status = c.s->propValSetName(c.s, &list->val[0], c.bad);
             EXPECT_EQ(list->val[0].name, nullptr) << "the entry is left as it was";
             return status;
         });
     }},
    {"Alert",
     [](const Context& c) {
         int32_t answer = 0;
         return c.s->alert(c.s, c.bad, 3, &answer);
     }},
    {"ChooseFileTitle",
     [](const Context& c) {
         char* path = nullptr;
         int32_t answer = 0;
         return c.s->chooseFile(c.s, c.bad, "", "*.hdoc", 0, "", &path, &answer);
     }},
    {"PromptStringInitial",
     [](const Context& c) {
         char* text = nullptr;
         int32_t answer = 0;
         return c.s->promptString(c.s, "Name?", c.bad, &text, &answer);
     }},
    {"OpenResource",
     [](const Context& c) {
         VsObjectId out = 0;
         return c.s->openResource(c.s, code::kDialogResource, c.bad, &out);
     }},
    {"DefineMenuLabel",
     [](const Context& c) {
         VsObjectId bar = 0, out = 0;
         // The menu bar is looked up first because a menu needs a real parent. The tag is valid
         // and the label is the bad string.
         c.s->getNamedObject(c.s, 0, code::kMenu, "!HostMainMenu", &bar);
         return c.s->defineMenu(c.s, bar, "tag", c.bad, &out);
     }},
    {"DefineCommandShortcut",
     [](const Context& c) {
         VsObjectId bar = 0, out = 0;
         c.s->getNamedObject(c.s, 0, code::kMenu, "!HostMainMenu", &bar);
         // The command goes straight under the menu bar with a valid tag and label, which leaves
         // the shortcut to be refused.
         return c.s->defineCommand(c.s, 55, bar, "set", "set", c.bad, &out);
     }},
    {"CallClientArgument",
     [](const Context& c) { return c.s->callClient(c.s, "TableSort", c.bad); }},
    {"ConsolePrint", [](const Context& c) { return c.s->consolePrint(c.s, c.bad); }},
};

// Joins the host fixture, with its services and recording user, to a parameter, so each service
// gets its own test and a fresh host.
class PluginStringsTest : public HostTest, public ::testing::WithParamInterface<StringCase> {};

// All six bad strings go through the same document one after another, and each is compared with
// the state from before the first, so a change made by one call cannot be hidden by the next.
TEST_P(PluginStringsTest, InvalidUtf8IsRefusedAndChangesNothing) {
    VsObjectId doc = openText(kDoc);
    Context c{s, doc, id(0, doc, code::kFirstPgf), id(0, doc, code::kFirstVarFmt), nullptr};
    const std::string before = host.show(doc);
    const size_t menus = host.menuCommands().size();
    for (const char* bad : kBadTexts) {
        c.bad = bad;
        EXPECT_EQ(GetParam().call(c), -43);
        EXPECT_EQ(host.show(doc), before);
        // The changed flag is checked as well as the content, since a call could mark the document
        // as changed without altering what show prints.
        EXPECT_FALSE(host.model().doc(doc)->changed);
        EXPECT_EQ(host.menuCommands().size(), menus);
        // Services that talk to the user must refuse the string before it reaches the user object.
        EXPECT_TRUE(user.alerts.empty());
        EXPECT_TRUE(user.consoleText.empty());
        EXPECT_EQ(host.trackedBlocks(), 0u) << "nothing handed out";
    }
    std::string error;
    // Saving succeeds only if no invalid text is left in the document. The test after this one
    // shows the failure when there is some.
    EXPECT_TRUE(host.save(doc, (dir() / "saved.hdoc").string(), &error)) << error;
}

// Gives names such as Services/PluginStringsTest.InvalidUtf8IsRefusedAndChangesNothing/AddText, so
// a failure names the service instead of an index.
INSTANTIATE_TEST_SUITE_P(Services, PluginStringsTest, ::testing::ValuesIn(kStringCases),
                         [](const ::testing::TestParamInfo<StringCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HostTest, SavingATextTheModelShouldNeverHoldFailsWithoutThrowing) {
    VsObjectId doc = openText(kDoc);
    // Put past the services' checks straight into the model.
    host.model().doc(doc)->name = "Bad\xff";
    VarFmt* format = host.model().get<VarFmt>(id(0, doc, code::kFirstVarFmt), Kind::VarFmt);
    ASSERT_NE(format, nullptr);
    // The last byte announces a two-byte sequence that never comes, so this text is not valid
    // UTF-8.
    format->definition = "Wid\xc3";
    std::string error;
    // Starts as true so that the check below proves save returned false. If save threw, the
    // variable would keep this value and that check would fail too.
    bool saved = true;
    EXPECT_NO_THROW(saved = host.save(doc, (dir() / "saved.hdoc").string(), &error));
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("cannot be saved"), std::string::npos) << error;
}

// The numbers are in the order in which newTable takes them: columns, body, heading and footing
// rows.
struct TableCase {
    const char* name;
    int32_t columns, body, heading, footing;
};

// The first cases break 32-bit arithmetic: two parts of INT_MAX overflow when added, and 70000 x
// 70000 is 4,900,000,000. The last three have harmless sums but are still refused: 1,000,000 + 1 =
// 1,000,001 rows, 1001 columns, and 8 x (499,999 + 1 + 1) = 4,000,008 cells.
const TableCase kTooLarge[] = {
    {"MaxBodyRows", 2, INT_MAX, 0, 0},
    {"MaxBodyAndHeadingRows", 2, INT_MAX, INT_MAX, 0},
    {"MaxEveryPart", 1, INT_MAX, INT_MAX, INT_MAX},
    {"MaxColumns", INT_MAX, 1, 0, 0},
    {"ManyRowsTimesManyColumns", 70000, 70000, 0, 0},
    {"MoreRowsThanAFileMayHold", 2, 1000000, 1, 0},
    {"MoreColumnsThanAFileMayHold", 1001, 1, 0, 0},
    {"MoreCellsThanAFileMayHold", 8, 499999, 1, 1},
};

// The same combination as for the strings, with a table size as the parameter.
class TableSizeTest : public HostTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableSizeTest, ATableTooLargeIsRefusedUpFront) {
    const TableCase& t = GetParam();
    VsObjectId doc = openText(kDoc);
    const std::string before = host.show(doc);
    VsTextLoc at{id(0, doc, code::kFirstPgf), 0};
    // A value no call would be expected to leave by accident. Finding 77 afterwards shows that a
    // refused call does not write its output.
    VsObjectId out = 77;
    EXPECT_EQ(s->newTable(s, doc, nullptr, t.columns, t.body, t.heading, t.footing, &at, &out),
              -43);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(host.show(doc), before);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableSizeTest, ::testing::ValuesIn(kTooLarge),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HostTest, APropertyListTooLongToMakeIsRefused) {
    // INT_MAX would ask for an enormous block, and 65,537 is one more than the largest length
    // accepted below.
    for (int32_t count : {INT_MAX, (1 << 16) + 1}) {
        VsPropertyList* list = nullptr;
        EXPECT_EQ(s->newPropertyList(s, count, &list), -43) << count;
        EXPECT_EQ(list, nullptr);
    }
    VsPropertyList* list = nullptr;
    // Exactly 65,536 entries must still work, which fixes the limit from both sides.
    ASSERT_EQ(s->newPropertyList(s, 1 << 16, &list), 0);
    s->releasePropertyList(s, list);
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

TEST_F(HostTest, AddingRowsPastTheLimitIsRefused) {
    VsObjectId doc = openText(kDoc);
    VsTextLoc at{id(0, doc, code::kFirstPgf), 0};
    VsObjectId table = 0;
    ASSERT_EQ(s->newTable(s, doc, nullptr, 2, 1, 0, 0, &at, &table), 0);
    // Rows are added relative to an existing row, and the table has just this one.
    VsObjectId row = id(doc, table, code::kFirstRow);
    const std::string before = host.show(doc);
    // The one row already there plus INT_MAX does not fit in 32 bits, so the limit has to be
    // checked without an overflowing sum.
    EXPECT_EQ(s->addRows(s, doc, row, code::kRowsBelow, INT_MAX), -43);
    EXPECT_EQ(host.show(doc), before);
    EXPECT_EQ(s->addRows(s, doc, row, code::kRowsBelow, 2), 0) << "a real request still works";
    // A list of a large book: 100,000 rows of five columns.
    VsObjectId list = 0;
    // 99,999 body rows and one heading row make 100,000 rows and 500,000 cells. This keeps the
    // limits from being set so low that large real tables fail.
    EXPECT_EQ(s->newTable(s, doc, nullptr, 5, 99999, 1, 0, &at, &list), 0);
}

}  // namespace
}  // namespace hostsim::test
