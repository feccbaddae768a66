// The host services on the plug-in's side, against the fake host.
#include "client/host/services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "client/host/read_check.h"
#include "fake_host.h"

namespace {

// Read before any test runs: the value the plug-in starts with.
const int32_t kErrorNumberAtLoad = HostErrorNumber;

// Checks a copy taken during static initialisation, because other tests write HostErrorNumber and
// the order in which tests run must not matter.
TEST(HostErrorNumber, IsZeroWhenThePlugInIsLoaded) {
    EXPECT_EQ(kErrorNumberAtLoad, 0);
}

// Connects the plug-in's side to a fresh fake host for each test, so values, errors and hooks
// planted by one test cannot reach the next. Tests plant data in the host's maps, call the host
// functions, then check the answer, HostErrorNumber and what the fake recorded.
class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The number is a global that later successes leave alone, so without this reset a failure
        // in one test would still be seen in the next.
        HostErrorNumber = 0;
        hostConnect(host.services());
    }
    void TearDown() override {
        hostConnect(nullptr);
        // The locals of the test body are gone by now, so lists and values that give their memory
        // back on destruction have done so. The count is read straight from the fake and needs no
        // connection.
        EXPECT_EQ(host.live, 0) << "host memory not given back";
    }
    fake::Host host;
};

// Getters whose failure must answer "none": each case reads one property that fails with -4.
struct GetterCase {
    const char* name;
    std::function<bool()> answersNone;  // true when the getter answered 0 / empty
};

// Stores a real value of each type under the same key as the error. A getter that ignored the
// error would answer 5 or "text", so an empty answer can only come from the failure.
TEST_F(ServicesTest, FailingGettersAnswerNoneAndRecordTheError) {
    const fake::Key key{7, 8, 9};
    host.ints[key] = 5;
    host.ids[key] = 6;
    host.strings[key] = "text";
    host.stringLists[key] = {"a"};
    host.intLists[key] = {1};
    host.locs[key] = {3, 4};
    host.ranges[key] = {{3, 4}, {3, 5}};
    host.errors[key] = -4;
    const GetterCase cases[] = {
        {"int", [] { return hostGetInt(7, 8, 9) == 0; }},
        {"id", [] { return hostGetId(7, 8, 9) == 0; }},
        {"string", [] { return hostGetString(7, 8, 9).empty(); }},
        {"strings", [] { return hostGetStrings(7, 8, 9).empty(); }},
        {"ints", [] { return hostGetInts(7, 8, 9).empty(); }},
        {"loc", [] { return hostGetTextLoc(7, 8, 9) == TextLocation{}; }},
        {"range", [] { return hostGetTextRange(7, 8, 9) == TextRange{}; }},
    };
    for (const GetterCase& c : cases) {
        // Without this reset the -4 left by the previous case would satisfy the check below for a
        // getter that records nothing.
        HostErrorNumber = 0;
        EXPECT_TRUE(c.answersNone()) << c.name;
        EXPECT_EQ(HostErrorNumber, -4) << c.name;
    }
}

TEST_F(ServicesTest, GettersAnswerTheHostsValues) {
    const fake::Key key{1, 2, 3};
    host.ints[key] = -17;
    // The largest int32_t is 2147483647, so an id passed through a signed type would turn into
    // -294967296.
    host.ids[key] = 4000000000u;
    host.strings[key] = "Grüße";
    host.stringLists[key] = {"one", "", "three"};
    host.intLists[key] = {185771, -1};
    host.locs[key] = {12, 0x50000000};
    host.ranges[key] = {{12, 1}, {13, 2}};
    EXPECT_EQ(hostGetInt(1, 2, 3), -17);
    EXPECT_EQ(hostGetId(1, 2, 3), 4000000000u);
    EXPECT_EQ(hostGetString(1, 2, 3), "Grüße");
    EXPECT_EQ(hostGetStrings(1, 2, 3), (StringList{"one", "", "three"}));
    EXPECT_EQ(hostGetInts(1, 2, 3), (IntList{185771, -1}));
    EXPECT_EQ(hostGetTextLoc(1, 2, 3), (TextLocation{12, 0x50000000}));
    EXPECT_EQ(hostGetTextRange(1, 2, 3), (TextRange{{12, 1}, {13, 2}}));
    EXPECT_EQ(HostErrorNumber, 0);
}

