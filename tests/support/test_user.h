// A user of hostsim for tests in one process: it answers from queues the test fills and notes
// what the host showed it. Once a queue is empty the answer is the quiet one: an alert accepted
// (or the answer set for its kind), a chooser or prompt cancelled, no dialog act, no stop.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/ui/user.h"

namespace testsupport {

class TestUser : public hostsim::User {
  public:
    std::deque<int> alertAnswers;
    std::map<int, int> alertAnswerForKind;  // by alert kind, when alertAnswers is empty
    std::deque<bool> stops;
    std::deque<std::optional<std::string>> chooserAnswers;
    std::deque<std::optional<std::string>> promptAnswers;
    std::deque<hostsim::DialogAct> dialogActs;

    std::vector<std::string> alerts;  // their texts; a script error as "error: " and its message
    std::vector<std::string> consoleLines;

    int alert(int kind, const std::string& text) override {
        alerts.push_back(text);
        if (!alertAnswers.empty()) return next(alertAnswers);
        auto answer = alertAnswerForKind.find(kind);
        return answer == alertAnswerForKind.end() ? 0 : answer->second;
    }
    std::optional<std::string> chooseFile(const std::string&, const std::string&,
                                          const std::string&, int) override {
        return chooserAnswers.empty() ? std::nullopt : next(chooserAnswers);
    }
    std::optional<std::string> prompt(const std::string&, const std::string&) override {
        return promptAnswers.empty() ? std::nullopt : next(promptAnswers);
    }
    void dialogShown(int, const hostsim::Dialog&) override {}
    std::optional<hostsim::DialogAct> nextDialogAct(int, const hostsim::Dialog&) override {
        if (dialogActs.empty()) return std::nullopt;
        return next(dialogActs);
    }
    bool stopRequested() override { return !stops.empty() && next(stops); }
    void console(const std::string& text) override { consoleLines.push_back(text); }
    void scriptError(const std::string& message) override { alerts.push_back("error: " + message); }

  private:
    template <typename T>
    static T next(std::deque<T>& queue) {
        T front = std::move(queue.front());
        queue.pop_front();
        return front;
    }
};

}  // namespace testsupport
