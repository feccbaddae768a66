// .hdoc documents and .hbook books on disk (JSON), and the readable dump of either.
#pragma once

#include <cstddef>
#include <string>

#include "hostsim/model/model.h"
#include "hostsim/model/rules.h"

namespace hostsim {

// How files are read. The limits are what one file may ask of the host; anything beyond is a
// load error (hostsim/README.md).
struct LoadOptions {
    bool fastParser = true;                // simdjson where it is built in (same results)
    size_t fileBytes = size_t{128} << 20;  // 128 MiB
    int nesting = 512;                     // levels of JSON arrays and objects
    int tableNesting = rules::kTableNesting;  // tables in cells of tables
    int columns = 1000;                    // of one table
    int rows = 1000000;                    // of one table
    long cells = 4000000;                  // of all the tables of a document
};

// Loads a document or book into the model (not yet open in the application). 0 on failure,
// with *error = "FILE: POSITION: what is wrong" (a JSON pointer), "FILE:LINE:COLUMN: what is
// wrong" for text that is not JSON, or "FILE: REASON" for a file that cannot be read
// ("No such file or directory", "Is a directory", "a FIFO, not a regular file", ...).
VsObjectId loadFile(Model& model, const std::string& path, std::string* error,
                    const LoadOptions& limits = {});
VsObjectId loadDocumentText(Model& model, const std::string& json, const std::string& path,
                            std::string* error, const LoadOptions& limits = {});

// Reads a whole regular file (never a FIFO, device or folder) of at most maxBytes; false with
// *error = "PATH: REASON" otherwise.
bool readRegularFile(const std::string& path, size_t maxBytes, std::string* text,
                     std::string* error);

// The canonical JSON text of a document or book.
std::string serialize(const Model& model, VsObjectId docOrBook);

// What stops a save of a document or book to target before anything is written: "" when it
// holds to every rule the loader holds a file to (hostsim/model/rules.h), else the report of a
// fault of the host, naming the rule ("TARGET: not saved: the document breaks the rule
// \"runsForwards\" at /selection; a fault of hostsim, please report it").
std::string refusedSave(const Model& model, VsObjectId docOrBook, const std::string& target);

// Opens the file at path, which the document or book was just saved to, into a model of its own
// and compares the two, as far as the file's form holds the document (an OpenDocument file keeps
// no selection): "" when it opens to the same, else what is wrong. With bytes, they are what a
// save to path writes, opened from memory.
std::string reopenProblem(const Model& model, VsObjectId docOrBook, const std::string& path,
                          const std::string* bytes = nullptr);

// Writes text to path atomically: a temporary file of its own in the same folder (created
// afresh, never through a link), then rename.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error);

// Readable dump: documents with their formats, colours, runs of text with their colours,
// variables, anchors and tables; books with their components.
std::string showObject(const Model& model, VsObjectId docOrBook);

// Is this document's referenced file missing? (relative to the document's folder)
bool referencedFileMissing(const Document& d, const FileRef& ref);

}  // namespace hostsim
