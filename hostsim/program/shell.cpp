// `hostsim shell`: the host at the terminal, a person answering whatever the plug-in asks. One
// table of commands drives the parsing, the help, the usage lines and the completion.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "hostsim/printable.h"
#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/model/model.h"
#include "hostsim/program/account.h"
#include "hostsim/program/program.h"
#include "hostsim/render/report.h"
#include "hostsim/ui/interactive_user.h"
#include "hostsim/ui/line_reader.h"
#include "hostsim/ui/transcript.h"
#include "hostsim/ui/words.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// What the words of a command name, for completion.
enum class Complete { Nothing, Path, OpenFile, CommandNumber, MenuEntry };

// No line at all counts as no, and so does anything but exactly "y" or "yes", such as "Y". Callers
// can thus pass on what read() gave without a test of their own.
bool isYes(const std::optional<std::string>& line) {
    return line && (*line == "y" || *line == "yes");
}

// Names a and b give "a, b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Files and folders on disk whose path begins with word; folders end in "/".
std::vector<std::string> pathsStartingWith(const std::string& word) {
    // The word is cut after its last slash: "docs/re" gives the folder "docs/" and the stem "re",
    // while "re" gives no folder and is looked up in the current one.
    size_t slash = word.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    std::string stem = slash == std::string::npos ? word : word.substr(slash + 1);
    std::vector<std::string> out;
    std::error_code ec;
    // The forms with an error code keep a folder that is missing or cannot be read from throwing
    // in the middle of a key press; the loop then ends with what it has found so far.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Names with a leading dot are left out until the person types the dot, which makes the
        // stem non-empty.
        if (name.compare(0, stem.size(), stem) != 0 || (stem.empty() && name[0] == '.')) continue;
        // The folder goes back in front, since complete() keeps just the candidates that begin
        // with the whole word as typed.
        out.push_back(folder + name + (it->is_directory(ec) ? "/" : ""));
    }
    // A directory is read in no set order, so sorting keeps the candidates steady.
    std::sort(out.begin(), out.end());
    return out;
}

// The plug-in's commands as `help` lists them: numbers, whether it asks first, what it does. The
// same rows as the table "Commands" of the README (a test holds them alike).
struct PluginCommand {
    const char* numbers;
    const char* confirmation;
    const char* what;
};
// clang-format off
const PluginCommand kPluginCommands[] = {
    {"1, 2", "yes",
     "set variables from a \"Variable list\" (1) or \"No trans\" (2) list: each marked row's text is found in the active document and, in a dialog, turned into a variable"},
    {"3, 20 / 4, 21", "no",
     "turn the selected text into a variable of a matching format (translated / named by its own text), importing the format from a list when the document has none"},
    {"7", "yes",
     "write a chosen language column of a list into the definitions of the active document"},
    {"8", "no",
     "turn the variables named in a list back into plain text"},
    {"9", "no",
     "delete the variable formats no variable of the active document uses"},
    {"10", "yes",
     "take the red review marks off the variables and delete the colour \"red\""},
    {"11", "no",
     "the beta notice"},
    {"12, 14, 65", "yes, yes, no",
     "commands 7, 9 and 55 on every document of the active book"},
    {"13", "yes",
     "collect the variables of the active book into two new, sorted list documents"},
    {"55", "no",
     "the menu command color > set: mark user variables red, \"Numeric\" text blue, cross-references green"},
};
// clang-format on

