// The words of a line a person types at the shell: blanks separate them, double or single quotes
// keep blanks (and the other quote) inside one word. No backslash escapes, so that Windows paths
// are typed as they are. Numbers are read with std::from_chars: a word that is not wholly a
// number in range is no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

struct Word {
    std::string text;     // without its quotes
    bool quoted = false;  // some of it was in quotes
    size_t begin = 0;     // where it starts in the line
    size_t end = 0;       // just after it in the line
};

// The words of a line; false with *why when a quote is not closed.
bool splitWords(const std::string& line, std::vector<Word>* words, std::string* why);

// The word as an integer in [min, max]; nullopt when it is anything else (a sign only where min
// is negative, no blanks, nothing after the digits).
std::optional<int64_t> parseInteger(const std::string& word, int64_t min, int64_t max);

// The rest of the line after a word, less the one blank that separates them.
std::string restAfter(const std::string& line, const Word& word);

}  // namespace hostsim
