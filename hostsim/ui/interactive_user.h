// The user as a person at the terminal: the host's questions are asked on the output stream and
// answered on the input stream. Everything also goes into the transcript.
#pragma once

#include <istream>
#include <ostream>

#include "hostsim/ui/transcript.h"
#include "hostsim/ui/user.h"

namespace hostsim {

class InteractiveUser : public User {
  public:
    InteractiveUser(std::istream& in, std::ostream& out, Transcript& transcript)
        : in_(in), out_(out), transcript_(transcript) {}

    int alert(int kind, const std::string& text) override;
    std::optional<std::string> chooseFile(const std::string& title, const std::string& directory,
                                          const std::string& initial, int mode) override;
    std::optional<std::string> prompt(const std::string& message,
                                      const std::string& initial) override;
    void dialogShown(int dialogNumber, const Dialog& dialog) override;
    std::optional<DialogAct> nextDialogAct(int dialogNumber, const Dialog& dialog) override;
    void dialogActTaken(int dialogNumber, const Dialog& dialog, const DialogAct& act) override;
    void dialogUpdated(int dialogNumber, const Dialog& dialog,
                       const std::vector<int>& changedItems) override;
    void dialogClosed(int dialogNumber, const Dialog& dialog, int item) override;
    void dialogRemoved(const Dialog& dialog) override;
    void actRefused(const std::string& why) override;
    bool stopRequested() override;
    void console(const std::string& text) override;
    void menuEvent(const MenuEvent& event) override;
    void scriptError(const std::string& message) override;

    // Parses one line of the dialog commands (choose, radio, type, press, enter, escape); false
    // with *why when the line is not one of them.
    static bool parseAct(const std::string& line, DialogAct* act, std::string* why);

  private:
    // One line from the input; nullopt at its end.
    std::optional<std::string> readLine(const std::string& question);
    void printDialog(const Dialog& dialog);

    std::istream& in_;
    std::ostream& out_;
    Transcript& transcript_;
};

}  // namespace hostsim
