// A scenario: the files a run starts from, the steps it takes, the answers of the scripted user
// and what must hold afterwards. Read from JSON; hostsim/README.md describes the format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hostsim/ui/user.h"

namespace hostsim {

// One act of a scripted dialog answer, before it meets the dialog: items and entries may be named
// by their texts, which are looked up when the act is taken.
struct ScriptAct {
    DialogAct::Kind kind = DialogAct::Press;
    int item = -1;                     // item number; -1 when named by itemText
    std::string itemText;              // the item's name: a button's text or the label beside it
    int entry = -1;                    // choose: entry index (-1 clears) when label is not given
    std::optional<std::string> label;  // choose: the entry's label
    std::string text;                  // type: the new text
};

struct ScriptAnswer {
    enum Kind { Alert, Chooser, Prompt, DialogRun, Stop };
    Kind kind = Alert;
    int number = 0;                     // 1-based position in the scenario's answers, for messages
    bool yes = false;                   // alert: accepted; stop: stop requested
    std::optional<std::string> value;   // chooser: path; prompt: text; nullopt = cancelled
    std::optional<std::string> expect;  // the text the host must ask (alert text, chooser
                                        // title, prompt message, dialog caption)
    std::vector<ScriptAct> acts;        // dialog
};

// A text selection: a paragraph range, or the n-th occurrence of a text.
struct SelectionWanted {
    std::string document;  // relative to the scenario; "" = the active document
    int paragraph = -1;    // >= 0: characters [from, to) of that paragraph
    int from = 0, to = 0;
    std::string text;    // otherwise: this text ...
    int occurrence = 1;  // ... its n-th occurrence
};

struct ScenarioStep {
    enum Kind { Open, Activate, Close, Select, Initialize, Command };
    Kind kind = Command;
    int number = 0;    // initialize kind, command number
    std::string path;  // open, activate, close: relative to the scenario
    SelectionWanted selection;
};

struct DocumentExpectation {
    std::string document;  // relative to the scenario, as opened
    std::string show;      // expected text dump, "" = not compared
    std::string saved;     // expected saved file, "" = not compared
};

struct Scenario {
    std::string file;    // the scenario file as given
    std::string folder;  // its folder, absolute: every path of the scenario is relative to it
    std::string description;
    bool offerServices = true;
    bool mainMenu = true;  // false: the host has no main menu bar
    // The host call that fails, as --fail-call and --fail-error give it (0: none, the default
    // error); a fault given on the command line replaces it.
    int failCall = 0;
    int failError = 0;
    std::vector<ScenarioStep> steps;  // top-level open / active / select first, then "steps"
    std::vector<ScriptAnswer> answers;
    std::string expectTranscript;  // "" = not compared
    std::vector<DocumentExpectation> expectDocuments;

    // The absolute form of a path of the scenario.
    std::string resolve(const std::string& relativePath) const;
};

// Reads a scenario file; nullopt with *error as one line naming the file and the place.
std::optional<Scenario> loadScenario(const std::string& path, std::string* error);
// The same from text (path is used for messages and for the folder).
std::optional<Scenario> parseScenario(const std::string& text, const std::string& path,
                                      std::string* error);

}  // namespace hostsim
