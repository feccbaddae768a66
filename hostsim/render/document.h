// Documents and books as a reader sees them, as HTML: paragraphs with their formats, tables with
// their titles, every character in the colour that shows, variables as their definitions with
// their format's name at hand (hover and a side legend), cross-references and tagged runs set
// apart, anchors as small symbols. Every string is escaped.
#pragma once

#include <string>
#include <vector>

#include "hostsim/model/model.h"
#include "hostsim/render/changes.h"

namespace hostsim::render {

struct DocumentView {
    const Model& model;
    const Document& doc;
    std::string id;     // element id of the document, unique in the page
    std::string label;  // the heading: the document's path as the reader knows it, or its name
    // Runs to highlight, and how: "changed" (new in this version) or "removed" (gone from it).
    const ChangeMarks* marks = nullptr;
    std::string markClass = "changed";
};

// An <article class="doc"> with the text and its legend.
std::string documentHtml(const DocumentView& view);

// A book's chapter: its document, or why it cannot be shown.
struct Chapter {
    std::string label;
    const Document* doc = nullptr;  // nullptr: error says why
    std::string error;
};

// A book: a table of contents (each chapter with its first paragraph as title), then each chapter.
std::string bookHtml(const Model& model, const std::string& label,
                     const std::vector<Chapter>& chapters, const std::string& id);

// The CSS that documents and books need.
extern const char* const kDocumentCss;

}  // namespace hostsim::render
