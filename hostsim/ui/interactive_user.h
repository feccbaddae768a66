// The user as a person at the terminal: the host's questions are asked on the output stream and
// answered by lines from a LineReader. Everything also goes into the transcript. The end of input
// (Ctrl-D) cancels the question it meets; Ctrl-C makes the next stop check answer "stop", and so
// does every stop check once the input has ended for good (a pipe).
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "hostsim/ui/line_reader.h"
#include "hostsim/ui/transcript.h"
#include "hostsim/ui/user.h"

namespace hostsim {

class InteractiveUser : public User {
  public:
    InteractiveUser(LineReader& reader, std::ostream& out, Transcript& transcript)
        : reader_(&reader), out_(out), transcript_(transcript) {}
    // Reads plain lines from in.
    InteractiveUser(std::istream& in, std::ostream& out, Transcript& transcript)
        : owned_(std::make_unique<StreamLineReader>(in, out)),
          reader_(owned_.get()),
          out_(out),
          transcript_(transcript) {}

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
    void openFailed(const std::string& path, const std::string& reason) override;
    void documentsChanged(const std::vector<std::string>& names) override;
    void componentOpened(int index, int count, const std::string& path) override;
    void scriptError(const std::string& message) override;

    // Parses one line of the dialog acts (choose, radio, type, press, enter, escape) for this
    // dialog: ITEM is an item number, a button's text or the label beside the item; ENTRY an
    // entry number or its text. False with *why when the line is none of them.
    static bool parseAct(const std::string& line, const Dialog& dialog, DialogAct* act,
                         std::string* why);
    // The dialog as the person sees it: each item with its label and kind, radio groups on one
    // line ("9, 10: Color Set: (•) Yes  ( ) No").
    static std::string describe(const Dialog& dialog);

    // Questions asked after the input ended for good before the process gives up (a plug-in that
    // keeps asking would otherwise never come back).
    static constexpr int kRunawayLimit = 1000;
    // Changed documents the "changed:" line names before it counts the rest.
    static constexpr size_t kNamedChanges = 10;

  private:
    // One answer; notes when the input has ended for good.
    std::optional<std::string> read(const std::string& question);

    std::unique_ptr<LineReader> owned_;
    LineReader* reader_;
    std::ostream& out_;
    Transcript& transcript_;
    bool inputGone_ = false;
    int askedAfterEnd_ = 0;
};

}  // namespace hostsim