// The text, and blanks after it up to width (one at least).
std::string padded(const std::string& text, size_t width) {
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

class Shell {
  public:
    Shell(LineReader& reader, std::ostream& out, std::ostream& err)
        : reader_(reader),
          out_(out),
          err_(err),
          user_(reader, out, transcript_),
          recorder_(user_, transcript_),
          host_(recorder_) {
        std::error_code ec;
        transcript_.setBaseFolder(fs::current_path(ec).string());
    }

    int run(const ShellOptions& options) {
        std::string error;
        std::string connected;  // told after the files, which the first line names
        if (host_.loadClient(options.client, &error)) {
            connected = "plug-in connected: ApiClientInit -> " +
                        std::to_string(host_.clientInitResult()) + "\n";
            host_.initialize(1);
        } else {
            err_ << "hostsim: " << printable(error) << " (going on without a plug-in)\n";
        }
        std::vector<std::string> opened;
        for (const auto& f : options.files) {
            if (host_.open(f, &error)) {
                opened.push_back(transcript_.relative(f));
                continue;
            }
            err_ << "hostsim: " << printable(error) << "\n";
            host_.quit();
            return kExitBadInput;
        }
        out_ << (opened.empty() ? "hostsim shell: no file opened (open PATH opens one)"
                                : "hostsim shell: opened " + joined(opened))
             << "\n"
             << connected << "Type help for the commands.\n";
        int status = kExitOk;
        while (!leaving_) {
            atPrompt_ = true;
            auto line = reader_.read("hostsim> ");
            atPrompt_ = false;
            if (line) {
                reader_.remember(*line);
                handle(*line);
                continue;
            }
            if (takeInterrupt()) continue;  // Ctrl-C at the prompt abandons the line
            if (reader_.endIsRecoverable()) {
                leaving_ = confirmLeaving();
                continue;
            }
            // The input ended for good: nobody is left to ask.
            auto unsaved = unsavedFiles();
            if (!unsaved.empty()) {
                out_ << "the input ended; not saved: " << printable(joined(unsaved)) << "\n";
                status = kExitFailed;
            }
            break;
        }
        host_.quit();
        return status;
    }

    // Candidates for the word being typed: at the prompt commands first, then what the command
    // takes there; at a question of the plug-in (a file chooser), paths.
    std::vector<std::string> complete(const std::string& before, const std::string& word) {
        // The text before the word is split just as handle() splits a line, so both count the
        // words alike. Whether the split succeeded is not looked at, as a line still being typed
        // may be incomplete.
        std::vector<Word> words;
        std::string why;
        splitWords(before, &words, &why);
        std::vector<std::string> all;
        if (!atPrompt_) {
            all = pathsStartingWith(word);
        } else if (words.empty()) {
            // A command with two forms has two rows, so "select" and "save" are each offered once.
            for (const Row& row : rows())
                if (std::find(all.begin(), all.end(), row.name) == all.end())
                    all.push_back(row.name);
        } else if (const Row* row = find(words[0].text)) {
            // The command itself is one of the words, so the index is that of the argument being
            // typed: after "save 1 " there are two words, the index is 1, and the row's second
            // entry, a path, applies. Arguments from the third on complete to nothing.
            size_t index = words.size() - 1;
            Complete what = index < 2 ? row->complete[index] : Complete::Nothing;
            all = candidates(what, word);
        }
        // candidates() gives numbers without regard to the word, so they are narrowed here: for
        // "1", the numbers 7 and 12 leave "12".
        std::vector<std::string> out;
        for (auto& c : all)
            if (c.compare(0, word.size(), word) == 0) out.push_back(std::move(c));
        return out;
    }

  private:
    using Handler = void (Shell::*)(const std::vector<Word>& args);
    // One form of a command. Where a name has several rows, find() returns the first, so its
    // handler, argument limits and completion serve all the forms; the later rows add lines to the
    // help and the usage. The rows of one name must therefore carry limits wide enough for each
    // form.
    struct Row {
        const char* name;
        const char* args;  // as the usage line writes them
        const char* help;  // lines after the first are indented by the help text
        Handler run;
        size_t minArgs, maxArgs;
        Complete complete[2];  // what the first two arguments are
    };
    static const Row kRows[];
    // Inside the class kRows has no known length, so a loop over it here would not compile. The
    // functions go through this span, whose body stands after the table.
    static std::span<const Row> rows();

    // The whole name must match, so "quit!" and "quit" are different commands and abbreviations
    // are not taken. Null means there is no such command.
    static const Row* find(const std::string& name) {
        for (const Row& row : rows())
            if (name == row.name) return &row;
        return nullptr;
    }

    // Each handler can rely on an argument count within its row's limits, as other counts end here
    // with the usage. A blank line does nothing, and a line that cannot be split is answered with
    // the reason.
    void handle(const std::string& line) {
        std::vector<Word> words;
        std::string why;
        if (!splitWords(line, &words, &why)) return void(out_ << why << "\n");
        if (words.empty()) return;
        const Row* row = find(words[0].text);
        if (!row) return void(out_ << "unknown command \"" << words[0].text << "\"; type help\n");
        // Set before the count is checked, because usage() reads it, both from here and from the
        // handlers.
        current_ = row;
        std::vector<Word> args(words.begin() + 1, words.end());
        if (args.size() < row->minArgs || args.size() > row->maxArgs) return usage();
        (this->*row->run)(args);
    }

    // The usage line of the command being run (a line for each of its forms).
    void usage() {
        // Rows are matched by name and not by address, so a wrong `select` prints both of its
        // forms.
        for (const Row& row : rows())
            if (std::string(row.name) == current_->name)
                out_ << "usage: " << row.name << (*row.args ? " " : "") << row.args << "\n";
        if (current_->complete[0] == Complete::Path || current_->complete[1] == Complete::Path)
            out_ << "  (a path with blanks goes in quotes: \"copy of doc.hdoc\")\n";
    }

    std::vector<std::string> candidates(Complete what, const std::string& word) {
        std::vector<std::string> out;
        switch (what) {
            case Complete::Nothing:
                break;
            case Complete::OpenFile:
                // Numbers from 1, as listFiles() prints them, come first; paths follow, since
                // fileRef() takes either.
                for (size_t i = 1; i <= host_.openFiles().size(); ++i)
                    out.push_back(std::to_string(i));
                [[fallthrough]];
            case Complete::Path:
                for (auto& p : pathsStartingWith(word)) out.push_back(std::move(p));
                break;
            case Complete::CommandNumber:
                for (const auto& entry : menuCommands()) out.push_back(std::to_string(entry.first));
                break;
            case Complete::MenuEntry:
                // These are places in the list that `menu` prints, not the plug-in's command
                // numbers.
                for (size_t i = 1; i <= menuCommands().size(); ++i)
                    out.push_back(std::to_string(i));
                break;
        }
        return out;
    }

    // ---- The commands ----

    void help(const std::vector<Word>&) {
        out_ << "Commands:\n";
        for (const Row& row : rows()) {
            std::string head = std::string(row.name) + (*row.args ? " " : "") + row.args;
            out_ << "  " << head << std::string(head.size() < 26 ? 26 - head.size() : 1, ' ');
            for (const char* c = row.help; *c; ++c)
                out_ << *c << (*c == '\n' ? std::string(28, ' ') : "");
            out_ << "\n";
        }
        out_ << "The plug-in's commands (command NUMBER), whether each asks before it starts, what "
                "it "
                "does:\n";
        for (const PluginCommand& c : kPluginCommands)
            out_ << "  " << padded(c.numbers, 15) << padded(c.confirmation, 14) << c.what << "\n";
        out_ << "N is a file's number in `files`. A path or text with blanks goes in quotes.\n"
                "Tab completes commands, command numbers and paths; Up and Ctrl-R recall earlier\n"
                "lines. While a command runs, Ctrl-C asks it to stop at its next stop check; at a\n"
                "question Ctrl-D cancels it.\n";
    }

    // Setting leaving_ does not stop anything by itself; run() sees it once the handler has
    // returned and then quits the host.
    void quit(const std::vector<Word>&) { leaving_ = confirmLeaving(); }
    void quitAnyway(const std::vector<Word>&) { leaving_ = true; }

    void transcript(const std::vector<Word>&) { out_ << transcript_.text(); }

    void open(const std::vector<Word>& args) {
        std::string error;
        // A file that does not open is told by the host's own line.
        if (host_.open(args[0].text, &error)) out_ << "opened " << printable(args[0].text) << "\n";
    }

    void listFiles(const std::vector<Word>&) {
        auto files = host_.openFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            const auto& f = files[i];
            bool active = f.id == host_.activeDocument() || f.id == host_.activeBook();
            out_ << "  " << i + 1 << (active ? " *" : "  ") << (f.changed ? "+ " : "  ")
                 << (f.isBook ? "book " : "doc  ") << printable(nameOf(f.id)) << "\n";
        }
        if (files.empty()) out_ << "  nothing is open\n";
    }

    // When there is no such file, fileRef() has already said so.
    void activate(const std::vector<Word>& args) {
        if (VsObjectId id = fileRef(args[0])) host_.activate(id);
    }

    void select(const std::vector<Word>& args) {
        VsObjectId doc = host_.activeDocument();
        if (!doc) return void(out_ << "no active document\n");
        std::string error;
        bool ok = false;
        if (!args[0].quoted && parseInteger(args[0].text, INT64_MIN, INT64_MAX)) {
            // select P FROM TO
            std::optional<int64_t> n[3];
            for (size_t i = 0; i < 3 && i < args.size(); ++i)
                n[i] = parseInteger(args[i].text, 0, INT32_MAX);
            if (args.size() != 3 || !n[0] || !n[1] || !n[2]) return usage();
            ok = host_.selectInParagraph(doc, static_cast<int>(*n[0]), static_cast<int>(*n[1]),
                                         static_cast<int>(*n[2]), &error);
        } else {
            // select TEXT [N]
            std::optional<int64_t> n = 1;
            if (args.size() == 2) n = parseInteger(args[1].text, 1, INT32_MAX);
            if (args.size() > 2 || !n) return usage();
            ok = host_.selectOccurrence(doc, args[0].text, static_cast<int>(*n), &error);
        }
        out_ << (ok ? "selected" : printable(error)) << "\n";
    }

    void command(const std::vector<Word>& args) {
        // The range is that of int, so the cast below loses nothing. Negative numbers are let
        // through to the host.
        auto number = parseInteger(args[0].text, INT32_MIN, INT32_MAX);
        if (!number) return usage();
        runCommand(static_cast<int>(*number));
    }

    void menu(const std::vector<Word>& args) {
        auto entries = menuCommands();
        if (args.empty()) {
            for (size_t i = 0; i < entries.size(); ++i)
                out_ << "  " << i + 1 << ": " << menuLine(entries[i].first) << "\n";
            if (entries.empty()) out_ << "  the plug-in defined no menu command\n";
            return;
        }
        auto k = parseInteger(args[0].text, 1, static_cast<int64_t>(entries.size()));
        if (!k) {
            out_ << "no menu entry " << args[0].text << " (menu lists " << entries.size() << ")\n";
            return usage();
        }
        runCommand(entries[*k - 1].first);
    }

    void show(const std::vector<Word>& args) {
        VsObjectId id = args.empty() ? host_.activeDocument() : fileRef(args[0]);
        // Without an argument the active book is the second choice, when no document is active. A
        // reference that was given but not found does not fall back, so a mistyped name does not
        // show some other file.
        if (!id && args.empty()) id = host_.activeBook();
        if (!id) return void(out_ << (args.empty() ? "nothing is active\n" : ""));
        out_ << host_.show(id);
    }

    void save(const std::vector<Word>& args) {
        if (args.size() == 1 && !args[0].quoted && args[0].text == "all") return saveAll();
        VsObjectId id = args.empty() ? host_.activeDocument() : fileRef(args[0]);
        if (!id) return void(out_ << (args.empty() ? "no active document\n" : ""));
        std::string own = ownPath(id);
        std::string to = args.size() == 2 ? args[1].text : "";
        if (to.empty() && own.empty())
            return void(out_ << printable(nameOf(id)) << " has no file yet: save N PATH\n");
        std::string target = to.empty() ? own : to;
        VsObjectId holder = host_.findOpen(target);
        bool ownFile = !own.empty() && holder == id;
        std::error_code ec;
        if (holder && holder != id) {
            // The session never holds two documents of one path: the one open there goes.
            std::string question =
                transcript_.relative(target) + " is open as file " +
                std::to_string(numberOf(holder)) + ": replace its file and close it" +
                (isChanged(holder) ? " (its changes are lost)" : "") + "? [y/N] ";
            if (!isYes(reader_.read(question))) return void(out_ << "not saved\n");
        } else if (!ownFile && fs::exists(target, ec) &&
                   !isYes(reader_.read(transcript_.relative(target) +
                                       " exists and is another file: replace it? [y/N] "))) {
            return void(out_ << "not saved\n");
        }
        std::string error;
        if (!host_.save(id, to, &error)) return void(out_ << printable(error) << "\n");
        std::string closed;
        if (holder && holder != id) {
            closed = "closed file " + std::to_string(numberOf(holder)) +
                     ", which was open there (the numbers after it move up)\n";
            host_.services()->close(host_.services(), holder, 1);
        }
        if (own.empty()) host_.adoptPath(id, to);
        out_ << "saved " << printable(transcript_.relative(target));
        if (!own.empty() && !ownFile)
            out_ << " (a copy; " << printable(nameOf(id)) << " itself is "
                 << (isChanged(id) ? "still not saved)" : "unchanged)");
        out_ << "\n" << closed;
    }

    // Every changed file that has a file of its own; a new document needs a name first.
    void saveAll() {
        bool any = false;
        // Books after the documents, the chapters before the master documents that link them.
        std::vector<OpenFile> files = host_.openFiles();
        std::stable_partition(files.begin(), files.end(), [](const OpenFile& f) { return !f.isBook; });
        for (const auto& f : files) {
            if (!f.changed) continue;
            any = true;
            if (f.path.empty()) {
                out_ << printable(nameOf(f.id)) << " has no file yet: save N PATH\n";
                continue;
            }
            std::string error;
            out_ << printable(host_.save(f.id, "", &error) ? "saved " + nameOf(f.id) : error) << "\n";
        }
        if (!any) out_ << "nothing is changed\n";
    }

    // The document as it is in the session against its file: "-" the file, "+" the session.
    void diff(const std::vector<Word>& args) {
        VsObjectId id = fileRef(args[0]);
        if (!id) return;
        std::string path = ownPath(id);
        if (path.empty()) return void(out_ << nameOf(id) << " has no file yet: save N PATH\n");
        Model disk;
        std::string error;
        VsObjectId old = loadFile(disk, path, &error);
        if (!old) return void(out_ << "cannot read " << transcript_.relative(error) << "\n");
        std::string d = lineDiff(showObject(disk, old), host_.show(id));
        if (d.empty()) return void(out_ << nameOf(id) << " is as its file has it\n");
        out_ << "--- " << nameOf(id) << " on disk\n+++ " << nameOf(id) << " in hostsim\n" << d;
        if (!d.empty() && d.back() != '\n') out_ << "\n";
    }

    // Reads a file again from disk, dropping what the session changed in it (asks first).
    void revert(const std::vector<Word>& args) {
        VsObjectId id = fileRef(args[0]);
        if (!id) return;
        std::string path = ownPath(id);
        std::string name = nameOf(id);
        if (path.empty()) return void(out_ << name << " has no file to read again\n");
        if (isChanged(id) &&
            !isYes(reader_.read("revert " + name + " to its file? what changed is lost [y/N] ")))
            return void(out_ << "not reverted\n");
        // The file must read before the document goes.
        Model check;
        std::string error;
        if (!loadFile(check, path, &error))
            return void(out_ << "cannot read " << transcript_.relative(error) << "\n");
        // It comes back at its place in `files`, so that its number stays.
        Model& model = host_.model();
        VsObjectId next = 0;
        for (auto it = model.openOrder.begin(); it != model.openOrder.end(); ++it)
            if (*it == id && ++it != model.openOrder.end()) next = *it;
        if (host_.services()->close(host_.services(), id, 1) != 0)
            return void(out_ << "cannot close " << name << "\n");
        VsObjectId again = host_.open(path, &error);
        if (!again) return void(out_ << error << "\n");
        if (next && model.openOrder.erase(again)) model.openOrder.insertBefore(next, again);
        auto files = host_.openFiles();
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].id == again)
                out_ << "read " << i + 1 << " " << name << " again from its file\n";
    }

    // The session so far as a review page: the transcript with its dialogs, and each changed
    // document against its file.
    void report(const std::vector<Word>& args) {
        render::RunReport page(host_, recorder_, transcript_, "hostsim shell session",
                               "What the session did so far; documents not saved yet are "
                               "compared with their files.");
        std::string error;
        if (!writeFileAtomically(args[0].text, page.sessionHtml(), &error))
            return void(out_ << error << "\n");
        out_ << "wrote " << transcript_.relative(args[0].text) << "\n";
    }

    // ---- Helpers ----

    void runCommand(int number) {
        if (!host_.clientConnected()) return void(out_ << "no plug-in is connected\n");
        takeInterrupt();  // a Ctrl-C from before the command is no request to stop it
        struct Before {
            uint64_t revision;
            DocumentSummary summary;
        };
        std::map<VsObjectId, Before> before;
        const Model& model = host_.model();
        for (const auto& f : host_.openFiles()) {
            host_.ensureLoaded(f.id);  // a chapter a walk let go: its summary is of what it holds
            if (const Document* d = model.doc(f.id))
                before.emplace(f.id, Before{d->revision, summarize(model, *d)});
        }
        transcript_.step("command " + std::to_string(number));
        uint64_t calls = host_.callCount();
        host_.command(number);
        // Every command of the plug-in asks the host something; a number it does not answer
        // comes back without a word.
        if (host_.callCount() == calls)
            out_ << "the plug-in did nothing for command " << number
                 << ": it is none of its commands (help lists them)\n";
        account(before);
    }

    // Documents a command changed that the account names one by one; the rest are counted.
    static constexpr size_t kAccounted = 10;

    // Per document the command changed, what it did (see account.h), against the document as it
    // was before the command, or its file when the command opened it.
    template <class Before>
    void account(const std::map<VsObjectId, Before>& before) {
        const Model& model = host_.model();
        auto files = host_.openFiles();
        size_t shown = 0, more = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            const Document* d = model.doc(files[i].id);
            if (!d) continue;
            auto was = before.find(files[i].id);
            if (was != before.end() ? was->second.revision == d->revision : d->revision == 0)
                continue;
            if (shown == kAccounted) {
                ++more;
                continue;
            }
            ++shown;
            host_.ensureLoaded(files[i].id);
            d = model.doc(files[i].id);
            DocumentSummary after = summarize(model, *d);
            std::vector<std::string> lines;
            if (was != before.end()) {
                lines = accountLines(was->second.summary, after);
            } else if (d->path.empty()) {
                lines = newDocumentLines(after);
            } else {
                Model disk;
                std::string error;
                const Document* old = disk.doc(loadFile(disk, d->path, &error));
                lines = old ? accountLines(summarize(disk, *old), after)
                            : std::vector<std::string>{"its file cannot be read: " +
                                                       transcript_.relative(error)};
            }
            if (lines.empty())
                lines.push_back("no definition, format, variable or mark changed (diff " +
                                std::to_string(i + 1) + " shows what did)");
            out_ << "  " << i + 1 << " " << nameOf(files[i].id) << "\n";
            for (const auto& l : lines) out_ << "      " << l << "\n";
        }
        if (more)
            out_ << "  and " << more << " more changed document" << (more == 1 ? "" : "s")
                 << " (files lists them; diff N shows one)\n";
    }

    // An open file by its number in `files` or its path; 0 with a message when there is none.
    VsObjectId fileRef(const Word& ref) {
        auto files = host_.openFiles();
        // An unquoted word of digits alone is a number in the list; a file named "2" has to be
        // written in quotes.
        bool digits = !ref.quoted && !ref.text.empty() &&
                      ref.text.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            if (auto n = parseInteger(ref.text, 1, static_cast<int64_t>(files.size())))
                return files[*n - 1].id;
            out_ << "no open file " << ref.text << " (files lists " << files.size() << ")\n";
            // The usage printed is that of the command that asked, through current_.
            usage();
            return 0;
        }
        if (VsObjectId id = host_.findOpen(ref.text)) return id;
        out_ << "no open file " << ref.text << "\n";
        return 0;
    }

    // For messages, not for lookup: a path below the base folder is shortened, and a document
    // without any name gets a placeholder.
    std::string nameOf(VsObjectId id) const {
        std::string name = host_.displayName(id);
        return name.empty() ? "(new document)" : transcript_.relative(name);
    }

    // Empty both for a new document and for an id that is not open; save() takes an empty result
    // as "has no file yet".
    std::string ownPath(VsObjectId id) const {
        for (const auto& f : host_.openFiles())
            if (f.id == id) return f.path;
        return {};
    }

    // The file's number in `files` (from 1); 0 when it is not open.
    size_t numberOf(VsObjectId id) const {
        auto files = host_.openFiles();
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].id == id) return i + 1;
        return 0;
    }

    bool isChanged(VsObjectId id) const {
        for (const auto& f : host_.openFiles())
            if (f.id == id) return f.changed;
        return false;
    }

    std::vector<std::string> unsavedFiles() const {
        std::vector<std::string> out;
        for (const auto& f : host_.openFiles())
            if (f.changed) out.push_back(nameOf(f.id));
        return out;
    }

    // True when the shell may end: nothing is unsaved, or the person says so. Ctrl-D at the
    // question cancels it (the shell goes on) unless the input has ended for good.
    bool confirmLeaving() {
        auto unsaved = unsavedFiles();
        if (unsaved.empty()) return true;
        out_ << "not saved: " << printable(joined(unsaved)) << "\n";
        auto answer = reader_.read("leave without saving them? [y/N] (quit! leaves at once) ");
        if (!answer && !reader_.endIsRecoverable()) return true;
        return isYes(answer);
    }

    // A menu command as a person finds it: "command 55: color > set (shortcut \!YV)".
    std::string menuLine(int number) const {
        const Model& m = host_.model();
        for (VsObjectId id : m.commands) {
            const Command* c = m.get<Command>(id, Kind::Command);
            if (!c || c->number != number) continue;
            std::string path = c->label.empty() ? c->tag : c->label;
            for (const Menu* menu = m.get<Menu>(c->menu, Kind::Menu); menu;
                 menu = m.get<Menu>(menu->parent, Kind::Menu)) {
                if (menu->tag.rfind('!', 0) == 0) break;  // the host's own menu bar
                path = (menu->label.empty() ? menu->tag : menu->label) + " > " + path;
            }
            std::string out = "command " + std::to_string(number) + ": " + path;
            if (!c->shortcut.empty()) out += " (shortcut " + c->shortcut + ")";
            return out;
        }
        return "command " + std::to_string(number);
    }

    // The commands among the plug-in's menu entries ("command N ..."), with their numbers.
    std::vector<std::pair<int, std::string>> menuCommands() const {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& e : host_.menuCommands()) {
            // Entries that do not begin with "command " are dropped, so places in this list can
            // differ from places in the host's. completion and `menu` both count in this one.
            if (e.rfind("command ", 0) != 0) continue;
            // The number starts at 8, after "command ". In "command 12 Title" the next blank is at
            // 10, so two characters, "12", are taken. Without a further blank the length becomes
            // very large and the rest of the entry is used.
            std::string digits = e.substr(8, e.find(' ', 8) - 8);
            if (auto n = parseInteger(digits, INT32_MIN, INT32_MAX))
                out.push_back({static_cast<int>(*n), e});
        }
        return out;
    }

    LineReader& reader_;
    std::ostream& out_;
    std::ostream& err_;
    Transcript transcript_;
    InteractiveUser user_;
    render::RunRecorder recorder_;  // keeps the dialogs for `report`
    Host host_;
    // Null until the first known command; usage() follows it without a test, so it may be called
    // only once handle() has set it.
    const Row* current_ = nullptr;
    bool leaving_ = false;
    bool atPrompt_ = false;  // reading a command, not answering a question
};

