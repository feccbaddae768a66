// The fault sweep: every scenario of every registered suite is run once to count the host calls
// its plug-in makes (N), then once for every K in 1..N with the K-th call failing, and a few times
// with every call from K on failing. Each faulted run must end cleanly:
//   - no signal, no sanitizer report, no hang (a timeout, and hostsim's own call bound);
//   - exit status 0 (every run is unchecked: it checks no expectation, it must only end; the
//     scenario's own test checks its expectations, with the suite's own options);
//   - every call into the plug-in came back, none answered non-zero, no host memory left held;
//   - the transcript is the fault-free run's, or every note the plug-in showed is one of its own
//     texts: a string of the plug-in's file, one that begins with such a string of at least
//     kMinLead bytes (a text with a value after it), or a note shown by a fault-free run;
//   - no dialog is left open after Quit;
//   - every document the run changed (it saves them) reads as before the run, each variable read
//     as its format's definition, table titles and cells included; or as the fault-free run
//     leaves it (a list that the fault-free run writes rows into is left to the next check). Where
//     the scenario sets definitions (commands 7 and 12), the text around the variables reads as
//     before, and each variable as its definition before the run or after the fault-free run. New
//     documents (command 13) have no before;
//   - a run that shows the fault-free run's notes, ending with "Processing ended.", leaves every
//     document as the fault-free run leaves it (properties 32 and 388 aside): a failure that
//     changes the outcome must be told.
// The last three hold where one call failed: with every call from K on failing, the host cannot
// be asked to close a dialog or to take back a change half made.
//   - every document a run saves (.hdoc, .hbook and OpenDocument) opens again: hostsim opens each
//     file it saved and compares it with its model (a run whose file does not open, or opens to
//     another document, ends with exit status 1), and the sweep reads each one too.
// It prints one line: scenarios, runs, failures, documents changed unseen (the documents that a
// run with the fault-free transcript leaves otherwise than the fault-free run), the saved
// documents the runs opened again, and how many scenarios had K sampled.
//
// usage: faultsweep --hostsim PATH --manifest FILE [--jobs N] [--timeout S] [--max-k M]
//                   [--budget R] [--errors E,E...] [--only TEXT]
// At most M values of K per scenario (default 400), and about R faulted runs in all (default
// 25000): beyond that, K is sampled evenly (the first and the last call always among them) on the
// scenarios with the most calls, and the output line says so.
// The manifest has one suite a line: NAME <tab> FOLDER <tab> PLUG-IN <tab> NOTES, where NOTES is
// "own" (the notes are checked as above) or "any" (a plug-in whose notes repeat what the host
// answered: any note is accepted).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/documents.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kMinLead = 8;
constexpr const char* kProcessingEnded = "Processing ended.";

using faultsweep::DocumentState;
using Documents = std::map<std::string, DocumentState>;  // by path below the scenario's folder

struct Options {
    std::string hostsim;
    std::string manifest;
    unsigned jobs = std::max(2u, std::thread::hardware_concurrency());
    int timeoutSeconds = 60;
    uint64_t maxK = 400;      // fail-call values per scenario and error number; more are sampled
    uint64_t budget = 25000;  // faulted runs in all; the largest scenarios are sampled to fit
    std::vector<int> errors = {-1, -43};
    std::string only;
};

struct Scenario {
    std::string suite;
    std::string file;    // absolute
    std::string folder;  // absolute, the run's working folder
    std::string client;
    bool anyNote = false;
    bool setsDefinitions = false;  // commands 7 or 12 among its steps
    std::string name() const { return suite + "/" + fs::path(file).filename().string(); }
};

struct Outcome {
    bool started = false;
    bool timedOut = false;
    int signal = 0;
    int status = -1;
    std::string out, err;
    Documents saved;         // what the run changed, as it saved it
    Documents originals;     // the same documents before the run (those that existed)
    std::string unreadable;  // a saved document that does not load
};

struct Counts {
    bool present = false;
    uint64_t calls = 0, entered = 0, returned = 0, failed = 0, held = 0, dialogs = 0;
    uint64_t reopened = 0;  // saved documents hostsim opened again and compared with its model
};

using testsupport::readFile;

