// Invariant: whatever the documents, lists, selection and answers, every command leaves each
// document that was open before it open, reading as it did (each variable read as its definition,
// or as its format's name for the commands that set definitions) with every footnote, marker,
// frame, table and cross-reference still in it, ends, leaves no dialog open, and shows only texts
// that are the plug-in's own.
//
// Each input is made from one seed: random chapters (paragraphs, tables with titles, variables of
// several formats, footnotes, markers, frames, cross-references, multi-byte text, a selection
// with any begin and end), random lists (marked and unmarked rows, empty and duplicate cells,
// several languages), a book of the chapters, and a user who answers every question at random.
// A random sequence of commands then runs on it in hostsim, with the built plug-in, in a process
// of its own (a crash or a run past the call bound is a finding too).
//
// VARSYNC_GENERATOR_RUNS (default 300) inputs from VARSYNC_GENERATOR_SEED (default 1) on; every
// failing seed is printed and appended to VARSYNC_GENERATOR_FAILURES (default
// generator-failures.txt in the working folder). tools/generate.sh runs the long mode.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/dialogs/dialog.h"
#include "hostsim/host.h"
#include "hostsim/model/model.h"
#include "hostsim/ui/user.h"
#include "tests/support/files.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using hostsim::DialogAct;

using Rng = std::mt19937_64;

int uniform(Rng& rng, int lo, int hi) {  // [lo, hi]
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}
bool chance(Rng& rng, int percent) {
    return uniform(rng, 1, 100) <= percent;
}
template <class T>
const T& pick(Rng& rng, const std::vector<T>& v) {
    return v[static_cast<size_t>(uniform(rng, 0, static_cast<int>(v.size()) - 1))];
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Words, some of them definitions, some several bytes a character.
const std::vector<std::string> kWords = {
    "Widget", "Pro",  "Apply", "OK",   "Gerät", "日本語", "ウィジェット", "naïve", "😀",
    "x",      "Edit", "the",   "Save", "é",     "Ünïcödé", "Label",    "1.0",   "and"};
const std::vector<std::string> kNames = {"Product", "Version", "Label", "Apply", "OK",
                                         "Widget",  "Gerät",   "日本語", "Name"};

struct Chapter {
    std::vector<std::string> formats;  // names
};

std::string randomText(Rng& rng) {
    std::string t;
    int n = uniform(rng, 1, 3);
    for (int i = 0; i < n; ++i) t += (i ? " " : "") + pick(rng, kWords);
    return t;
}

// A paragraph's items: text, variables of the chapter's formats and every anchored kind.
std::string randomContent(Rng& rng, const Chapter& ch, bool tables) {
    std::vector<std::string> items;
    int n = uniform(rng, 1, 7);
    for (int i = 0; i < n; ++i) {
        int k = uniform(rng, 0, 11);
        if (k <= 4 || ch.formats.empty()) {
            items.push_back(jsonString(chance(rng, 50) ? " " + randomText(rng) + " " : randomText(rng)));
        } else if (k <= 6) {
            items.push_back("{\"var\": " + jsonString(pick(rng, ch.formats)) +
                            (chance(rng, 30) ? ", \"tag\": \"Emphasis\"" : "") + "}");
        } else if (k == 7) {
            items.push_back("{\"footnote\": " + jsonString(randomText(rng)) + "}");
        } else if (k == 8) {
            items.push_back("{\"marker\": \"Index\", \"text\": " + jsonString(randomText(rng)) + "}");
        } else if (k == 9) {
            items.push_back("{\"frame\": \"logo.png\"}");
        } else if (k == 10) {
            items.push_back("{\"xref\": \"target\", \"content\": [" + jsonString(randomText(rng)) + "]}");
        } else if (tables) {
            std::string rows;
            int r = uniform(rng, 1, 3), c = uniform(rng, 1, 3);
            for (int y = 0; y < r; ++y) {
                rows += y ? ", [" : "[";
                for (int x = 0; x < c; ++x) rows += (x ? ", " : "") + jsonString(randomText(rng));
                rows += "]";
            }
            std::string title =
                chance(rng, 70) ? "\"title\": " + jsonString("Table " + randomText(rng)) + ", " : "";
            items.push_back("{\"table\": {" + title + "\"rows\": [" + rows + "]}}");
        }
    }
    std::string out;
    for (const std::string& it : items) out += (out.empty() ? "" : ", ") + it;
    return "{\"content\": [" + out + "]}";
}

std::string randomChapter(Rng& rng) {
    Chapter ch;
    std::string formats;
    int nf = uniform(rng, 0, 5);
    for (int i = 0; i < nf; ++i) {
        std::string name = pick(rng, kNames);
        if (std::count(ch.formats.begin(), ch.formats.end(), name)) continue;
        ch.formats.push_back(name);
        // Some formats are named by their own text, some defined as words of the text.
        std::string definition = chance(rng, 30) ? name : randomText(rng);
        formats += (formats.empty() ? "" : ", ") + std::string("{\"name\": ") + jsonString(name) +
                   ", \"definition\": " + jsonString(definition) + "}";
    }
    if (chance(rng, 20))
        formats += std::string(formats.empty() ? "" : ", ") +
                   "{\"name\": \"Page Count\", \"definition\": \"<$lastpagenum>\", \"system\": true}";
    std::string text;
    int np = uniform(rng, 1, 5);
    for (int i = 0; i < np; ++i)
        text += (i ? ", " : "") + randomContent(rng, ch, true);
    return R"({"hdoc": 1, "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}],
      "paragraphFormats": [{"name": "Body", "color": "Black"}],
      "characterFormats": [{"name": "Emphasis"}],
      "variableFormats": [)" +
           formats + "], \"text\": [" + text + "]}";
}