using C = Complete;
// One row per command form: name, arguments, help, handler, fewest and most arguments, and what
// the first two arguments complete to.
// clang-format off
const Shell::Row Shell::kRows[] = {
    {"files", "", "list the open documents and books (* active, + changed)",
     &Shell::listFiles, 0, 0, {C::Nothing, C::Nothing}},
    {"open", "PATH", "open a document or book (.hdoc .hbook .odt .fodt .odm); it comes to the front",
     &Shell::open, 1, 1, {C::Path, C::Nothing}},
    {"activate", "N|PATH", "bring an open file to the front",
     &Shell::activate, 1, 1, {C::OpenFile, C::Nothing}},
    {"select", "P FROM TO",
     "select characters [FROM, TO) of paragraph P (from 0) of the\nactive document",
     &Shell::select, 1, 3, {C::Nothing, C::Nothing}},
    {"select", "\"TEXT\" [N]", "select the N-th (default 1st) occurrence of TEXT",
     &Shell::select, 1, 3, {C::Nothing, C::Nothing}},
    {"command", "N", "run the plug-in's command number N",
     &Shell::command, 1, 1, {C::CommandNumber, C::Nothing}},
    {"menu", "[K]", "list the plug-in's menu commands, or run the K-th of them",
     &Shell::menu, 0, 1, {C::MenuEntry, C::Nothing}},
    {"show", "[N|PATH]", "show a file's structure (default: the active document)",
     &Shell::show, 0, 1, {C::OpenFile, C::Nothing}},
    {"save", "[N|PATH] [TO]",
     "save a file to its own path, or a copy to TO (asks before it\nreplaces another file)",
     &Shell::save, 0, 2, {C::OpenFile, C::Path}},
    {"save", "all", "save every changed file that has one of its own",
     &Shell::save, 0, 2, {C::OpenFile, C::Path}},
    {"diff", "N|PATH", "what changed in a document: its file against the session",
     &Shell::diff, 1, 1, {C::OpenFile, C::Nothing}},
    {"revert", "N|PATH", "read a file again from disk (asks when it has changes)",
     &Shell::revert, 1, 1, {C::OpenFile, C::Nothing}},
    {"report", "OUT.html", "write the session so far as a review page",
     &Shell::report, 1, 1, {C::Path, C::Nothing}},
    {"transcript", "", "print the transcript so far",
     &Shell::transcript, 0, 0, {C::Nothing, C::Nothing}},
    {"help", "", "this text",
     &Shell::help, 0, 0, {C::Nothing, C::Nothing}},
    {"quit", "", "leave (asks first when a file is changed and not saved)",
     &Shell::quit, 0, 0, {C::Nothing, C::Nothing}},
    {"quit!", "", "leave at once, without saving",
     &Shell::quitAnyway, 0, 0, {C::Nothing, C::Nothing}},
    {"exit", "", "the same as quit",
     &Shell::quit, 0, 0, {C::Nothing, C::Nothing}},
};
// clang-format on

std::span<const Shell::Row> Shell::rows() {
    // The table's length is known at this point, so the span covers all rows and a new row needs
    // no count to be updated.
    return kRows;
}

}  // namespace

// The reader and the shell need each other: the shell is built on a reader, and the terminal
// reader completes through the shell. The pointer, captured by reference, closes the circle, and
// until it is set completion offers nothing.
int runShell(const ShellOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    Shell* shell = nullptr;
    std::unique_ptr<LineReader> reader;
    if (options.terminal)
        reader = makeTerminalReader([&shell](const std::string& before, const std::string& word) {
            return shell ? shell->complete(before, word) : std::vector<std::string>{};
        });
    // The argument tells whether a terminal was asked for but no terminal reader was made, so this
    // must come before the next line puts a stream reader in its place.
    if (options.terminal) installInterruptHandler(!reader);
    // Serves input that is not a terminal as well as a terminal for which no reader could be made.
    if (!reader) reader = std::make_unique<StreamLineReader>(in, out);
    // Declared after the reader, so it is destroyed first and its reference to the reader holds to
    // the end.
    Shell theShell(*reader, out, err);
    shell = &theShell;
    return theShell.run(options);
}

}  // namespace hostsim
