#include "apply/auto_set.h"

#include <optional>
#include <string>

#include "apply/find_and_set.h"
#include "apply/set_definitions.h"
#include "client/host/read_check.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/open_list.h"
#include "varlist/read_list.h"

namespace {

void fail(const std::string& message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

ObjectId failWith(const std::string& message) {
    fail(message);
    return 0;
}

}  // namespace

ObjectId getOrCreateVarFmt(ObjectId listDoc, ObjectId row, int column, ObjectId target) {
    ObjectId first = hostGetId(listDoc, row, HP_FirstCell);
    if (first == 0) return failWith("No cell ! ");
    ObjectId nameCell = hostGetId(listDoc, first, HP_NextCell);
    if (nameCell == 0) return failWith("No cell ! ");
    std::string name = cellText(listDoc, nameCell);
    if (name.empty()) return failWith("Not get paragraph text ! ");

    if (ObjectId format = hostGetNamedObject(target, HO_VarFmt, name)) {
        clientState.continueFlag = 1;
        return format;
    }
    // The definition first: a format is made only with it in hand.
    ObjectId cell = cellAt(listDoc, row, column);
    if (cell == 0) return failWith("Not cell ! ");
    HostReadCheck check;
    std::string definition = cellText(listDoc, cell);
    if (definition.empty() || check.failed()) return failWith("Not get paragraph text ! ");
    ObjectId format = newVarFmtWithDefinition(target, name, definition);
    if (format == 0) return failWith("Not create VariableFormat ! ");
    clientState.continueFlag = 1;
    return format;
}

void autoSetFromList(int kindNumber) {
    std::optional<ListKind> known = listKindOf(kindNumber);
    if (!known) return;
    const ListKind kind = *known;
    ClientState& state = clientState;
    ObjectId target = hostGetId(0, 0, HP_ActiveDocument);
    if (target == 0) return fail("Please open a document before invoking this command.");
    ObjectId listDoc = openListDocument(kind, target);
    if (listDoc == 0 || state.continueFlag == 0) return;
    if (listDoc == target) return fail("Plsease select document file.");
    bringTargetToFront(target);
    hostSetInt(0, target, HP_Code388, 1);

    ObjectId table = findListTable(listDoc, listTitle(kind));
    if (table == 0) return fail("dont variable table open.");
    ObjectId header = listHeaderRow(listDoc, table);
    if (header == 0) return;
    int column = englishColumn(listDoc, header);
    if (column == 0) return fail("Not get location ");

    bool completed = walkMarkedRows(listDoc, header, [&](ObjectId row) {
        ObjectId format = getOrCreateVarFmt(listDoc, row, column, target);
        if (format == 0 || state.continueFlag == 0) {
            fail("Not create variable format! ");
            return false;
        }
        findAndSet(target, format, kindIndex(kind));
        if (state.continueFlag == 0) {
            fail("Not Find! ");
            return false;
        }
        return state.continueFlag != 2;
    });
    if (completed) state.continueFlag = 1;
}
