// One timed run of the plug-in inside a fresh hostsim, shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "client/entry.h"
#include "client/host/services.h"
#include "client/state.h"
#include "hostsim/host.h"
#include "tests/support/test_user.h"

namespace bench {

inline constexpr const char* kEnded = "Processing ended.";

// The files of one run of a benchmark program, in a folder of its own (another run of it at the
// same time writes its own), removed at the end.
struct RunFolder {
    explicit RunFolder(const std::string& prefix)
        : dir(std::filesystem::temp_directory_path() /
              (prefix + std::to_string(std::random_device()()))) {}
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    std::filesystem::path dir;
};

// Called with the timing paused: opens `file` in a fresh host for `user`, connects the plug-in
// and times `run` alone. `ending` is the message the command ends with ("" none, as the silent
// commands 55 and 65 do; null for a walk, which shows nothing), so that a run that did not get
// through gives no figure. False, after SkipWithError, when the file does not open or the run
// ended otherwise. *calls: the host calls of the run; the counter "bound": hostsim's default
// call bound for what the run opened.
template <typename Run>
bool timedRun(benchmark::State& state, testsupport::TestUser& user, const std::string& file,
              const char* ending, Run run, uint64_t* calls) {
    auto host = std::make_unique<hostsim::Host>(user);
    std::string error;
    if (!host->open(file, &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    host->useScaledCallBound();  // as a run of the hostsim program has it
    hostConnect(host->services());
    host->registerCallbacks(&clientCallbacks());  // the dialogs come from its resources
    resetClientState();
    uint64_t before = host->callCount();
    state.ResumeTiming();
    run();
    state.PauseTiming();
    *calls = host->callCount() - before;
    state.counters["bound"] = static_cast<double>(host->callBound());
    hostConnect(nullptr);
    std::string last = user.alerts.empty() ? "" : user.alerts.back();
    bool through = !ending || (*ending ? last == ending : user.alerts.empty());
    if (!through) state.SkipWithError(("the command ended with \"" + last + "\"").c_str());
    return through;
}

}  // namespace bench
