// The language and condition dialog against the fake host, with a scripted user behind the modal
// run and dialog items that go missing on request: the failures that a real dialog never shows.
#include "varlist/language_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "list_fixture.h"

namespace {

// A test queues functions in runs and then calls choose with the headings of a list. When the code
// under test asks the host to show its dialog, scriptedModal calls the next queued function, which
// sets item properties and passes events to languageDialogEvent while the dialog counts as up. The
// result and clientState are then checked after the return.
class LanguageDialogTest : public ListFixture {
  public:  // the cases of a table act on the fixture through a reference
    static constexpr VsObjectId kHeader = 10;
    static constexpr VsObjectId kDialog = 1000;  // the fake's first new object

    void SetUp() override {
        ListFixture::SetUp();
        // The service slots are plain function pointers without a place for the fixture, so the
        // replacements reach it through current. It has to be set before the first service call.
        current = this;
        services().modalDialog = &scriptedModal;
        services().dialogItem = &itemUnlessMissing;
    }
    void TearDown() override {
        current = nullptr;
        ListFixture::TearDown();
    }

    // Back to an empty host and a fresh plug-in state, for the next case of a table.
    void fresh() {
        // host.texts is not cleared. The links between cells are in ids, so old cells cannot be
        // reached, and addRow rewrites the text of each cell it links.
        host.ints.clear(), host.ids.clear(), host.strings.clear(), host.stringLists.clear();
        host.log.clear(), host.alerts.clear();
        // The next dialog must get the id kDialog again, since item() and the check in
        // scriptedModal are built on it.
        host.nextId = kDialog;
        resetClientState();
        missing.clear(), runs.clear(), runsDone = 0;
    }

    // The id of a dialog item, by the same formula as in itemUnlessMissing: item 1 of dialog 1000
    // is 1000 * 100 + 1 + 1 = 100002. The two must stay alike, or a test would set properties on
    // objects the dialog code never looks at.
    static VsObjectId item(int index) { return kDialog * 100 + static_cast<VsObjectId>(index) + 1; }
    int state(int index) { return host.ints[{kDialog, item(index), HP_ItemState}]; }
    void setState(int index, int value) { host.ints[{kDialog, item(index), HP_ItemState}] = value; }

    // The user's acts, each delivered to the handler as the host would.
    void choose(int entry) {
        // The selection is written before the event, because the handler reads it from the list
        // item. Entries count from 0, and -1 stands for no selection.
        setState(1, entry);
        languageDialogEvent(1, 0);
    }
    // The test itself keeps the two radio buttons exclusive: radio(4) leaves item 3 at 0 and item
    // 4 at 1 before the event goes out.
    void radio(int index) {
        setState(3, index == 3);
        setState(4, index == 4);
        languageDialogEvent(index, 0);
    }
    // In these tests 5 is "Set", 6 is "Cancel" and 0 is a dialog closed without a button.
    void press(int index) { languageDialogEvent(index, 0); }

    // Lays out the header row, with its cells from id 11 on, and runs the code under test. The
    // answer is the 0-based index of the chosen cell; 0 means no language was chosen.
    int choose(const std::vector<const char*>& headings, ListKind kind = ListKind::Tran) {
        addRow(kList, kHeader, headings);
        return chooseLanguageColumn(kList, kHeader, kind);
    }

    // Counts the log lines that scriptedModal writes. A showing through unshowableDialog logs
    // nothing and is not counted.
    int modalRuns() const {
        int n = 0;
        for (const std::string& line : host.log) n += line.rfind("modalDialog(", 0) == 0;
        return n;
    }

    // One entry per showing of the dialog.
    std::vector<std::function<void()>> runs;
    // Index of the next function to run. It equals runs.size() once the whole script has been
    // used.
    std::size_t runsDone = 0;
    std::set<int> missing;  // items the host does not find

    static LanguageDialogTest* current;

