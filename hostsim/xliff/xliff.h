// Variable lists as XLIFF 1.2 for translators: the units of a list's "Variable list" table, the
// file written from them, the file read back (checked as a whole before anything is used) and
// the translations put into the list's language column. docs/translation.md gives the workflow.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/model/model.h"

namespace hostsim::xliff {

inline constexpr std::string_view kNamespace = "urn:oasis:names:tc:xliff:document:1.2";

// The language tag of a column heading ("German" gives "de-DE"), letter case ignored; "" for a
// heading the table in languages.cpp does not know.
std::string languageTag(std::string_view heading);
// Do two language tags name the same language? (tags are compared without letter case)
bool sameLanguage(std::string_view a, std::string_view b);

// One marked row of the list, as a unit.
struct ListRow {
    std::string id;       // unique in the list: the name, "#2", "#3" ... for its later rows
    std::string name;     // the variable name (column 1)
    std::string english;  // column 2: the unit's source
    std::string comment;  // column 3: the unit's note ("" none)
    std::string target;   // the language column's text ("" none, or no such column)
    VsObjectId row = 0;
    size_t index = 0;  // the row's place in the table (the heading row is 0)
};

// The "Variable list" table of a list document, read for one language.
struct ListUnits {
    VsObjectId table = 0;
    std::string sourceHeading;  // column 2's heading ("English")
    int targetColumn = -1;      // the language's column; -1 when the list has none yet
    std::vector<ListRow> rows;  // the marked rows that make units, in table order
    // Marked rows left out, one line each ("row 7: no variable name"), for the user.
    std::vector<std::string> skipped;
};

// Reads the list as commands 7 and 12 find it: the first table titled "Variable list" (an
// untitled table before it ends the search, as it ends theirs). The language's column is the
// first one after English whose heading is exactly `language`. False with *error when the
// document has no such table or a row holds a text XML cannot carry.
bool readList(const Model& model, const Document& doc, const std::string& language,
              ListUnits* list, std::string* error);

struct FileHeader {
    std::string original;  // the list's file name
    std::string sourceLanguage, targetLanguage;
};

// The XLIFF file of the list's units: a target for every unit, the language column's text with
// state="translated" (the English text again is a translation too), or, for a row whose language
// cell is empty, the English text with state="needs-translation" (a CAT tool translates a target
// that holds text); the comment as a note.
std::string exportText(const ListUnits& list, const FileHeader& header);

// One trans-unit of a file read back. Its texts view the ParsedFile's own storage.
struct Unit {
    std::string_view id;
    std::string_view source;
    std::optional<std::string_view> target;  // none: no target element
    std::string_view state;                  // the target's state ("" none)
    size_t offset = 0;                       // of its element in the file's bytes
};

struct ParsedFile {
    ParsedFile();
    ~ParsedFile();
    ParsedFile(ParsedFile&&) noexcept;
    ParsedFile& operator=(ParsedFile&&) noexcept;

    FileHeader header;
    size_t fileOffset = 0;  // of the <file> element
    std::vector<Unit> units;

    // What the units' texts view: the parsed document, and the texts that had to be put
    // together (references expanded, pieces joined).
    struct Storage;
    std::unique_ptr<Storage> storage;
};

// Reads an XLIFF 1.2 file as a whole: well-formed UTF-8 XML, the 1.2 namespace and version, one
// <file>, every unit with an id of its own and one source. False with *error = "LINE:COLUMN: what
// is wrong" at the first fault.
bool parseFile(std::string_view bytes, ParsedFile* file, std::string* error);

// "LINE:COLUMN" of a byte offset (columns count characters, from 1), for one place.
std::string lineColumn(std::string_view bytes, size_t offset);

// The same for many places of one file: the lines' starts found once.
class LineIndex {
  public:
    explicit LineIndex(std::string_view bytes);
    std::string at(size_t offset) const;

  private:
    std::string_view bytes_;
    std::vector<size_t> starts_;
};

// What an import found, unit by unit.
struct ImportCounts {
    size_t imported = 0, unchanged = 0, stale = 0, untranslated = 0, unknown = 0;
};

// A translation to put into a row: the unit's target for the row's language cell.
struct Translation {
    const ListRow* row;
    std::string_view text;  // in the file's storage
};

// Matches the file's units with the list's rows by id. Stale units (their source is no longer
// the row's English), unknown ids and untranslated units are counted, the first two with a
// line each in *notes ("LINE:COLUMN: ..."); the rest are translations, or unchanged when the
// cell already holds them. An untranslated unit leaves the row's language cell as it is: empty,
// it stays empty, and command 12 keeps the variable's definition in every chapter.
ImportCounts matchUnits(const ListUnits& list, const ParsedFile& file, std::string_view bytes,
                        std::vector<Translation>* translations, std::vector<std::string>* notes);

// Puts the translations into the document: the language column is made (its heading
// `language`, after the table's last column) when the list has none.
void applyTranslations(Model& model, Document& doc, ListUnits& list, const std::string& language,
                       const std::vector<Translation>& translations);

}  // namespace hostsim::xliff