std::string randomCell(Rng& rng) {
    int k = uniform(rng, 0, 9);
    if (k <= 1) return "";
    if (k <= 4) return pick(rng, kNames);
    return randomText(rng);
}

// A list table of the title: the heading line with several languages, marked and unmarked rows,
// empty and duplicate cells.
std::string randomList(Rng& rng, const std::string& title) {
    std::string rows = R"(["Set", "Variable name", "English", "Comment", "Deutsch", "日本語"])";
    int n = uniform(rng, 0, 7);
    for (int i = 0; i < n; ++i) {
        int mark = uniform(rng, 0, 9);
        std::string m = mark <= 6 ? "Yes" : mark == 7 ? "No" : mark == 8 ? "" : "yes";
        std::string name = chance(rng, 85) ? pick(rng, kNames) : "";
        std::string row = "[" + jsonString(m) + ", " + jsonString(name);
        for (int c = 2; c < 6; ++c)
            row += ", " + jsonString(c == 2 && title == "No trans" && chance(rng, 70) ? name
                                                                                  : randomCell(rng));
        rows += ", " + row + "]";
    }
    std::string other = chance(rng, 20) ? R"({"table": {"title": "Other", "rows": [["a"]]}}, )" : "";
    return R"({"hdoc": 1, "text": [{"content": [)" + other + "{\"table\": {\"title\": " +
           jsonString(title) + ", \"rows\": [" + rows + "]}}]}]}";
}

// ---- What a reader sees ----

// Each paragraph in search order: its characters, each variable as its definition (or as its
// format's name), each other anchored object by its kind and id; then the cross-references.
std::string readerView(const hostsim::Model& m, const hostsim::Document& d, bool byName) {
    std::string out;
    std::set<VsObjectId> xrefs;
    for (VsObjectId pid : m.searchOrder(d)) {
        const hostsim::Paragraph* p = m.pgf(pid);
        if (!p) continue;
        for (auto it = p->pos.begin(); it != p->pos.end(); ++it) {
            hostsim::Pos ps = *it;
            if (ps.ranged) xrefs.insert(ps.ranged);
            if (!ps.anchor) {
                out += hostsim::encodeUtf8(ps.ch);
                continue;
            }
            const hostsim::Object* o = m.find(ps.anchor);
            if (!o) {
                out += "[gone]";
                continue;
            }
            if (o->kind == hostsim::Kind::Var) {
                const auto* a = static_cast<const hostsim::Anchored*>(o);
                const hostsim::Object* f = m.find(a->format);
                const auto* vf = f && f->kind == hostsim::Kind::VarFmt
                                     ? static_cast<const hostsim::VarFmt*>(f)
                                     : nullptr;
                out += !vf ? "[var?]" : byName ? "{" + vf->name + "}" : vf->definition;
                continue;
            }
            out += "[" + std::string(hostsim::kindName(o->kind)) + " " +
                   std::to_string(ps.anchor) + "]";
        }
        out += "\n";
    }
    out += "cross-references:";
    for (VsObjectId x : xrefs) out += " " + std::to_string(x);
    return out;
}

// ---- The user ----

class RandomUser : public hostsim::User {
  public:
    RandomUser(Rng& rng, std::vector<std::string> files) : rng_(rng), files_(std::move(files)) {}

