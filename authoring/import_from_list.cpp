#include "authoring/import_from_list.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "apply/set_definitions.h"
#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/open_list.h"
#include "varlist/read_list.h"

namespace {

constexpr int kDialogNumber = 3;
constexpr const char* kDialogName = "DSP_QUIMEV0300";

// Items of dialog 3.
constexpr int kItemList = 1;
constexpr int kItemText = 2;
constexpr int kItemSet = 3;
constexpr int kItemCancel = 4;

// More rows with the same English text than the dialog offers end the import.
constexpr std::size_t kMostMatches = 20;

constexpr int32_t kNoSelection = -1;

ObjectId fail(const std::string& message) {
    showMessage(message);
    clientState.continueFlag = 0;
    return 0;
}

// The same, for the steps that answer whether the import goes on.
bool failed(const std::string& message) {
    fail(message);
    return false;
}

// The user went back: no format, no message.
ObjectId cancelled() {
    clientState.continueFlag = 0;
    return 0;
}

struct ListPlace {
    ObjectId doc = 0;
    ObjectId table = 0;
    ObjectId firstRow = 0;  // the first data row
    int column = 0;         // the definition column
};

// The list of the kind, its table, definition column and first data row; false after a failure.
bool openList(ObjectId document, ListKind kind, ListPlace& list) {
    list.doc = openListDocument(kind, document);
    if (list.doc == 0 || clientState.continueFlag == 0) return cancelled(), false;
    if (list.doc == document) return failed("Plsease select document file.");
    bringTargetToFront(document);
    hostSetInt(0, document, HP_Code388, 1);
    list.table = findListTable(list.doc, listTitle(kind));
    if (list.table == 0 || clientState.continueFlag == 0)
        return failed("dont variable table open.");
    ObjectId header = listHeaderRow(list.doc, list.table);
    if (header == 0) return false;
    list.column = englishColumn(list.doc, header);
    if (list.column == 0) return failed("Not location! ");
    list.firstRow = hostGetId(list.doc, header, HP_NextRow);
    if (list.firstRow == 0) return failed("No row! ");
    return true;
}

// Every data row whose definition is exactly text, marked or not, in table order; nullopt after
// a failure.
std::optional<std::vector<ObjectId>> matchingRows(const ListPlace& list, const std::string& text) {
    std::vector<ObjectId> rows;
    // A row the host cannot read is no row without the text: the import would add it again.
    HostReadCheck check;
    HostWalk walk;  // a walk that does not end fails as a read does
    for (ObjectId row = list.firstRow; walk.more(row); row = hostGetId(list.doc, row, HP_NextRow)) {
        if (check.failed()) break;
        if (hostGetId(list.doc, row, HP_FirstCell) == 0) return fail("No cell! "), std::nullopt;
        ObjectId cell = cellAt(list.doc, row, list.column);
        if (cell == 0) return fail("No cell! "), std::nullopt;
        std::string definition = cellText(list.doc, cell);
        if (check.failed()) break;
        if (definition != text) continue;
        if (rows.size() == kMostMatches) return fail("variable max! "), std::nullopt;
        rows.push_back(row);
    }
    if (check.failed()) return fail("No cell! "), std::nullopt;
    return rows;
}

// The names of the rows, index for index; nullopt after a failure.
std::optional<StringList> rowNames(ObjectId listDoc, const std::vector<ObjectId>& rows) {
    StringList names;
    HostReadCheck check;
    for (ObjectId row : rows) {
        ObjectId cell = cellAt(listDoc, row, kNameColumn);
        if (cell == 0) return fail("No var_cellId! "), std::nullopt;
        names.push_back(cellText(listDoc, cell));
        if (check.failed()) return fail("No var_cellId! "), std::nullopt;
    }
    return names;
}

// The list item's selection after a run; nullopt (after its message) when the item is missing.
std::optional<int32_t> listSelection() {
    ObjectId item = hostDialogItem(clientState.dialogId, kItemList);
    if (item == 0) return fail("itemId error! "), std::nullopt;
    HostReadCheck check;
    int32_t selected = hostGetInt(clientState.dialogId, item, HP_ItemState);
    // A selection that cannot be read is no choice of the first name.
    if (check.failed()) return fail("itemId error! "), std::nullopt;
    return selected;
}

// Shows dialog 3 with the names until "Set" comes with a name chosen, or another item closes it.
// Answers the chosen index; nullopt when the user went back or after a failure.
std::optional<std::size_t> chooseName(const StringList& names, const std::string& text,
                                      StringList& labels) {
    ClientState& state = clientState;
    openCommandDialog(kDialogName);
    if (state.dialogId == 0) return fail("Unable to open dialog resource."), std::nullopt;
    ObjectId list = hostDialogItem(state.dialogId, kItemList);
    if (list == 0) return fail("Unable to open dialog item."), std::nullopt;
    hostSetStrings(state.dialogId, list, HP_ItemLabels, names);
    hostSetInt(state.dialogId, list, HP_ItemState, 0);
    ObjectId box = hostDialogItem(state.dialogId, kItemText);
    if (box == 0) return fail("itemId error! "), std::nullopt;
    hostSetString(state.dialogId, box, HP_ItemText, text);

    // A dialog the host cannot show ends the import as a cancel would: an earlier event's item
    // is never acted on.
    std::optional<int32_t> selected;
    do {
        if (runCommandDialog(kDialogNumber) != 0) return cancelled(), std::nullopt;
        selected = listSelection();
        if (!selected) return std::nullopt;
    } while (state.lastDialogItem == kItemSet && *selected == kNoSelection);
    if (state.lastDialogItem != kItemSet) return cancelled(), std::nullopt;

    HostReadCheck check;
    list = hostDialogItem(state.dialogId, kItemList);
    if (list == 0) return fail("itemId error! "), std::nullopt;
    selected = hostGetInt(state.dialogId, list, HP_ItemState);
    labels = hostGetStrings(state.dialogId, list, HP_ItemLabels);
    if (check.failed()) return fail("itemId error! "), std::nullopt;
    // An index that names no row ends the import like no choice at all.
    if (*selected < 0 || static_cast<std::size_t>(*selected) >= labels.size() ||
        static_cast<std::size_t>(*selected) >= names.size())
        return cancelled(), std::nullopt;
    return static_cast<std::size_t>(*selected);
}

// Replaces the whole text of the row's mark cell by "Yes": "Yes" goes in first, then what
// followed it goes, so that a mark the host does not take leaves the cell as it was.
bool markRow(ObjectId listDoc, ObjectId row) {
    ObjectId cell = hostGetId(listDoc, row, HP_FirstCell);
    if (cell == 0) return failed("cellId error! ");
    TextLocation after{cell, 0};
    if (hostAddText(listDoc, {cell, 0}, std::string(kRowMark), &after) != 0)
        return failed("cellId error! ");
    if (hostDeleteText(listDoc, TextRange{after, {cell, OFFSET_End}}) != 0) {
        hostDeleteText(listDoc, TextRange{{cell, 0}, after});
        return failed("cellId error! ");
    }
    return true;
}

ObjectId importChosenRow(ObjectId document, const ListPlace& list, const std::string& text,
                         const std::vector<ObjectId>& rows) {
    std::optional<StringList> names = rowNames(list.doc, rows);
    if (!names) return 0;
    StringList labels;
    std::optional<std::size_t> chosen = chooseName(*names, text, labels);
    if (!chosen) return 0;
    const std::string& name = labels[*chosen];
    if (hostGetNamedObject(document, HO_VarFmt, name) != 0) return fail("Used varfmtId! ");
    ObjectId format = newVarFmtWithDefinition(document, name, text);
    if (format == 0) return fail("Used varfmtId! ");
    if (!markRow(list.doc, rows[*chosen])) return 0;
    clientState.continueFlag = 1;
    return format;
}

// The name of a format that the list does not know yet: the user's for Tran, which must differ
// from the text itself, the text for NoTran. nullopt when the user cancelled.
std::optional<std::string> newFormatName(const std::string& text, ListKind kind) {
    if (kind == ListKind::NoTran) return text;
    std::string name;
    do {
        if (hostPromptString(name, "Variable Format name?", text) != 0) return std::nullopt;
    } while (name == text);
    return name;
}

// Writes text into the cell; false (after its message) when the cell is missing.
bool fillCell(ObjectId listDoc, ObjectId cell, const std::string& text, const char* missing) {
    if (cell == 0) return failed(missing);
    hostAddText(listDoc, {cell, 0}, text);
    return true;
}

// A row for the new format below the table's last row: mark, name, definition.
bool appendRow(const ListPlace& list, const std::string& name, const std::string& text) {
    ObjectId last = hostGetId(list.doc, list.table, HP_LastRow);
    if (last == 0) return failed("rowId error! ");
    hostAddRows(list.doc, last, ADDROWS_Below, 1);
    ObjectId row = hostGetId(list.doc, last, HP_NextRow);
    if (row == 0) return failed("add rowId error! ");
    ObjectId mark = hostGetId(list.doc, row, HP_FirstCell);
    if (!fillCell(list.doc, mark, std::string(kRowMark), "cellId error! ")) return false;
    ObjectId nameCell = hostGetId(list.doc, mark, HP_NextCell);
    if (!fillCell(list.doc, nameCell, name, "var_cellId error! ")) return false;
    ObjectId definitionCell = hostGetId(list.doc, nameCell, HP_NextCell);
    return fillCell(list.doc, definitionCell, text, "var_cellId error! ");
}

ObjectId importNewRow(ObjectId document, const ListPlace& list, const std::string& text,
                      ListKind kind) {
    std::optional<std::string> name = newFormatName(text, kind);
    if (!name) return cancelled();
    if (hostGetNamedObject(document, HO_VarFmt, *name) != 0)
        return fail("Variable name error.(registered)! ");
    ObjectId format = newVarFmtWithDefinition(document, *name, text);
    if (format == 0) return fail("varfmtId error! ");
    // The format stays even when its row cannot be written.
    if (!appendRow(list, *name, text)) return 0;
    clientState.continueFlag = 1;
    return format;
}

// The name of the list item's selected entry; empty when none is selected.
std::string selectedLabel(ObjectId dialog, ObjectId list) {
    int32_t selected = hostGetInt(dialog, list, HP_ItemState);
    StringList labels = hostGetStrings(dialog, list, HP_ItemLabels);
    if (selected < 0 || static_cast<std::size_t>(selected) >= labels.size()) return {};
    return labels[static_cast<std::size_t>(selected)];
}

// A click in the list: a name that the document already has shows that format's definition.
void showDefinitionOfChoice(ObjectId document) {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemList);
    if (list == 0) return void(fail("he3_itemId error! "));
    std::string name = selectedLabel(dialog, list);
    if (name.empty()) return;
    ObjectId format = hostGetNamedObject(document, HO_VarFmt, name);
    if (format == 0) return;
    ObjectId box = hostDialogItem(dialog, kItemText);
    if (box == 0) return void(fail("he3_itemId error! "));
    hostSetString(dialog, box, HP_ItemText, hostGetString(document, format, HP_Definition));
}

void warnWithoutChoice() {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemList);
    if (list == 0) return void(fail("itemId error! "));
    if (hostGetInt(dialog, list, HP_ItemState) == kNoSelection) showMessage("Not Select! ");
}

}  // namespace

ObjectId importFromList(ObjectId document, const std::string& text, ListKind kind) {
    ListPlace list;
    if (!openList(document, kind, list)) return 0;
    std::optional<std::vector<ObjectId>> rows = matchingRows(list, text);
    if (!rows) return 0;
    if (!rows->empty()) return importChosenRow(document, list, text, *rows);
    return importNewRow(document, list, text, kind);
}

void importFromListEvent(int item, int /*modifiers*/) {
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