// Runs hostsim with the arguments in the folder, its output in files below work.
Outcome runHostsim(const Options& o, const std::vector<std::string>& args,
                   const std::string& folder, const std::string& work, uint64_t serial) {
    Outcome r;
    std::string outPath = work + "/" + std::to_string(serial) + ".out";
    std::string errPath = work + "/" + std::to_string(serial) + ".err";
    std::vector<std::string> argv = {o.hostsim};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // posix_spawn, not fork: copying the sweep's own (sanitizer-sized) address space for every
    // run would cost more than the run. The run gets a process group of its own, so that a hung
    // one is ended with everything it started.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    int failed = posix_spawn(&pid, cargv[0], &actions, &attributes, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) return r;
    r.started = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeoutSeconds);
    int wstatus = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::error_code ec;
    fs::remove(outPath, ec);
    fs::remove(errPath, ec);
    return r;
}

bool startsWith(const std::string& s, const std::string& lead) {
    return s.compare(0, lead.size(), lead) == 0;
}

// hostsim's machine-readable lines on stderr.
Counts parseCounts(const std::string& err) {
    Counts c;
    std::istringstream in(err);
    std::string line;
    bool calls = false, callbacks = false, held = false, dialogs = false;
    while (std::getline(in, line)) {
        unsigned long long a = 0, b = 0, d = 0;
        if (std::sscanf(line.c_str(), "hostsim: host calls: %llu", &a) == 1) {
            c.calls = a;
            calls = true;
        } else if (std::sscanf(line.c_str(),
                               "hostsim: callbacks entered: %llu, returned: %llu, failed: %llu", &a,
                               &b, &d) == 3) {
            c.entered = a;
            c.returned = b;
            c.failed = d;
            callbacks = true;
        } else if (std::sscanf(line.c_str(), "hostsim: host memory blocks held: %llu", &a) == 1) {
            c.held = a;
            held = true;
        } else if (std::sscanf(line.c_str(), "hostsim: saved documents reopened: %llu", &a) == 1) {
            c.reopened = a;
        } else if (std::sscanf(line.c_str(), "hostsim: dialogs left open: %llu", &a) == 1) {
            c.dialogs = a;
            dialogs = true;
        }
    }
    c.present = calls && callbacks && held && dialogs;
    return c;
}

// The transcript: what hostsim echoes on stdout, without its own "hostsim:" lines.
std::string transcriptOf(const std::string& out) {
    std::istringstream in(out);
    std::string line, t;
    while (std::getline(in, line))
        if (!startsWith(line, "hostsim: ")) t += line + "\n";
    return t;
}

// The texts of the transcript's `alert note "..."` lines, unquoted.
std::vector<std::string> notesOf(const std::string& transcript) {
    std::vector<std::string> notes;
    std::istringstream in(transcript);
    std::string line;
    const std::string lead = "alert note \"";
    while (std::getline(in, line)) {
        if (!startsWith(line, lead)) continue;
        std::string text;
        for (size_t i = lead.size(); i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                text += line[i];
                continue;
            }
            char e = line[++i];
            if (e == 'n')
                text += '\n';
            else if (e == 't')
                text += '\t';
            else if (e == 'r')
                text += '\r';
            else if (e == 'x' && i + 2 < line.size()) {
                text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                text += e;
        }
        notes.push_back(text);
    }
    return notes;
}

