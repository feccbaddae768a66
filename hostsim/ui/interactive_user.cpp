#include "hostsim/ui/interactive_user.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "hostsim/ui/words.h"

namespace hostsim {
namespace {

const char* kDialogHelp =
    "  choose ITEM ENTRY   select the entry ENTRY (its number from 0, or its text; -1 clears)\n"
    "                      of the list ITEM\n"
    "  radio ITEM          switch the radio button ITEM on\n"
    "  type ITEM TEXT      set the text of the text box ITEM to TEXT (the rest of the line)\n"
    "  press ITEM          press the push button ITEM\n"
    "  enter | escape      press the default | the cancel button (Ctrl-D: escape)\n"
    "  close               close the window (its close box): no button, no item event\n"
    "  show                show the dialog again\n"
    "ITEM is an item's number, a button's text or the label beside the item; a text with blanks\n"
    "goes in quotes (type \"Variable format name\" Product).\n";

// A line to print: the transcript's own text of the event just written.
std::string lastLineOf(const Transcript& t) {
    // Works on a view, so dropping the final newline leaves the transcript as it is. With "a\nb\n"
    // the view shrinks to "a\nb" and the result is "b"; a text with a single line comes back
    // whole. The result is a copy and outlives later writes to the transcript.
    std::string_view text = t.text();
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    size_t cut = text.rfind('\n');
    return std::string(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

constexpr int kNoteAlert = 3;  // the alert that asks nothing
// The line after a note of the plug-in (the transcript has none).
const char* kMessageHint =
    "  (what this note means, what to check and what to do: docs/messages.md)";

// One line of describe() for an item that is not a radio button. An item without a value gives an
// empty string, so it vanishes from the listing instead of leaving a bare number. An item that is
// both the default and the cancel item gets both marks.
std::string itemLine(const Dialog& dialog, const DialogItem& item) {
    std::string value = item.kind == kItemPushButton
                            ? "button " + Transcript::quote(item.control.text)
                            : Transcript::itemValue(item);
    if (value.empty()) return {};
    if (item.number == dialog.defaultItem) value += " (enter)";
    if (item.number == dialog.cancelItem) value += " (escape)";
    std::string label = item.label.empty() ? "" : item.label + ": ";
    return "  " + std::to_string(item.number) + ": " + label + value + "\n";
}

// A radio group on one line: its numbers, its label, each button with its state.
std::string groupLine(const Dialog& dialog, const std::vector<int>& group) {
    // The group must not be empty, because its label is taken from the first button, and each
    // number in it must belong to an item of this dialog, since the pointers are used without a
    // check.
    std::string numbers, buttons;
    for (int number : group) {
        const DialogItem* b = dialog.item(number);
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
        buttons += (buttons.empty() ? "" : "  ") + std::string(b->state == 1 ? "(•) " : "( ) ") +
                   b->control.text;
    }
    const std::string& label = dialog.item(group.front())->label;
    return "  " + numbers + ": " + (label.empty() ? "" : label + ": ") + buttons + "\n";
}

// Accepts the whole word or its first letter, in lower case only: "y" and "yes" match "yes", while
// "Y" or "ye" do not, and alert() then asks again.
bool isAnswer(const std::string& line, const char* word) {
    return line == word || line == std::string(word).substr(0, 1);
}

}  // namespace

std::optional<std::string> InteractiveUser::read(const std::string& question) {
    // The question that meets the end is not counted, only those after it: the kRunawayLimit-th of
    // them ends the process before anything is read. The flush matters because _Exit runs no
    // destructors or exit handlers.
    if (inputGone_ && ++askedAfterEnd_ >= kRunawayLimit) {
        out_ << "\nhostsim: the input has ended and the plug-in keeps asking; giving up\n"
             << std::flush;
        std::_Exit(1);
    }
    auto line = reader_->read(question);
    // A recoverable end cancels just this question. Any other end sets inputGone_, which is never
    // reset and from then on makes stopRequested() answer true.
    if (!line && !reader_->endIsRecoverable()) inputGone_ = true;
    return line;
}

std::string InteractiveUser::describe(const Dialog& dialog) {
    std::string out = "[dialog] " + dialog.caption + "\n";
    std::set<int> shown;
    for (const auto& item : dialog.items) {
        // The first button of a radio group prints the whole group, so the group's other buttons,
        // met later in the list, have to be skipped.
        if (shown.count(item.number)) continue;
        if (item.kind != kItemRadioButton) {
            out += itemLine(dialog, item);
            continue;
        }
        std::vector<int> group = dialog.radioGroup(item.number);
        shown.insert(group.begin(), group.end());
        out += groupLine(dialog, group);
    }
    return out;
}

int InteractiveUser::alert(int kind, const std::string& text) {
    out_ << "[" << Transcript::alertKindName(kind) << "] " << text << "\n";
    if (kind == kNoteAlert && text != "Processing ended.") out_ << kMessageHint << "\n";
    int answer = 0;
    if (kind != kNoteAlert) {
        answer = 1;
        for (;;) {
            auto line = read(kind == 4 ? "yes or no? [y/n] " : "OK or cancel? [y/n] ");
            if (!line) {  // Ctrl-D: declined, and the person is told which answer that is
                out_ << (kind == 4 ? "(Ctrl-D: answered No)\n" : "(Ctrl-D: answered Cancel)\n");
                break;
            }
            if (isAnswer(*line, "yes")) {
                answer = 0;
                break;
            }
            if (isAnswer(*line, "no")) break;
        }
    }
    transcript_.alert(kind, text, answer);
    return answer;
}

std::optional<std::string> InteractiveUser::chooseFile(const std::string& title,
                                                       const std::string& directory,
                                                       const std::string& initial, int mode) {
    out_ << "[chooser] " << title << " (directory \"" << directory << "\", initial \"" << initial
         << "\", mode " << mode << ")\n";
    auto line = read("path (empty line or Ctrl-D cancels): ");
    if (!line) out_ << "(Ctrl-D: the chooser is cancelled)\n";
    std::optional<std::string> answer;
    // Blanks around the path are dropped (completion ends a path with one). A path in quotes is
    // taken as the shell's commands take it ("my list.hdoc"); one with blanks needs none here.
    size_t first = line ? line->find_first_not_of(" \t") : std::string::npos;
    if (first != std::string::npos)
        answer = line->substr(first, line->find_last_not_of(" \t") - first + 1);
    std::vector<Word> words;
    std::string why;
    if (answer && (answer->front() == '"' || answer->front() == '\'') &&
        splitWords(*answer, &words, &why) && words.size() == 1)
        answer = words[0].text;
    transcript_.chooser(title, directory, initial, mode, answer);
    return answer;
}

std::optional<std::string> InteractiveUser::prompt(const std::string& message,
                                                   const std::string& initial) {
    out_ << "[prompt] " << message << " (initial \"" << initial << "\")\n";
    auto line = read("answer (a single ! or Ctrl-D cancels): ");
    if (!line) out_ << "(Ctrl-D: the prompt is cancelled)\n";
    std::optional<std::string> answer;
    if (line && *line != "!") answer = *line;
    transcript_.prompt(message, initial, answer);
    return answer;
}

void InteractiveUser::dialogShown(int dialogNumber, const Dialog& dialog) {
    transcript_.dialogShown(dialogNumber, dialog);
    out_ << describe(dialog);
    out_ << "Acts (\"help\" lists them): choose, radio, type, press, enter, escape, close, show\n";
}

bool InteractiveUser::parseAct(const std::string& line, const Dialog& dialog, DialogAct* act,
                               std::string* why) {
    std::vector<Word> words;
    if (!splitWords(line, &words, why)) return false;
    *act = DialogAct{};
    std::string verb = words.empty() ? "" : words[0].text;
    if ((verb == "enter" || verb == "escape" || verb == "close") && words.size() == 1) {
        act->kind = verb == "enter"    ? DialogAct::Enter
                    : verb == "escape" ? DialogAct::Escape
                                       : DialogAct::Close;
        return true;
    }
    struct Form {
        const char* verb;
        DialogAct::Kind kind;
        int itemKind;
        size_t words;  // with the verb; 0: the rest of the line is the last argument
        const char* usage;
    };
    static const Form kForms[] = {
        {"choose", DialogAct::Choose, kItemScrollList, 3, "choose ITEM ENTRY"},
        {"radio", DialogAct::Radio, kItemRadioButton, 2, "radio ITEM"},
        {"press", DialogAct::Press, kItemPushButton, 2, "press ITEM"},
        {"type", DialogAct::Type, kItemTextBox, 0, "type ITEM TEXT"},
        {"enter", DialogAct::Enter, 0, 1, "enter"},
        {"escape", DialogAct::Escape, 0, 1, "escape"},
        {"close", DialogAct::Close, 0, 1, "close"},
    };
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if (verb == f.verb) form = &f;
    if (!form) {
        *why = "unknown act \"" + verb + "\"";
        return false;
    }
    std::string usage = std::string("usage: ") + form->usage;
    if (form->words ? words.size() != form->words : words.size() < 2) return *why = usage, false;
    act->kind = form->kind;
    // An item by number (its kind is checked when the act is carried out) or by name.
    if (auto number = parseInteger(words[1].text, 0, 1000000)) {
        act->item = static_cast<int>(*number);
    } else if (words[1].quoted || !parseInteger(words[1].text, INT64_MIN, INT64_MAX)) {
        act->item = dialog.findItem(words[1].text, form->itemKind);
        if (act->item < 0) {
            *why = "the dialog has no item " + Transcript::quote(words[1].text) + "; " + usage;
            return false;
        }
    } else {
        return *why = usage, false;
    }
    if (act->kind == DialogAct::Type) {
        act->text = restAfter(line, words[1]);
        return true;
    }
    if (act->kind != DialogAct::Choose) return true;
    if (auto entry = parseInteger(words[2].text, -1, 1000000)) {
        act->index = static_cast<int>(*entry);
        return true;
    }
    const DialogItem* list = dialog.item(act->item);
    for (size_t i = 0; list && i < list->labels.size(); ++i)
        if (list->labels[i] == words[2].text) return act->index = static_cast<int>(i), true;
    *why = "item " + std::to_string(act->item) + " has no entry " +
           Transcript::quote(words[2].text) + "; " + usage;
    return false;
}

// Keeps asking until a line parses, so it always returns an act. The end of input becomes Escape,
// echoed as if it had been typed, and the dialog can close by its cancel path.
std::optional<DialogAct> InteractiveUser::nextDialogAct(int, const Dialog& dialog) {
    for (;;) {
        auto line = read("dialog> ");
        if (!line) {
            out_ << "escape\n";
            DialogAct escape;
            escape.kind = DialogAct::Escape;
            return escape;
        }
        // Covers the empty line that a Ctrl-C at the prompt yields: the question is simply asked
        // again.
        if (line->find_first_not_of(' ') == std::string::npos) continue;
        if (*line == "help") {
            out_ << kDialogHelp;
            continue;
        }
        if (*line == "show") {
            out_ << describe(dialog);
            continue;
        }
        DialogAct act;
        std::string why;
        if (parseAct(*line, dialog, &act, &why)) return act;
        out_ << why << "\n";
    }
}

void InteractiveUser::dialogActTaken(int, const Dialog& dialog, const DialogAct& act) {
    transcript_.dialogAct(dialog, act);
}

void InteractiveUser::dialogUpdated(int, const Dialog& dialog,
                                    const std::vector<int>& changedItems) {
    transcript_.dialogUpdated(dialog, changedItems);
    for (int number : changedItems)
        if (const DialogItem* item = dialog.item(number))
            if (auto value = Transcript::itemValue(*item); !value.empty())
                out_ << "  now " << number << ": " << value << "\n";
}

void InteractiveUser::dialogRemoved(const Dialog& dialog) {
    transcript_.dialogRemoved(dialog);
}

void InteractiveUser::dialogClosed(int dialogNumber, const Dialog& dialog, int item) {
    transcript_.dialogClosed(dialogNumber, dialog, item);
    out_ << "[dialog closed]\n";
}

void InteractiveUser::actRefused(const std::string& why) {
    out_ << "not possible: " << why << "\n";
}

bool InteractiveUser::stopRequested() {
    // Nobody is left to answer once the input has ended for good: the command comes back.
    bool stop = takeInterrupt() || inputGone_;
    transcript_.stopCheck(stop);
    if (stop) out_ << "[stop] asked to stop (Ctrl-C)\n";
    return stop;
}

void InteractiveUser::componentOpened(int index, int count, const std::string& path) {
    // Progress for the screen only: the transcript shortens the path but records nothing. The
    // flush shows the line before the work that follows.
    out_ << "[" << index << "/" << count << "] " << transcript_.relative(path) << "\n"
         << std::flush;
}

void InteractiveUser::console(const std::string& text) {
    transcript_.console(text);
    // Adds a newline only where the text lacks one, so the next output starts on its own line.
    out_ << "[console] " << text << (!text.empty() && text.back() == '\n' ? "" : "\n");
}

void InteractiveUser::openFailed(const std::string& path, const std::string& reason) {
    transcript_.openFailed(path, reason);
    // The line just recorded is shown again, so the screen and the transcript use the same words.
    out_ << lastLineOf(transcript_) << "\n";
}

void InteractiveUser::documentsChanged(const std::vector<std::string>& names) {
    // The transcript names every one; the screen a few and the count of the rest.
    transcript_.documentsChanged(names);
    if (names.size() <= kNamedChanges + 1) return void(out_ << lastLineOf(transcript_) << "\n");
    out_ << "changed: " << names.size() << " documents: ";
    for (size_t i = 0; i < kNamedChanges; ++i)
        out_ << (i ? ", " : "") << transcript_.relative(names[i]);
    out_ << " and " << names.size() - kNamedChanges << " more\n";
}

void InteractiveUser::scriptError(const std::string& message) {
    transcript_.scriptError(message);
    out_ << "[problem] " << message << "\n";
}

void InteractiveUser::menuEvent(const MenuEvent& event) {
    transcript_.menuEvent(event);
}

}  // namespace hostsim
