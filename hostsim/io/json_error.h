// Where JSON text stops being readable, and what is wrong there, in the host's own words.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace hostsim {

// Where the first error of the text is, counted as json::parse_error::byte counts (the offending
// token's first byte is byte - 1); 0 when the text parses.
size_t jsonErrorByte(const std::string& text);

// "LINE:COLUMN" of a byte of the text (both from 1; columns count characters).
std::string jsonLineColumn(const std::string& text, size_t byte);

// What the parser found wrong, without its numbers and positions: "unexpected ','; expected
// '[', '{', or literal", "invalid string: ill-formed UTF-8 byte", "a number out of range".
std::string jsonProblem(const nlohmann::detail::exception& e);

}  // namespace hostsim