TEST_F(ServicesTest, SettersAnswerZeroOrTheErrorNumber) {
    EXPECT_EQ(hostSetInt(1, 2, HP_ItemState, 1), 0);
    EXPECT_EQ(hostSetMetric(1, 2, 1315, METRIC_Millimetre), 0);
    EXPECT_EQ(hostSetString(1, 2, HP_ItemText, "Yes"), 0);
    EXPECT_EQ(hostSetStrings(1, 2, HP_ItemLabels, {"English", "Comment"}), 0);
    EXPECT_EQ(hostSetInts(1, 2, HP_ColumnWidths, {10, 20}), 0);
    EXPECT_EQ(host.ints[fake::Key(1, 2, HP_ItemState)], 1);
    EXPECT_EQ(host.ints[fake::Key(1, 2, 1315)], 185771);
    EXPECT_EQ(host.strings[fake::Key(1, 2, HP_ItemText)], "Yes");
    EXPECT_EQ(host.stringLists[fake::Key(1, 2, HP_ItemLabels)],
              (std::vector<std::string>{"English", "Comment"}));
    EXPECT_EQ(host.intLists[fake::Key(1, 2, HP_ColumnWidths)], (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(HostErrorNumber, 0);

    host.errors[fake::Key(1, 2, HP_ItemText)] = -6;
    EXPECT_EQ(hostSetString(1, 2, HP_ItemText, "No"), -6);
    EXPECT_EQ(HostErrorNumber, -6);
    EXPECT_EQ(hostSetStrings(1, 2, HP_ItemLabels, {}), 0) << "an empty list is a list";
}

// Pins the rule that HostErrorNumber holds the last failure, not the result of the last call. The
// -2 from the first read survives a successful read, a set and an alert, until the failed look-up
// replaces it with -20. A caller who wants to know whether a stretch of calls failed must zero the
// number first.
TEST_F(ServicesTest, SuccessNeverClearsTheLastFailure) {
    host.errors[fake::Key(0, 0, HP_ActiveDocument)] = -2;
    hostGetId(0, 0, HP_ActiveDocument);
    ASSERT_EQ(HostErrorNumber, -2);
    host.ids[fake::Key(0, 0, HP_ActiveBook)] = 5;
    EXPECT_EQ(hostGetId(0, 0, HP_ActiveBook), 5u);
    EXPECT_EQ(hostSetInt(0, 0, HP_Displaying, 0), 0);
    EXPECT_EQ(hostAlert("note", ALERT_Note), 0);
    EXPECT_EQ(HostErrorNumber, -2);
    // A later failure replaces it.
    EXPECT_EQ(hostGetNamedObject(0, HO_Menu, "!Nothing"), 0u);
    EXPECT_EQ(HostErrorNumber, -20);
}

// Covers calls made with no connection. Setters return the -1, getters answer none and leave it in
// HostErrorNumber, and calls that return a list hand back an empty one, whose destruction must
// also work without a host.
TEST_F(ServicesTest, WithoutAHostEveryCallFailsWithMinusOne) {
    hostConnect(nullptr);
    EXPECT_EQ(hostGetId(0, 0, HP_ActiveDocument), 0u);
    EXPECT_EQ(HostErrorNumber, -1);
    HostErrorNumber = 0;
    EXPECT_EQ(hostSetInt(0, 0, HP_Displaying, 1), -1);
    EXPECT_EQ(HostErrorNumber, -1);
    HostErrorNumber = 0;
    EXPECT_EQ(hostConsolePrint("x"), -1);
    EXPECT_EQ(HostErrorNumber, -1);
    EXPECT_TRUE(hostGetText(1, 2, TI_String).empty());
    EXPECT_TRUE(hostNewPropertyList(2).empty());
    std::string path = "unchanged";
    EXPECT_NE(hostChooseFile(path, "t", "", "*.hdoc", 0, ""), 0);
    EXPECT_EQ(path, "unchanged");
    // An alert the host cannot show is no yes.
    EXPECT_EQ(hostAlert("Start?", ALERT_Confirm), -1);
}

TEST_F(ServicesTest, AMissingServiceCountsAsUnreachable) {
    // A copy is changed so that the fake's own table stays whole. Only redisplay is null, so the
    // call has to test its own entry and not just whether a table is connected.
    VsHostServices partial = *host.services();
    partial.redisplay = nullptr;
    hostConnect(&partial);
    EXPECT_EQ(hostRedisplay(3), -1);
    EXPECT_EQ(HostErrorNumber, -1);
}

TEST_F(ServicesTest, ABusyHostIsRecordedAndItsAlertCountsAsDeclined) {
    host.failAll = -88;
    EXPECT_EQ(hostGetInt(1, 1, 1), 0);
    EXPECT_EQ(HostErrorNumber, -88);
    // The hook leaves its answer argument unwritten, so hostAlert must hand on the returned error.
    // As -88 is neither 0 nor 1, it cannot pass for one of the user's usual answers.
    host.onAlert = [](const char*, int32_t, int32_t*) { return -88; };
    EXPECT_EQ(hostAlert("Start?", ALERT_Confirm), -88);
    EXPECT_EQ(hostAlert("Create Variable Fmt?", ALERT_YesNo), -88);
}

TEST_F(ServicesTest, AlertAnswersTheUserOrTheErrorNumber) {
    host.alertAnswers = {0, 1, -2};
    EXPECT_EQ(hostAlert("a", ALERT_Confirm), 0);
    EXPECT_EQ(hostAlert("b", ALERT_YesNo), 1);
    EXPECT_EQ(hostAlert("c", ALERT_Note), -2);
    ASSERT_EQ(host.alerts.size(), 3u);
    EXPECT_EQ(host.alerts[1].message, "b");
    EXPECT_EQ(host.alerts[1].kind, ALERT_YesNo);
    // A host that refuses the alert is not an accepting user.
    host.onAlert = [](const char*, int32_t, int32_t*) { return -43; };
    EXPECT_EQ(hostAlert("d", ALERT_Confirm), -43);
    EXPECT_EQ(HostErrorNumber, -43);
}

TEST_F(ServicesTest, AnAsksAnswerIsKeptApartFromTheHostsError) {
    // Answers of the user, negative ones too, come back as answers; a refused alert as none.
    host.alertAnswers = {0, 1, -1, -88};
    for (int32_t expected : {0, 1, -1, -88}) {
        std::optional<int32_t> answer = hostAsk("Used only?", ALERT_YesNo);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, expected);
    }
    EXPECT_EQ(HostErrorNumber, 0) << "no answer is taken for an error";
    host.onAlert = [](const char*, int32_t, int32_t*) { return -88; };
    EXPECT_FALSE(hostAsk("Used only?", ALERT_YesNo).has_value());
    EXPECT_EQ(HostErrorNumber, -88);
}

// ---- Lengths from the host ---------------------------------------------------------------------

TEST(HostSpanFits, OnlyASpanInsideTheAddressSpace) {
    constexpr std::uintptr_t top = std::numeric_limits<std::uintptr_t>::max();
    auto at = [](std::uintptr_t address) { return reinterpret_cast<const void*>(address); };
    struct Case {
        const char* name;
        const void* val;
        std::size_t count, size;
        bool fits;
    };
    const Case cases[] = {
        {"an ordinary list", at(0x10000), 3, 40, true},
        {"an empty list", at(0x10000), 0, 40, true},
        {"no entries at all", nullptr, 0, 40, false},
        {"a length without entries", nullptr, 5, 40, false},
        {"ending one byte below the top", at(top - 80), 2, 40, true},
        {"ending at the top, whose end wraps", at(top - 79), 2, 40, false},
        {"2^30 entries of 4 bytes from the upper half", at(top / 2 + 1), std::size_t{1} << 30, 4,
         sizeof(void*) > 4},
        {"a count whose bytes overflow", at(0x10000), std::numeric_limits<std::size_t>::max() / 2,
         8, false},
        {"entries of no size", at(0x10000), 1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostSpanFits(c.val, c.count, c.size), c.fits) << c.name;
}

// Lists whose entries would end past the top of the address space: the plug-in must read them as
// empty without forming a pointer past them, and still give each one back.
const std::uintptr_t kNearTop = std::numeric_limits<std::uintptr_t>::max() - 15;
VsTextItemList gWrappingItems{2, reinterpret_cast<VsTextItem*>(kNearTop)};
VsStringList gWrappingStrings{3, reinterpret_cast<char**>(kNearTop)};
VsIntList gWrappingInts{5, reinterpret_cast<int32_t*>(kNearTop)};
VsPropertyList gWrappingProps{2, reinterpret_cast<VsPropVal*>(kNearTop)};
int gReleased = 0;

TEST_F(ServicesTest, AListWhoseLengthDoesNotFitReadsAsEmptyAndIsGivenBack) {
    VsHostServices s = *host.services();
    s.getText = [](const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                   VsTextItemList** out) -> int32_t { return *out = &gWrappingItems, 0; };
    s.getStrings = [](const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                      VsStringList** out) -> int32_t { return *out = &gWrappingStrings, 0; };
    s.getInts = [](const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                   VsIntList** out) -> int32_t { return *out = &gWrappingInts, 0; };
    s.getTextProps = [](const VsHostServices*, VsObjectId, const VsTextLoc*,
                        VsPropertyList** out) -> int32_t { return *out = &gWrappingProps, 0; };
    s.releaseTextItems = [](const VsHostServices*, VsTextItemList* l) { gReleased += l == &gWrappingItems; };
    s.releaseStringList = [](const VsHostServices*, VsStringList* l) { gReleased += l == &gWrappingStrings; };
    s.releaseIntList = [](const VsHostServices*, VsIntList* l) { gReleased += l == &gWrappingInts; };
    s.releasePropertyList = [](const VsHostServices*, VsPropertyList* l) { gReleased += l == &gWrappingProps; };
    hostConnect(&s);
    gReleased = 0;
    {
        TextItemList items = hostGetText(1, 2, TI_String);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(items.begin(), items.end());
        int seen = 0;
        for (const TextItem& item : items) seen += item.kind;
        EXPECT_EQ(seen, 0);
        PropertyList props = hostGetTextProps(1, {2, 0});
        EXPECT_EQ(props.size(), 0u);
        EXPECT_EQ(props.setInt(0, 1, 2), -43);
        EXPECT_TRUE(hostGetStrings(1, 2, HP_ItemLabels).empty());
        EXPECT_TRUE(hostGetInts(1, 2, 3).empty());
    }
    EXPECT_EQ(gReleased, 4);
}

TEST_F(ServicesTest, AnEntryOutOfRangeIsRefusedByThePlugInNotTheHost) {
    // The plug-in's own refusal answers -43 and a read check sees it, but the host's last error
    // stays what the host said: the console prints only errors the host raised.
    PropertyList params = hostNewPropertyList(1);
    ASSERT_EQ(params.size(), 1u);
    HostErrorNumber = -20;
    struct Case {
        const char* name;
        std::function<int32_t()> set;
    };
    const Case cases[] = {
        {"setInt", [&] { return params.setInt(1, FIND_Code15, 1); }},
        {"setString", [&] { return params.setString(1, FIND_Text, "x"); }},
        {"setStrings", [&] { return params.setStrings(5, FIND_Code13, {"x"}); }},
        {"setName", [&] { return params.setName(1, ""); }},
        {"an empty value", [&] { return hostSetTextPropVal(1, {{2, 0}, {2, 1}}, PropVal()); }},
    };
    for (const Case& c : cases) {
        HostReadCheck check;
        EXPECT_EQ(c.set(), -43) << c.name;
        EXPECT_TRUE(check.failed()) << c.name;
        EXPECT_EQ(HostErrorNumber, 0) << c.name;
    }
    EXPECT_EQ(HostErrorNumber, -20);
}

TEST_F(ServicesTest, NamedObjects) {
    host.named[{0, HO_Menu, "!HostMainMenu"}] = 77;
    EXPECT_EQ(hostGetNamedObject(0, HO_Menu, "!HostMainMenu"), 77u);
    ObjectId made = hostNewNamedObject(5, HO_VarFmt, "v1");
    EXPECT_NE(made, 0u);
    EXPECT_EQ(hostGetNamedObject(5, HO_VarFmt, "v1"), made);
    // The same document, type and name a second time is refused: the answer is 0 and the failure
    // is recorded as -32.
    EXPECT_EQ(hostNewNamedObject(5, HO_VarFmt, "v1"), 0u);
    EXPECT_EQ(HostErrorNumber, -32);
    EXPECT_EQ(hostDeleteObject(5, made), 0);
    EXPECT_NE(hostNewAnchoredObject(5, HO_Var, "v1", {12, 3}), 0u);
    EXPECT_EQ(host.log.back(), "newAnchoredObject(5,28,v1,12:3)");
}

TEST_F(ServicesTest, TextItemsStayTheHostsUntilTheirOwnerGoes) {
    // The casts are needed because the item's string field points to non-const char. The first
    // number is the offset in the text: "Hello " takes 0 to 5, so the anchor and "world" both sit
    // at 6.
    host.texts[{5, 12}] = {{0, TI_String, const_cast<char*>("Hello "), 0},
                           {6, TI_MarkerAnchor, nullptr, 99},
                           {6, TI_String, const_cast<char*>("world"), 0}};
    {
        // The lists live in this inner block so that their destructors have run when live is
        // compared with 0 after it.
        TextItemList items = hostGetText(5, 12, TI_String);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(itemText(items[0]), "Hello ");
        EXPECT_EQ(itemText(items[1]), "world");
        EXPECT_GT(host.live, 0);
        std::string joined;
        for (const TextItem& item : items) joined += itemText(item);
        EXPECT_EQ(joined, "Hello world");

        TextItemList anchors = hostGetTextForRange(5, {{12, 0}, {12, 11}}, TI_Anchors);
        ASSERT_EQ(anchors.size(), 1u);
        EXPECT_EQ(anchors[0].obj, 99u);
        // The anchor has a null string pointer, which itemText must turn into empty text and not
        // read.
        EXPECT_EQ(itemText(anchors[0]), "");
        hostReleaseTextItems(anchors);
        EXPECT_TRUE(anchors.empty());
        hostReleaseTextItems(anchors);  // twice is harmless

        // Ownership moves with the list. The source has to be left empty, or both destructors
        // would release the same host memory.
        TextItemList moved = std::move(items);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(moved.size(), 2u);
        // This assigns to a list that still holds two items. Dropping them without a release would
        // leave live above 0 after the block.
        moved = hostGetText(5, 12, TI_Anchors);  // the old list goes back first
        EXPECT_EQ(moved.size(), 1u);
    }
    EXPECT_EQ(host.live, 0);
}

TEST_F(ServicesTest, AddAndDeleteText) {
    TextLocation after{};
    // The end of the new text is the start offset plus its length: 0 + 3 for "Yes". The pointer
    // that receives it is optional, as the next call shows.
    EXPECT_EQ(hostAddText(5, {12, 0}, "Yes", &after), 0);
    EXPECT_EQ(after, (TextLocation{12, 3}));
    EXPECT_EQ(hostAddText(5, {12, 0}, "Yes"), 0);
    EXPECT_EQ(hostDeleteText(5, {{12, 0}, {12, OFFSET_End}}), 0);
}

TEST_F(ServicesTest, PropertyValuesOfText) {
    host.ids[fake::Key(5, 12, HP_Color)] = 31;
    host.strings[fake::Key(5, 12, HP_CharTag)] = "Emphasis";
    {
        PropVal colour = hostGetTextPropVal(5, {12, 4}, HP_Color);
        EXPECT_EQ(colour.kind(), VAL_Id);
        EXPECT_EQ(colour.idValue(), 31u);
        // The value holds an id, so asking for another kind must give that kind's empty answer and
        // not read the id's storage as something else.
        EXPECT_EQ(colour.stringValue(), "") << "not a string";
        EXPECT_EQ(colour.intValue(), 0) << "not an int";
        PropVal tag = hostGetTextPropVal(5, {12, 4}, HP_CharTag);
        EXPECT_EQ(tag.stringValue(), "Emphasis");
        EXPECT_EQ(hostSetTextPropVal(5, {{12, 0}, {12, 4}}, colour), 0);
        EXPECT_EQ(host.log.back(), "setTextPropVal(5,12,751,4,31)");
        hostReleasePropVal(tag);
        EXPECT_TRUE(tag.empty());
    }
    EXPECT_EQ(hostSetTextPropVal(5, {{12, 0}, {12, 4}}, PropValue::ofId(HP_Color, 44)), 0);
    EXPECT_EQ(host.log.back(), "setTextPropVal(5,12,751,4,44)");
    EXPECT_EQ(hostSetTextPropVal(5, {{12, 0}, {12, 4}}, PropVal()), -43);
}

// The hook runs inside hostFind and inspects the list as the host receives it. It copies out what
// it saw, and the checks after the call fail if it never ran: seenText would still be empty,
// seenFlag 0 and seenName not null.
TEST_F(ServicesTest, FindParametersBuiltInAHostList) {
    std::string seenText;
    int32_t seenFlag = 0;
    const char* seenName = "unset";
    host.onFind = [&](VsObjectId, const VsPropertyList* params) {
        ASSERT_EQ(params->len, 2u);
        EXPECT_EQ(params->val[0].prop, FIND_Text);
        EXPECT_EQ(params->val[0].value.kind, VAL_String);
        seenText = params->val[0].value.sval;
        seenName = params->val[0].name;
        EXPECT_EQ(params->val[1].prop, FIND_Code15);
        EXPECT_EQ(params->val[1].value.kind, VAL_Int);
        seenFlag = params->val[1].value.ival;
    };
    PropertyList params = hostNewPropertyList(2);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params.setString(0, FIND_Text, "Manual"), 0);
    EXPECT_EQ(params.setInt(1, FIND_Code15, 1), 0);
    EXPECT_EQ(params.setInt(2, FIND_Code15, 1), -43) << "out of range";
    TextRange hit = hostFind(5, {12, 0}, params);
    EXPECT_EQ(hit.beg.obj, 12u);
    EXPECT_EQ(seenText, "Manual");
    EXPECT_EQ(seenFlag, 1);
    EXPECT_EQ(seenName, nullptr) << "zeroed entries carry no name";
    hostReleasePropertyList(params);
    EXPECT_TRUE(params.empty());
}

TEST_F(ServicesTest, ARefusedPropertyListIsEmpty) {
    // A negative count is refused, and the result is an empty list with a null view. Writing to
    // entry 0, which does not exist, must report -43.
    PropertyList none = hostNewPropertyList(-1);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.view(), nullptr);
    EXPECT_EQ(none.setString(0, FIND_Text, "x"), -43);
    EXPECT_EQ(HostErrorNumber, -43);
}

