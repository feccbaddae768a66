#include "authoring/create_from_selection.h"

#include <cstddef>
#include <optional>
#include <string>

#include "apply/find_and_set.h"
#include "authoring/import_from_list.h"
#include "authoring/replace_with_variable.h"
#include "client/host/read_check.h"
#include "client/host/services.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"

namespace {

constexpr int kDialogNumber = 2;
constexpr const char* kDialogName = "DSP_QUIMEV0200";

// Items of dialog 2.
constexpr int kItemList = 1;
constexpr int kItemDefinition = 2;
constexpr int kItemSet = 3;
constexpr int kItemCancel = 4;
constexpr int kItemYes = 5;
constexpr int kItemNo = 6;

constexpr int32_t kNoSelection = -1;

void fail(const std::string& message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

std::string selectedText(ObjectId document, const TextRange& selection) {
    std::string text;
    for (const TextItem& item : hostGetTextForRange(document, selection, TI_String))
        text += itemText(item);
    return text;
}

// The names of the formats that fit the selected text in the mode, in the document's order;
// nullopt when the walk over the formats does not end.
std::optional<StringList> candidateNames(ObjectId document, const std::string& text,
                                         ListKind mode) {
    StringList names;
    HostWalk walk;
    for (ObjectId format = hostGetId(0, document, HP_FirstVarFmt); walk.more(format);
         format = hostGetId(document, format, HP_NextVarFmt)) {
        if (hostGetString(document, format, HP_Definition) != text) continue;
        std::string name = hostGetString(document, format, HP_Name);
        bool namedByText = name == text;
        if (namedByText == (mode == ListKind::NoTran)) names.push_back(std::move(name));
    }
    if (walk.stopped()) return std::nullopt;
    return names;
}

// With no format to offer, one is imported; Tran asks first. false when the command ends here.
bool importFormat(ObjectId document, const std::string& text, ListKind mode) {
    ClientState& state = clientState;
    if (mode == ListKind::Tran && hostAlert("Create Variable Fmt?", ALERT_YesNo) != 0) {
        state.continueFlag = 2;
        return false;
    }
    importFromList(document, text, mode);
    return state.continueFlag != 0;
}

void presetColourChoice(ObjectId dialog) {
    int choice = clientState.settingChoice;
    int item = choice == 0 || choice == 1 ? kItemYes : choice == 2 ? kItemNo : 0;
    if (item == 0) return;
    if (ObjectId radio = hostDialogItem(dialog, item)) hostSetInt(dialog, radio, HP_ItemState, 1);
}

// Opens dialog 2 with the names, the first one chosen, and its definition. false after a failure.
bool openDialog(ObjectId document, const StringList& names) {
    ClientState& state = clientState;
    openCommandDialog(kDialogName);
    if (state.dialogId == 0) return fail("Unable to open dialog resource."), false;
    ObjectId list = hostDialogItem(state.dialogId, kItemList);
    if (list == 0) return fail("Unable to open dialog item."), false;
    hostSetStrings(state.dialogId, list, HP_ItemLabels, names);
    hostSetInt(state.dialogId, list, HP_ItemState, 0);
    ObjectId format = hostGetNamedObject(document, HO_VarFmt, names.front());
    if (format == 0) return fail("varfmtId error! "), false;
    ObjectId box = hostDialogItem(state.dialogId, kItemDefinition);
    if (box == 0) return fail("itemId error! "), false;
    hostSetString(state.dialogId, box, HP_ItemText, hostGetString(document, format, HP_Definition));
    presetColourChoice(state.dialogId);
    return true;
}

// The list's selected index after a run; false (after its message) when the list is missing or
// its selection cannot be read. An item whose state cannot be read is no answer of the user's:
// the command ends with nothing changed, and says so as for a missing item (a silent end would
// pass for done).
bool readSelection(int32_t& selected) {
    ObjectId list = hostDialogItem(clientState.dialogId, kItemList);
    if (list == 0) return fail("itemId error! "), false;
    std::optional<int32_t> state = hostReadInt(clientState.dialogId, list, HP_ItemState);
    if (!state) return fail("itemId error! "), false;
    selected = *state;
    return true;
}

// Runs the dialog, again for as long as "Set" comes with nothing chosen. false after a failure,
// and when the host cannot show the dialog: that ends the command as stopped by the user
// (continueFlag 2, no message), since the item of an earlier event would otherwise be acted on,
// or "Set" without a choice repeated for ever.
bool runDialog() {
    int32_t selected = kNoSelection;
    do {
        if (runCommandDialog(kDialogNumber) != 0) {
            clientState.continueFlag = 2;
            return false;
        }
        if (!readSelection(selected)) return false;
    } while (clientState.lastDialogItem == kItemSet && selected == kNoSelection);
    return true;
}

// The document's format named by the list's entry at index; 0 when there is none.
ObjectId formatOfEntry(ObjectId document, ObjectId list, int32_t index) {
    StringList labels = hostGetStrings(clientState.dialogId, list, HP_ItemLabels);
    if (index < 0 || static_cast<std::size_t>(index) >= labels.size()) return 0;
    return hostGetNamedObject(document, HO_VarFmt, labels[static_cast<std::size_t>(index)]);
}

// The format of the chosen name; 0 after a failure.
ObjectId chosenFormat(ObjectId document) {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemList);
    if (list == 0) return fail("itemId error! "), 0;
    std::optional<int32_t> selected = hostReadInt(dialog, list, HP_ItemState);
    if (!selected) return fail("itemId error! "), 0;
    if (*selected == kNoSelection) *selected = 0;
    ObjectId format = formatOfEntry(document, list, *selected);
    if (format == 0) fail("varfmtId error! ");
    return format;
}

// Keeps the colour choice for the next use of the dialog; false after a failure.
bool rememberColourChoice(ListKind mode) {
    ObjectId dialog = clientState.dialogId;
    ObjectId no = hostDialogItem(dialog, kItemNo);
    if (no == 0) return fail("itemId error! "), false;
    std::optional<int32_t> noOn = hostReadInt(dialog, no, HP_ItemState);
    if (!noOn) return fail("itemId error! "), false;
    if (*noOn == 1) {
        clientState.settingChoice = ColourOwn;
        return true;
    }
    ObjectId yes = hostDialogItem(dialog, kItemYes);
    if (yes == 0) return fail("itemId error! "), false;
    std::optional<int32_t> yesOn = hostReadInt(dialog, yes, HP_ItemState);
    if (!yesOn) return fail("itemId error! "), false;
    if (*yesOn == 1) clientState.settingChoice = kindIndex(mode);
    return true;
}

// "Set": the selection, without the anchors at its ends, becomes a variable of the chosen format.
bool setVariable(ObjectId document, const TextRange& selection, ListKind mode) {
    ClientState& state = clientState;
    ObjectId format = chosenFormat(document);
    if (format == 0) return false;
    if (!rememberColourChoice(mode)) return false;
    TextRange range = trimAnchors(document, selection);
    if (state.continueFlag == 0) return fail("No Variable set! "), false;
    replaceWithVariable(document, format, range, state.settingChoice);
    if (state.continueFlag == 0) return fail("No Variable set! "), false;
    return true;
}

// A click in the list shows the definition of the chosen format.
void showDefinitionOfChoice(ObjectId document) {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemList);
    if (list == 0) return fail("he2_itemId error! ");
    int32_t selected = hostGetInt(dialog, list, HP_ItemState);
    if (selected == kNoSelection) return;
    ObjectId format = formatOfEntry(document, list, selected);
    if (format == 0) return;
    ObjectId box = hostDialogItem(dialog, kItemDefinition);
    if (box == 0) return fail("he2_itemId error! ");
    hostSetString(dialog, box, HP_ItemText, hostGetString(document, format, HP_Definition));
}

