// The colour marks: the three colours the plug-in defines in a document, the colour a text's own
// formats give it, marking a document for review (command 55) and taking the red marks off again
// (command 10).
#pragma once

#include <string>

#include "client/host/services.h"

inline constexpr const char* kRed = "red";
inline constexpr const char* kBlue = "blue";
inline constexpr const char* kGreen = "green";

// The colour of that name ("red", "blue" or "green") in the document; created with its standard
// values when missing, used as the document holds it otherwise. 0 on failure, after a message and
// with continueFlag 0; on success continueFlag is left as it was.
ObjectId ensureColour(ObjectId document, const std::string& name);

// The colour that the character format at the location gives its text, else the colour of the
// paragraph's format; 0 when neither has one. *failed (when given) tells whether the host failed
// to answer on the way: 0 is then no answer.
ObjectId ownColour(ObjectId document, const TextLocation& location, bool* failed = nullptr);

// Applies colour to the text of range as a plain text property.
int32_t markRange(ObjectId document, const TextRange& range, ObjectId colour);

// Marks the "Numeric" hits blue, the ranged objects green and the user variables red. Document 0
// means the active document. continueFlag is the same afterwards as before.
void markColours(ObjectId document);

// Takes the red mark off every variable of the active document whose first character is red,
// then deletes the colour "red". continueFlag: 1 when done, 0 after a message.
void removeColourMarks();
