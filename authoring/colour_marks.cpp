#include "authoring/colour_marks.h"

#include <array>
#include <limits>
#include <optional>

#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"

namespace {

struct ColourValues {
    const char* name;
    int32_t cyan, magenta, yellow, black;  // metric percentages
};

constexpr int32_t percent(int32_t value) {
    return value * METRIC_Percent;
}

constexpr std::array<ColourValues, 3> kStandardColours = {{
    {kRed, percent(0), percent(100), percent(100), percent(0)},
    {kBlue, percent(100), percent(50), percent(0), percent(0)},
    {kGreen, percent(100), percent(0), percent(100), percent(0)},
}};

std::optional<ColourValues> standardValues(const std::string& name) {
    for (const ColourValues& values : kStandardColours) {
        if (name == values.name) return values;
    }
    return std::nullopt;
}

void fail(const char* message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

// The search for "Numeric" text, one entry: code 13 with an empty property name.
PropertyList numericFindParams() {
    PropertyList params = hostNewPropertyList(1);
    params.setStrings(0, FIND_Code13, {"Numeric"});
    params.setName(0, "");
    return params;
}

// Marks the range; false when the host did not. When the colour cannot be made, ensureColour has
// shown its own message (continueFlag 0): the answer is then true, so that the pass adds no
// second one, although the range was not marked.
bool markWith(ObjectId document, const TextRange& range, const char* colourName) {
    ObjectId colour = ensureColour(document, colourName);
    return markRange(document, range, colour) == 0 || colour == 0;
}

// Each pass tells a read or a mark that the host failed: the marks would be missing unseen.
void passFailed() {
    showMessage("No text range.");
}

// Blue marks on every "Numeric" hit. A host may let the search wrap round the document, so it
// stops once it comes back to the first hit it marked, as well as when it finds nothing.
void markNumericText(ObjectId document, const TextLocation& start) {
    HostReadCheck check;
    PropertyList params = numericFindParams();
    std::optional<TextLocation> first;
    HostWalk walk;  // a search that comes round to a later hit fails as a search does
    TextRange found = hostFind(document, start, params);
    while (found.beg.obj != 0) {
        if (!first) {
            first = found.beg;
        } else if (found.beg == *first) {
            break;
        }
        if (!walk.more(found.beg)) break;
        if (!markWith(document, found, kBlue)) return passFailed();
        hostRedisplay(document);
        // Nothing can follow a hit at the last offset there is.
        if (found.beg.offset == std::numeric_limits<int32_t>::max()) break;
        check.clear();
        found = hostFind(document, {found.beg.obj, found.beg.offset + 1}, params);
    }
    if (check.failedSearch()) passFailed();
    hostReleasePropertyList(params);
}

// Green marks on the ranged objects; one without text is passed over.
void markRangedObjects(ObjectId document) {
    HostReadCheck check;
    HostWalk walk;  // a walk that does not end fails as a read does
    for (ObjectId x = hostGetId(0, document, HP_FirstRangedObject); walk.more(x);
         x = hostGetId(document, x, HP_NextRangedObject)) {
        TextRange range = hostGetTextRange(document, x, HP_TextRange);
        if (check.failed()) break;
        if (range.beg.obj != 0 && !markWith(document, range, kGreen)) return passFailed();
        check.clear();
    }
    if (check.failed()) passFailed();
}

// Red marks on the user variables; the host's own variables stay as they are.
void markUserVariables(ObjectId document) {
    HostReadCheck check;
    HostWalk walk;  // a walk that does not end fails as a read does
    for (ObjectId v = hostGetId(0, document, HP_FirstVar); walk.more(v);
         v = hostGetId(document, v, HP_NextVar)) {
        if (check.failed()) break;
        ObjectId format = hostGetId(document, v, HP_VarFmt);
        if (format == 0) {
            showMessage("No varFmtId");
            return;
        }
        int32_t system = hostGetInt(document, format, HP_IsSystemFmt);
        if (check.failed()) break;
        if (system != 0) continue;
        TextRange range = hostGetTextRange(document, v, HP_TextRange);
        if (range.beg.obj == 0) {
            showMessage("No text range.");
            return;
        }
        if (!markWith(document, range, kRed)) return passFailed();
        check.clear();
    }
    if (check.failed()) passFailed();
}

void markDocument(ObjectId document) {
    if (document == 0) document = hostGetId(0, 0, HP_ActiveDocument);
    if (document == 0) {
        showMessage(kOpenDocumentFirst);
        return;
    }
    TextLocation start{hostGetId(0, document, HP_FirstPgf), 0};
    if (start.obj == 0) {
        showMessage("Not first text range ! ");
        return;
    }
    markNumericText(document, start);
    markRangedObjects(document);
    markUserVariables(document);
}

}  // namespace

ObjectId ensureColour(ObjectId document, const std::string& name) {
    ObjectId colour = hostGetNamedObject(document, HO_Color, name);
    if (colour != 0) return colour;
    colour = hostNewNamedObject(document, HO_Color, name);
    if (colour == 0) {
        fail("Not cleate Color format.");
        return 0;
    }
    bool set = hostSetString(document, colour, HP_Code1465, "") == 0;
    std::optional<ColourValues> values = standardValues(name);
    if (!values) {
        // The colour just made stays in the document.
        fail("Not color name.");
        return 0;
    }
    set = hostSetMetric(document, colour, HP_Cyan, values->cyan) == 0 && set;
    set = hostSetMetric(document, colour, HP_Magenta, values->magenta) == 0 && set;
    set = hostSetMetric(document, colour, HP_Yellow, values->yellow) == 0 && set;
    set = hostSetMetric(document, colour, HP_Black, values->black) == 0 && set;
    set = hostSetInt(document, colour, HP_Code1468, 0) == 0 && set;
    set = hostSetInt(document, colour, HP_Code1462, 0) == 0 && set;
    if (!set) {
        // A colour without its values would mark in another colour, and be used so from then
        // on: it goes again.
        hostDeleteObject(document, colour);
        fail("Not cleate Color format.");
        return 0;
    }
    return colour;
}

ObjectId ownColour(ObjectId document, const TextLocation& location, bool* failed) {
    HostReadCheck check;
    bool lost = false;  // a read the host failed that had something to answer
    PropVal tag = hostGetTextPropVal(document, location, HP_CharTag);
    lost = lost || check.failed();
    check.clear();
    ObjectId charFormat = hostGetNamedObject(document, HO_CharFmt, tag.stringValue());
    lost = lost || check.failedLookUp();
    check.clear();
    // Asked also without a format: the answer is then 0, and the host's refusal no failure.
    ObjectId colour = hostGetId(document, charFormat, HP_Color);
    lost = lost || (charFormat != 0 && check.failed());
    if (colour == 0 && !lost) {
        check.clear();
        std::string pgfTag = hostGetString(document, location.obj, HP_Name);
        lost = check.failed();
        check.clear();
        ObjectId pgfFormat = hostGetNamedObject(document, HO_PgfFmt, pgfTag);
        lost = lost || check.failedLookUp();
        check.clear();
        colour = hostGetId(document, pgfFormat, HP_Color);
        lost = lost || (pgfFormat != 0 && check.failed());
    }
    if (failed) *failed = lost;
    return colour;
}

int32_t markRange(ObjectId document, const TextRange& range, ObjectId colour) {
    return hostSetTextPropVal(document, range, PropValue::ofId(HP_Color, colour));
}

void markColours(ObjectId document) {
    // A colour that cannot be made reports itself for each range; the marking as a whole leaves
    // the command's outcome alone, so that a book walk goes on with the next document.
    const int continueFlag = clientState.continueFlag;
    markDocument(document);
    clientState.continueFlag = continueFlag;
}

void removeColourMarks() {
    ObjectId document = hostGetId(0, 0, HP_ActiveDocument);
    if (document == 0) {
        fail(kOpenDocumentFirst);
        return;
    }
    ObjectId red = hostGetNamedObject(document, HO_Color, kRed);
    if (red == 0) {
        fail("Not color.");
        return;
    }
    // A variable, a colour or a mark the host fails to read or to change ends the command before
    // "red" is deleted: a mark left on would lose its colour unseen.
    HostReadCheck check;
    ObjectId v = hostGetId(0, document, HP_FirstVar);
    if (v == 0) {
        fail(check.failed() ? "No text range." : "No varId");
        return;
    }
    HostWalk walk;  // a walk that does not end stops with v left at a variable
    for (; walk.more(v); v = hostGetId(document, v, HP_NextVar)) {
        if (check.failed()) break;
        TextRange range = hostGetTextRange(document, v, HP_TextRange);
        if (range.beg.obj == 0) {
            fail("No text range.");
            return;
        }
        // Only the first character decides whether the variable carries the mark.
        PropVal colour = hostGetTextPropVal(document, range.beg, HP_Color);
        if (check.failed()) break;
        if (colour.idValue() != red) continue;
        bool lost = false;
        ObjectId own = ownColour(document, range.beg, &lost);
        if (lost) break;
        check.clear();  // the formats may answer without a colour
        if (markRange(document, range, own) != 0) break;
        hostReleasePropVal(colour);
    }
    if (v != 0 || check.failed()) {
        fail("No text range.");
        return;
    }
    // "red" that stays would be no "red" deleted.
    check.clear();
    red = hostGetNamedObject(document, HO_Color, kRed);
    if (check.failedLookUp() || (red != 0 && hostDeleteObject(document, red) != 0)) {
        fail("Not color.");
        return;
    }
    clientState.continueFlag = 1;
}
