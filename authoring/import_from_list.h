// Importing a variable format from the variable list of one kind: a row with the selected text
// is chosen in dialog 3, or, when the list has none, a new format gets its own new row.
#pragma once

#include <string>

#include "client/host/services.h"
#include "varlist/format.h"

// Creates in document a variable format whose definition is text. Its name comes from the list
// rows whose English text is exactly text (chosen in dialog 3; the chosen row is marked "Yes"),
// else from the user (Tran) or the text itself (NoTran), and then a new row is appended to the
// list. Answers the new format with continueFlag 1; 0 with continueFlag 0 after a failure (its
// message shown) or a cancel (no message). The list stays open, changed and unsaved.
ObjectId importFromList(ObjectId document, const std::string& text, ListKind kind);

// Events of dialog 3: records the push button for importFromList and shows the definition of a
// chosen name that the active document already has.
void importFromListEvent(int item, int modifiers);
