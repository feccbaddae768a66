// The hostsim program: hostsim run | shell | show | render | xliff.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "hostsim/program/program.h"
#include "hostsim/ui/words.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

const char* kUsage =
    "usage: hostsim COMMAND [ARGS]\n"
    "  hostsim run SCENARIO [options]   run a scenario, check its expectations\n"
    "  hostsim shell [FILES] [--client PATH]\n"
    "                                   the host at the terminal\n"
    "  hostsim show FILE                a document's or book's structure as text\n"
    "  hostsim render FILE... -o OUT.html\n"
    "  hostsim render --dialogs -o OUT.html\n"
    "                                   documents, books or the dialogs as a page\n"
    "  hostsim xliff export|import ...  a list to XLIFF for translators, and back\n"
    "  hostsim COMMAND --help           more about one command\n";

const char* kRunUsage =
    "usage: hostsim run SCENARIO [--save DIR] [--client PATH] [--fail-call K] [--fail-from K]\n"
    "                            [--fail-error E] [--call-bound N] [--unchecked] [--update]\n"
    "                            [--report OUT.html]\n"
    "Runs the scenario: opens its files, loads the plug-in, runs its steps with the scripted\n"
    "user answering, prints the transcript and checks the expectations.\n"
    "  --save DIR      write the changed documents below DIR\n"
    "  --client PATH   the plug-in to load (default: "
#if defined(_WIN32)
    "varsync.dll"
#else
    "varsync.so"
#endif
    " next to hostsim)\n"
    "  --fail-call K   the K-th host call of the plug-in fails\n"
    "  --fail-from K   every host call from the K-th on fails\n"
    "  --fail-error E  the error number a failing call answers (default -1)\n"
    "  --call-bound N  end the run (status 3) when the plug-in makes more than N host calls\n"
    "                  (default: 20 million, and more for what the files opened hold)\n"
    "  --unchecked     check no expectation and take script errors as they come: the run\n"
    "                  passes when it ends (for fault sweeps)\n"
    "  --update        write the expected files from this run instead of comparing (review\n"
    "                  them before committing them)\n"
    "  --report PAGE   write the run as an HTML page: the transcript, the dialogs as shown,\n"
    "                  each changed document before and after\n"
    "Exit status: 0 all expectations hold, 1 a check or the script failed, 2 unusable input,\n"
    "3 the plug-in made too many host calls.\n";

const char* kShellUsage =
    "usage: hostsim shell [FILES] [--client PATH]\n"
    "Opens the files, loads the plug-in and initializes it, then reads commands (type help).\n"
    "Questions of the plug-in are asked at the terminal: Ctrl-D cancels a question, Ctrl-C asks\n"
    "a running command to stop. Before leaving or replacing a file with unsaved work, it asks.\n";

const char* kRenderUsage =
    "usage: hostsim render FILE... -o OUT.html\n"
    "       hostsim render --dialogs [--notes] [--client PATH] -o OUT.html\n"
    "Writes one self-contained HTML page: each document as a reader sees it (formats, colours,\n"
    "variables with their formats, cross-references, tables), each book as contents and\n"
    "chapters; or, with --dialogs, the plug-in's four dialogs as its resources define them\n"
    "(--notes: for developers, the controls nobody sees outlined and listed).\n";

const char* kShowUsage =
    "usage: hostsim show FILE\n"
#if HOSTSIM_ODF
    "Prints the structure of a document (.hdoc, .odt, .fodt) or book (.hbook, .odm) as\n"
    "readable text.\n";
#else
    "Prints the structure of a .hdoc document or .hbook book as readable text.\n";
#endif

// Finds the plug-in beside the running executable, not in the current directory: /opt/bin/hostsim
// gives /opt/bin/varsync.so outside Windows. The path is only composed here; whether the file
// exists is not checked.
std::string defaultClient(const char* argv0) {
    std::filesystem::path self;
#if defined(_WIN32)
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    // 0 means the call failed, and MAX_PATH means the path was cut short. Both leave self empty
    // for the fallback below.
    if (n > 0 && n < MAX_PATH) self = buf;
    const char* name = "varsync.dll";
#else
    std::error_code ec;
    // Passing ec makes a failure return an empty path instead of throwing, so systems without
    // /proc reach the fallback.
    self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const char* name = "varsync.so";
#endif
    // argv[0] is the last resort; a relative one is resolved against the current directory.
    if (self.empty()) self = std::filesystem::absolute(argv0);
    return (self.parent_path() / name).string();
}

