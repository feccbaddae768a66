// OpenDocument text (.odt, flat .fodt) as documents and master documents (.odm) as books.
// Loading builds the document through the model; what the model does not hold stays in the
// document's Source (the XML trees and the package), so saving changes only what was changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/model/model.h"

namespace hostsim::odf {

struct Source;
// Frees a Source (for holders that only forward-declare it).
struct SourceDeleter {
    void operator()(Source* s) const;
};
using SourcePtr = std::unique_ptr<Source, SourceDeleter>;

// The kinds of file this reader takes, by extension.
bool isOdfPath(const std::string& path);
bool isMasterPath(const std::string& path);

// Loads the file at path: a document (.odt, .fodt) or a book (.odm). 0 on failure, with
// *error = "FILE: ENTRY:LINE:COLUMN: what is wrong" (ENTRY, LINE and COLUMN where they apply);
// nothing of a rejected file stays in the model.
VsObjectId loadFile(Model& model, const std::string& path, SourcePtr* source,
                    std::string* error);
// The same from the file's bytes (the fuzz target's way in).
VsObjectId loadBytes(Model& model, const std::string& bytes, const std::string& path,
                     SourcePtr* source, std::string* error);

// Loads a file of any kind hostsim reads: OpenDocument where the build has it, else .hdoc and
// .hbook. source, when given, receives what an OpenDocument file keeps besides the model (it
// stays empty for the other kinds). Errors as loadFile's of either kind.
VsObjectId loadAnyFile(Model& model, const std::string& path, SourcePtr* source,
                       std::string* error);

// The bytes of the package a document was read from, as they were read: what reading it again
// needs. Empty for a flat file and a master document.
const std::string& packageBytes(const Source& source);

// The bytes of a document or book in the form the target's extension names (.odt/.odm a
// package, .fodt flat XML). source may be null (a document that came from no OpenDocument
// file); when given it is brought up to date with what was written.
bool serialize(const Model& model, VsObjectId docOrBook, Source* source, const std::string& target,
               std::string* bytes, std::string* error);

// What a chapter declares as user fields (the first declaration of each name), and the names of
// those written since it was read, in the chapter's order.
struct ChapterDeclarations {
    std::map<std::string, std::string> now;
    std::vector<std::string> written;
};
ChapterDeclarations chapterDeclarations(const Model& model, VsObjectId doc, const Source& source);

// A document read from the bytes its save wrote keeps the declarations its file was first read
// with (what alignMasterDeclarations compares with), and its trees are in line with the model
// as it is (its lists in the order it had them before).
std::map<std::string, std::string> declarationsAsRead(const Source& source);
void readFromSaved(const Model& model, const Document& d, Source& source,
                   std::map<std::string, std::string> declarationsAsRead);

// A book's chapter open in the model, with what its file keeps besides (null: it came from no
// OpenDocument file), or, for a chapter whose model the host let go, what it declared then.
struct OpenChapter {
    VsObjectId doc = 0;
    const Source* source = nullptr;
    const ChapterDeclarations* declared = nullptr;
};

// Brings a master document's own copy of the user field declarations in line with what was
// written into its chapters since they were read (chapters: the book's open ones, in book
// order). LibreOffice shows the master's value of a name in every chapter, and a name the master
// lacks with the value of the first chapter declaring it; so the master takes, for each name,
// the value of the first chapter whose declaration of it changed since it was read (a name it
// took once keeps following the first chapter declaring it). A declaration deleted from a
// chapter stays in the master (the master's own text may show it). apply false: only tells.
// True when the master's declarations differ (or differed) from that.
bool alignMasterDeclarations(const Model& model, Source& master,
                             const std::vector<OpenChapter>& chapters, bool apply);

// After serialize brought the source in line: each note whose text was read as paragraphs of its
// own gets its text again from them as written (a field in it may show a new value), as the
// next open reads it.
void refreshNoteTexts(Model& model, VsObjectId doc, Source* source);

// A variable format's definition changed (varFmt, of the document): each note whose text was read
// from its body and shows a user field of the format's name as the trees hold it gets its text
// again, every field in it showing its format's definition where that changed since the trees
// were last in line (read or saved), as the next save writes it.
void followNoteFields(Model& model, VsObjectId doc, Source* source, VsObjectId varFmt);

// Does the document ask to be opened read-only (LibreOffice's "LoadReadonly" setting in
// settings.xml)? Its own file is then not replaced by a save.
// Whether a file links another file by a relative link (which a copy into another folder sets).
bool linksFilesRelatively(const Source* source);
bool markedReadOnly(const Source* source);

}  // namespace hostsim::odf
