// .hdoc documents and .hbook books on disk (JSON), and the readable dump of either.
#pragma once

#include <string>

#include "hostsim/model/model.h"

namespace hostsim {

// Loads a document or book into the model (not yet open in the application). 0 on failure,
// with *error = "FILE: POSITION: what is wrong" (a JSON pointer, or line:column for bad JSON).
VsObjectId loadFile(Model& model, const std::string& path, std::string* error);
VsObjectId loadDocumentText(Model& model, const std::string& json, const std::string& path,
                            std::string* error);

// The canonical JSON text of a document or book.
std::string serialize(const Model& model, VsObjectId docOrBook);

// Writes text to path atomically: a temporary file in the same folder, then rename.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error);

// Readable dump: documents with their formats, colours, runs of text with their colours,
// variables, anchors and tables; books with their components.
std::string showObject(const Model& model, VsObjectId docOrBook);

// Is this document's referenced file missing? (relative to the document's folder)
bool referencedFileMissing(const Document& d, const FileRef& ref);

}  // namespace hostsim
