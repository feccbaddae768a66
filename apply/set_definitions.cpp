#include "apply/set_definitions.h"

#include <optional>
#include <utility>

#include "client/messages.h"
#include "client/state.h"
#include "varlist/format.h"
#include "varlist/language_dialog.h"
#include "varlist/open_list.h"
#include "varlist/read_list.h"

namespace {

void fail(const char* message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

// The text of the cell `column` steps along the row; a cell the row lacks reads as empty.
std::string columnText(ObjectId doc, ObjectId row, int column) {
    ObjectId cell = cellAt(doc, row, column);
    return cell == 0 ? std::string() : cellText(doc, cell);
}

}  // namespace

ObjectId setVarFmtDefinition(ObjectId doc, const std::string& name, const std::string& definition) {
    ClientState& state = clientState;
    if (ObjectId format = hostGetNamedObject(doc, HO_VarFmt, name)) {
        hostSetString(doc, format, HP_Definition, definition);
        state.continueFlag = 1;
        return format;
    }
    state.continueFlag = 1;
    if (state.settingChoice != kSettingAll) return 0;
    ObjectId format = hostNewNamedObject(doc, HO_VarFmt, name);
    if (format == 0) {
        fail("Not create VariableFormat ! ");
        return 0;
    }
    hostSetString(doc, format, HP_Definition, definition);
    return format;
}

void setDefinitionsFromList() {
    ClientState& state = clientState;
    ObjectId target = hostGetId(0, 0, HP_ActiveDocument);
    if (target == 0) return fail(kOpenDocumentFirst);
    std::optional<std::string> path = chooseListFile();
    if (!path) return;
    ObjectId listDoc = openListFile(std::move(*path));
    if (listDoc == 0 || state.continueFlag == 0) {
        state.continueFlag = 0;
        return;
    }
    hostSetInt(0, target, HP_Code32, 1);

    ListTable list = findAnyListTable(listDoc);
    if (list.table == 0) return;
    ObjectId header = listHeaderRow(listDoc, list.table);
    if (header == 0) return;
    int column = chooseLanguageColumn(listDoc, header, list.kind);
    // A cancelled dialog ends here too, and with this message.
    if (column == 0 || state.continueFlag != 1) return fail("No table! ");

    bool completed = walkMarkedRows(listDoc, header, [&](ObjectId row) {
        std::string name = columnText(listDoc, row, kNameColumn);
        std::string definition = columnText(listDoc, row, column);
        setVarFmtDefinition(target, name, definition);
        if (state.continueFlag == 0) {
            fail("Not create variable format! ");
            return false;
        }
        return true;
    });
    if (!completed) return;
    state.settingChoice = 2;
    state.continueFlag = 1;
}