// The bare word counts as well, so a file called help has to be given as ./help where a parser
// tests for help first.
bool isHelp(const std::string& a) {
    return a == "--help" || a == "-h" || a == "help";
}

// Returns the status so that a parser can report and leave in one return statement.
int usageError(const std::string& message, const char* usage) {
    std::cerr << "hostsim: " << message << "\n" << usage;
    return hostsim::kExitBadInput;
}

// A count from 1; a number too large for 63 bits is none (rather than the largest one).
bool parseCount(const std::string& text, uint64_t* out) {
    auto n = hostsim::parseInteger(text, 1, INT64_MAX);
    // *out is written on success alone, so a refused number leaves the option's earlier value. The
    // cast keeps the value, which lies between 1 and INT64_MAX.
    if (n) *out = static_cast<uint64_t>(*n);
    return n.has_value();
}

// Takes a minus sign followed by a count from 1: "-1" gives -1, while "5" lacks the sign and "-0"
// fails in parseCount.
bool parseError(const std::string& text, int32_t* out) {
    uint64_t magnitude = 0;
    if (text.size() < 2 || text[0] != '-' || !parseCount(text.substr(1), &magnitude)) return false;
    // The magnitude must fit an int32_t before it is cast and negated. The lowest number accepted
    // is therefore -2147483647; "-2147483648" is refused.
    if (magnitude > 0x7fffffff) return false;
    *out = -static_cast<int32_t>(magnitude);
    return true;
}

// The first word that asks for help or is wrong decides the outcome: "a --help" prints the help,
// but "--bogus --help" reports the unknown option. When an option is repeated, the last value
// stands.
int runCommand(const std::vector<std::string>& args, const char* argv0) {
    hostsim::RunOptions options;
    options.client = defaultClient(argv0);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The comma operator prints the usage and then yields the status as the returned value.
        if (isHelp(a)) return std::cout << kRunUsage, hostsim::kExitOk;
        bool hasValue = i + 1 < args.size();
        if (a == "--update") {
            options.update = true;
        } else if (a == "--unchecked") {
            options.unchecked = true;
        } else if (a == "--save" || a == "--report" || a == "--client" || a == "--fail-call" ||
                   a == "--fail-from" || a == "--fail-error" || a == "--call-bound") {
            if (!hasValue) return usageError(a + " needs a value", kRunUsage);
            // Moving i on consumes the value, so it is not examined as an option or as help:
            // "--save help" names a directory. The reference a still names the option, which the
            // tests below rely on.
            const std::string& v = args[++i];
            if (a == "--save") options.saveDir = v;
            if (a == "--report") options.report = v;
            if (a == "--client") options.client = v;
            // The name is compared first, so parseCount runs, and writes the field, for the
            // matching option alone.
            if (a == "--fail-call" && !parseCount(v, &options.failCall))
                return usageError("--fail-call needs a number from 1", kRunUsage);
            if (a == "--fail-from" && !parseCount(v, &options.failFrom))
                return usageError("--fail-from needs a number from 1", kRunUsage);
            if (a == "--call-bound" && !parseCount(v, &options.callBound))
                return usageError("--call-bound needs a number from 1", kRunUsage);
            if (a == "--fail-error" && !parseError(v, &options.failError))
                return usageError("--fail-error needs a negative number", kRunUsage);
        } else if (a.rfind("--", 0) == 0) {
            // rfind with position 0 is a prefix test. A word with a single dash does not match it
            // and is taken as the scenario.
            return usageError("unknown option " + a, kRunUsage);
        } else if (options.scenario.empty()) {
            options.scenario = a;
        } else {
            return usageError("one scenario at a time", kRunUsage);
        }
    }
    // Checked after the loop because the scenario may stand before, between or after the options.
    if (options.scenario.empty()) return usageError("run needs a scenario file", kRunUsage);
    return hostsim::runScenario(options, std::cout, std::cerr);
}

