// The user of the host, behind one interface: a scenario script or a person at the terminal.
// Whatever the host shows goes through here, and so into the transcript.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/dialogs/dialog.h"

namespace hostsim {

// One act of the user in a modal dialog.
struct DialogAct {
    // Close: the window's close box, which ends the run without an item event.
    enum Kind { Choose, Radio, Type, Press, Enter, Escape, Close };
    Kind kind = Press;
    int item = -1;     // item number (Choose, Radio, Type, Press)
    int index = -1;    // Choose: the entry index (-1 clears the selection)
    std::string text;  // Type: the new text
};

// What the plug-in did with the host's menus: a look-up by name, or a menu or command that it
// defined (result 0) or that the host refused (result: the error number).
struct MenuEvent {
    enum Kind { LookUp, DefineMenu, DefineCommand };
    Kind kind = LookUp;
    int32_t result = 0;
    std::string name;      // look-up: the name asked for; a definition: the tag
    std::string label;     // a definition
    std::string menu;      // a definition: the tag of the menu it goes in, "" when that is none
    int32_t number = 0;    // command
    std::string shortcut;  // command
};

class User {
  public:
    virtual ~User() = default;

    // An alert of the host's kind (0 confirm, 3 note, 4 yes/no). Answers 0 when accepted.
    virtual int alert(int kind, const std::string& text) = 0;
    // The file chooser. nullopt: cancelled. A path is answered as the user typed it.
    virtual std::optional<std::string> chooseFile(const std::string& title,
                                                  const std::string& directory,
                                                  const std::string& initial, int mode) = 0;
    // A prompt for a string. nullopt: cancelled.
    virtual std::optional<std::string> prompt(const std::string& message,
                                              const std::string& initial) = 0;
    // A dialog is shown (or shown again) with its current values.
    virtual void dialogShown(int dialogNumber, const Dialog& dialog) = 0;
    // The next act in the dialog that is up. nullopt: the user has no answer (a script that ran
    // out); the host then ends the modal run as Escape would, and the run counts as failed.
    virtual std::optional<DialogAct> nextDialogAct(int dialogNumber, const Dialog& dialog) = 0;
    // Asked during long operations (book walks): has the user asked to stop?
    virtual bool stopRequested() = 0;
    // A text written to the host's console window.
    virtual void console(const std::string& text) = 0;
    // The plug-in looked up or defined a menu or command.
    virtual void menuEvent(const MenuEvent& /*event*/) {}
    // The host could not open a file (for the user or for the plug-in); reason: the loader's.
    virtual void openFailed(const std::string& /*path*/, const std::string& /*reason*/) {}
    // A command came back: the documents it changed (their paths, or names for new ones),
    // empty when it changed none.
    virtual void documentsChanged(const std::vector<std::string>& /*names*/) {}
    // The plug-in opened the index-th (from 1) of count components of an open book (its path
    // joined to the book's folder).
    virtual void componentOpened(int /*index*/, int /*count*/, const std::string& /*path*/) {}
    // What happened in a dialog that is up: the act the host carried out, the items whose values
    // the plug-in changed while handling its event, and the push button that ended the run.
    virtual void dialogActTaken(int /*dialogNumber*/, const Dialog& /*dialog*/,
                                const DialogAct& /*act*/) {}
    virtual void dialogUpdated(int /*dialogNumber*/, const Dialog& /*dialog*/,
                               const std::vector<int>& /*changedItems*/) {}
    virtual void dialogClosed(int /*dialogNumber*/, const Dialog& /*dialog*/, int /*item*/) {}
    // The plug-in closed (removed) a dialog it had opened.
    virtual void dialogRemoved(const Dialog& /*dialog*/) {}
    // An act the dialog cannot carry out (no such item, wrong kind, entry out of range). A person
    // is asked again; for a script it is an error of the run.
    virtual void actRefused(const std::string& why) { scriptError(why); }
    // A problem of the run itself (a question the script does not answer, an expectation that
    // does not hold). The run fails; the host goes on answering as cancelled.
    virtual void scriptError(const std::string& message) = 0;
};

}  // namespace hostsim
