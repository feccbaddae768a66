/*
 * Reads plain lines from a stream and keeps the flag by which SIGINT asks for a stop. The handler
 * only raises the flag; takeInterrupt() collects it later in normal code.
 */
#include "hostsim/ui/line_reader.h"

#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace hostsim {
namespace {

// Written by the signal handler: lock-free, so that the handler may store to it.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

}  // namespace

std::optional<std::string> StreamLineReader::read(const std::string& prompt) {
    out_ << prompt << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
        out_ << "\n";
        return std::nullopt;
    }
    // Lines ending in CR LF keep their CR after getline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void installInterruptHandler([[maybe_unused]] bool restartReads) {
#if defined(_WIN32)
    std::signal(SIGINT, onInterrupt);
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // Without SA_RESTART a blocked read returns early when the signal arrives.
    action.sa_flags = restartReads ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
#endif
}

bool takeInterrupt() {
    // Reading and clearing are one step, so a Ctrl-C in between is not lost.
    return interrupted.exchange(false);
}

void raiseInterrupt() {
    interrupted.store(true);
}

#if !defined(HOSTSIM_HAVE_LIBEDIT)
std::unique_ptr<LineReader> makeTerminalReader(Completer) {
    return nullptr;
}
#endif

}  // namespace hostsim
