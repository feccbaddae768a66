#include "apply/set_definitions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/host/read_check.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/format.h"
#include "varlist/generate.h"
#include "varlist/language_dialog.h"
#include "varlist/open_list.h"
#include "varlist/read_list.h"

namespace {

void fail(const char* message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

// The definition of a format just made; false, with the format deleted again, when the host would
// not take it: a new format without its definition would read as the empty text.
bool setNewDefinition(ObjectId doc, ObjectId format, const std::string& definition) {
    if (hostSetString(doc, format, HP_Definition, definition) == 0) return true;
    hostDeleteObject(doc, format);
    return false;
}

}  // namespace

void UntranslatedFormats::add(const std::string& name) {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
}

void UntranslatedFormats::written(const std::string& name) { std::erase(names_, name); }

void UntranslatedFormats::report(ObjectId doc) const {
    if (names_.empty()) return;
    std::string joined;
    for (const std::string& name : names_) joined += (joined.empty() ? "" : ", ") + name;
    hostConsolePrint("Not translated in %s: %s\n",
                     fileNameOfPath(hostGetString(0, doc, HP_DocPath)), joined);
}

bool passUntranslated(ObjectId doc, const std::string& name, UntranslatedFormats& untranslated) {
    HostReadCheck check;
    ObjectId format = hostGetNamedObject(doc, HO_VarFmt, name);
    if (check.failedLookUp()) return false;
    if (format != 0 || clientState.settingChoice == kSettingAll) untranslated.add(name);
    return true;
}

ObjectId newVarFmtWithDefinition(ObjectId doc, const std::string& name,
                                 const std::string& definition) {
    ObjectId format = hostNewNamedObject(doc, HO_VarFmt, name);
    if (format == 0 || !setNewDefinition(doc, format, definition)) return 0;
    return format;
}

void DefinitionUndo::takeBack() {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (it->created)
            hostDeleteObject(doc_, it->format);
        else
            hostSetString(doc_, it->format, HP_Definition, it->before);
    }
    changes_.clear();
}

ObjectId setVarFmtDefinition(ObjectId doc, const std::string& name, const std::string& definition,
                             DefinitionUndo* undo) {
    ClientState& state = clientState;
    HostReadCheck check;
    ObjectId format = hostGetNamedObject(doc, HO_VarFmt, name);
    // A look-up that failed is no absent format: the row would pass unset without a word.
    if (check.failedLookUp()) {
        state.continueFlag = 0;
        return 0;
    }
    if (format != 0) {
        check.clear();
        std::string before = undo ? hostGetString(doc, format, HP_Definition) : std::string();
        if (check.failed() || hostSetString(doc, format, HP_Definition, definition) != 0) {
            state.continueFlag = 0;
            return 0;
        }
        if (undo) undo->changed(format, std::move(before));
        state.continueFlag = 1;
        return format;
    }
    state.continueFlag = 1;
    if (state.settingChoice != kSettingAll) return 0;
    format = hostNewNamedObject(doc, HO_VarFmt, name);
    if (format == 0) {
        if (undo) undo->refused();
        fail("Not create VariableFormat ! ");
        return 0;
    }
    if (!setNewDefinition(doc, format, definition)) {
        state.continueFlag = 0;
        return 0;
    }
    if (undo) undo->created(format);
    return format;
}

bool setDefinitionsOfRows(ObjectId listDoc, ObjectId headerRow, int column, ObjectId doc) {
    ClientState& state = clientState;
    DefinitionUndo undo(doc);
    UntranslatedFormats untranslated;
    bool stoppedByRow = false, hostFailed = false;
    HostReadCheck check;
    bool completed = walkMarkedRows(listDoc, headerRow, [&](ObjectId row) {
        std::optional<std::string> name = columnText(listDoc, row, kNameColumn);
        std::optional<std::string> definition = columnText(listDoc, row, column);
        stoppedByRow = true;
        // A cell that could not be read sets nothing: the empty text is no stand-in for it.
        if (!name || !definition) {
            hostFailed = true;
            fail("No cell! ");
            return false;
        }
        if (definition->empty()) {
            if (!passUntranslated(doc, *name, untranslated)) {
                hostFailed = true;
                fail("Not create variable format! ");
                return false;
            }
            stoppedByRow = false;
            check.clear();
            return true;
        }
        setVarFmtDefinition(doc, *name, *definition, &undo);
        untranslated.written(*name);
        if (state.continueFlag == 0) {
            // The host's refusal of a new name is its answer for that row, as a row without
            // cells is the list's: the rows before it stay. Any other failure is the host's.
            hostFailed = !undo.refusedCreation();
            fail("Not create variable format! ");
            return false;
        }
        stoppedByRow = false;
        check.clear();  // what fails from here on is the walk's
        return true;
    });
    if (!completed && !stoppedByRow) hostFailed = check.failedLookUp();
    // A host that failed takes back what this run wrote.
    if (!completed && hostFailed) undo.takeBack();
    if (completed) untranslated.report(doc);
    return completed;
}

void setDefinitionsFromList() {
    ClientState& state = clientState;
    ObjectId target = hostGetId(0, 0, HP_ActiveDocument);
    if (target == 0) return fail(kOpenDocumentFirst);
    std::optional<std::string> path = chooseListFile();
    if (!path) return;
    ObjectId listDoc = openListFile(std::move(*path));
    if (listDoc == 0 || state.continueFlag == 0) {
        state.continueFlag = 0;
        return;
    }
    bringTargetToFront(target);

    ListTable list = findAnyListTable(listDoc);
    if (list.table == 0) return;
    ObjectId header = listHeaderRow(listDoc, list.table);
    if (header == 0) return;
    int column = chooseLanguageColumn(listDoc, header, list.kind);
    // A cancelled dialog ends here too, and with this message.
    if (column == 0 || state.continueFlag != 1) return fail("No table! ");

    bool completed = setDefinitionsOfRows(listDoc, header, column, target);
    if (!completed) return;
    state.settingChoice = 2;
    state.continueFlag = 1;
}
