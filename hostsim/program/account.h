// What a command did to a document, in a few lines a person reads after it: the definitions
// before and after, the variable formats created and deleted, text turned into variables and
// back, review marks (direct colours) set and taken off. Long lists are cut with a count.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "hostsim/model/model.h"

namespace hostsim {

// The parts of a document an account compares.
struct DocumentSummary {
    std::map<std::string, std::string>
        definitions;                          // the user's variable formats: name, definition
    std::map<std::string, size_t> variables;  // variables in the text, by format name
    std::map<std::string, size_t> marks;      // positions with a direct colour, by colour
};

DocumentSummary summarize(const Model& model, const Document& doc);

// The account's lines (without indentation); empty when nothing a summary holds differs.
std::vector<std::string> accountLines(const DocumentSummary& before, const DocumentSummary& after);
// The account of a document that has no earlier version (a new one).
std::vector<std::string> newDocumentLines(const DocumentSummary& after);

// "a, b, c and 7 more": the first `keep` names and how many are left out.
std::string shortList(const std::vector<std::string>& names, size_t keep);

}  // namespace hostsim