void warnWithoutChoice() {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemList);
    if (list == 0) return fail("itemId error! ");
    if (hostGetInt(dialog, list, HP_ItemState) == kNoSelection) showMessage("Not Select! ");
}

}  // namespace

void createFromSelection(int modeNumber) {
    std::optional<ListKind> known = listKindOf(modeNumber);
    if (!known) return;
    const ListKind mode = *known;
    ClientState& state = clientState;
    ObjectId document = hostGetId(0, 0, HP_ActiveDocument);
    if (document == 0) return fail(kOpenDocumentFirst);
    TextRange selection = hostGetTextRange(0, document, HP_TextSelection);
    if (selection.beg.obj == 0) {
        state.continueFlag = 0;
        return;
    }
    std::string text = selectedText(document, selection);
    if (text.empty()) return fail("Please select a text.");

    std::optional<StringList> offered = candidateNames(document, text, mode);
    if (!offered) return fail("varfmtId error! ");
    if (offered->empty() && !importFormat(document, text, mode)) return;
    offered = candidateNames(document, text, mode);
    // An imported format whose name does not fit the mode is no candidate: it stays, and there
    // is nothing to offer.
    if (!offered || offered->empty()) return fail("varfmtId error! ");
    StringList names = std::move(*offered);

    if (!openDialog(document, names) || !runDialog()) return;
    if (state.lastDialogItem == kItemSet && !setVariable(document, selection, mode)) return;
    hostRedisplay(document);
    state.continueFlag = 1;
}

void createFromSelectionEvent(int item, int /*modifiers*/) {
    ObjectId document = hostGetId(0, 0, HP_ActiveDocument);
    if (document == 0) return showMessage(kOpenDocumentFirst);
    ClientState& state = clientState;
    switch (item) {
        case kItemList:
            state.lastDialogItem = kItemList;
            return showDefinitionOfChoice(document);
        case kItemSet:
            state.lastDialogItem = kItemSet;
            return warnWithoutChoice();
        case kItemCancel:
            state.lastDialogItem = kItemCancel;
            return;
        default:
            state.lastDialogItem = 0;
    }
}
