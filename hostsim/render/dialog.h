// Dialogs drawn as the host shows them: each control of the plug-in's dialog template at its
// rectangle, converted from dialog units to pixels with the base units of the template's font,
// drawn as what it is (push button, radio button, text box, list box, label, line or frame) with
// its text, state and list entries as they are at that moment. Controls that are hidden or lie
// outside the dialog are drawn where they are and listed as such.
#pragma once

#include <string>

#include "hostsim/dialogs/dialog.h"

namespace hostsim::render {

// A font's dialog base units in pixels: the average character width and the height.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

// The base units of a dialog font: known values for the fonts dialogs use, else an estimate
// from the size in points at 96 dots per inch.
BaseUnits baseUnits(const std::string& fontName, int pointSize);

// Dialog units to pixels as the dialog manager converts them: horizontal units are a quarter,
// vertical ones an eighth of the base unit, rounded to the nearest pixel (halves away from zero).
int horizontalPixels(int dialogUnits, const BaseUnits& base);
int verticalPixels(int dialogUnits, const BaseUnits& base);

// A <figure class="dialog"> with the dialog's window and a list of what cannot be seen.
// `id`: element id, unique in the page; `note`: a line under the drawing ("as shown", ...).
std::string dialogHtml(const Dialog& dialog, const std::string& id, const std::string& note);

extern const char* const kDialogCss;

}  // namespace hostsim::render