// The zero-terminated strings of a file, the plug-in's literals among them.
std::set<std::string> stringsOf(const std::string& path) {
    std::set<std::string> out;
    std::string bytes = readFile(path);
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\0') continue;
        if (i > start) out.insert(bytes.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

// Whether the scenario runs command 7 or 12, which write definitions: what variables read may
// change under them.
bool setsDefinitions(const std::string& scenarioFile) {
    nlohmann::json j = nlohmann::json::parse(readFile(scenarioFile), nullptr, false);
    if (!j.is_object() || !j.contains("steps") || !j["steps"].is_array()) return false;
    for (const auto& step : j["steps"])
        if (step.is_object() && step.contains("command") && step["command"].is_number_integer()) {
            int n = step["command"].get<int>();
            if (n == 7 || n == 12) return true;
        }
    return false;
}

bool namesItsOwnFault(const std::string& scenarioFile) {
    nlohmann::json j = nlohmann::json::parse(readFile(scenarioFile), nullptr, false);
    return j.is_object() && j.contains("failCall");
}

// Whether the last note is the completion message.
bool endsProcessed(const std::vector<std::string>& notes) {
    return !notes.empty() && notes.back() == kProcessingEnded;
}

class Sweep {
  public:
    explicit Sweep(Options o) : o_(std::move(o)) {}

    int run() {
        if (!readManifest()) return 2;
        work_ = makeWorkFolder();
        if (work_.empty()) return 2;
        runBaselines();
        runFaults();
        std::error_code ec;
        fs::remove_all(work_, ec);
        std::cout << "fault sweep: " << scenarios_.size() << " scenarios, " << runs_ << " runs, "
                  << failures_ << " failures, " << unseen_ << " documents changed unseen, "
                  << reopened_ << " saved documents reopened";
        if (sampled_)
            std::cout << " (K sampled on " << sampled_ << " scenarios with more than " << cap_
                      << " host calls)";
        std::cout << std::endl;
        return failures_ == 0 ? 0 : 1;
    }

  private:
    struct Job {
        size_t scenario;
        std::vector<std::string> faultArgs;
    };

    bool readManifest() {
        std::ifstream in(o_.manifest);
        if (!in) {
            std::cerr << "faultsweep: cannot read " << o_.manifest << "\n";
            return false;
        }
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string name, folder, client, notes;
            if (!std::getline(f, name, '\t') || !std::getline(f, folder, '\t') ||
                !std::getline(f, client, '\t') || !std::getline(f, notes))
                continue;
            std::vector<std::string> files;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder, ec)) {
                std::string p = e.path().string();
                if (p.size() > 14 && p.compare(p.size() - 14, 14, ".scenario.json") == 0)
                    files.push_back(p);
            }
            std::sort(files.begin(), files.end());
            for (const auto& p : files) {
                // A scenario that makes a host call fail itself tests that fault; the sweep
                // runs the scenario it is made from.
                if (namesItsOwnFault(p)) continue;
                Scenario s{name, p, folder, client, notes == "any", setsDefinitions(p)};
                if (o_.only.empty() || s.name().find(o_.only) != std::string::npos)
                    scenarios_.push_back(s);
            }
            if (!literals_.count(client)) literals_[client] = stringsOf(client);
        }
        return true;
    }

    std::string makeWorkFolder() {
        std::string base = (fs::temp_directory_path() / "faultsweep-XXXXXX").string();
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            std::cerr << "faultsweep: cannot make a work folder\n";
            return "";
        }
        return buf.data();
    }

    Outcome runJob(const Job& job) {
        const Scenario& s = scenarios_[job.scenario];
        uint64_t serial = serial_++;
        std::string saveDir = work_ + "/" + std::to_string(serial) + ".saved";
        // Unchecked: the scenario's own test checks its expectations; here a run must end, and
        // what it changed is read from the documents it saves.
        std::vector<std::string> args = {"run",         s.file,   "--client", s.client,
                                         "--unchecked", "--save", saveDir};
        args.insert(args.end(), job.faultArgs.begin(), job.faultArgs.end());
        Outcome r = runHostsim(o_, args, s.folder, work_, serial);
        readSaved(s, saveDir, r);
        std::error_code ec;
        fs::remove_all(saveDir, ec);
        return r;
    }

    // The kinds of file a run saves: hostsim's own and OpenDocument.
    static const std::set<std::string>& savedKinds() {
        static const std::set<std::string> kinds = {".hdoc", ".hbook", ".odt", ".fodt", ".odm"};
        return kinds;
    }

    // The documents a run saved (each opened again), and each one as it was before the run.
    void readSaved(const Scenario& s, const std::string& saveDir, Outcome& r) {
        std::error_code ec;
        if (!fs::is_directory(saveDir, ec)) return;
        for (auto it = fs::recursive_directory_iterator(saveDir, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::string ext = it->path().extension().string();
            if (!it->is_regular_file() || !savedKinds().count(ext)) continue;
            std::string rel = it->path().lexically_relative(saveDir).generic_string();
            std::string error;
            std::optional<DocumentState> d = faultsweep::readDocument(it->path().string(), &error);
            if (!d) {
                r.unreadable = rel + ": " + error;
                continue;
            }
            r.saved[rel] = std::move(*d);
            if (const DocumentState* before = original(s, rel)) r.originals[rel] = *before;
        }
    }

    // A document of the scenario's folder as it is on disk, read once; null when there is none.
    const DocumentState* original(const Scenario& s, const std::string& rel) {
        std::string path = (fs::path(s.folder) / rel).lexically_normal().string();
        std::lock_guard<std::mutex> lock(originalsMutex_);
        auto found = originals_.find(path);
        if (found != originals_.end()) return found->second ? &*found->second : nullptr;
        std::optional<DocumentState> d;
        std::error_code ec;
        std::string error;
        if (fs::is_regular_file(path, ec)) d = faultsweep::readDocument(path, &error);
        auto& slot = originals_[path];
        slot = std::move(d);
        return slot ? &*slot : nullptr;
    }

    // Runs the jobs on o_.jobs threads; done(job index, outcome) is called under the lock.
    template <class Done>
    void runAll(const std::vector<Job>& jobs, Done done) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < o_.jobs; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next++) < jobs.size();) {
                    Outcome r = runJob(jobs[i]);
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++runs_;
                    reopened_ += parseCounts(r.err).reopened;
                    done(i, r);
                }
            });
        for (auto& t : pool) t.join();
    }

    std::string commandLine(const Job& job) const {
        const Scenario& s = scenarios_[job.scenario];
        std::string c =
            "(cd " + s.folder + " && " + o_.hostsim + " run " + s.file + " --client " + s.client;
        for (const auto& a : job.faultArgs) c += " " + a;
        return c + ")";
    }

    void fail(const Job& job, const std::string& why, const Outcome& r) {
        ++failures_;
        std::cout << "FAIL " << scenarios_[job.scenario].name();
        for (const auto& a : job.faultArgs) std::cout << " " << a;
        std::cout << ": " << why << "\n  run again: " << commandLine(job) << "\n";
        std::istringstream err(r.err);
        std::string line;
        int shown = 0;
        while (std::getline(err, line) && shown < 12)
            if (!startsWith(line, "hostsim: host calls") &&
                !startsWith(line, "hostsim: callbacks") &&
                !startsWith(line, "hostsim: host memory") &&
                !startsWith(line, "hostsim: saved documents reopened") &&
                !startsWith(line, "hostsim: dialogs left open"))
                std::cout << "  | " << line << "\n", ++shown;
    }

    // What is wrong with a run's ending, or "" when it ended cleanly.
    static std::string endingProblem(const Outcome& r, const Counts& c) {
        if (!r.started) return "hostsim could not be started";
        if (r.timedOut) return "hung (killed after the timeout)";
        if (r.err.find("Sanitizer") != std::string::npos ||
            r.err.find("runtime error:") != std::string::npos)
            return "sanitizer report";
        if (r.signal) return "crashed (signal " + std::to_string(r.signal) + ")";
        if (r.status == 3) return "the plug-in exceeded the host call bound";
        if (r.status != 0) return "exit status " + std::to_string(r.status);
        if (!c.present) return "no host call counts on stderr";
        if (c.entered != c.returned)
            return std::to_string(c.entered - c.returned) +
                   " call(s) into the plug-in never returned";
        if (c.failed) return std::to_string(c.failed) + " callback(s) answered non-zero";
        if (c.held) return std::to_string(c.held) + " block(s) of host memory never released";
        if (!r.unreadable.empty()) return "a saved document does not load: " + r.unreadable;
        return "";
    }

    static std::string dialogProblem(const Counts& c) {
        if (c.dialogs == 0) return "";
        return std::to_string(c.dialogs) + " dialog(s) left open after Quit";
    }

    void runBaselines() {
        std::vector<Job> jobs;
        for (size_t i = 0; i < scenarios_.size(); ++i) jobs.push_back({i, {}});
        baseline_.resize(scenarios_.size());
        baselineDocs_.resize(scenarios_.size());
        calls_.assign(scenarios_.size(), 0);
        usable_.assign(scenarios_.size(), false);
        runAll(jobs, [&](size_t i, const Outcome& r) {
            Counts c = parseCounts(r.err);
            std::string problem = endingProblem(r, c);
            if (problem.empty()) problem = dialogProblem(c);
            if (!problem.empty()) return fail(jobs[i], "fault-free run: " + problem, r);
            usable_[i] = true;
            baselineDocs_[i] = r.saved;
            calls_[i] = c.calls;
            baseline_[i] = transcriptOf(r.out);
            for (auto& n : notesOf(baseline_[i])) shownNotes_[scenarios_[i].client].insert(n);
        });
    }

    std::vector<uint64_t> faultPoints(size_t i) {
        uint64_t n = calls_[i];
        std::vector<uint64_t> ks;
        if (n <= cap_) {
            for (uint64_t k = 1; k <= n; ++k) ks.push_back(k);
            return ks;
        }
        ++sampled_;
        // Evenly spread, the first and the last call always among them.
        for (uint64_t j = 0; j < cap_; ++j) ks.push_back(1 + j * (n - 1) / (cap_ - 1));
        ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
        return ks;
    }

    // The most K per scenario that keeps the runs within the budget: the scenarios with fewer calls
    // are run in full, the largest ones sampled.
    uint64_t capForBudget() const {
        auto runsWith = [&](uint64_t cap) {
            uint64_t runs = 0;
            for (size_t i = 0; i < scenarios_.size(); ++i)
                if (usable_[i] && calls_[i])
                    runs += (std::min(calls_[i], cap) + 3) * o_.errors.size();
            return runs;
        };
        uint64_t lo = 2, hi = std::max<uint64_t>(2, o_.maxK);
        if (runsWith(hi) <= o_.budget) return hi;
        while (lo < hi) {
            uint64_t mid = (lo + hi + 1) / 2;
            if (runsWith(mid) <= o_.budget)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }

    void runFaults() {
        cap_ = capForBudget();
        std::vector<Job> jobs;
        for (size_t i = 0; i < scenarios_.size(); ++i) {
            if (!usable_[i] || calls_[i] == 0) continue;
            uint64_t n = calls_[i];
            std::vector<uint64_t> ks = faultPoints(i);
            std::set<uint64_t> from = {1, (n + 1) / 2, n};
            // Far above any real run, far below what a loop reaches.
            std::vector<std::string> bound = {"--call-bound", std::to_string(100 * n + 100000)};
            auto add = [&](const char* option, uint64_t k, int error) {
                Job j{i, {option, std::to_string(k)}};
                if (error != -1)
                    j.faultArgs.insert(j.faultArgs.end(), {"--fail-error", std::to_string(error)});
                j.faultArgs.insert(j.faultArgs.end(), bound.begin(), bound.end());
                jobs.push_back(j);
            };
            for (int e : o_.errors) {
                for (uint64_t k : ks) add("--fail-call", k, e);
                for (uint64_t k : from) add("--fail-from", k, e);
            }
        }
        runAll(jobs, [&](size_t i, const Outcome& r) { check(jobs[i], r); });
    }

    bool knownNote(const std::string& client, const std::string& note) const {
        if (shownNotes_.count(client) && shownNotes_.at(client).count(note)) return true;
        const std::set<std::string>& lits = literals_.at(client);
        if (lits.count(note)) return true;
        for (size_t len = kMinLead; len < note.size(); ++len)
            if (lits.count(note.substr(0, len))) return true;
        return false;
    }

    void check(const Job& job, const Outcome& r) {
        Counts c = parseCounts(r.err);
        std::string problem = endingProblem(r, c);
        if (!problem.empty()) return fail(job, problem, r);
        // With every call from K on failing, the host cannot be asked to close a dialog or to
        // take back a change half made: what a run leaves is checked with one call failing.
        bool singleFault = job.faultArgs.front() == "--fail-call";
        if (singleFault && !(problem = dialogProblem(c)).empty()) return fail(job, problem, r);
        if (singleFault && !(problem = textProblem(job, r)).empty()) return fail(job, problem, r);
        std::string t = transcriptOf(r.out);
        const std::string& base = baseline_[job.scenario];
        std::vector<std::string> notes = notesOf(t);
        bool sameNotes = notes == notesOf(base);
        size_t differing = 0;
        std::string changed = documentsChanged(job, r, &differing);
        if (t == base) unseen_ += differing;
        if (singleFault && sameNotes && endsProcessed(notes) && !changed.empty())
            return fail(job,
                        "\"" + std::string(kProcessingEnded) +
                            "\", but not as the fault-free run left it: " + changed,
                        r);
        if (t == base) return;  // the scenario's own result
        if (scenarios_[job.scenario].anyNote) return;
        for (const auto& note : notes)
            if (!knownNote(scenarios_[job.scenario].client, note))
                return fail(job, "a note that is none of the plug-in's texts: \"" + note + "\"", r);
    }

    // A changed document whose text a reader sees otherwise than before the run and than after
    // the fault-free run; "" when there is none.
    std::string textProblem(const Job& job, const Outcome& r) const {
        const Scenario& s = scenarios_[job.scenario];
        const Documents& base = baselineDocs_[job.scenario];
        for (const auto& [rel, doc] : r.saved) {
            auto before = r.originals.find(rel);
            if (!doc.isDocument || before == r.originals.end()) continue;  // new, or a book
            auto freeIt = base.find(rel);
            const DocumentState& faultFree = freeIt == base.end() ? before->second : freeIt->second;
            std::string text = doc.visibleText();
            if (text == before->second.visibleText() || text == faultFree.visibleText()) continue;
            // A list that the command itself writes rows into (an imported format) reads
            // otherwise after every run; what it holds is the fault-free comparison's matter.
            if (!s.setsDefinitions && faultFree.visibleText() != before->second.visibleText())
                continue;
            if (s.setsDefinitions) {
                std::string why = faultsweep::variablesOnlyDiffer(before->second, doc, faultFree);
                if (why.empty()) continue;
                return rel + ": " + why + " otherwise than before the run or without the fault";
            }
            return rel + ": the visible text differs from before the run: " +
                   firstDifference(before->second.visibleText(), text);
        }
        return "";
    }

    // The first document that the run leaves otherwise than the fault-free run (both as saved,
    // or as before the run when not saved); "" when they all agree. *count: how many differ.
    std::string documentsChanged(const Job& job, const Outcome& r, size_t* count) {
        const Scenario& s = scenarios_[job.scenario];
        const Documents& base = baselineDocs_[job.scenario];
        std::set<std::string> paths;
        for (const auto& [rel, d] : r.saved) paths.insert(rel);
        for (const auto& [rel, d] : base) paths.insert(rel);
        std::string first;
        for (const std::string& rel : paths) {
            const DocumentState* mine = r.saved.count(rel) ? &r.saved.at(rel) : original(s, rel);
            const DocumentState* theirs = base.count(rel) ? &base.at(rel) : original(s, rel);
            std::string why;
            if (!mine || !theirs)
                why = rel + (mine ? " made" : " not made");
            else if (mine->state != theirs->state)
                why = rel + ": " + firstDifference(theirs->state, mine->state);
            if (why.empty()) continue;
            ++*count;
            if (first.empty()) first = why;
        }
        return first;
    }

    // Where two texts part, with a little of each.
    static std::string firstDifference(const std::string& expected, const std::string& actual) {
        size_t at = 0;
        while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
        size_t from = at > 30 ? at - 30 : 0;
        return "\"" + expected.substr(from, 80) + "\" became \"" + actual.substr(from, 80) + "\"";
    }

    Options o_;
    std::vector<Scenario> scenarios_;
    std::map<std::string, std::set<std::string>> literals_;    // by plug-in
    std::map<std::string, std::set<std::string>> shownNotes_;  // by plug-in, fault-free runs
    std::vector<std::string> baseline_;
    std::vector<Documents> baselineDocs_;
    std::map<std::string, std::optional<DocumentState>> originals_;  // by absolute path
    std::mutex originalsMutex_;
    std::vector<uint64_t> calls_;
    std::vector<bool> usable_;
    std::string work_;
    std::atomic<uint64_t> serial_{0};
    std::mutex mutex_;
    uint64_t runs_ = 0, failures_ = 0, sampled_ = 0, unseen_ = 0, cap_ = 2, reopened_ = 0;
};

