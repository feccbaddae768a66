// The host's English texts for its error numbers.
#pragma once

#include <cstddef>
#include <cstdint>

// The text of a host error number; null for a number the host does not describe.
const char* hostErrorText(int32_t number);
// How many numbers have a text.
std::size_t hostErrorTextCount();

// Prints the text of HostErrorNumber and a line break to the host's console. Answers 1 when it
// printed, 0 when the number has no text.
int printHostError();
