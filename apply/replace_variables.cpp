#include "apply/replace_variables.h"

#include <optional>
#include <string>
#include <utility>

#include "authoring/colour_marks.h"
#include "client/host/error_texts.h"
#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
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

// Ends the walk as failed; the caller tells the user.
void stop() {
    clientState.continueFlag = 0;
}

// A red mark at the start of the range gives way to the colour the text's formats give it, so
// that the mark is not among the properties the text keeps. Answers whether the mark was taken
// off; *failed when the colour could not be read or set.
bool unmarkRed(ObjectId doc, const TextRange& range, ObjectId red, bool* failed) {
    *failed = false;
    if (red == 0) return false;
    HostReadCheck check;
    PropVal colour = hostGetTextPropVal(doc, range.beg, HP_Color);
    bool marked = !check.failed() && colour.idValue() == red;
    *failed = check.failed();
    if (marked && !*failed) {
        ObjectId own = ownColour(doc, range.beg, failed);
        *failed = *failed || hostSetTextPropVal(doc, range, PropValue::ofId(HP_Color, own)) != 0;
    }
    hostReleasePropVal(colour);
    return marked && !*failed;
}

// The variable's place now holds the text, with the properties the variable had. The text goes
// in first, right before the variable, and takes the properties; only then is the variable
// deleted, so that a failed insertion or a refusal of the properties loses nothing: the inserted
// text is taken out again and the variable stands as it stood. The end of the inserted text is
// where the host says the insertion ended: a definition's characters may take more than one byte
// each, and the host counts text positions, not bytes. False when the variable could not be
// replaced; *kept then tells whether the document is as before (the variable in its place, no
// inserted text left), and *next is the variable that follows it either way.
bool putTextInPlace(ObjectId doc, ObjectId variable, const TextRange& range,
                    const std::string& text, ObjectId* next, bool* kept) {
    *kept = true;
    PropertyList props;
    {
        HostReadCheck check;
        props = hostGetTextProps(doc, range.beg);
        if (check.failed()) return false;
    }
    // Read before the variable is gone, so that the walk goes on from its neighbour.
    std::optional<ObjectId> following = hostReadId(doc, variable, HP_NextVar);
    if (!following) return false;
    *next = *following;
    TextLocation after = range.beg;
    if (hostAddText(doc, range.beg, text, &after) != 0) return false;
    TextRange inserted{range.beg, after};
    bool placed = hostSetTextProps(doc, inserted, props) == 0;
    hostReleasePropertyList(props);
    if (placed && hostDeleteObject(doc, variable) == 0) return true;
    *kept = hostDeleteText(doc, inserted) == 0;
    return false;
}

}  // namespace

void replaceVariablesByText(ObjectId doc, ObjectId format) {
    std::optional<std::string> definition;
    ObjectId red = 0;
    {
        HostReadCheck check;
        // A definition that cannot be read is not the empty text: nothing is replaced by it.
        definition = hostGetString(doc, format, HP_Definition);
        if (check.failed()) return stop();
        red = hostGetNamedObject(doc, HO_Color, kRed);
        if (check.failedLookUp()) return stop();
    }
    // A document without variables, like a format without any, has nothing to replace; a walk
    // cut short by a failed read is no walk to the end.
    std::optional<ObjectId> variable = hostReadId(0, doc, HP_FirstVar);
    HostWalk walk;  // a walk that does not end is cut short as by a failed read
    while (variable && walk.more(*variable)) {
        ObjectId itsFormat = hostGetId(doc, *variable, HP_VarFmt);
        if (itsFormat == 0) return fail("No targetvarfmtId");
        if (itsFormat != format) {
            variable = hostReadId(doc, *variable, HP_NextVar);
            continue;
        }
        TextRange range = hostGetTextRange(doc, *variable, HP_TextRange);
        if (range.beg.obj == 0) return fail("No text range.");
        bool failed = false;
        bool unmarked = unmarkRed(doc, range, red, &failed);
        if (failed) return stop();
        ObjectId next = 0;
        bool kept = true;
        if (!putTextInPlace(doc, *variable, range, *definition, &next, &kept)) {
            // The variable stays, and with it its mark: on its own range, which is the range it
            // had unless inserted text could not be taken out again before it.
            if (unmarked) {
                TextRange now = kept ? range : hostGetTextRange(doc, *variable, HP_TextRange);
                if (now.beg.obj != 0) hostSetTextPropVal(doc, now, PropValue::ofId(HP_Color, red));
            }
            return stop();
        }
        variable = next;
    }
    if (!variable || walk.stopped()) return stop();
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
    bringTargetToFront(target);
    hostSetInt(0, target, HP_Code388, 1);

    ListTable list = findAnyListTable(listDoc);
    if (list.table == 0) return;
    ObjectId header = listHeaderRow(listDoc, list.table);
    if (header == 0) return;
    bool completed = walkMarkedRows(listDoc, header, [&](ObjectId row) {
        std::optional<std::string> name = columnText(listDoc, row, kNameColumn);
        HostReadCheck check;
        ObjectId format = name ? hostGetNamedObject(target, HO_VarFmt, *name) : 0;
        // A name the document has no format of is passed over silently; a name or a format that
        // could not be read is not passed over.
        if (!name || check.failedLookUp()) {
            fail("Delete variable set text error");
            return false;
        }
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
