// Talking to the user, and the texts that more than one operation shows.
#pragma once

#include <string>

inline constexpr const char* kProcessingEnded = "Processing ended.";
inline constexpr const char* kOpenDocumentFirst =
    "Please open a document before invoking this command.";

// Shows the text in a note alert; the answer is not looked at.
void showMessage(const std::string& text);
