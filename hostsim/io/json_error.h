// Where JSON text stops being readable, for errors that the parser reports without a position
// (a number too large for any number type).
#pragma once

#include <cstddef>
#include <string>

namespace hostsim {

// Where the first error of the text is, counted as json::parse_error::byte counts (the offending
// token's first byte is byte - 1); 0 when the text parses.
size_t jsonErrorByte(const std::string& text);

}  // namespace hostsim