TEST_F(ServicesTest, APropertyNameIsSetThroughTheHostInItsOwnList) {
    std::string seenName = "unset";
    std::vector<std::string> seenStrings;
    // Kept only to compare addresses: if it equals &params[0], the host was given its own array
    // and not a copy.
    const VsPropVal* seenEntries = nullptr;
    host.onFind = [&](VsObjectId, const VsPropertyList* params) {
        ASSERT_EQ(params->len, 1u);
        seenEntries = params->val;
        ASSERT_NE(params->val[0].name, nullptr);
        seenName = params->val[0].name;
        EXPECT_EQ(params->val[0].prop, FIND_Code13);
        EXPECT_EQ(params->val[0].value.kind, VAL_Strings);
        for (uint32_t i = 0; i < params->val[0].value.ssval.len; ++i)
            seenStrings.emplace_back(params->val[0].value.ssval.val[i]);
    };
    PropertyList params = hostNewPropertyList(1);
    EXPECT_EQ(params.setStrings(0, FIND_Code13, {"Numeric"}), 0);
    EXPECT_EQ(params.setName(0, ""), 0);
    hostFind(5, {12, 0}, params);
    EXPECT_EQ(seenName, "");
    EXPECT_EQ(seenStrings, std::vector<std::string>{"Numeric"});
    // The host reads the very list it made, whose name is host memory: no array of the plug-in's
    // holding the host's payloads crosses the boundary.
    EXPECT_EQ(seenEntries, &params[0]);
    ASSERT_NE(params[0].name, nullptr);
    EXPECT_EQ(host.live, 3) << "the list, the name and the one string";
    hostReleasePropertyList(params);
    EXPECT_EQ(host.live, 0);
}

