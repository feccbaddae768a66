// What the fault sweep reads of a document that a run saved: the text a reader sees, with each
// variable read as its format's definition, and the whole document in a form to compare with
// another run's.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace faultsweep {

// One piece of the text a reader sees, in search order (main text, then each table's title and
// cells at its anchor): plain text, or a variable and the format it reads.
struct TextPiece {
    bool variable = false;
    std::string text;  // the characters; a variable's format name
    bool operator==(const TextPiece&) const = default;
};

struct DocumentState {
    bool isDocument = false;  // false: a book (compared by its state only)
    // The document as its file holds it, less what the host only keeps for the plug-in
    // (properties 32 and 388 of the document): one canonical JSON text.
    std::string state;
    std::vector<TextPiece> pieces;
    std::map<std::string, std::string> definitions;  // variable format name -> definition

    // The visible text: every variable read as its format's definition.
    std::string visibleText() const;
};

// Reads a saved .hdoc, .hbook or OpenDocument file; nullopt with *error when it does not load.
std::optional<DocumentState> readDocument(const std::string& path, std::string* error);

// Whether `after` reads like `before` where variables may change what they read: the same text
// around the same variables, and each variable reading as its definition in `before` or in
// `allowed` (the fault-free run's). "" when it does, else what differs.
std::string variablesOnlyDiffer(const DocumentState& before, const DocumentState& after,
                                const DocumentState& allowed);

}  // namespace faultsweep
