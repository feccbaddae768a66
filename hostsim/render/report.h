// A scenario run as a page: the transcript in order with each dialog drawn as it was shown and
// as it was closed, and for every document the run changed its earlier and later version side
// by side with the changed runs highlighted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostsim/dialogs/dialog.h"
#include "hostsim/ui/transcript.h"
#include "hostsim/ui/user.h"

namespace hostsim {
class Host;
}

namespace hostsim::render {

// Stands between the host and the user of a run: passes everything on unchanged and keeps a
// copy of each dialog when it is shown and when it closes, with its place in the transcript.
class RunRecorder : public User {
  public:
    RunRecorder(User& user, const Transcript& transcript) : user_(user), transcript_(transcript) {}

    struct DialogShot {
        size_t line = 0;  // transcript lines written before the drawing goes in
        int number = 0;
        bool closing = false;
        Dialog dialog;
    };
    const std::vector<DialogShot>& shots() const { return shots_; }

    int alert(int kind, const std::string& text) override { return user_.alert(kind, text); }
    std::optional<std::string> chooseFile(const std::string& title, const std::string& directory,
                                          const std::string& initial, int mode) override {
        return user_.chooseFile(title, directory, initial, mode);
    }
    std::optional<std::string> prompt(const std::string& message,
                                      const std::string& initial) override {
        return user_.prompt(message, initial);
    }
    void dialogShown(int dialogNumber, const Dialog& dialog) override;
    std::optional<DialogAct> nextDialogAct(int dialogNumber, const Dialog& dialog) override {
        return user_.nextDialogAct(dialogNumber, dialog);
    }
    bool stopRequested() override { return user_.stopRequested(); }
    void console(const std::string& text) override { user_.console(text); }
    void menuEvent(const MenuEvent& event) override { user_.menuEvent(event); }
    void openFailed(const std::string& path, const std::string& reason) override {
        user_.openFailed(path, reason);
    }
    void documentsChanged(const std::vector<std::string>& names) override {
        user_.documentsChanged(names);
    }
    void componentOpened(int index, int count, const std::string& path) override {
        user_.componentOpened(index, count, path);
    }
    void dialogRemoved(const Dialog& dialog) override { user_.dialogRemoved(dialog); }
    void dialogActTaken(int dialogNumber, const Dialog& dialog, const DialogAct& act) override {
        user_.dialogActTaken(dialogNumber, dialog, act);
    }
    void dialogUpdated(int dialogNumber, const Dialog& dialog,
                       const std::vector<int>& changedItems) override {
        user_.dialogUpdated(dialogNumber, dialog, changedItems);
    }
    void dialogClosed(int dialogNumber, const Dialog& dialog, int item) override;
    void actRefused(const std::string& why) override { user_.actRefused(why); }
    void scriptError(const std::string& message) override { user_.scriptError(message); }

  private:
    void keep(int dialogNumber, const Dialog& dialog, bool closing);

    User& user_;
    const Transcript& transcript_;
    std::vector<DialogShot> shots_;
    size_t counted_ = 0;  // bytes of the transcript counted so far
    size_t lines_ = 0;    // lines in them
};

// The report of one run. Made right after the run's last step, while every file on disk is
// still as the run found it (the host never writes a file during a run): the earlier version of
// each changed document is read from its file then.
class RunReport {
  public:
    // title: the scenario as the reader knows it; description: the scenario's own words.
    RunReport(const Host& host, const RunRecorder& recorder, const Transcript& transcript,
              std::string title, std::string description);
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // The page, with the run's outcome: passed, or the problems found.
    std::string html(bool passed, const std::vector<std::string>& problems) const;
    // The page without an outcome (a session at the shell, which has nothing to pass).
    std::string sessionHtml() const;

  private:
    std::string page(const std::string& outcome) const;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace hostsim::render