    static int32_t VS_CALL scriptedModal(const VsHostServices*, int32_t number, VsObjectId dialog) {
        LanguageDialogTest& t = *current;
        EXPECT_EQ(number, kLanguageDialogNumber);
        EXPECT_EQ(dialog, kDialog);
        t.host.log.push_back("modalDialog(" + std::to_string(number) + ")");
        // A showing beyond the script is reported and then cancelled, so that code which keeps
        // asking for the dialog comes to an end instead of looping for ever.
        if (t.runsDone == t.runs.size()) {
            ADD_FAILURE() << "the dialog is shown more often than scripted";
            t.press(6);
            return 0;
        }
        t.runs[t.runsDone++]();
        return 0;
    }
    static int32_t VS_CALL itemUnlessMissing(const VsHostServices*, VsObjectId dialog,
                                             int32_t index, VsObjectId* out) {
        // The set is consulted at each lookup, so a run can make an item vanish halfway through.
        // On failure out stays unwritten.
        if (current->missing.count(index)) return -45;
        *out = dialog * 100 + static_cast<VsObjectId>(index) + 1;
        return 0;
    }
};

LanguageDialogTest* LanguageDialogTest::current = nullptr;

int32_t VS_CALL missingResource(const VsHostServices*, int32_t, const char*, VsObjectId*) {
    return -45;
}

// "English" is cell 2 and the dialog lists the cells from there on, so list entry n is column n +
// 2. The two cells before it are not offered.
const std::vector<const char*> kHeadings = {"Set", "Variable name", "English", "Comment",
                                            "Deutsch"};

TEST_F(LanguageDialogTest, FillsTheDialogWithTheLanguagesEnglishSelected) {
    // The dialog's contents are checked inside the run, at the moment the user would see them:
    // after the filling and before any event.
    runs = {[&] {
        EXPECT_EQ(host.stringLists[(fake::Key{kDialog, item(1), HP_ItemLabels})],
                  (std::vector<std::string>{"English", "Comment", "Deutsch"}));
        EXPECT_EQ(state(1), 0);
        EXPECT_EQ(host.strings[(fake::Key{kDialog, item(2), HP_ItemText})], "English");
        choose(2);
        EXPECT_EQ(host.strings[(fake::Key{kDialog, item(2), HP_ItemText})], "Deutsch");
        choose(-1);  // no selection: the text box keeps the last language
        EXPECT_EQ(host.strings[(fake::Key{kDialog, item(2), HP_ItemText})], "Deutsch");
        choose(1);
        press(5);
    }};
    // Entry 1, "Comment", was the last choice before "Set": 1 + 2 = column 3.
    EXPECT_EQ(choose(kHeadings), 3);
    EXPECT_EQ(clientState.dialogId, kDialog);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_TRUE(messages().empty());
}

// How the dialog ends: the result, continueFlag and settingChoice (which starts at 7 here, so that
// an untouched choice shows).
TEST_F(LanguageDialogTest, TheEndingDecidesResultFlagAndCondition) {
    struct Case {
        const char* name;
        std::function<void(LanguageDialogTest&)> run;
        // Column 0 comes from both "Cancel" and a plain close; only the flag tells them apart, 2
        // for the first and 1 for the second.
        int column, flag, settingChoice;
    };
    const Case cases[] = {
        {"Set with All",
         [](LanguageDialogTest& t) {
             t.choose(1);
             t.radio(3);
             t.press(5);
         },
         3, 1, kSettingAll},
        {"Set with Used Only",
         [](LanguageDialogTest& t) {
             // No entry is chosen here, so the preselected "English" counts and the column is 2.
             t.radio(4);
             t.press(5);
         },
         2, 1, kSettingUsedOnly},
        {"Set with neither on",
         [](LanguageDialogTest& t) {
             // With both radio buttons off, "Set" still yields a column but leaves settingChoice
             // at its starting 7.
             t.setState(3, 0);
             t.setState(4, 0);
             t.press(5);
         },
         2, 1, 7},
        {"Cancel",
         [](LanguageDialogTest& t) {
             // "Used Only" is on when the dialog is cancelled, yet settingChoice stays 7: the
             // buttons count only after "Set".
             t.radio(4);
             t.press(6);
         },
         0, 2, 7},
        {"closed without a button",
         [](LanguageDialogTest& t) {
             // The entry chosen here would be column 4, but without "Set" it is dropped and the
             // result is 0.
             t.choose(2);
             t.press(0);
         },
         0, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Has to follow fresh(), which resets the whole client state.
        clientState.settingChoice = 7;
        // "All" starts switched on. This can be written before the dialog exists because its id is
        // known beforehand.
        setState(3, 1);
        runs = {[&] { c.run(*this); }};
        EXPECT_EQ(choose(kHeadings), c.column);
        EXPECT_EQ(clientState.continueFlag, c.flag);
        EXPECT_EQ(clientState.settingChoice, c.settingChoice);
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(LanguageDialogTest, SetWithoutALanguageShowsTheDialogAgain) {
    // The second run chooses nothing and is refused again, which shows that the empty selection
    // survives from one showing to the next; the list does not fall back to "English". Only the
    // third run, with entry 2, gives a column: 2 + 2 = 4.
    runs = {[&] {
                choose(-1);
                press(5);
            },
            [&] { press(5); },
            [&] {
                choose(2);
                press(5);
            }};
    EXPECT_EQ(choose(kHeadings), 4);
    EXPECT_EQ(modalRuns(), 3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Not Select! ", "Not Select! "}));
    EXPECT_EQ(clientState.continueFlag, 1);
}

TEST_F(LanguageDialogTest, NoTransListAnswersEnglishWithoutADialogOnceACellFollowsIt) {
    clientState.settingChoice = 4;
    EXPECT_EQ(choose({"Set", "Variable name", "English", "Comment"}, ListKind::NoTran), 2);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_EQ(clientState.settingChoice, 4);
    // A dialogId still at 0 shows that no dialog was opened at all, not merely that none was
    // shown.
    EXPECT_EQ(clientState.dialogId, 0u);
    EXPECT_EQ(modalRuns(), 0);
}

TEST_F(LanguageDialogTest, NoTransListWithEnglishLastNeedsNoDialogEither) {
    clientState.settingChoice = 3;
    EXPECT_EQ(choose({"Set", "Variable name", "English"}, ListKind::NoTran), 2);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_EQ(clientState.settingChoice, 3);
    EXPECT_EQ(clientState.dialogId, 0u);
    EXPECT_EQ(modalRuns(), 0);
}

TEST_F(LanguageDialogTest, EveryFailureHasItsMessageAndFlagZero) {
    struct Case {
        const char* name;
        std::vector<const char*> headings;
        std::set<int> missingBefore;                                 // items missing from the start
        std::vector<std::function<void(LanguageDialogTest&)>> runs;  // none: never shown
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"header row without cells", {}, {}, {}, {"No cell! "}},
        {"no English after the first cell",
         {"English", "Variable name", "Englisch", "Deutsch"},
         {},
         {},
         {"Not language!."}},
        {"list item missing before the run", kHeadings, {1}, {}, {"Unable to open dialog item."}},
        {"text box missing before the run", kHeadings, {2}, {}, {"gll_itemId error! "}},
        {"list item missing after the run",
         kHeadings,
         {},
         {[](LanguageDialogTest& t) {
             // The item vanishes only after the event, so the handler has done its work and the
             // failure comes from the lookup made once the modal run returns.
             t.press(0);
             t.missing.insert(1);
         }},
         {"gll_itemId error! "}},
        {"list item missing when the dialog comes back",
         kHeadings,
         {},
         {[](LanguageDialogTest& t) {
              // The first run brings the dialog back. In the second, "Set" is refused once more
              // while the list item is still there, and then the item is lost, so two "Not Select!
              // " messages come before the lookup error.
              t.choose(-1);
              t.press(5);
          },
          [](LanguageDialogTest& t) {
              t.press(5);
              t.missing.insert(1);
          }},
         {"Not Select! ", "Not Select! ", "gll_itemId error! "}},
        {"All missing after Set",
         kHeadings,
         {3},
         {[](LanguageDialogTest& t) { t.press(5); }},
         {"gll_itemId error! "}},
        {"Used Only missing after Set, All off",
         kHeadings,
         {4},
         {[](LanguageDialogTest& t) {
             // "All" must be off for "Used Only" to be read; with "All" on, the missing item 4
             // would go unnoticed.
             t.setState(3, 0);
             t.press(5);
         }},
         {"gll_itemId error! "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        missing = c.missingBefore;
        // The wrapper refers to a function stored in cases, which outlives the call to choose
        // below. The next fresh() drops the wrappers.
        for (const auto& run : c.runs) runs.push_back([&] { run(*this); });
        EXPECT_EQ(choose(c.headings), 0);
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_EQ(messages(), c.expected);
        // For a case without runs this says that the dialog was never shown.
        EXPECT_EQ(runsDone, runs.size());
    }
}

TEST_F(LanguageDialogTest, UsedOnlyIsNotReadWhenAllIsOn) {
    // A lookup of item 4 would end with flag 0 and a message, so the normal result below proves
    // that none was made.
    missing = {4};
    runs = {[&] {
        setState(3, 1);
        press(5);
    }};
    EXPECT_EQ(choose(kHeadings), 2);
    EXPECT_EQ(clientState.settingChoice, kSettingAll);
    EXPECT_TRUE(messages().empty());
}

// Fails without delivering an event, so lastDialogItem keeps whatever it held before the showing.
int32_t VS_CALL unshowableDialog(const VsHostServices*, int32_t, VsObjectId) {
    return -1;
}

TEST_F(LanguageDialogTest, ADialogTheHostCannotShowEndsLikeCancel) {
    // A "Set" left from an earlier event must not be acted on without the user.
    services().modalDialog = &unshowableDialog;
    // Acted upon, a stale 5 would return the "English" column and a stale 0 would end with flag 1,
    // as a plain close does. Both have to give flag 2.
    for (int stale : {5, 0}) {  // 5: "Set"
        fresh();
        clientState.lastDialogItem = stale;
        clientState.settingChoice = 2;
        EXPECT_EQ(choose(kHeadings), 0) << stale;
        EXPECT_EQ(clientState.continueFlag, 2) << stale;
        EXPECT_EQ(clientState.settingChoice, 2) << stale;
        EXPECT_TRUE(host.alerts.empty()) << stale;
    }
}

TEST_F(LanguageDialogTest, TheResourceThatCannotBeOpened) {
    services().openResource = &missingResource;
    EXPECT_EQ(choose(kHeadings), 0);
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to open dialog resource."}));
    EXPECT_EQ(modalRuns(), 0);
}

TEST_F(LanguageDialogTest, TheHandlerRecordsItemsAndReportsMissingOnes) {
    struct Case {
        int item;
        std::set<int> missing;
        int selected;
        int lastItem, flag;
        std::vector<std::string> expected;
    };
    // Item 1 needs both the list and the text box and has one message for either. Item 5 needs the
    // list only and has its own message. A "Set" without a selection still records 5 and leaves
    // the flag at 1, while the radio buttons and unknown items are recorded as 0.
    const Case cases[] = {
        {1, {1}, 0, 1, 0, {"he4_itemId error! "}},
        {1, {2}, 0, 1, 0, {"he4_itemId error! "}},
        {5, {1}, 0, 5, 0, {"itemId error! "}},
        {5, {}, -1, 5, 1, {"Not Select! "}},
        {5, {}, 1, 5, 1, {}},
        {6, {}, 0, 6, 2, {}},
        {0, {}, 0, 0, 1, {}},
        {3, {}, 0, 0, 1, {}},
        {4, {}, 0, 0, 1, {}},
        {12, {}, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        fresh();
        // No dialog is opened here, so the handler is given the id through which it finds the
        // items.
        clientState.dialogId = kDialog;
        // A value no case expects, so a handler that failed to record the item would show.
        clientState.lastDialogItem = 99;
        missing = c.missing;
        setState(1, c.selected);
        languageDialogEvent(c.item, 0);
        EXPECT_EQ(clientState.lastDialogItem, c.lastItem);
        EXPECT_EQ(clientState.continueFlag, c.flag);
        EXPECT_EQ(messages(), c.expected);
    }
}

}  // namespace
