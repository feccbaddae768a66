// Setting the definitions of variable formats from a chosen language column of a list (command 7,
// and per document of a book).
#pragma once

#include <string>
#include <vector>

#include "client/host/services.h"

// What a run of definitions changed in one document, so that a run the host cannot complete can
// be taken back: a variable then reads as before the run, never as a row that a later row of the
// same name would have overwritten.
class DefinitionUndo {
  public:
    explicit DefinitionUndo(ObjectId doc) : doc_(doc) {}
    void changed(ObjectId format, std::string before) {
        changes_.push_back({format, std::move(before), false});
    }
    void created(ObjectId format) { changes_.push_back({format, {}, true}); }
    // The host would not make a new format of a row's name.
    void refused() { refused_ = true; }
    bool refusedCreation() const { return refused_; }
    // Puts every definition back and deletes the formats made, the latest first.
    void takeBack();

  private:
    struct Change {
        ObjectId format;
        std::string before;
        bool created;
    };
    ObjectId doc_;
    std::vector<Change> changes_;
    bool refused_ = false;
};

// The names of the marked rows whose chosen cell is empty, in table order, without the names that
// another row of the list did give a definition: the formats a run left as they were.
class UntranslatedFormats {
  public:
    void add(const std::string& name);
    void written(const std::string& name);
    // One console line for the document, when a format was left untranslated.
    void report(ObjectId doc) const;

  private:
    std::vector<std::string> names_;
};

// A marked row whose chosen cell is empty is not translated yet: the format keeps its definition,
// and "All" creates no format from it. The format's name counts as left untranslated when the
// document has it or would have been given it. False when the look-up failed.
bool passUntranslated(ObjectId doc, const std::string& name, UntranslatedFormats& untranslated);

// Every marked row of the list's chosen column into the document's formats, as
// setVarFmtDefinition writes them. A row whose cell in the column is empty is not translated: it
// writes and creates nothing, and a run that completes names those formats on the console, one
// line for the document. True when every row was handled; false after a message (with
// continueFlag 0). When a host call failed on the way, what was written is taken back.
bool setDefinitionsOfRows(ObjectId listDoc, ObjectId headerRow, int column, ObjectId doc);

// Command 7: the user chooses a list and a language column; every marked row's definition goes
// into the active document's format of the row's name. continueFlag 1 when every row was handled
// (settingChoice is then back to 2), 0 after a failure or a cancelled dialog.
void setDefinitionsFromList();

// A new variable format of that name with that definition; 0 when the host would not make it or
// would not take the definition (the new format is then deleted again: a format without its
// definition would read as the empty text).
ObjectId newVarFmtWithDefinition(ObjectId doc, const std::string& name,
                                 const std::string& definition);

// Writes the definition into the document's format of that name. A missing format is created only
// while settingChoice is "All" (3). The format, or 0 when none was touched or the host failed;
// continueFlag 0 when creation failed (after "Not create VariableFormat ! "), and, without a
// message, when the look-up or the definition was not carried out.
// With undo, the definition it replaces is read first and remembered there (a read that fails
// writes nothing).
ObjectId setVarFmtDefinition(ObjectId doc, const std::string& name, const std::string& definition,
                             DefinitionUndo* undo = nullptr);
