#include "apply/set_definitions.h"

#include <optional>
#include <utility>

#include "client/host/read_check.h"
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

}  // namespace

ObjectId setVarFmtDefinition(ObjectId doc, const std::string& name, const std::string& definition) {
    ClientState& state = clientState;
    HostReadCheck check;
    ObjectId format = hostGetNamedObject(doc, HO_VarFmt, name);
    // A look-up that failed is no absent format: the row would pass unset without a word.
    if (check.failedLookUp()) {
        state.continueFlag = 0;
        return 0;
    }
    if (format != 0) {
        state.continueFlag = hostSetString(doc, format, HP_Definition, definition) == 0 ? 1 : 0;
        return state.continueFlag ? format : 0;
    }
    state.continueFlag = 1;
    if (state.settingChoice != kSettingAll) return 0;
    format = hostNewNamedObject(doc, HO_VarFmt, name);
    if (format == 0) {
        fail("Not create VariableFormat ! ");
        return 0;
    }
    if (hostSetString(doc, format, HP_Definition, definition) != 0) {
        // A new format without its definition would read as the empty text.
        hostDeleteObject(doc, format);
        state.continueFlag = 0;
        return 0;
    }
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
        std::optional<std::string> name = columnText(listDoc, row, kNameColumn);
        std::optional<std::string> definition = columnText(listDoc, row, column);
        // A cell that could not be read sets nothing: the empty text is no stand-in for it.
        if (!name || !definition) {
            fail("No cell! ");
            return false;
        }
        setVarFmtDefinition(target, *name, *definition);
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
