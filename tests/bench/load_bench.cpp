// Loading a .hdoc beside nlohmann-json's parse of the same bytes into its own tree: time and
// memory. The document is what a large chapter holds: variable formats, paragraphs of text with
// variables and tagged runs, and a variable list table.
//
// Memory is counted by this program's own operator new: "peak" is the most held at once while
// the work runs (the text itself is not counted), "kept" what is still held when it is done.
// Times leave out freeing the result (the tree, the model). At the end the ratios are printed:
// load / parse, for time and for peak memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "hostsim/io/files.h"
#include "hostsim/model/model.h"

namespace {

// Counted only while memory is measured, so that the timed runs pay nothing for it. Blocks
// allocated before and freed during a measurement make the held bytes fall below the start.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_held{0}, g_peak{0};

void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    if (!g_counting.load(std::memory_order_relaxed)) return p;
    int64_t now = g_held += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    if (g_counting.load(std::memory_order_relaxed))
        g_held -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t n) {
    return counted(std::malloc(n ? n : 1));
}
void* operator new[](size_t n) {
    return counted(std::malloc(n ? n : 1));
}
void* operator new(size_t n, std::align_val_t a) {
    size_t align = static_cast<size_t>(a);
    return counted(std::aligned_alloc(align, (n + align - 1) / align * align));
}
void* operator new[](size_t n, std::align_val_t a) {
    return operator new(n, a);
}
// The nothrow forms too (simdjson uses them), so that every block comes from and goes back to
// malloc through these functions.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n ? n : 1);
    return p ? counted(p) : nullptr;
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    size_t align = static_cast<size_t>(a);
    void* p = std::aligned_alloc(align, (n + align - 1) / align * align);
    return p ? counted(p) : nullptr;
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    return operator new(n, a, t);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    uncounted(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    uncounted(p);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    uncounted(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    uncounted(p);
}

namespace {

// A document of about that many megabytes.
const std::string& documentText(int megabytes) {
    static std::map<int, std::string> made;
    std::string& text = made[megabytes];
    if (!text.empty()) return text;
    const size_t want = static_cast<size_t>(megabytes) << 20;
    // Per unit: one variable format, two paragraphs, one list row (about 415 bytes).
    const int units = static_cast<int>(want / 415);
    std::string formats, body, rows;
    for (int i = 0; i < units; ++i) {
        std::string name = "\"Variable " + std::to_string(i) + "\"";
        formats += std::string(i ? ",\n    " : "") + "{\"name\": " + name +
                   ", \"definition\": \"The text that variable " + std::to_string(i) +
                   " stands for\"}";
        body +=
            ",\n    {\"content\": [\"The product described in this paragraph is \", "
            "{\"var\": " +
            name + "}, \", which costs \", {\"text\": \"" + std::to_string(i % 997) +
            "\", \"tag\": \"Numeric\"}, \" euros; see the table below for the rest.\"]}" +
            ",\n    \"A plain paragraph of body text, about as long as a line of print.\"";
        rows += ",\n          [\"Yes\", " + name + ", \"English text " + std::to_string(i) +
                "\", \"\"]";
    }
    text =
        "{\n  \"hdoc\": 1,\n  \"colors\": [{\"name\": \"Black\", \"cmyk\": [0, 0, 0, 100]}],\n"
        "  \"paragraphFormats\": [{\"name\": \"Body\", \"color\": \"Black\"}],\n"
        "  \"characterFormats\": [{\"name\": \"Numeric\", \"weight\": 700}],\n"
        "  \"variableFormats\": [\n    " +
        formats + "\n  ],\n  \"text\": [\n    \"Chapter\"" + body +
        ",\n    {\"content\": [{\"table\": {\"title\": \"Variable list\", \"rows\": [\n"
        "          [\"Set\", \"Variable name\", \"English\", \"Comment\"]" +
        rows + "\n        ]}}]}\n  ]\n}\n";
    return text;
}

struct Measured {
    double seconds = 0;
    size_t peak = 0, kept = 0;
};
std::map<std::string, Measured> g_measured;  // by "what/megabytes"
std::map<std::string, std::string> g_keyOf;  // a run's name: its key there

// Runs the work once outside the timing, counting its memory.
// Counts the memory of the benchmark named so (BM_Load) as "what/megabytes" (load/10).
template <class Work>
void countMemory(benchmark::State& state, const char* benchmark, const std::string& what,
                 Work work) {
    std::string size = std::to_string(state.range(0)), name = what + "/" + size;
    g_keyOf[std::string(benchmark) + "/" + size] = name;
    g_held = 0;
    g_peak = 0;
    g_counting = true;
    auto result = work();
    g_counting = false;
    size_t peak = static_cast<size_t>(g_peak.load()), kept = static_cast<size_t>(g_held.load());
    benchmark::DoNotOptimize(result);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["kept_MB"] = static_cast<double>(kept) / (1 << 20);
    g_measured[name].peak = peak;
    g_measured[name].kept = kept;
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = documentText(static_cast<int>(state.range(0)));
    countMemory(state, "BM_NlohmannParse", "parse", [&] { return nlohmann::json::parse(text); });
    for (auto _ : state) {
        auto j = std::make_unique<nlohmann::json>(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(*j);
        state.PauseTiming();  // closing is no part of reading
        j.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["file_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

// Loading as hostsim does; with fast = false through nlohmann-json's events alone, as where
// simdjson is not built in.
void load(benchmark::State& state, bool fast) {
    const std::string& text = documentText(static_cast<int>(state.range(0)));
    hostsim::LoadOptions options;
    options.fastParser = fast;
    countMemory(state, fast ? "BM_Load" : "BM_LoadWithoutSimdjson",
                fast ? "load" : "load without simdjson", [&] {
                    auto m = std::make_unique<hostsim::Model>();
                    std::string error;
                    if (!hostsim::loadDocumentText(*m, text, "bench.hdoc", &error, options))
                        state.SkipWithError(error.c_str());
                    return m;
                });
    for (auto _ : state) {
        state.PauseTiming();  // as the parse begins with no tree, the load with an empty model
        auto m = std::make_unique<hostsim::Model>();
        state.ResumeTiming();
        std::string error;
        if (!hostsim::loadDocumentText(*m, text, "bench.hdoc", &error, options)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(*m);
        state.PauseTiming();  // closing is no part of reading
        m.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Load(benchmark::State& state) {
    load(state, true);
}
void BM_LoadWithoutSimdjson(benchmark::State& state) {
    load(state, false);
}

BENCHMARK(BM_NlohmannParse)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithoutSimdjson)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Single runs, or the median of repetitions.
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!(r.run_type == Run::RT_Iteration || median) || r.iterations == 0) continue;
            auto key = g_keyOf.find(r.run_name.str());  // BM_Load/10: "load/10"
            if (key == g_keyOf.end()) continue;
            g_measured[key->second].seconds = r.GetAdjustedRealTime();  // all in milliseconds
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [key, load] : g_measured) {
        size_t slash = key.find('/');
        std::string what = key.substr(0, slash), size = key.substr(slash + 1);
        auto parse = g_measured.find("parse/" + size);
        if (what == "parse" || parse == g_measured.end() || parse->second.seconds == 0 ||
            parse->second.peak == 0)
            continue;
        const Measured& p = parse->second;
        std::printf("%s / parse, %s MB: time %.2f, peak memory %.2f, kept memory %.2f\n",
                    what.c_str(), size.c_str(), load.seconds / p.seconds,
                    static_cast<double>(load.peak) / static_cast<double>(p.peak),
                    static_cast<double>(load.kept) / static_cast<double>(p.kept));
    }
    benchmark::Shutdown();
    return 0;
}
