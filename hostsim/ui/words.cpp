/*
 * Cuts a typed line into words that remember where they stood, so that a caller can parse single
 * words and still fetch the untouched tail with restAfter.
 */
#include "hostsim/ui/words.h"

#include <charconv>

namespace hostsim {

bool splitWords(const std::string& line, std::vector<Word>* words, std::string* why) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Word word;
        word.begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            char c = line[i];
            if (c != '"' && c != '\'') {
                word.text += c;
                ++i;
                continue;
            }
            // A quote may open in mid-word, and only the same character closes it: a"b c"d is the
            // one word ab cd.
            size_t close = line.find(c, i + 1);
            if (close == std::string::npos) {
                *why =
                    std::string("a ") + (c == '"' ? "double" : "single") + " quote is not closed";
                return false;
            }
            word.text.append(line, i + 1, close - i - 1);
            // Set even for "", which is still pushed, as an empty word.
            word.quoted = true;
            i = close + 1;
        }
        word.end = i;
        words->push_back(std::move(word));
    }
    return true;
}

std::optional<int64_t> parseInteger(const std::string& word, int64_t min, int64_t max) {
    // With min 0, "-0" would parse as 0 and pass the range check, so the sign itself is refused
    // here.
    if (word.empty() || (word[0] == '-' && min >= 0) || word[0] == '+') return std::nullopt;
    int64_t value = 0;
    const char* last = word.data() + word.size();
    auto [end, ec] = std::from_chars(word.data(), last, value);
    if (ec != std::errc() || end != last || value < min || value > max) return std::nullopt;
    return value;
}

std::string restAfter(const std::string& line, const Word& word) {
    size_t start = word.end;
    // Only one blank goes: further ones belong to the rest.
    if (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    return start < line.size() ? line.substr(start) : std::string();
}

}  // namespace hostsim
