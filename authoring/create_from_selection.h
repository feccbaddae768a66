// Turning the selected text of the active document into a variable: a format of the document
// whose definition is that text is chosen in dialog 2, or first imported from the list.
#pragma once

#include "varlist/format.h"

// Commands 3 and 20 (mode 0, Tran) and 4 and 21 (mode 1, NoTran); another mode does nothing.
// The candidates are the formats whose definition is the selected text and whose name differs
// from it (Tran) or equals it (NoTran). continueFlag afterwards: 1 the dialog was completed or
// cancelled, 2 the user declined to create a format (or the host could not show the dialog), 0
// after a failure with its message.
void createFromSelection(int mode);

// Events of dialog 2: records the push button and shows the definition of a chosen name.
void createFromSelectionEvent(int item, int modifiers);
