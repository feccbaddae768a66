// The terminal with line editing, from libedit (its readline interface): history, Ctrl-R search
// and Tab completion by the shell's completer. Built only when libedit is there.
#include "hostsim/ui/line_reader.h"

#if defined(HOSTSIM_HAVE_LIBEDIT)

#include <editline/readline.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace hostsim {
namespace {

// libedit's completion hooks are plain functions: they reach the one reader through these.
Completer* activeCompleter = nullptr;
std::vector<std::string> candidates;
size_t nextCandidate = 0;

char* nextMatch(const char* /*word*/, int state) {
    if (state == 0) nextCandidate = 0;
    if (nextCandidate >= candidates.size()) return nullptr;
    return strdup(candidates[nextCandidate++].c_str());
}

char** complete(const char* word, int start, int /*end*/) {
    rl_attempted_completion_over = 1;  // no file names unless the completer offers them
    candidates.clear();
    if (activeCompleter) candidates = (*activeCompleter)(std::string(rl_line_buffer, start), word);
    // A folder is completed without the blank that ends a word, so that its files can follow.
    rl_completion_suppress_append =
        candidates.size() == 1 && !candidates[0].empty() && candidates[0].back() == '/';
    if (candidates.empty()) return nullptr;
    return rl_completion_matches(word, nextMatch);
}

class TerminalReader : public LineReader {
  public:
    explicit TerminalReader(Completer completer) : completer_(std::move(completer)) {
        activeCompleter = &completer_;
        rl_readline_name = "hostsim";
        rl_attempted_completion_function = complete;
        using_history();
    }
    ~TerminalReader() override { activeCompleter = nullptr; }

    std::optional<std::string> read(const std::string& prompt) override {
        std::cout << std::flush;
        char* line = readline(prompt.c_str());
        if (!line) {
            std::cout << "\n" << std::flush;
            return std::nullopt;
        }
        std::string text(line);
        std::free(line);
        return text;
    }
    bool endIsRecoverable() const override { return true; }
    void remember(const std::string& line) override {
        if (line.find_first_not_of(' ') != std::string::npos) add_history(line.c_str());
    }

  private:
    Completer completer_;
};

}  // namespace

std::unique_ptr<LineReader> makeTerminalReader(Completer completer) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    return std::make_unique<TerminalReader>(std::move(completer));
}

}  // namespace hostsim

#endif
