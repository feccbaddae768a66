#include "authoring/replace_with_variable.h"

#include "authoring/colour_marks.h"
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

// The colour for the new variable at location; 0 when there is none.
ObjectId colourFor(ObjectId document, const TextLocation& location, int colourMode) {
    if (marksRed(colourMode)) return ensureColour(document, kRed);
    // ColourOwn, and every value that names no mode: a variable is never left uncoloured just
    // because a caller passed an unknown mode.
    return ownColour(document, location);
}

}  // namespace

ObjectId replaceWithVariable(ObjectId document, ObjectId format, const TextRange& range,
                             int colourMode) {
    PropertyList properties = hostGetTextProps(document, range.beg);
    hostDeleteText(document, range);
    std::string name = hostGetString(document, format, HP_Name);
    if (name.empty()) return fail("Not get Variable name ! ");
    ObjectId variable = hostNewAnchoredObject(document, HO_Var, name, range.beg);
    if (variable == 0) return fail("Not get paragraph text ! ");
    TextRange placed = hostGetTextRange(document, variable, HP_TextRange);
    hostSetTextProps(document, placed, properties);
    ObjectId colour = colourFor(document, placed.beg, colourMode);
    if (colour == 0) return fail("No color! ");
    markRange(document, placed, colour);
    clientState.continueFlag = 1;
    return variable;
}
