#include "book/set_book.h"

#include <optional>
#include <string>
#include <utility>

#include "apply/set_definitions.h"
#include "book/walk.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/language_dialog.h"
#include "varlist/open_list.h"
#include "varlist/read_list.h"

namespace {

struct ChosenList {
    ObjectId doc = 0;
    ObjectId headerRow = 0;
    int column = 0;
};

// The list, its table and the definition column; false when the command ends here.
bool chooseList(ChosenList& chosen) {
    std::optional<std::string> path = chooseListFile();
    if (!path) return false;
    chosen.doc = openListFile(std::move(*path));
    if (chosen.doc == 0 || clientState.continueFlag == 0) return false;
    ListTable table = findAnyListTable(chosen.doc);
    if (table.table == 0) return false;
    chosen.headerRow = listHeaderRow(chosen.doc, table.table);
    if (chosen.headerRow == 0) return false;
    chosen.column = chooseLanguageColumn(chosen.doc, chosen.headerRow, table.kind);
    // Cancelled: silently, continueFlag stays 2.
    if (clientState.continueFlag == 2) return false;
    if (chosen.column == 0 || clientState.continueFlag == 0) {
        showMessage("No table! ");
        clientState.continueFlag = 0;
        return false;
    }
    return true;
}

// Every marked row of the list into the document; false when the command ends here.
bool setDocumentFromList(const ChosenList& chosen, ObjectId doc) {
    bringTargetToFront(doc);
    return setDefinitionsOfRows(chosen.doc, chosen.headerRow, chosen.column, doc);
}

}  // namespace

void setBookFromList() {
    ChosenList chosen;
    BookWalk walk;
    walk.prepare = [&](ObjectId) { return chooseList(chosen); };
    walk.step = [&](ObjectId doc) { return setDocumentFromList(chosen, doc); };
    walk.close = [](ObjectId) {
        clientState.settingChoice = 2;
        clientState.continueFlag = 1;
    };
    processBookComponents(walk);
}
