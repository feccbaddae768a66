#include "hostsim/ui/transcript.h"

#include "hostsim/printable.h"

#include <cstdio>

namespace hostsim {
namespace {

// Gives, for example, item 2 "OK", or just the number when the dialog has no such item or its
// control has no text.
std::string itemRef(const Dialog& dialog, int number) {
    std::string ref = "item " + std::to_string(number);
    const DialogItem* item = dialog.item(number);
    if (item && !item->control.text.empty()) ref += " " + Transcript::quote(item->control.text);
    return ref;
}

// The quote characters are included so that a path inside a quoted text ends at its closing quote.
bool endsPathRun(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '\'';
}

// Replaces base + separator by nothing and turns the backslashes of the rest of that path into
// slashes, for every occurrence of base written with the given separator.
std::string stripBase(const std::string& text, const std::string& base, char sep) {
    // back() on an empty string is undefined, so this test must come before the prefix is built.
    if (base.empty()) return text;
    std::string prefix = base;
    if (prefix.back() != sep) prefix += sep;
    std::string out;
    size_t pos = 0;
    for (;;) {
        // With base "/w/run" and separator '/', the text "open /w/run/a\b.txt now" becomes "open
        // a/b.txt now". Backslashes outside such a path are kept.
        size_t hit = text.find(prefix, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        size_t i = hit + prefix.size();
        for (; i < text.size() && !endsPathRun(text[i]); ++i)
            out += text[i] == '\\' ? '/' : text[i];
        // The search resumes behind the path just copied, so a base that occurs again inside that
        // path is not removed.
        pos = i;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

}  // namespace

std::string Transcript::quote(const std::string& text) {
    std::string out = "\"";
    // The bytes are read as unsigned: where char is signed, the bytes of UTF-8 letters would be
    // negative, pass the test for control characters and be escaped. As it is, they are copied
    // unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    // Byte 0x01 becomes \x01, four characters and the terminator, which fit in the
                    // buffer.
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Transcript::relative(const std::string& text) const {
    if (base_.empty()) return text;
    std::string out = stripBase(text, base_, '/');
    // The second pass finds the base written with backslashes: for "/w/run" it looks for
    // "\w\run\", so "\w\run\sub\a.txt" also becomes "sub/a.txt". It is skipped when the base has
    // no slash, since the spelling would be the same.
    std::string windowsBase = base_;
    for (char& c : windowsBase)
        if (c == '/') c = '\\';
    if (windowsBase != base_) out = stripBase(out, windowsBase, '\\');
    return out;
}

std::string Transcript::alertKindName(int kind) {
    switch (kind) {
        case 0:
            return "confirm";
        case 3:
            return "note";
        case 4:
            return "yes/no";
        default:
            return "kind " + std::to_string(kind);
    }
}

// An empty result means that this kind of item has no value to show; dialogShown() and
// dialogUpdated() leave such items out.
std::string Transcript::itemValue(const DialogItem& item) {
    switch (item.kind) {
        case kItemTextBox:
            return "text " + quote(item.text);
        case kItemRadioButton:
            return "radio " + quote(item.control.text) + (item.state == 1 ? " on" : " off");
        case kItemScrollList: {
            std::string out = "list [";
            for (size_t i = 0; i < item.labels.size(); ++i)
                out += (i ? ", " : "") + quote(item.labels[i]);
            out += "] selected ";
            // The state is an index into the labels. Labels a and b with state 1 give selected 1
            // "b", state -1 gives "none", and state 5 gives "5 (no entry)" without touching the
            // labels.
            if (item.state >= 0 && static_cast<size_t>(item.state) < item.labels.size())
                return out + std::to_string(item.state) + " " + quote(item.labels[item.state]);
            return out + (item.state == -1 ? "none" : std::to_string(item.state) + " (no entry)");
        }
        default:
            return {};
    }
}

void Transcript::line(const std::string& raw) {
    // One line, whatever the strings in it hold.
    std::string text = printable(raw);
    text_ += text;
    text_ += '\n';
    if (echo_) *echo_ << text << '\n' << std::flush;
}

void Transcript::step(const std::string& what) {
    line("> " + relative(what));
}

void Transcript::note(const std::string& text) {
    line(relative(text));
}

void Transcript::alert(int kind, const std::string& text, int answer) {
    line("alert " + alertKindName(kind) + " " + q(text) + " -> " +
         (answer == 0 ? "accepted" : "declined"));
}

void Transcript::chooser(const std::string& title, const std::string& directory,
                         const std::string& initial, int mode,
                         const std::optional<std::string>& answer) {
    line("chooser " + q(title) + " directory " + q(directory) + " initial " + q(initial) +
         " mode " + std::to_string(mode) + " -> " + (answer ? q(*answer) : "cancelled"));
}

void Transcript::prompt(const std::string& message, const std::string& initial,
                        const std::optional<std::string>& answer) {
    line("prompt " + q(message) + " initial " + q(initial) + " -> " +
         (answer ? q(*answer) : "cancelled"));
}

void Transcript::console(const std::string& text) {
    line("console " + q(text));
}

// Shared by the "defined" and "refused" lines, so both describe an entry alike. The shortcut is
// added for commands only, and an empty one shows as "".
std::string Transcript::menuEntry(const MenuEvent& e) {
    std::string in = e.menu.empty() ? "in no menu" : "in " + quote(e.menu);
    std::string what = e.kind == MenuEvent::DefineCommand
                           ? "command " + std::to_string(e.number) + " " + quote(e.name)
                           : "menu " + quote(e.name);
    std::string entry = what + " label " + quote(e.label) + " " + in;
    if (e.kind == MenuEvent::DefineCommand) entry += " shortcut " + quote(e.shortcut);
    return entry;
}

void Transcript::menuEvent(const MenuEvent& e) {
    // A result of 0 is success for each kind of event. A failed lookup reads "not found", while a
    // refused definition shows its number.
    if (e.kind == MenuEvent::LookUp)
        return line("  looked up menu " + quote(e.name) + (e.result == 0 ? "" : " -> not found"));
    if (e.result == 0) return line("  defined " + menuEntry(e));
    line("  refused " + menuEntry(e) + " -> " + std::to_string(e.result));
}

void Transcript::stopCheck(bool stop) {
    line(std::string("stop check -> ") + (stop ? "stop" : "go on"));
}

void Transcript::dialogShown(int dialogNumber, const Dialog& dialog) {
    line("dialog " + std::to_string(dialogNumber) + " " + dialog.name + " " + q(dialog.caption) +
         " shown");
    for (const auto& item : dialog.items) {
        std::string value = itemValue(item);
        if (!value.empty()) line("  item " + std::to_string(item.number) + " " + relative(value));
    }
}

void Transcript::dialogAct(const Dialog& dialog, const DialogAct& act) {
    switch (act.kind) {
        case DialogAct::Choose: {
            std::string what = "  act choose item " + std::to_string(act.item);
            const DialogItem* list = dialog.item(act.item);
            if (act.index < 0 || !list || static_cast<size_t>(act.index) >= list->labels.size())
                return line(what + " none");
            return line(what + " entry " + std::to_string(act.index) + " " +
                        q(list->labels[act.index]));
        }
        case DialogAct::Radio:
            return line("  act radio " + itemRef(dialog, act.item));
        case DialogAct::Type:
            return line("  act type item " + std::to_string(act.item) + " " + q(act.text));
        case DialogAct::Press:
            return line("  act press " + itemRef(dialog, act.item));
        case DialogAct::Enter:
            return line("  act enter: " + itemRef(dialog, dialog.defaultItem));
        case DialogAct::Escape:
            if (dialog.cancelItem < 0) return line("  act escape");
            return line("  act escape: " + itemRef(dialog, dialog.cancelItem));
        case DialogAct::Close:
            return line("  act close");
    }
}

void Transcript::dialogUpdated(const Dialog& dialog, const std::vector<int>& changedItems) {
    for (int number : changedItems) {
        const DialogItem* item = dialog.item(number);
        // Numbers the dialog does not know are passed over, so the list of changes may hold more
        // than is written.
        if (!item) continue;
        std::string value = itemValue(*item);
        if (value.empty()) continue;
        line("  now item " + std::to_string(number) + " " + relative(value));
    }
}

void Transcript::dialogClosed(int dialogNumber, const Dialog& dialog, int item) {
    std::string text = "dialog " + std::to_string(dialogNumber) + " closed";
    // A negative item means that no item closed the dialog, and the "by" part is left out.
    if (item >= 0) text += " by " + itemRef(dialog, item);
    line(text);
}

void Transcript::dialogRemoved(const Dialog& dialog) {
    line("  closed dialog " + dialog.name);
}

void Transcript::scriptError(const std::string& message) {
    line("script error: " + relative(message));
}

}  // namespace hostsim

namespace hostsim {

// Removes a leading path so that openFailed() does not name it twice: "a.txt: no access" with path
// "a.txt" gives "no access". The colon must follow at once, so "a.txt.bak: no access" is returned
// whole, as is an error that consists of the path alone.
std::string Transcript::reasonOf(const std::string& error, const std::string& path) {
    if (path.empty() || error.compare(0, path.size(), path) != 0) return error;
    if (error.size() <= path.size() || error[path.size()] != ':') return error;
    size_t start = path.size() + 1;
    // One blank after the colon is dropped; further ones stay in the reason.
    if (start < error.size() && error[start] == ' ') ++start;
    return error.substr(start);
}

void Transcript::openFailed(const std::string& path, const std::string& reason) {
    // The path is cut from the reason before relative() shortens it, because the comparison needs
    // both spellings as they were given.
    line("host: cannot open " + relative(path) + ": " + relative(reasonOf(reason, path)));
}

void Transcript::documentsChanged(const std::vector<std::string>& names) {
    std::string text = "changed: ";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + relative(names[i]);
    // An empty list still writes a line, "changed: nothing", so the event stays visible.
    line(names.empty() ? text + "nothing" : text);
}

}  // namespace hostsim
