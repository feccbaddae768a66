// Dialogs 2 and 3 against the fake host: every dialog item that may be missing, each ending the
// command with its own message before the selection is touched, and what the two event
// handlers record and show.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "authoring/create_from_selection.h"
#include "authoring/import_from_list.h"
#include "list_fixture.h"

namespace {

using Strings = std::vector<std::string>;

constexpr VsObjectId kPgf = 50;     // the paragraph of the selection
constexpr VsObjectId kFormat = 60;  // "WidgetName" = "Widget"
constexpr VsObjectId kDialog = 7;

// item index -> which of its look-ups (1-based) fails; look-ups counted per item.
std::map<int, int> failingLookup;
std::map<int, int> lookups;
// The replaced services are plain function pointers and cannot carry state, so what they need
// lives at namespace level and SetUp resets the part that would disturb other tests.
bool refuseResource = false;

// Counts the look-ups of each item and fails just the chosen one. With failingLookup[1] = 2 the
// first look-up of item 1 succeeds, the second returns -3 and the third succeeds again.
int32_t VS_CALL findingItems(const VsHostServices* s, VsObjectId dialog, int32_t index,
                             VsObjectId* out) {
    int lookup = ++lookups[index];
    auto failing = failingLookup.find(index);
    if (failing != failingLookup.end() && failing->second == lookup) return -3;
    // Goes to the fake's own table, not through s, whose dialogItem entry is this function and
    // would call itself without end.
    return fake::Host::current->services()->dialogItem(s, dialog, index, out);
}

int32_t VS_CALL openingResource(const VsHostServices*, int32_t, const char*, VsObjectId* out) {
    if (refuseResource) return -45;
    *out = kDialog;
    return 0;
}

// Stands for a user who presses "Set": it writes the item number that the event handler would have
// recorded, without running the handler.
int32_t VS_CALL pressingSet(const VsHostServices*, int32_t, VsObjectId) {
    clientState.lastDialogItem = 3;
    return 0;
}

// Fails without touching lastDialogItem, so whatever an earlier dialog left there is still in
// place.
int32_t VS_CALL showingNothing(const VsHostServices*, int32_t, VsObjectId) {
    return -1;
}

// Follows the numbering the fake uses for dialog items, so tests can fill in item properties
// directly. Item 1 of dialog 7 is 702, item 6 is 707.
VsObjectId itemId(int index) {
    return kDialog * 100 + static_cast<VsObjectId>(index) + 1;
}

// The button each showing of the dialog ends with, in order, and the list's selection and the
// colour buttons as the user leaves them.
std::vector<int> pressed;
int32_t listState = 0, noState = 0, yesState = 0;
int failingStateRead = 0;  // this read of an item's state (1-based) fails; 0: none
int stateReads = 0;

// Each showing uses up one button. Once none is left the showing fails, so a command that opens
// the dialog once too often ends instead of looping.
int32_t VS_CALL pressingInTurn(const VsHostServices*, int32_t, VsObjectId) {
    if (pressed.empty()) return -1;
    clientState.lastDialogItem = pressed.front();
    pressed.erase(pressed.begin());
    // Written during the showing, so these values replace what the command put into the items
    // beforehand and are what it reads afterwards.
    std::map<fake::Key, int32_t>& ints = fake::Host::current->ints;
    ints[{kDialog, itemId(1), HP_ItemState}] = listState;
    ints[{kDialog, itemId(6), HP_ItemState}] = noState;
    ints[{kDialog, itemId(5), HP_ItemState}] = yesState;
    return 0;
}

// Only item states are counted, over all items together; other properties pass through and do not
// move the count. The count is at least 1 when compared, so 0 never matches.
int32_t VS_CALL readingStates(const VsHostServices* s, VsObjectId doc, VsObjectId obj, int32_t prop,
                              int32_t* out) {
    if (prop == HP_ItemState && ++stateReads == failingStateRead) return -1;
    return fake::Host::current->services()->getInt(s, doc, obj, prop, out);
}

// Puts the replaced services over those of the list fixture and sets up one selection with one
// matching format. Tests with several cases call SetUp again for each case and clear the fake's
// log, alerts and integers themselves where leftovers would matter.
class SelectionDialogs : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        failingLookup.clear();
        lookups.clear();
        refuseResource = false;
        services().dialogItem = findingItems;
        services().openResource = openingResource;
        services().modalDialog = pressingSet;

