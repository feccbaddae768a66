#include "book/set_book.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apply/set_definitions.h"
#include "book/walk.h"
#include "client/host/read_check.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/format.h"
#include "varlist/language_dialog.h"
#include "varlist/open_list.h"
#include "varlist/read_list.h"

namespace {

// Zero means not found in each field; chooseList answers true only when all three are non-zero.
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
    // Has to follow the test for 2: a cancelled dialog that gave column 0 would otherwise show the
    // message and end as a failure.
    if (chosen.column == 0 || clientState.continueFlag == 0) {
        showMessage("No table! ");
        clientState.continueFlag = 0;
        return false;
    }
    return true;
}

// The marked rows of the list as one walk over it reads them: each row's name and definition,
// and how the walk ended. Read once, they serve every document of the book that is not the list
// itself, with the host calls of one walk instead of one per document.
struct ReadRows {
    struct Row {
        std::string name, definition;
    };
    std::vector<Row> rows;
    bool complete = false;  // the walk reached the end of the table
    // A walk that stopped: its message ("No row! ", "No cell! "), shown when a document has
    // received the rows before the stop, as if the walk had stopped there while setting; and
    // whether the host failed, which takes back what that document received.
    std::string stopMessage;
    bool hostFailed = false;
};

// The list read as setDefinitionsOfRows reads it, without setting anything or showing a message.
ReadRows readMarkedRows(const ChosenList& chosen) {
    ReadRows read;
    bool stoppedByRow = false;
    HostReadCheck check;
    read.complete = walkMarkedRows(
        chosen.doc, chosen.headerRow,
        [&](ObjectId row) {
            std::optional<std::string> name = columnText(chosen.doc, row, kNameColumn);
            std::optional<std::string> definition = columnText(chosen.doc, row, chosen.column);
            if (!name || !definition) {
                stoppedByRow = true;
                read.stopMessage = "No cell! ";
                read.hostFailed = true;
                return false;
            }
            read.rows.push_back({std::move(*name), std::move(*definition)});
            check.clear();  // what fails from here on is the walk's
            return true;
        },
        &read.stopMessage);
    if (!read.complete && !stoppedByRow) read.hostFailed = check.failedLookUp();
    return read;
}

// The rows read into the document, as setDefinitionsOfRows sets them; false when the command
// ends here.
bool setRows(const ReadRows& read, ObjectId doc) {
    DefinitionUndo undo(doc);
    UntranslatedFormats untranslated;
    for (const ReadRows::Row& row : read.rows) {
        if (row.definition.empty()) {
            if (passUntranslated(doc, row.name, untranslated)) continue;
            showMessage("Not create variable format! ");
            clientState.continueFlag = 0;
            undo.takeBack();
            return false;
        }
        setVarFmtDefinition(doc, row.name, row.definition, &undo);
        untranslated.written(row.name);
        if (clientState.continueFlag == 0) {
            // The host's refusal of a new name is its answer for that row; any other failure
            // is the host's, and takes back what this document received.
            bool hostFailed = !undo.refusedCreation();
            showMessage("Not create variable format! ");
            if (hostFailed) undo.takeBack();
            return false;
        }
    }
    if (read.complete) {
        untranslated.report(doc);
        return true;
    }
    showMessage(read.stopMessage);
    clientState.continueFlag = 0;
    if (read.hostFailed) undo.takeBack();
    return false;
}

// The list's marked rows, read at the first document that needs them and kept for the next.
struct BookList {
    ChosenList chosen;
    std::optional<ReadRows> read;
};

// Every marked row of the list into the document; false when the command ends here. The list's
// own document, when it is a component of the book, is set as command 7 sets a document, reading
// each row just before it is set (a row's text may show a variable the rows before it changed),
// and what the rows say is read anew for the documents after it.
bool setDocumentFromList(BookList& list, ObjectId doc) {
    bringTargetToFront(doc);
    if (doc == list.chosen.doc) {
        list.read.reset();
        return setDefinitionsOfRows(list.chosen.doc, list.chosen.headerRow, list.chosen.column,
                                    doc);
    }
    if (!list.read) list.read = readMarkedRows(list.chosen);
    return setRows(*list.read, doc);
}

}  // namespace

void setBookFromList() {
    BookList list;
    BookWalk walk;
    walk.prepare = [&](ObjectId) { return chooseList(list.chosen); };
    walk.step = [&](ObjectId doc) { return setDocumentFromList(list, doc); };
    walk.close = [](ObjectId) {
        clientState.settingChoice = 2;
        clientState.continueFlag = 1;
    };
    processBookComponents(walk);
}
