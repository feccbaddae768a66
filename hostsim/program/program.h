// The hostsim program's commands: run a scenario, an interactive shell, show a file. Each answers
// the process exit status.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hostsim {

// Exit statuses: all held; a check or the script failed; input that cannot be used.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadInput = 2;

struct RunOptions {
    std::string scenario;
    std::string client;   // the plug-in to load
    std::string saveDir;  // "" = save nothing
    uint64_t failCall = 0;
    uint64_t failFrom = 0;
    int32_t failError = 0;          // what a failing call answers; 0 = the host's default (-1)
    bool update = false;            // write the expected files from this run instead of comparing
    bool unchecked = false;         // check no expectation: the run passes when it ends
    // A plug-in that loops in host calls is ended after this many; 0 = the host's default,
    // which grows with what the files opened hold (hostsim::kCallBoundBase and on).
    uint64_t callBound = 0;
    std::string report;             // "" = no report page; else the HTML page of the run
};

int runScenario(const RunOptions& options, std::ostream& out, std::ostream& err);

// A changed document of a run under --save DIR: its file, or for a new document that was never
// saved the file name it is saved under ("Untitled1.hdoc").
struct SaveRequest {
    std::string path;
    std::string untitled;
};
// Where it goes (empty when it is not saved), and why not.
struct SaveTarget {
    std::string path;
    std::string refusal;  // "" for one of several sharing a target but the first
};
// The targets of the changed documents of a run of the scenario in folder: each at its place
// below the folder, under DIR, or by its file name when it stands elsewhere. Never outside DIR,
// never onto the file of another open document (sources), never two documents onto one file.
std::vector<SaveTarget> saveTargets(const std::string& folder, const std::string& dir,
                                    const std::vector<SaveRequest>& docs,
                                    const std::vector<std::string>& sources);

struct ShellOptions {
    std::vector<std::string> files;
    std::string client;
    // Read from the terminal with line editing when standard input is one (else from `in`), and
    // take Ctrl-C as a request to stop the running command.
    bool terminal = false;
};

int runShell(const ShellOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

int showFile(const std::string& path, std::ostream& out, std::ostream& err);

// `hostsim render`: the files (documents, books) as one HTML page, or the plug-in's dialogs.
struct RenderOptions {
    std::vector<std::string> files;
    std::string output;
    bool dialogs = false;
    bool notes = false;  // the dialogs' notes for developers (controls nobody sees)
    std::string client;  // the plug-in whose dialogs are drawn
};

int renderCommand(const RenderOptions& options, std::ostream& out, std::ostream& err);

// `hostsim xliff export | import`: a list to XLIFF 1.2 for translators, and back.
extern const char* const kXliffUsage;
int xliffCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A readable line diff of two texts ("-" expected, "+" actual, with some context); empty when
// they are equal.
std::string lineDiff(const std::string& expected, const std::string& actual);

}  // namespace hostsim
