#include "hostsim/ui/scripted_user.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "hostsim/io/system_path.h"

namespace hostsim {
namespace {

// The phrases complete a message of take(), as in "answer 3 is a prompt answer". The return after
// the switch covers a value outside the enumerators.
const char* kindName(ScriptAnswer::Kind kind) {
    switch (kind) {
        case ScriptAnswer::Alert:
            return "an alert answer";
        case ScriptAnswer::Chooser:
            return "a chooser answer";
        case ScriptAnswer::Prompt:
            return "a prompt answer";
        case ScriptAnswer::DialogRun:
            return "a dialog answer";
        case ScriptAnswer::Stop:
            return "a stop answer";
    }
    return "an answer";
}

std::string answerRef(int number) {
    return "answer " + std::to_string(number);
}

}  // namespace

ScriptedUser::ScriptedUser(std::vector<ScriptAnswer> answers, std::string folder,
                           Transcript& transcript)
    : answers_(answers.begin(), answers.end()),
      folder_(std::move(folder)),
      transcript_(transcript) {
    // _Exit runs no destructors or exit handlers, so stdout is flushed by hand before it.
    runaway_ = [] {
        std::fputs("hostsim: the plug-in keeps asking after the script failed; giving up\n",
                   stderr);
        std::fflush(stdout);
        std::_Exit(1);
    };
}

// The entry in errors_ is what makes failed() true, so a call from outside this class also ends
// the use of the script's answers.
void ScriptedUser::scriptError(const std::string& message) {
    errors_.push_back(message);
    transcript_.scriptError(message);
}

// The test is for equality so that the handler runs once, at count 1000, even if it returns and
// the counting goes on.
void ScriptedUser::countAfterFailure() {
    if (++afterFailure_ == kRunawayLimit && runaway_) runaway_();
}

std::optional<ScriptAnswer> ScriptedUser::take(ScriptAnswer::Kind kind, const std::string& question,
                                               const std::string& asked) {
    // After a failure the queue is left alone, so answersLeft() still tells how far the script
    // got.
    if (failed()) {
        countAfterFailure();
        return std::nullopt;
    }
    if (answers_.empty()) {
        scriptError("the host asks " + question + ", but the script has no answer left");
        return std::nullopt;
    }
    const ScriptAnswer& next = answers_.front();
    if (next.kind != kind) {
        scriptError("the host asks " + question + ", but " + answerRef(next.number) + " is " +
                    kindName(next.kind));
        return std::nullopt;
    }
    // The texts must be equal to the last character. As with a wrong kind, the answer stays at the
    // front and is still among the remaining ones.
    if (next.expect && *next.expect != asked) {
        scriptError(answerRef(next.number) + " expects " + Transcript::quote(*next.expect) +
                    ", but the host asks " + question);
        return std::nullopt;
    }
    // next refers into the deque and would dangle after pop_front, so the answer is copied first.
    ScriptAnswer answer = next;
    answers_.pop_front();
    return answer;
}

int ScriptedUser::alert(int kind, const std::string& text) {
    // A note has one button and its answer means nothing: it is acknowledged without an answer.
    if (kind == 3) {
        transcript_.alert(kind, text, 0);
        if (failed()) countAfterFailure();
        return 0;
    }
    std::string question =
        "alert " + Transcript::alertKindName(kind) + " " + Transcript::quote(text);
    auto answer = take(ScriptAnswer::Alert, question, text);
    // 0 means accepted and 1 declined; a missing answer counts as declined. take() has written its
    // script error by now, so in the transcript the error stands before the alert it belongs to.
    int result = answer && answer->yes ? 0 : 1;
    transcript_.alert(kind, text, result);
    return result;
}

std::optional<std::string> ScriptedUser::chooseFile(const std::string& title,
                                                    const std::string& directory,
                                                    const std::string& initial, int mode) {
    auto answer = take(ScriptAnswer::Chooser, "the chooser " + Transcript::quote(title), title);
    std::optional<std::string> typed = answer ? answer->value : std::nullopt;
    transcript_.chooser(title, directory, initial, mode, typed);
    if (!typed) return std::nullopt;
    std::filesystem::path p = pathOf(*typed);
    if (p.is_absolute() || folder_.empty()) return *typed;
    return genericUtf8Path((pathOf(folder_) / p).lexically_normal());
}

std::optional<std::string> ScriptedUser::prompt(const std::string& message,
                                                const std::string& initial) {
    auto answer = take(ScriptAnswer::Prompt, "a prompt " + Transcript::quote(message), message);
    std::optional<std::string> typed = answer ? answer->value : std::nullopt;
    transcript_.prompt(message, initial, typed);
    return typed;
}

void ScriptedUser::dialogShown(int dialogNumber, const Dialog& dialog) {
    transcript_.dialogShown(dialogNumber, dialog);
    std::string question =
        "dialog " + std::to_string(dialogNumber) + " " + Transcript::quote(dialog.caption);
    auto answer = take(ScriptAnswer::DialogRun, question, dialog.caption);
    if (!answer) {
        // dialogClosed() pops one entry for each dialog, so an unanswered dialog needs one too, or
        // closing it would drop the acts of the dialog around it. The number 0 reaches no message,
        // because take() has already recorded a failure.
        dialogs_.push_back({0, {}});
        return;
    }
    dialogs_.push_back({answer->number, {answer->acts.begin(), answer->acts.end()}});
}

std::optional<DialogAct> ScriptedUser::resolve(const ScriptAct& act, const Dialog& dialog) {
    DialogAct out;
    out.kind = act.kind;
    out.item = act.item;
    out.text = act.text;
    out.index = act.entry;
    if (!act.itemText.empty()) {
        struct Wanted {
            DialogAct::Kind act;
            int kind;
            const char* name;
        };
        static const Wanted kWanted[] = {{DialogAct::Radio, kItemRadioButton, "radio button "},
                                         {DialogAct::Press, kItemPushButton, "push button "},
                                         {DialogAct::Type, kItemTextBox, "text box "},
                                         {DialogAct::Choose, kItemScrollList, "scroll list "}};
        // An act kind that is not in the table is looked up as a push button.
        const Wanted* wanted = &kWanted[1];
        for (const Wanted& w : kWanted)
            if (w.act == act.kind) wanted = &w;
        out.item = dialog.findItem(act.itemText, wanted->kind);
        if (out.item < 0) {
            scriptError("dialog " + Transcript::quote(dialog.caption) + " has no " + wanted->name +
                        Transcript::quote(act.itemText));
            return std::nullopt;
        }
    }
    if (act.label) {
        const DialogItem* list = dialog.item(out.item);
        // The label replaces the entry number of the act. The first equal label wins: "b" in a, b,
        // b gives 1. An unknown item leaves -1 and ends in the same error as an unknown label.
        out.index = -1;
        if (list)
            for (size_t i = 0; i < list->labels.size() && out.index < 0; ++i)
                if (list->labels[i] == *act.label) out.index = static_cast<int>(i);
        if (out.index < 0) {
            scriptError("item " + std::to_string(out.item) + " of dialog " +
                        Transcript::quote(dialog.caption) + " has no entry " +
                        Transcript::quote(*act.label));
            return std::nullopt;
        }
    }
    return out;
}

std::optional<DialogAct> ScriptedUser::nextDialogAct(int dialogNumber, const Dialog& dialog) {
    if (failed() || dialogs_.empty()) {
        countAfterFailure();
        return std::nullopt;
    }
    // Bound by reference, so that pop_front below shortens the stored queue.
    auto& [number, acts] = dialogs_.back();
    if (acts.empty()) {
        scriptError(answerRef(number) + ": its acts ran out while dialog " +
                    std::to_string(dialogNumber) + " " + Transcript::quote(dialog.caption) +
                    " is still up");
        return std::nullopt;
    }
    // The act is used up before its names are looked up; one that cannot be resolved is not tried
    // again.
    ScriptAct act = acts.front();
    acts.pop_front();
    return resolve(act, dialog);
}

void ScriptedUser::dialogActTaken(int, const Dialog& dialog, const DialogAct& act) {
    transcript_.dialogAct(dialog, act);
}

void ScriptedUser::dialogUpdated(int, const Dialog& dialog, const std::vector<int>& changedItems) {
    transcript_.dialogUpdated(dialog, changedItems);
}

void ScriptedUser::dialogRemoved(const Dialog& dialog) {
    transcript_.dialogRemoved(dialog);
}

void ScriptedUser::dialogClosed(int dialogNumber, const Dialog& dialog, int item) {
    transcript_.dialogClosed(dialogNumber, dialog, item);
    if (dialogs_.empty()) return;
    // Bound by value, because pop_back destroys the entry while the message below still needs it.
    auto [number, acts] = dialogs_.back();
    dialogs_.pop_back();
    // After a failure, leftover acts merely follow from the cancelled dialog, so they make no
    // second error.
    if (!acts.empty() && !failed())
        scriptError(answerRef(number) + ": " + std::to_string(acts.size()) +
                    " act(s) left after dialog " + std::to_string(dialogNumber) + " closed");
}

// A check with no stop answer at the front yields false and is no script error. With the answers
// "stop no, stop yes" the first check goes on and the second stops. After a failure the result is
// true, to bring the plug-in back to the host.
bool ScriptedUser::stopRequested() {
    bool stop = false;
    if (failed()) {
        countAfterFailure();
        stop = true;
    } else if (!answers_.empty() && answers_.front().kind == ScriptAnswer::Stop) {
        stop = answers_.front().yes;
        answers_.pop_front();
    }
    transcript_.stopCheck(stop);
    return stop;
}

void ScriptedUser::console(const std::string& text) {
    transcript_.console(text);
    // Output asks nothing, but it is counted so that a plug-in printing in an endless loop after a
    // failure reaches the limit too.
    if (failed()) countAfterFailure();
}

void ScriptedUser::menuEvent(const MenuEvent& event) {
    transcript_.menuEvent(event);
}

}  // namespace hostsim
