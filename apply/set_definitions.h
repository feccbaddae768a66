// Setting the definitions of variable formats from a chosen language column of a list (command 7,
// and per document of a book).
#pragma once

#include <string>

#include "client/host/services.h"

// Command 7: the user chooses a list and a language column; every marked row's definition goes
// into the active document's format of the row's name. continueFlag 1 when every row was handled
// (settingChoice is then back to 2), 0 after a failure or a cancelled dialog.
void setDefinitionsFromList();

// Writes the definition into the document's format of that name. A missing format is created only
// while settingChoice is "All" (3). The format, or 0 when none was touched or the host failed;
// continueFlag 0 when creation failed (after "Not create VariableFormat ! "), and, without a
// message, when the look-up or the definition was not carried out.
ObjectId setVarFmtDefinition(ObjectId doc, const std::string& name, const std::string& definition);
