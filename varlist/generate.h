// Generating variable list documents from the variable formats of documents: a "Variable list"
// for formats whose definition differs from their name, a "No trans" list for the others. The
// list documents live in listDocByKind while a collection runs; rowsAddedByKind counts the rows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "client/host/services.h"

// What a collection has written into its lists so far, so that recording a format does not read
// the whole list table back from the host each time. Lives as long as one collection; a table
// that was not written by it is read once, on first use.
class RecordedRows {
  public:
    RecordedRows();
    ~RecordedRows();
    RecordedRows(const RecordedRows&) = delete;
    RecordedRows& operator=(const RecordedRows&) = delete;

    struct Tables;
    Tables& tables() { return *tables_; }

  private:
    std::unique_ptr<Tables> tables_;
};

// Adds the document's user variable formats to the lists; with allFormats false only those that
// a variable of the document uses; a document without formats is passed over (continueFlag 1). On
// a failure (after its message) continueFlag is 0 and the document's collection stops. recorded: the collection's record, null to read the tables anew.
void collectDocumentVariables(ObjectId doc, bool allFormats, RecordedRows* recorded = nullptr);

// Adds one format to the list of its kind, creating the list document on its first format, and
// keeps listDocByKind up to date. continueFlag 0 after a failure; a name or definition that
// cannot be read writes nothing and shows "Not gvi_varfmtId".
void addFormatToList(ObjectId doc, ObjectId format, RecordedRows* recorded = nullptr);

// Records name and definition in the list table of that title: a row with both already there
// gains the source's file name in front of a non-empty comment; otherwise a row is added, whose
// comment is the source's file name when the name was listed before. list 0 creates the list
// document first. Answers the list document, 0 only when the host created none; every failure
// shows its message and leaves continueFlag 0.
ObjectId recordInList(ObjectId source, ObjectId list, const std::string& name,
                      const std::string& definition, std::string_view title,
                      RecordedRows* recorded = nullptr);

// The list's first table titled `title`, else a new one in the generated layout. 0 (after a
// message, continueFlag 0) when a table without title comes first or creating one fails.
ObjectId findOrCreateListTable(ObjectId list, std::string_view title);

// The file name of a path: what follows its last backslash or slash.
std::string fileNameOfPath(std::string_view path);
