// The transcript of a run: what the host showed and what the user answered, one plain-text line
// per event, byte-stable so that it can serve as a golden file.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostsim/dialogs/dialog.h"
#include "hostsim/ui/user.h"

namespace hostsim {

class Transcript {
  public:
    // Absolute folder that paths in the transcript are written relative to ("" = none).
    void setBaseFolder(const std::string& folder) { base_ = folder; }
    // Every line is also written here as it happens (nullptr = nowhere).
    void echoTo(std::ostream* out) { echo_ = out; }

    void step(const std::string& what);  // a step of the run: "> command 9"
    void alert(int kind, const std::string& text, int answer);
    void chooser(const std::string& title, const std::string& directory, const std::string& initial,
                 int mode, const std::optional<std::string>& answer);
    void prompt(const std::string& message, const std::string& initial,
                const std::optional<std::string>& answer);
    void console(const std::string& text);
    void menuEvent(const MenuEvent& event);  // "  looked up menu ...", "  defined command ..."
    void stopCheck(bool stop);
    void dialogShown(int dialogNumber, const Dialog& dialog);
    void dialogAct(const Dialog& dialog, const DialogAct& act);
    void dialogUpdated(const Dialog& dialog, const std::vector<int>& changedItems);
    void dialogClosed(int dialogNumber, const Dialog& dialog, int item);
    void dialogRemoved(const Dialog& dialog);  // "  closed dialog DSP_..."
    void scriptError(const std::string& message);
    // The host's own line: "host: cannot open PATH: REASON".
    void openFailed(const std::string& path, const std::string& reason);
    // "changed: a.hdoc, Untitled1 (Variable list)", or "changed: nothing".
    void documentsChanged(const std::vector<std::string>& names);
    void note(const std::string& text);  // anything else worth a line

    const std::string& text() const { return text_; }

    // Text in double quotes with \" \\ \n \t \r and other control characters escaped; UTF-8 is
    // kept as it is, so that Japanese texts stay readable.
    static std::string quote(const std::string& text);
    // The text with every path below the base folder written relative to it, with "/".
    std::string relative(const std::string& text) const;
    // One item's value as it appears in a dialog's lines; empty for items without a value.
    static std::string itemValue(const DialogItem& item);
    static std::string alertKindName(int kind);
    // A menu or command as defined: menu "color" label "color" in "!HostMainMenu".
    static std::string menuEntry(const MenuEvent& definition);
    // The loader's error without the file name it starts with ("FILE: " or "FILE:"), so that a
    // line naming the file does not name it twice.
    static std::string reasonOf(const std::string& error, const std::string& path);

  private:
    void line(const std::string& text);
    std::string q(const std::string& text) const { return quote(relative(text)); }

    std::string base_;
    std::ostream* echo_ = nullptr;
    std::string text_;
};

}  // namespace hostsim
