// Turning variables back into plain text from a list (command 8).
#pragma once

#include "client/host/services.h"

// Command 8: the user chooses a list (always asked); every variable of the active document whose
// format is named in a marked row becomes its definition as plain text. continueFlag 1 when every
// row was handled, 0 after a message.
void replaceVariablesFromList();

// Replaces every variable of the format by the format's definition as plain text with the
// variable's properties; a red mark becomes the text's own colour first. continueFlag 1 when every
// variable of the document was visited, 0 after a message.
void replaceVariablesByText(ObjectId doc, ObjectId format);
