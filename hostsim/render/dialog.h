// Dialogs drawn as the host shows them: each control of the plug-in's dialog template at its
// rectangle, converted from dialog units to pixels with the base units of the template's font,
// drawn as what it is (push button, radio button, text box, list box, label, line or frame) with
// its text, state and list entries as they are at that moment.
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

// A <figure class="dialog"> with the dialog's window. `id`: element id, unique in the page;
// `note`: a line under the drawing ("as shown", ...). Controls nobody sees (hidden, outside the
// dialog) are in the page but not drawn; with developerNotes they are outlined where they are
// and listed under the drawing, and controls the dialog's edge cuts off are outlined.
std::string dialogHtml(const Dialog& dialog, const std::string& id, const std::string& note,
                       bool developerNotes = false);

// The styles of the dialogs, apart from the pages' own: nothing a page's styles set reaches
// inside a dialog's window.
extern const char* const kDialogCss;
// The font the dialogs are drawn in ("hostsim dialog"), embedded in the page: a font file with
// the metrics of the dialogs' own font, from HOSTSIM_DIALOG_FONT or where Debian's fonts-wine
// puts it. Empty when there is none (the page falls back to the fonts named after it).
std::string dialogFontCss();

}  // namespace hostsim::render
