// The user as a scenario script plays it: every question the host asks takes the script's next
// answer, in order. A question the script does not answer, or answers otherwise than it expects,
// is a script error: the run fails, and from then on every question is answered as cancelled so
// that the plug-in comes back to the host quickly.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "hostsim/ui/scenario.h"
#include "hostsim/ui/transcript.h"
#include "hostsim/ui/user.h"

namespace hostsim {

class ScriptedUser : public User {
  public:
    // answers: the scenario's, in order; folder: where the chooser's relative answers resolve.
    ScriptedUser(std::vector<ScriptAnswer> answers, std::string folder, Transcript& transcript);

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
    bool stopRequested() override;
    void console(const std::string& text) override;
    void menuEvent(const MenuEvent& event) override;
    void openFailed(const std::string& path, const std::string& reason) override {
        transcript_.openFailed(path, reason);
    }
    void documentsChanged(const std::vector<std::string>& names) override {
        transcript_.documentsChanged(names);
    }
    void scriptError(const std::string& message) override;

    bool failed() const { return !errors_.empty(); }
    const std::vector<std::string>& errors() const { return errors_; }
    // Answers nothing asked for; the runner reports them after the run.
    size_t answersLeft() const { return answers_.size(); }
    const std::deque<ScriptAnswer>& remainingAnswers() const { return answers_; }

    // Called once when the plug-in keeps asking long after the script failed; the default ends
    // the process (exit status 1) after printing the transcript's last lines to stderr.
    void onRunaway(std::function<void()> handler) { runaway_ = std::move(handler); }
    // Questions answered after a failure before the run counts as runaway.
    static constexpr int kRunawayLimit = 1000;

  private:
    // The next answer when it is of this kind (and expects this text, if it says so); otherwise
    // records a script error and answers nullopt.
    std::optional<ScriptAnswer> take(ScriptAnswer::Kind kind, const std::string& question,
                                     const std::string& asked);
    void countAfterFailure();
    std::optional<DialogAct> resolve(const ScriptAct& act, const Dialog& dialog);

    std::deque<ScriptAnswer> answers_;
    std::string folder_;
    Transcript& transcript_;
    std::vector<std::string> errors_;
    // The acts left of each dialog that is up, innermost last.
    std::vector<std::pair<int, std::deque<ScriptAct>>> dialogs_;
    int afterFailure_ = 0;
    std::function<void()> runaway_;
};

}  // namespace hostsim