TEST_F(ServicesTest, APropertyListMovesWithItsNames) {
    std::string seenName;
    host.onFind = [&](VsObjectId, const VsPropertyList* params) {
        seenName = params->val[0].name ? params->val[0].name : "<null>";
    };
    PropertyList first = hostNewPropertyList(1);
    first.setName(0, "kept");
    PropertyList second;
    second = std::move(first);
    EXPECT_TRUE(first.empty());
    hostFind(5, {1, 0}, second);
    EXPECT_EQ(seenName, "kept");
}

// Follows a parameter list through an open: the defaults are read, two entries are changed by
// property number, and the list is passed on. Property numbers are not positions: 2 is found at
// index 1 and 3 at index 2.
TEST_F(ServicesTest, OpenDefaultsOpenAndStatus) {
    PropertyList params = hostGetOpenDefaults();
    ASSERT_EQ(params.size(), 3u);
    int32_t index = hostGetPropIndex(params, 2);
    ASSERT_EQ(index, 1);
    params[static_cast<std::size_t>(index)].value.ival = 9;
    EXPECT_EQ(hostGetPropIndex(params, 40), PROPINDEX_Absent);

    EXPECT_EQ(params.setIntOf(3, 12), 0);
    EXPECT_EQ(params[2].value.ival, 12);
    EXPECT_EQ(params[2].value.kind, VAL_Int);
    EXPECT_EQ(params.setIntOf(40, 1), PROPINDEX_Absent);

    PropertyList back;
    ObjectId doc = hostOpen("/lists/a.hdoc", params, back);
    EXPECT_NE(doc, 0u);
    EXPECT_FALSE(back.empty());
    EXPECT_EQ(hostCheckStatus(back, OPEN_StatusMissingGraphics), 1) << "any non-zero is set";
    EXPECT_EQ(hostCheckStatus(back, OPEN_StatusMissingTextFiles), 0);

    // A failed open hands nothing out; asking its empty return list for a bit calls no host.
    host.failAll = -42;
    PropertyList failed;
    EXPECT_EQ(hostOpen("/lists/b.hdoc", params, failed), 0u);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(HostErrorNumber, -42);
    // Clearing the log lets the check below show that an empty list is answered without a host
    // call.
    host.log.clear();
    EXPECT_EQ(hostCheckStatus(failed, OPEN_StatusMissingGraphics), 0);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(hostGetPropIndex(params, 2), PROPINDEX_Absent) << "a failed look-up finds nothing";
}