        // "Widget" selected in the active document, which has one Tran format for it.
        host.ids[{0, 0, HP_ActiveDocument}] = kTarget;
        host.ranges[{0, kTarget, HP_TextSelection}] = {{kPgf, 4}, {kPgf, 10}};
        setText(kTarget, kPgf, {"Widget"});
        // The format is reachable in two ways: through the document's chain of formats, and by
        // name through the entry in host.named. Dropping only the latter gives a name that is
        // listed but leads to no format.
        host.ids[{0, kTarget, HP_FirstVarFmt}] = kFormat;
        host.strings[{kTarget, kFormat, HP_Name}] = "WidgetName";
        host.strings[{kTarget, kFormat, HP_Definition}] = "Widget";
        host.named[{kTarget, HO_VarFmt, "WidgetName"}] = kFormat;
    }

    // Looks for log lines that begin with the deletion call, the step by which a replacement would
    // first lose text.
    bool textTouched() const {
        for (const std::string& line : host.log)
            if (line.rfind("deleteText(", 0) == 0) return true;
        return false;
    }
};

TEST_F(SelectionDialogs, AMissingItemOfDialogTwoEndsTheCommandBeforeTheText) {
    struct Case {
        const char* name;
        bool noResource;
        // Look-ups of item 1 come in three places: before the dialog runs, after it, and when the
        // choice is read. The number picks the place that fails.
        int item, lookup;  // the failing look-up; item 0: none
        // Also decides how the colour buttons start out. The "Yes" case needs 0, so that "No" is
        // off and the command goes on to look for "Yes".
        int settingChoice;
        bool noFormat;
        const char* message;
    };
    const Case cases[] = {
        {"no dialog resource", true, 0, 0, 2, false, "Unable to open dialog resource."},
        {"no list before the run", false, 1, 1, 2, false, "Unable to open dialog item."},
        {"the first name names no format", false, 0, 0, 2, true, "varfmtId error! "},
        {"no text box", false, 2, 1, 2, false, "itemId error! "},
        {"no list after the run", false, 1, 2, 2, false, "itemId error! "},
        {"no list when the choice is read", false, 1, 3, 2, false, "itemId error! "},
        {"no \"No\" after the run", false, 6, 2, 2, false, "itemId error! "},
        {"no \"Yes\" after the run, \"No\" off", false, 5, 2, 0, false, "itemId error! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host.log.clear();
        host.alerts.clear();
        host.ints.clear();  // the dialog's items as the case before left them
        refuseResource = c.noResource;
        if (c.item) failingLookup[c.item] = c.lookup;
        clientState.settingChoice = c.settingChoice;
        // Must follow SetUp, which enters the name again.
        if (c.noFormat) host.named.clear();

        createFromSelection(0);
        EXPECT_EQ(messages(), Strings{c.message});
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_FALSE(textTouched());
        EXPECT_EQ(clientState.settingChoice, c.settingChoice) << "the choice is kept";
    }
}

TEST_F(SelectionDialogs, FormatsThatComeRoundAgainEndTheCommandBeforeTheText) {
    // The one format links back to itself; then, with no fitting format before the cycle, a
    // second one links back to the first.
    for (bool fitting : {true, false}) {
        SCOPED_TRACE(fitting ? "a fitting format" : "no fitting format");
        SetUp();
        host.alerts.clear();
        if (!fitting) host.strings[{kTarget, kFormat, HP_Definition}] = "Gadget";
        // Fitting: 60 links to 60. Not fitting: 60 links to 61 and 61 back to 60, and the
        // definition "Gadget" does not match the selected "Widget". A walk that only stopped at a
        // missing link would never return.
        host.ids[{kTarget, kFormat, HP_NextVarFmt}] = fitting ? kFormat : kFormat + 1;
        host.ids[{kTarget, kFormat + 1, HP_NextVarFmt}] = kFormat;
        createFromSelection(0);
        EXPECT_EQ(messages(), Strings{"varfmtId error! "});
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_FALSE(textTouched());
    }
}

TEST_F(SelectionDialogs, ADialogTheHostCannotShowIsNotActedOn) {
    // "Set" is the item an earlier dialog recorded last.
    services().modalDialog = showingNothing;
    clientState.lastDialogItem = 3;
    createFromSelection(0);
    EXPECT_FALSE(textTouched());
    EXPECT_TRUE(messages().empty());
    // A dialog that was not shown leaves 2 here, whereas the errors in the other tests leave 0.
    EXPECT_EQ(clientState.continueFlag, 2);
    EXPECT_EQ(clientState.settingChoice, 2);
}

// A selection or a colour button that cannot be read is no answer: the command ends with its
// message, the text and the kept colour choice as they were.
TEST_F(SelectionDialogs, AnItemStateThatCannotBeReadChangesNothing) {
    struct Case {
        const char* name;
        std::vector<int> pressed;
        int32_t list, no, yes;
        // Counts over all items, unlike the look-ups. After "Set" the order is the list, the list
        // again for the choice, "No", then "Yes". The last is read only while "No" is off, hence
        // no = 0 in the fourth case.
        int failingRead;
    };
    const Case cases[] = {
        // "Set" with nothing chosen, then "Cancel": only a read taken for a choice would set.
        {"the list after \"Set\" without a choice", {3, 4}, -1, 0, 0, 1},
        {"the list when the choice is taken", {3}, 0, 1, 0, 2},
        {"\"No\"", {3}, 0, 1, 0, 3},
        {"\"Yes\" with \"No\" off", {3}, 0, 0, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host.log.clear();
        host.alerts.clear();
        host.ints.clear();
        // Set after SetUp, which puts pressingSet back.
        services().modalDialog = pressingInTurn;
        services().getInt = readingStates;
        pressed = c.pressed;
        listState = c.list;
        noState = c.no;
        yesState = c.yes;
        failingStateRead = c.failingRead;
        stateReads = 0;
        clientState.settingChoice = 2;

        createFromSelection(0);
        // Keeps a case from passing merely because the command stopped before the read that should
        // fail.
        EXPECT_GE(stateReads, c.failingRead) << "the failing read is made";
        EXPECT_EQ(messages(), Strings{"itemId error! "});
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_FALSE(textTouched());
        EXPECT_EQ(clientState.settingChoice, 2) << "the choice is kept";
    }
}

TEST_F(SelectionDialogs, AModeThatNamesNoKindDoesNothing) {
    for (int mode : {-1, 2, 20}) {
        host.log.clear();
        createFromSelection(mode);
        // An empty log means the mode is turned down before any service the fake logs is used.
        EXPECT_TRUE(host.log.empty()) << mode;
    }
}

TEST_F(SelectionDialogs, TheHandlersRecordTheirButtonsOnly) {
    using Handler = void (*)(int, int);
    for (Handler handler : {createFromSelectionEvent, importFromListEvent}) {
        // Pairs of the item clicked and the value expected afterwards. Items other than 1, 3 and 4
        // must write 0, not leave the old number, or an earlier button would seem pressed again.
        const std::pair<int, int> recorded[] = {{1, 1}, {3, 3}, {4, 4}, {0, 0},
                                                {2, 0}, {5, 0}, {6, 0}, {99, 0}};
        for (auto [item, expected] : recorded) {
            clientState.dialogId = kDialog;
            clientState.lastDialogItem = 42;
            handler(item, 0);
            EXPECT_EQ(clientState.lastDialogItem, expected) << item;
        }
    }
}

TEST_F(SelectionDialogs, WithoutAnActiveDocumentAnEventRecordsNothing) {
    host.ids.erase({0, 0, HP_ActiveDocument});
    for (auto handler : {createFromSelectionEvent, importFromListEvent}) {
        host.alerts.clear();
        // 42 is no item of the dialogs, so finding it again proves that the handler wrote nothing.
        // The document is checked before the click is recorded.
        clientState.lastDialogItem = 42;
        clientState.continueFlag = 1;
        handler(3, 0);
        EXPECT_EQ(clientState.lastDialogItem, 42);
        EXPECT_EQ(clientState.continueFlag, 1);
        EXPECT_EQ(messages(), Strings{"Please open a document before invoking this command."});
    }
}

TEST_F(SelectionDialogs, AClickInTheListShowsTheDefinitionOfAKnownName) {
    struct Case {
        const char* name;
        void (*handler)(int, int);
        // Index into the labels below, from 0: 1 is "WidgetName", which has a format with the
        // definition "Widget"; 0 is "Nobody", which has none; -1 is no selection.
        int selected;
        int failingItem;  // the one look-up of this item fails
        const char* message;
        const char* boxAfter;  // null: the box is not written
    };
    const Case cases[] = {
        {"dialog 2, a known name", createFromSelectionEvent, 1, 0, nullptr, "Widget"},
        {"dialog 3, a known name", importFromListEvent, 1, 0, nullptr, "Widget"},
        {"dialog 2, an unknown name", createFromSelectionEvent, 0, 0, nullptr, nullptr},
        {"dialog 3, an unknown name", importFromListEvent, 0, 0, nullptr, nullptr},
        {"dialog 2, nothing chosen", createFromSelectionEvent, -1, 0, nullptr, nullptr},
        {"dialog 3, nothing chosen", importFromListEvent, -1, 0, nullptr, nullptr},
        {"dialog 2, no list", createFromSelectionEvent, 1, 1, "he2_itemId error! ", nullptr},
        {"dialog 3, no list", importFromListEvent, 1, 1, "he3_itemId error! ", nullptr},
        {"dialog 2, no text box", createFromSelectionEvent, 1, 2, "he2_itemId error! ", nullptr},
        {"dialog 3, no text box", importFromListEvent, 1, 2, "he3_itemId error! ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also sets the look-up counts back to 0, so that failing look-up 1 means the first one
        // made by this click.
        SetUp();
        host.alerts.clear();
        clientState.dialogId = kDialog;
        host.stringLists[{kDialog, itemId(1), HP_ItemLabels}] = {"Nobody", "WidgetName"};
        host.ints[{kDialog, itemId(1), HP_ItemState}] = c.selected;
        // Text that no format defines, so an untouched box can be told from a written one.
        host.strings[{kDialog, itemId(2), HP_ItemText}] = "typed";
        if (c.failingItem) failingLookup[c.failingItem] = 1;

        c.handler(1, 0);
        EXPECT_EQ(clientState.lastDialogItem, 1);
        EXPECT_EQ(messages(), c.message ? Strings{c.message} : Strings{});
        EXPECT_EQ(clientState.continueFlag, c.message ? 0 : 1);
        EXPECT_EQ(host.strings[fake::Key(kDialog, itemId(2), HP_ItemText)],
                  c.boxAfter ? c.boxAfter : "typed");
    }
}

TEST_F(SelectionDialogs, SetWithNothingChosenSaysSo) {
    for (auto handler : {createFromSelectionEvent, importFromListEvent}) {
        // 0 is the first row and a valid choice; only -1 means nothing chosen, so a test for zero
        // would be wrong in the handler.
        for (int selected : {-1, 0}) {
            host.alerts.clear();
            clientState.dialogId = kDialog;
            host.ints[{kDialog, itemId(1), HP_ItemState}] = selected;
            handler(3, 0);
            EXPECT_EQ(messages(), selected == -1 ? Strings{"Not Select! "} : Strings{});
        }
        // Without the list the button cannot be judged.
        SetUp();
        host.alerts.clear();
        clientState.dialogId = kDialog;
        failingLookup[1] = 1;
        handler(3, 0);
        EXPECT_EQ(messages(), Strings{"itemId error! "});
        EXPECT_EQ(clientState.continueFlag, 0);
        // The button stays recorded although the list could not be found.
        EXPECT_EQ(clientState.lastDialogItem, 3);
    }
}

}  // namespace
