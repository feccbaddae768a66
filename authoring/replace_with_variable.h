// Turning a range of text into a variable of a format, with its colour mark.
#pragma once

#include "client/host/services.h"

// How the new variable is coloured: ColourRed and ColourRedNoTran mark it "red" (they are the
// list kinds of the calling commands and mark alike); ColourOwn gives it the colour of its own
// formats, which leaves no visible mark. Any other value is taken as ColourOwn.
inline constexpr int ColourRed = 0;
inline constexpr int ColourRedNoTran = 1;
inline constexpr int ColourOwn = 2;

// Replaces the text of range by a variable of format that takes the text properties of the
// range's first character, coloured by colourMode (ColourOwn with formats that give no colour:
// no mark). Answers the variable with continueFlag 1; 0 after a message with continueFlag 0, the
// document then as it was: the text kept, no variable.
ObjectId replaceWithVariable(ObjectId document, ObjectId format, const TextRange& range,
                             int colourMode);