TEST_F(ServicesTest, TablesDocumentsAndDialogs) {
    EXPECT_NE(hostNewTable(5, std::nullopt, 5, 1, TABLE_DefaultRows, TABLE_DefaultRows, {12, 0}),
              0u);
    EXPECT_EQ(host.log.back(), "newTable(5,<none>,5,1,-1,-1)");
    EXPECT_NE(hostNewTable(5, std::string("Format A"), 5, 1, 1, 0, {12, 0}), 0u);
    EXPECT_EQ(host.log.back(), "newTable(5,Format A,5,1,1,0)");
    EXPECT_EQ(hostAddRows(5, 40, ADDROWS_Below, 1), 0);
    EXPECT_EQ(hostSelectTableCells(5, 41, 1, 3, 0, 4), 0);
    EXPECT_NE(hostNewCustomDocument(1, 2, 1, 0, 1, 1, 1, 1, 0, 1), 0u);
    EXPECT_EQ(hostUserCancelled(), 0);
    EXPECT_EQ(hostRedisplay(5), 0);
    ObjectId dialog = hostOpenResource(HO_DialogResource, "DSP_QUIMEV0100");
    EXPECT_NE(dialog, 0u);
    // The fake numbers a dialog's items as dialog * 100 + index + 1, so item 10 of a dialog 20
    // would be 2011.
    EXPECT_EQ(hostDialogItem(dialog, 10), dialog * 100 + 11);
    EXPECT_EQ(hostModalDialog(1, dialog), 0);
    EXPECT_EQ(hostClose(dialog, CLOSE_Flags), 0);
    EXPECT_EQ(hostCallClient("TableSort", "-1 0"), 0);
    ObjectId menu = hostDefineMenu(3, "color", "color");
    EXPECT_NE(menu, 0u);
    EXPECT_NE(hostDefineCommand(55, menu, "set", "set", "\\!YV"), 0u);
    // Failures stick, so this one check covers all the calls above.
    EXPECT_EQ(HostErrorNumber, 0);
}