// Files are optional here, unlike the scenario of run, so an empty list is passed on without
// complaint.
int shellCommand(const std::vector<std::string>& args, const char* argv0) {
    hostsim::ShellOptions options;
    options.client = defaultClient(argv0);
    for (size_t i = 0; i < args.size(); ++i) {
        if (isHelp(args[i])) return std::cout << kShellUsage, hostsim::kExitOk;
        if (args[i] == "--client") {
            if (i + 1 >= args.size()) return usageError("--client needs a value", kShellUsage);
            options.client = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return usageError("unknown option " + args[i], kShellUsage);
        } else {
            options.files.push_back(args[i]);
        }
    }
    options.terminal = true;
    return hostsim::runShell(options, std::cin, std::cout, std::cerr);
}

int showCommand(const std::vector<std::string>& args) {
    // Help is recognised as the first word only; "FILE --help" has two words and fails the count
    // below.
    if (!args.empty() && isHelp(args[0])) return std::cout << kShowUsage, hostsim::kExitOk;
    if (args.size() != 1) return usageError("show needs one file", kShowUsage);
    return hostsim::showFile(args[0], std::cout, std::cerr);
}

int renderCommandLine(const std::vector<std::string>& args, const char* argv0) {
    hostsim::RenderOptions options;
    options.client = defaultClient(argv0);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (isHelp(a)) return std::cout << kRenderUsage, hostsim::kExitOk;
        if (a == "--dialogs") {
            options.dialogs = true;
        } else if (a == "--notes") {
            options.notes = true;
        } else if (a == "-o" || a == "--output" || a == "--client") {
            if (i + 1 >= args.size()) return usageError(a + " needs a value", kRenderUsage);
            (a == "--client" ? options.client : options.output) = args[++i];
        } else if (a.rfind("-", 0) == 0) {
            return usageError("unknown option " + a, kRenderUsage);
        } else {
            options.files.push_back(a);
        }
    }
    if (options.output.empty()) return usageError("render needs -o OUT.html", kRenderUsage);
    if (options.dialogs != options.files.empty())
        return usageError("render takes files or --dialogs", kRenderUsage);
    return hostsim::renderCommand(options, std::cout, std::cerr);
}

// The command line as UTF-8, the program's own name first. On Windows from the wide command
// line: the narrow one holds only what the ANSI code page can (a Japanese folder name is "???").
std::vector<std::string> commandLine(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string arg(static_cast<size_t>(n > 1 ? n - 1 : 0), '\0');
            if (n > 1)
                WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
            out.push_back(std::move(arg));
        }
        LocalFree(wide);
        if (!out.empty()) return out;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

int dispatch(int argc, char** argv) {
    std::vector<std::string> args = commandLine(argc, argv);
    const std::string self = args.empty() ? std::string("hostsim") : args.front();
    if (!args.empty()) args.erase(args.begin());
    if (args.empty()) return usageError("no command", kUsage);
    std::string command = args.front();
    args.erase(args.begin());
    if (isHelp(command)) return std::cout << kUsage, hostsim::kExitOk;
    if (command == "run") return runCommand(args, self.c_str());
    if (command == "shell") return shellCommand(args, self.c_str());
    if (command == "show") return showCommand(args);
    if (command == "render") return renderCommandLine(args, self.c_str());
    if (command == "xliff") return hostsim::xliffCommand(args, std::cout, std::cerr);
    return usageError("unknown command " + command, kUsage);
}

}  // namespace

// Whatever is thrown ends the program with its report on stderr, never with an abort.
int main(int argc, char** argv) {
    try {
        return dispatch(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "hostsim: unexpected error: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "hostsim: unexpected error\n";
    }
    // Reached after a handler has reported, since the try block itself returns.
    return hostsim::kExitFailed;
}