    std::vector<std::string> alerts;
    std::vector<std::string> errors;
    // The list that fits the command (0 "Variable list", 1 "No trans"), -1 for any.
    void newCommand(int fitting) {
        acts_ = 0;
        fitting_ = fitting;
    }

    int alert(int kind, const std::string& text) override {
        alerts.push_back(text);
        if (kind == 3) return 0;
        return chance(rng_, 85) ? 0 : 1;
    }
    std::optional<std::string> chooseFile(const std::string&, const std::string&,
                                          const std::string&, int) override {
        // Mostly the list that fits, else one of the lists; now and then a chapter, a file that
        // is not there, a cancel.
        int k = uniform(rng_, 1, 100);
        if (k <= 5) return std::nullopt;
        if (k <= 60 && fitting_ >= 0) return files_[static_cast<size_t>(fitting_)];
        if (k <= 85) return files_[static_cast<size_t>(k % 3)];
        return pick(rng_, files_);
    }
    std::optional<std::string> prompt(const std::string&, const std::string&) override {
        if (chance(rng_, 20)) return std::nullopt;
        return chance(rng_, 10) ? std::string() : pick(rng_, kNames) + std::to_string(acts_);
    }
    void dialogShown(int, const hostsim::Dialog&) override {}
    std::optional<DialogAct> nextDialogAct(int, const hostsim::Dialog& dialog) override {
        DialogAct act;
        // A user who has acted long enough leaves the dialog: every command must then end.
        if (++acts_ > 40 || chance(rng_, 2)) {
            act.kind = chance(rng_, 50) ? DialogAct::Escape : DialogAct::Enter;
            return act;
        }
        std::vector<const hostsim::DialogItem*> items;
        for (const hostsim::DialogItem& it : dialog.items)
            if (it.kind == hostsim::kItemPushButton || it.kind == hostsim::kItemRadioButton ||
                it.kind == hostsim::kItemScrollList || it.kind == hostsim::kItemTextBox)
                items.push_back(&it);
        if (items.empty()) {
            act.kind = DialogAct::Escape;
            return act;
        }
        // Push buttons half the time, so that dialogs end by one of their buttons as a rule.
        std::vector<const hostsim::DialogItem*> buttons;
        for (const hostsim::DialogItem* b : items)
            if (b->kind == hostsim::kItemPushButton) buttons.push_back(b);
        const hostsim::DialogItem* it =
            !buttons.empty() && chance(rng_, 50) ? pick(rng_, buttons) : pick(rng_, items);
        act.item = it->number;
        switch (it->kind) {
            case hostsim::kItemPushButton:
                act.kind = DialogAct::Press;
                break;
            case hostsim::kItemRadioButton:
                act.kind = DialogAct::Radio;
                break;
            case hostsim::kItemScrollList:
                act.kind = DialogAct::Choose;
                act.index = uniform(rng_, -1, static_cast<int>(it->labels.size()) - 1);
                break;
            default:
                act.kind = DialogAct::Type;
                act.text = randomText(rng_);
        }
        return act;
    }
    bool stopRequested() override { return chance(rng_, 10); }
    void console(const std::string&) override {}
    void openFailed(const std::string& path, const std::string& reason) override {
        if (std::getenv("VARSYNC_GENERATOR_VERBOSE"))
            std::cerr << "host: cannot open " << path << ": " << reason << "\n";
    }
    void actRefused(const std::string&) override {}  // a random act may not fit: none is taken
    void scriptError(const std::string& message) override { errors.push_back(message); }

  private:
    Rng& rng_;
    std::vector<std::string> files_;
    int acts_ = 0;
    int fitting_ = -1;
};

// Every command; the four that replace the selection, which most inputs reach, come more often.
const std::vector<int> kCommandNumbers = {1, 2,  3,  4,  7,  8,  9,  10, 12, 13, 14, 20,
                                          21, 55, 65, 3, 4, 20, 21, 3, 4, 20, 21};

bool setsDefinitions(int command) {
    return command == 7 || command == 12;
}