TEST_F(ServicesTest, ChooserAndPromptHandTheirAnswersOver) {
    std::string path;
    EXPECT_EQ(hostChooseFile(path, "Choose a Variabl file", "", "*.hdoc", 0, ""), 0);
    EXPECT_EQ(path, "/lists/chosen.hdoc");
    std::string answer;
    EXPECT_EQ(hostPromptString(answer, "Variable Format name?", "Manual"), 0);
    // The fake adds "!" to the suggested text, which shows that the answer came from the host and
    // is not the default handed back.
    EXPECT_EQ(answer, "Manual!");
    host.failAll = -44;
    answer = "kept";
    EXPECT_EQ(hostPromptString(answer, "Variable Format name?", "Manual"), -44);
    EXPECT_EQ(answer, "kept");
}

// ---- Console ---------------------------------------------------------------------------------

TEST(ConsoleFormat, PercentSOnly) {
    struct Case {
        const char* format;
        std::vector<std::string_view> args;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", {}, "plain"},
        {"File %s is missing.\n", {"a.png"}, "File a.png is missing.\n"},
        {"%s and %s", {"x", "y"}, "x and y"},
        {"%s%s", {"", "y"}, "y"},
        {"100%% %s", {"sure"}, "100% sure"},
        {"%d stays, %s", {"a"}, "%d stays, a"},
        {"%s missing", {}, " missing"},
        {"ends with %", {}, "ends with %"},
        {"%s", {"%s"}, "%s"},  // an argument is never a format
    };
    for (const Case& c : cases) EXPECT_EQ(consoleFormat(c.format, c.args), c.expected) << c.format;
}

