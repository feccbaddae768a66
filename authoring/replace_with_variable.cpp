#include "authoring/replace_with_variable.h"

#include "authoring/colour_marks.h"
#include "client/host/read_check.h"
#include "client/messages.h"
#include "client/state.h"

namespace {

ObjectId fail(const char* message) {
    showMessage(message);
    clientState.continueFlag = 0;
    return 0;
}

bool marksRed(int colourMode) {
    return colourMode == ColourRed || colourMode == ColourRedNoTran;
}

// The colour for the new variable at location; 0 when there is none. *failed when the host failed
// to tell it.
ObjectId colourFor(ObjectId document, const TextLocation& location, int colourMode, bool* failed) {
    *failed = false;
    if (marksRed(colourMode)) return ensureColour(document, kRed);
    // ColourOwn, and every value that names no mode: a variable is never left uncoloured just
    // because a caller passed an unknown mode.
    return ownColour(document, location, failed);
}

}  // namespace

// The variable goes in first, right after the text, and takes the text's properties and its
// colour; only then is the text deleted, and the variable stands where the text began. Whatever
// fails before the text is gone takes the variable out again: the document is as it was, the
// text kept, and the failure reported.
ObjectId replaceWithVariable(ObjectId document, ObjectId format, const TextRange& range,
                             int colourMode) {
    HostReadCheck check;
    PropertyList properties = hostGetTextProps(document, range.beg);
    if (check.failed()) return fail("Not get paragraph text ! ");
    std::string name = hostGetString(document, format, HP_Name);
    if (name.empty()) return fail("Not get Variable name ! ");
    ObjectId variable = hostNewAnchoredObject(document, HO_Var, name, range.end);
    if (variable == 0) return fail("Not get paragraph text ! ");
    auto undo = [&](const char* message) {
        hostDeleteObject(document, variable);
        return fail(message);
    };
    TextRange placed = hostGetTextRange(document, variable, HP_TextRange);
    if (placed.beg.obj == 0) return undo("Not get paragraph text ! ");
    if (hostSetTextProps(document, placed, properties) != 0)
        return undo("Not get paragraph text ! ");
    bool unknown = false;
    ObjectId colour = colourFor(document, placed.beg, colourMode, &unknown);
    // A variable whose formats give it no colour keeps the properties it took: no mark is no
    // failure. "red" that cannot be had is one, and so is a colour the host did not tell.
    if (unknown || (colour == 0 && marksRed(colourMode))) return undo("No color! ");
    if (colour != 0 && markRange(document, placed, colour) != 0) return undo("No color! ");
    if (hostDeleteText(document, range) != 0) return undo("Not get paragraph text ! ");
    clientState.continueFlag = 1;
    return variable;
}