// A random selection in the active document: any begin and end, in one paragraph or across
// paragraphs and objects (the host refuses a range that runs backwards or out of its flow).
void selectAtRandom(Rng& rng, hostsim::Host& host, VsObjectId doc) {
    const hostsim::Document* d = host.model().doc(doc);
    if (!d) return;
    const auto& order = host.model().searchOrder(*d);
    if (order.empty()) return;
    int last = static_cast<int>(order.size()) - 1;
    auto length = [&](int p) { return static_cast<int>(host.model().pgf(order[p])->pos.size()); };
    // A few tries: a range from one text flow into another is refused, and the old one stays.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int p1 = uniform(rng, 0, last);
        int p2 = chance(rng, 50) ? p1 : std::min(last, p1 + uniform(rng, 1, 2));
        int from = uniform(rng, 0, length(p1));
        // An insertion point now and then; a range of characters as a rule.
        int to = p1 != p2          ? uniform(rng, 0, length(p2))
                 : chance(rng, 5)  ? from
                                   : uniform(rng, std::min(from + 1, length(p2)), length(p2));
        VsTextRange a{}, b{};
        if (!host.paragraphRange(doc, p1, from, from, &a, nullptr) ||
            !host.paragraphRange(doc, p2, to, to, &b, nullptr))
            continue;
        if (host.select(doc, {a.beg, b.end}, nullptr)) return;
    }
}

// The plug-in's texts: every string it shows is a literal of its own, so it stands, ended by a
// NUL byte, in its binary.
bool isPluginText(const std::string& binary, const std::string& text) {
    return binary.find(text + std::string(1, '\0')) != std::string::npos;
}

// Runs one input; the findings, one a line.
struct Counts {
    int commands = 0;
    int changing = 0;  // commands that changed a chapter
};

std::vector<std::string> runInput(uint64_t seed, const fs::path& folder, const std::string& binary,
                                  Counts* counted) {
    std::vector<std::string> findings;
    Rng rng(seed);
    int chapters = uniform(rng, 1, 3);
    std::vector<std::string> files, chapterPaths, bookComponents;
    for (int i = 0; i < chapters; ++i) {
        std::string name = "ch" + std::to_string(i + 1) + ".hdoc";
        chapterPaths.push_back(testsupport::writeFile(folder / name, randomChapter(rng)));
        bookComponents.push_back(jsonString(name));
    }
    files.push_back(testsupport::writeFile(folder / "tran.hdoc", randomList(rng, "Variable list")));
    files.push_back(testsupport::writeFile(folder / "notran.hdoc", randomList(rng, "No trans")));
    files.push_back(testsupport::writeFile(folder / "mixed.hdoc",
                                           chance(rng, 50) ? randomList(rng, "Variable list")
                                                           : randomList(rng, "No trans")));
    // The user's choice among the lists comes first in the chooser's picks (see RandomUser).
    files.push_back(chapterPaths.front());
    files.push_back((folder / "missing.hdoc").string());
    std::string components;
    for (const std::string& c : bookComponents) components += (components.empty() ? "" : ", ") + c;
    std::string bookPath = testsupport::writeFile(folder / "book.hbook",
                                                  "{\"hbook\": 1, \"components\": [" + components + "]}");

    RandomUser user(rng, files);
    hostsim::Host host(user);
    host.setCallBound(2'000'000);
    std::string error;
    if (!host.loadClient(VARSYNC_PLUGIN_PATH, &error)) return {"the plug-in did not load: " + error};
    host.initialize(1);
    if (host.open(bookPath, &error) == 0) return {"the book did not open: " + error};
    std::vector<VsObjectId> docs;
    for (const std::string& p : chapterPaths) {
        VsObjectId id = host.open(p, &error);
        if (id == 0) return {"a chapter did not open: " + error};
        docs.push_back(id);
    }
    // Some inputs have a list open as the user left it before the commands.
    if (chance(rng, 30)) host.open(pick(rng, files), &error);
    host.activate(pick(rng, docs));

    int steps = uniform(rng, 2, 6);
    for (int step = 0; step < steps; ++step) {
        if (chance(rng, 25)) host.activate(pick(rng, docs));
        VsObjectId active = host.activeDocument();
        if (chance(rng, 90)) selectAtRandom(rng, host, active);
        int command = pick(rng, kCommandNumbers);
        bool byName = setsDefinitions(command);
        std::vector<std::pair<VsObjectId, std::string>> before;
        std::vector<std::string> shownBefore;
        for (VsObjectId d : docs) shownBefore.push_back(host.show(d));
        for (VsObjectId d : docs)
            if (const hostsim::Document* doc = host.model().doc(d))
                before.emplace_back(d, readerView(host.model(), *doc, byName));
        size_t alertsBefore = user.alerts.size();
        const bool tran = command == 1 || command == 3 || command == 20;
        const bool noTran = command == 2 || command == 4 || command == 21;
        user.newCommand(tran ? 0 : noTran ? 1 : -1);
        host.command(command);
        ++counted->commands;
        for (size_t i = 0; i < docs.size(); ++i)
            if (host.model().doc(docs[i]) && host.show(docs[i]) != shownBefore[i]) {
                ++counted->changing;
                break;
            }
        if (std::getenv("VARSYNC_GENERATOR_VERBOSE")) {
            const hostsim::Document* doc = host.model().doc(active);
            VsTextRange sel = doc ? doc->selection : VsTextRange{};
            std::cerr << "seed " << seed << " [" << sel.beg.obj << ":" << sel.beg.offset << "-"
                      << sel.end.obj << ":" << sel.end.offset << "] command " << command << ":";
            for (size_t i = alertsBefore; i < user.alerts.size(); ++i)
                std::cerr << " " << jsonString(user.alerts[i]);
            std::cerr << "\n";
        }

        std::string where = "command " + std::to_string(command) + " (step " +
                            std::to_string(step + 1) + "): ";
        for (const auto& [d, view] : before) {
            const hostsim::Document* doc = host.model().doc(d);
            if (!doc) {
                findings.push_back(where + "closed a document the user had open");
                continue;
            }
            std::string after = readerView(host.model(), *doc, byName);
            if (after != view)
                findings.push_back(where + "changed what a reader sees in " +
                                   fs::path(doc->path).filename().string() + ":\n--- before\n" +
                                   view + "\n--- after\n" + after);
        }
        if (!host.openDialogs.empty() || !host.modalDialogs.empty())
            findings.push_back(where + "left a dialog open");
        const hostsim::Host::CallbackCounts& counts = host.callbackCounts();
        if (counts.entered != counts.returned) findings.push_back(where + "did not come back");
        for (size_t i = alertsBefore; i < user.alerts.size(); ++i)
            if (!isPluginText(binary, user.alerts[i]))
                findings.push_back(where + "showed a text that is not the plug-in's: " +
                                   jsonString(user.alerts[i]));
        for (const std::string& e : user.errors) findings.push_back(where + "host: " + e);
        user.errors.clear();
        if (!findings.empty()) break;
    }
    host.quit();
    if (host.trackedBlocks() != 0) findings.push_back("host memory not given back");
    return findings;
}

uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

TEST(Generator, EveryCommandKeepsWhatAReaderSeesOnRandomInputs) {
    const uint64_t first = envNumber("VARSYNC_GENERATOR_SEED", 1);
    const uint64_t runs = envNumber("VARSYNC_GENERATOR_RUNS", 300);
    const char* failuresFile = std::getenv("VARSYNC_GENERATOR_FAILURES");
    const std::string failures = failuresFile && *failuresFile ? failuresFile
                                                               : "generator-failures.txt";
    const std::string binary = testsupport::readFile(VARSYNC_PLUGIN_PATH);
    ASSERT_FALSE(binary.empty());
    const fs::path root = testsupport::freshTestFolder("generator-");

    uint64_t failed = 0, commands = 0, changed = 0;
    for (uint64_t seed = first; seed < first + runs; ++seed) {
        fs::path folder = root / std::to_string(seed);
        fs::create_directories(folder);
        // Each input in a process of its own: the plug-in's state starts afresh, and a crash or a
        // run past the call bound is told as a finding of its seed.
        fs::path report = folder / "findings.txt";
        fs::path count = folder / "commands.txt";
        std::cout.flush();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Counts run;
            std::vector<std::string> found = runInput(seed, folder, binary, &run);
            std::ofstream(count) << run.commands << " " << run.changing;
            std::ofstream out(report);
            for (const std::string& f : found) out << f << "\n\n";
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::istringstream counts(testsupport::readFile(count));
        uint64_t ran = 0, changing = 0;
        counts >> ran >> changing;
        commands += ran;
        changed += changing;
        std::string found = testsupport::readFile(report);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            found += "the run ended with status " + std::to_string(status) + "\n";
        if (found.empty()) {
            fs::remove_all(folder);
            continue;
        }
        ++failed;
        std::ofstream(failures, std::ios::app) << seed << "\n";
        ADD_FAILURE() << "seed " << seed << " (files kept in " << folder.string() << "):\n"
                      << found;
    }
    std::cout << "generator: " << runs << " inputs from seed " << first << ", " << commands
              << " commands run (" << changed << " changed a chapter), " << failed
              << " inputs with findings\n";
    if (failed == 0) fs::remove_all(root);
}

}  // namespace
