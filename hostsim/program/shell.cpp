// `hostsim shell`: the host at the terminal, a person answering whatever the plug-in asks.
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "hostsim/host.h"
#include "hostsim/program/program.h"
#include "hostsim/ui/interactive_user.h"
#include "hostsim/ui/transcript.h"

namespace hostsim {
namespace {

const char* kShellHelp =
    "Commands:\n"
    "  files                     list the open documents and books (* active, + changed)\n"
    "  open PATH                 open a document or book (.hdoc .hbook .odt .fodt .odm); it\n"
    "                            comes to the front\n"
    "  activate N|PATH           bring an open file to the front\n"
    "  select P FROM TO          select characters [FROM, TO) of paragraph P (from 0) of the\n"
    "                            active document\n"
    "  select \"TEXT\" [N]         select the N-th (default 1st) occurrence of TEXT\n"
    "  command N                 run the plug-in's command number N\n"
    "  menu [K]                  list the plug-in's menu commands, or run the K-th of them\n"
    "  show [N|PATH]             show a file's structure (default: the active document)\n"
    "  save [N|PATH] [TO]        save a file, to its own path or to TO\n"
    "  transcript                print the transcript so far\n"
    "  help                      this text\n"
    "  quit                      leave (nothing is saved unless asked)\n";

class Shell {
  public:
    Shell(std::istream& in, std::ostream& out, std::ostream& err)
        : in_(in), out_(out), err_(err), user_(in, out, transcript_), host_(user_) {}

    int run(const ShellOptions& options) {
        std::string error;
        if (host_.loadClient(options.client, &error)) {
            out_ << "plug-in connected: ApiClientInit -> " << host_.clientInitResult() << "\n";
            host_.initialize(1);
        } else {
            err_ << "hostsim: " << error << " (going on without a plug-in)\n";
        }
        for (const auto& f : options.files) {
            if (host_.open(f, &error)) continue;
            err_ << "hostsim: " << error << "\n";
            host_.quit();
            return kExitBadInput;
        }
        out_ << "Type help for the commands.\n";
        std::string line;
        while (out_ << "hostsim> " << std::flush, std::getline(in_, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!handle(line)) break;
        }
        host_.quit();
        return kExitOk;
    }

  private:
    bool handle(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words, rest);
        size_t start = rest.find_first_not_of(' ');
        rest = start == std::string::npos ? "" : rest.substr(start);
        if (verb.empty()) return true;
        if (verb == "quit" || verb == "exit") return false;
        if (verb == "help")
            out_ << kShellHelp;
        else if (verb == "files")
            listFiles();
        else if (verb == "open")
            open(rest);
        else if (verb == "activate")
            activate(rest);
        else if (verb == "select")
            select(rest);
        else if (verb == "command")
            command(rest);
        else if (verb == "menu")
            menu(rest);
        else if (verb == "show")
            show(rest);
        else if (verb == "save")
            save(rest);
        else if (verb == "transcript")
            out_ << transcript_.text();
        else
            out_ << "unknown command \"" << verb << "\"; type help\n";
        return true;
    }

    void open(const std::string& path) {
        std::string error;
        if (path.empty()) return void(out_ << "usage: open PATH\n");
        if (host_.open(path, &error))
            out_ << "opened " << path << "\n";
        else
            out_ << error << "\n";
    }

    void listFiles() {
        auto files = host_.openFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            const auto& f = files[i];
            bool active = f.id == host_.activeDocument() || f.id == host_.activeBook();
            out_ << "  " << i + 1 << (active ? " *" : "  ") << (f.changed ? "+ " : "  ")
                 << (f.isBook ? "book " : "doc  ") << (f.path.empty() ? "(new document)" : f.path)
                 << "\n";
        }
        if (files.empty()) out_ << "  nothing is open\n";
    }

    // An open file by its number in `files` or its path; 0 with a message when there is none.
    VsObjectId fileRef(const std::string& ref) {
        auto files = host_.openFiles();
        if (!ref.empty() && ref.find_first_not_of("0123456789") == std::string::npos) {
            size_t n = std::stoul(ref);
            if (n >= 1 && n <= files.size()) return files[n - 1].id;
        } else if (VsObjectId id = host_.findOpen(ref)) {
            return id;
        }
        out_ << "no open file " << ref << "\n";
        return 0;
    }

    void activate(const std::string& ref) {
        if (VsObjectId id = fileRef(ref)) host_.activate(id);
    }

    void select(const std::string& rest) {
        VsObjectId doc = host_.activeDocument();
        if (!doc) return void(out_ << "no active document\n");
        std::string error;
        bool ok = false;
        if (!rest.empty() && rest.front() == '"') {
            size_t close = rest.find('"', 1);
            if (close == std::string::npos) return void(out_ << "usage: select \"TEXT\" [N]\n");
            std::string text = rest.substr(1, close - 1);
            int n = 1;
            std::istringstream tail(rest.substr(close + 1));
            tail >> n;
            ok = host_.selectOccurrence(doc, text, n, &error);
        } else {
            std::istringstream nums(rest);
            int p = 0, from = 0, to = 0;
            if (!(nums >> p >> from >> to)) return void(out_ << "usage: select P FROM TO\n");
            ok = host_.selectInParagraph(doc, p, from, to, &error);
        }
        out_ << (ok ? "selected" : error) << "\n";
    }

    void command(const std::string& rest) {
        std::istringstream nums(rest);
        int number = 0;
        if (!(nums >> number)) return void(out_ << "usage: command N\n");
        transcript_.step("command " + std::to_string(number));
        host_.command(number);
    }

    // The commands among the plug-in's menu entries ("command N ..."), with their numbers.
    std::vector<std::pair<int, std::string>> menuCommands() {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& e : host_.menuCommands())
            if (e.rfind("command ", 0) == 0) out.push_back({std::atoi(e.c_str() + 8), e});
        return out;
    }

    void menu(const std::string& rest) {
        auto entries = menuCommands();
        if (rest.empty()) {
            for (size_t i = 0; i < entries.size(); ++i)
                out_ << "  " << i + 1 << ": " << entries[i].second << "\n";
            if (entries.empty()) out_ << "  the plug-in defined no menu command\n";
            return;
        }
        size_t k = 0;
        std::istringstream(rest) >> k;
        if (k < 1 || k > entries.size()) return void(out_ << "no menu entry " << rest << "\n");
        transcript_.step("command " + std::to_string(entries[k - 1].first));
        host_.command(entries[k - 1].first);
    }

    void show(const std::string& ref) {
        VsObjectId id = ref.empty() ? host_.activeDocument() : fileRef(ref);
        if (!id && ref.empty()) id = host_.activeBook();
        if (!id) return void(out_ << (ref.empty() ? "nothing is active\n" : ""));
        out_ << host_.show(id);
    }

    void save(const std::string& rest) {
        std::istringstream words(rest);
        std::string ref, to;
        words >> ref >> to;
        VsObjectId id = ref.empty() ? host_.activeDocument() : fileRef(ref);
        if (!id) return;
        std::string error;
        out_ << (host_.save(id, to, &error) ? "saved" : error) << "\n";
    }

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    Transcript transcript_;
    InteractiveUser user_;
    Host host_;
};

}  // namespace

int runShell(const ShellOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    Shell shell(in, out, err);
    return shell.run(options);
}

}  // namespace hostsim
