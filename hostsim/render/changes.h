// What a run changed in a document: the two versions compared paragraph by paragraph (in search
// order) and, within paragraphs that differ, position by position, so that a page can highlight
// exactly the runs that are new or gone.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hostsim/model/model.h"

namespace hostsim::render {

// The changed parts of one version of a document.
struct ChangeMarks {
    // Per paragraph, a flag for each position: true where the other version differs.
    std::unordered_map<VsObjectId, std::vector<bool>> positions;
    // Paragraphs the other version has no counterpart of (or whose format differs).
    std::unordered_set<VsObjectId> paragraphs;
    // Variable formats whose definition the other version lacks or has otherwise.
    std::set<std::string> variableFormats;
    // Colours the other version lacks or has with other values.
    std::set<std::string> colours;

    bool changedAt(VsObjectId paragraph, size_t position) const;
    bool empty() const {
        return positions.empty() && paragraphs.empty() && variableFormats.empty() &&
               colours.empty();
    }
};

struct DocumentChanges {
    ChangeMarks before;  // what is gone from the earlier version
    ChangeMarks after;   // what is new in the later one
};

// Compares the earlier version (in its own model) with the later one.
DocumentChanges compareDocuments(const Model& beforeModel, const Document& before,
                                 const Model& afterModel, const Document& after);

// What one position holds and how it shows, as one comparable string: the character or the
// anchored object (a variable with its format and definition, a marker, ...) with its character
// tag, colour (by name and values), font, size, weight, italic and cross-reference.
std::string positionKey(const Model& model, const Document& doc, const Paragraph& p, size_t i);

}  // namespace hostsim::render