int usage(const std::string& why) {
    std::cerr << "faultsweep: " << why
              << "\nusage: faultsweep --hostsim PATH --manifest FILE [--jobs N] [--timeout S]"
                 " [--max-k M] [--budget R] [--errors E,E...] [--only TEXT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage(a + " needs a value");
        std::string v = argv[++i];
        try {
            if (a == "--hostsim")
                o.hostsim = v;
            else if (a == "--manifest")
                o.manifest = v;
            else if (a == "--jobs")
                o.jobs = static_cast<unsigned>(std::max(1, std::stoi(v)));
            else if (a == "--timeout")
                o.timeoutSeconds = std::max(1, std::stoi(v));
            else if (a == "--max-k")
                o.maxK = std::max<uint64_t>(2, std::stoull(v));
            else if (a == "--budget")
                o.budget = std::stoull(v);
            else if (a == "--only")
                o.only = v;
            else if (a == "--errors") {
                o.errors.clear();
                std::istringstream in(v);
                for (std::string e; std::getline(in, e, ',');) o.errors.push_back(std::stoi(e));
            } else
                return usage("unknown option " + a);
        } catch (...) {
            return usage("bad value for " + a);
        }
    }
    if (o.hostsim.empty() || o.manifest.empty())
        return usage("--hostsim and --manifest are needed");
    o.hostsim = fs::absolute(o.hostsim).string();
    return Sweep(o).run();
}
