#include "apply/replace_variables.h"

#include <optional>
#include <string>
#include <utility>

#include "authoring/colour_marks.h"
#include "client/host/error_texts.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/format.h"
#include "varlist/open_list.h"
#include "varlist/read_list.h"

namespace {

void fail(const char* message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

// A red mark at the start of the range gives way to the colour the text's formats give it, so
// that the mark is not among the properties the text keeps.
void unmarkRed(ObjectId doc, const TextRange& range, ObjectId red) {
    if (red == 0) return;
    PropVal colour = hostGetTextPropVal(doc, range.beg, HP_Color);
    if (colour.idValue() == red)
        hostSetTextPropVal(doc, range, PropValue::ofId(HP_Color, ownColour(doc, range.beg)));
    hostReleasePropVal(colour);
}

// The variable's place now holds the text, with the properties the variable had. The end of the
// inserted text is where the host says the insertion ended: a definition's characters may take
// more than one byte each, and the host counts text positions, not bytes. Answers the variable
// that followed the replaced one.
ObjectId putTextInPlace(ObjectId doc, ObjectId variable, const TextRange& range,
                        const std::string& text) {
    PropertyList props = hostGetTextProps(doc, range.beg);
    // Read before the variable is gone, so that the walk goes on from its neighbour.
    ObjectId next = hostGetId(doc, variable, HP_NextVar);
    hostDeleteObject(doc, variable);
    TextLocation after = range.beg;
    hostAddText(doc, range.beg, text, &after);
    hostSetTextProps(doc, TextRange{range.beg, after}, props);
    hostReleasePropertyList(props);
    return next;
}

}  // namespace

void replaceVariablesByText(ObjectId doc, ObjectId format) {
    std::string definition = hostGetString(doc, format, HP_Definition);
    ObjectId red = hostGetNamedObject(doc, HO_Color, kRed);
    ObjectId variable = hostGetId(0, doc, HP_FirstVar);
    if (variable == 0) return fail("No varId");
    while (variable != 0) {
        ObjectId itsFormat = hostGetId(doc, variable, HP_VarFmt);
        if (itsFormat == 0) return fail("No targetvarfmtId");
        if (itsFormat != format) {
            variable = hostGetId(doc, variable, HP_NextVar);
            continue;
        }
        TextRange range = hostGetTextRange(doc, variable, HP_TextRange);
        if (range.beg.obj == 0) return fail("No text range.");
        unmarkRed(doc, range, red);
        variable = putTextInPlace(doc, variable, range, definition);
    }
    clientState.continueFlag = 1;
}

void replaceVariablesFromList() {
    ClientState& state = clientState;
    ObjectId target = hostGetId(0, 0, HP_ActiveDocument);
    if (target == 0) return fail(kOpenDocumentFirst);
    // A list remembered by commands 1 and 2 is not reused: the user is always asked.
    std::optional<std::string> path = chooseListFile();
    if (!path) return;
    ObjectId listDoc = openListFile(std::move(*path));
    printHostError();
    if (listDoc == 0 || state.continueFlag == 0) {
        state.continueFlag = 0;
        return;
    }
    hostSetInt(0, target, HP_Code32, 1);
    hostSetInt(0, target, HP_Code388, 1);

    ListTable list = findAnyListTable(listDoc);
    if (list.table == 0) return;
    ObjectId header = listHeaderRow(listDoc, list.table);
    if (header == 0) return;
    bool completed = walkMarkedRows(listDoc, header, [&](ObjectId row) {
        ObjectId nameCell = cellAt(listDoc, row, kNameColumn);
        std::string name = nameCell == 0 ? std::string() : cellText(listDoc, nameCell);
        ObjectId format = hostGetNamedObject(target, HO_VarFmt, name);
        // A name the document has no format of is passed over silently.
        if (format == 0) return true;
        replaceVariablesByText(target, format);
        if (state.continueFlag == 0) {
            fail("Delete variable set text error");
            return false;
        }
        return true;
    });
    if (completed) state.continueFlag = 1;
}
