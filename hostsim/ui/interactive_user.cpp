#include "hostsim/ui/interactive_user.h"

#include <sstream>

namespace hostsim {
namespace {

const char* kDialogHelp =
    "  choose ITEM ENTRY   select entry ENTRY (from 0; -1 clears) of the list ITEM\n"
    "  radio ITEM          switch the radio button ITEM on\n"
    "  type ITEM TEXT      set the text of the text box ITEM to TEXT (the rest of the line)\n"
    "  press ITEM          press the push button ITEM\n"
    "  enter | escape      press the default | the cancel button\n"
    "  show                show the dialog again\n";

bool readInt(std::istringstream& words, int* out) {
    long long v = 0;
    if (!(words >> v) || v < -1 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

std::optional<std::string> InteractiveUser::readLine(const std::string& question) {
    out_ << question << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
        out_ << "\n";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int InteractiveUser::alert(int kind, const std::string& text) {
    out_ << "[" << Transcript::alertKindName(kind) << "] " << text << "\n";
    int answer = 0;
    if (kind != 3) {
        answer = 1;
        for (;;) {
            auto line = readLine(kind == 4 ? "yes or no? [y/n] " : "OK or cancel? [y/n] ");
            if (!line) break;
            if (*line == "y" || *line == "yes") {
                answer = 0;
                break;
            }
            if (*line == "n" || *line == "no") break;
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
    auto line = readLine("path (empty line cancels): ");
    std::optional<std::string> answer;
    if (line && !line->empty()) answer = *line;
    transcript_.chooser(title, directory, initial, mode, answer);
    return answer;
}

std::optional<std::string> InteractiveUser::prompt(const std::string& message,
                                                   const std::string& initial) {
    out_ << "[prompt] " << message << " (initial \"" << initial << "\")\n";
    auto line = readLine("answer (a single ! cancels): ");
    std::optional<std::string> answer;
    if (line && *line != "!") answer = *line;
    transcript_.prompt(message, initial, answer);
    return answer;
}

void InteractiveUser::printDialog(const Dialog& dialog) {
    out_ << "[dialog] " << dialog.caption << "\n";
    for (const auto& item : dialog.items) {
        std::string value = Transcript::itemValue(item);
        if (item.kind == kItemPushButton) value = "button \"" + item.control.text + "\"";
        if (item.number == dialog.defaultItem) value += " (enter)";
        if (item.number == dialog.cancelItem) value += " (escape)";
        if (!value.empty()) out_ << "  " << item.number << ": " << value << "\n";
    }
}

void InteractiveUser::dialogShown(int dialogNumber, const Dialog& dialog) {
    transcript_.dialogShown(dialogNumber, dialog);
    printDialog(dialog);
    out_ << "Acts (\"help\" lists them): choose, radio, type, press, enter, escape, show\n";
}

bool InteractiveUser::parseAct(const std::string& line, DialogAct* act, std::string* why) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    *act = DialogAct{};
    if (verb == "enter" || verb == "escape") {
        act->kind = verb == "enter" ? DialogAct::Enter : DialogAct::Escape;
        return true;
    }
    const char* usage = nullptr;
    if (verb == "choose") {
        act->kind = DialogAct::Choose;
        if (readInt(words, &act->item) && readInt(words, &act->index)) return true;
        usage = "choose ITEM ENTRY";
    } else if (verb == "radio" || verb == "press") {
        act->kind = verb == "radio" ? DialogAct::Radio : DialogAct::Press;
        if (readInt(words, &act->item)) return true;
        usage = verb == "radio" ? "radio ITEM" : "press ITEM";
    } else if (verb == "type") {
        act->kind = DialogAct::Type;
        if (readInt(words, &act->item)) {
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
            act->text = rest;
            return true;
        }
        usage = "type ITEM TEXT";
    }
    *why = usage ? std::string("usage: ") + usage : "unknown act \"" + verb + "\"";
    return false;
}

std::optional<DialogAct> InteractiveUser::nextDialogAct(int, const Dialog& dialog) {
    for (;;) {
        auto line = readLine("dialog> ");
        if (!line) return std::nullopt;
        if (line->empty()) continue;
        if (*line == "help") {
            out_ << kDialogHelp;
            continue;
        }
        if (*line == "show") {
            printDialog(dialog);
            continue;
        }
        DialogAct act;
        std::string why;
        if (parseAct(*line, &act, &why)) return act;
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
    auto line = readLine("[stop?] stop the running command? [y/N] ");
    bool stop = line && (*line == "y" || *line == "yes");
    transcript_.stopCheck(stop);
    return stop;
}

void InteractiveUser::console(const std::string& text) {
    transcript_.console(text);
    out_ << "[console] " << text << "\n";
}

void InteractiveUser::scriptError(const std::string& message) {
    transcript_.scriptError(message);
    out_ << "[problem] " << message << "\n";
}

void InteractiveUser::menuEvent(const MenuEvent& event) {
    transcript_.menuEvent(event);
}

}  // namespace hostsim