TEST_F(ServicesTest, ConsoleTextGoesInPiecesOfAtMost255Bytes) {
    std::string text(600, 'a');
    // 600 bytes go out as 255 + 255 + 90. The text is passed as an argument, so the cutting has to
    // happen after formatting, on the finished text.
    EXPECT_EQ(hostConsolePrint("%s", text), 0);
    ASSERT_EQ(host.console.size(), 3u);
    EXPECT_EQ(host.console[0].size(), 255u);
    EXPECT_EQ(host.console[1].size(), 255u);
    EXPECT_EQ(host.console[2].size(), 90u);
    EXPECT_EQ(host.consoleText(), text);

    host.console.clear();
    // A full last piece must not be followed by an empty one, and empty text sends no piece.
    EXPECT_EQ(hostConsolePrint(std::string(255, 'b')), 0);
    EXPECT_EQ(host.console.size(), 1u) << "exactly 255 bytes is one piece";

    host.console.clear();
    EXPECT_EQ(hostConsolePrint(""), 0);
    EXPECT_TRUE(host.console.empty());
}

TEST_F(ServicesTest, ConsolePiecesNeverSplitACharacter) {
    // 254 ASCII bytes, then three-byte characters: the first cut falls inside one of them.
    std::string text = std::string(254, 'a') + "本本本";
    // The text is 254 + 9 = 263 bytes. A cut at 255 would leave one byte of the first character
    // behind, so the cut moves back to 254 and all 9 bytes follow in the second piece.
    EXPECT_EQ(hostConsolePrint(text), 0);
    ASSERT_EQ(host.console.size(), 2u);
    EXPECT_EQ(host.console[0], std::string(254, 'a'));
    EXPECT_EQ(host.console[1], "本本本");
}

TEST_F(ServicesTest, AFailingConsoleStopsAtThatPiece) {
    int calls = 0;
    // 700 bytes would need three pieces of 255, 255 and 190. The hook fails the second, so the
    // third must not be sent.
    host.onConsole = [&](const char*) { return ++calls == 2 ? -1 : 0; };
    EXPECT_EQ(hostConsolePrint(std::string(700, 'c')), -1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(HostErrorNumber, -1);
}

}  // namespace
