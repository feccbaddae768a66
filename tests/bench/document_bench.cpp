// Commands 9, 55, 8 and 1 on one document of 2,500 to 20,000 variables over 2,000 variable
// formats, inside hostsim, each beside a bare walk of the same document. Every run loads the
// document into a fresh host (not timed), so that each command meets the document as saved.
//
// The document: paragraphs of ten variables each, the variables of 1,800 formats in turn (the
// other 200 formats are unused: command 9 deletes them); each paragraph ends in a "Numeric" run,
// every tenth holds a cross-reference (command 55 marks both). 200 paragraphs hold the plain text
// of a format's definition, which command 1 turns into a variable ("Change Find" at every
// occurrence). Command 8 turns the variables of 20 formats back into text; command 1 works from a
// list of the 200 formats whose text occurs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "client/commands.h"
#include "tests/bench/bench_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFormats = 2000;
constexpr int kUsedFormats = 1800;
constexpr int kVariablesPerParagraph = 10;
constexpr int kPlainOccurrences = 200;  // formats 0..199, one paragraph each
constexpr int kReplacedFormats = 20;    // command 8's list

std::string number(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", i);
    return text;
}
std::string formatName(int i) {
    return "Format " + number(i);
}
std::string definition(int i) {
    return "term-" + number(i);
}

// The variables kVariablesPerParagraph to a paragraph, or that many (all in one paragraph).
std::string documentText(int variables, int perParagraph) {
    std::string formats;
    for (int i = 0; i < kFormats; ++i)
        formats += std::string(i ? ", " : "") + "{\"name\": \"" + formatName(i) +
                   "\", \"definition\": \"" + definition(i) + "\"}";
    std::string text;
    int paragraphs = variables / perParagraph;
    for (int p = 0; p < paragraphs; ++p) {
        std::string content = "\"Paragraph " + std::to_string(p) + ":\"";
        for (int k = 0; k < perParagraph; ++k) {
            int format = (p * perParagraph + k) % kUsedFormats;
            content += ", \" \", {\"var\": \"" + formatName(format) + "\"}";
        }
        // The plain occurrences are spread over the document.
        int every = paragraphs / kPlainOccurrences;
        if (every > 0 && p % every == 0 && p / every < kPlainOccurrences)
            content += ", \" and " + definition(p / every) + " again\"";
        if (p % 10 == 0) content += ", \" see \", {\"xref\": \"Target\", \"content\": [\"page\"]}";
        content += ", \" at \", {\"text\": \"42\", \"tag\": \"Numeric\"}, \".\"";
        text += std::string(p ? ", " : "") + "{\"content\": [" + content + "]}";
    }
    return "{\"hdoc\": 1, \"colors\": [{\"name\": \"Black\", \"cmyk\": [0, 0, 0, 100]}], "
           "\"paragraphFormats\": [{\"name\": \"Body\", \"color\": \"Black\"}], "
           "\"characterFormats\": [{\"name\": \"Numeric\"}], \"variableFormats\": [" +
           formats + "], \"text\": [" + text + "]}";
}

std::string listText(int rows) {
    std::string table = "[\"Set\", \"Variable name\", \"English\", \"Comment\"]";
    for (int i = 0; i < rows; ++i)
        table += ", [\"Yes\", \"" + formatName(i) + "\", \"" + definition(i) + "\", \"\"]";
    return "{\"hdoc\": 1, \"text\": [{\"content\": [{\"table\": {\"title\": \"Variable list\", "
           "\"rows\": [" +
           table + "]}}]}]}";
}

fs::path folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "varsync-bench-document";
        fs::remove_all(d);
        fs::create_directories(d);
        std::ofstream(d / "set.hdoc") << listText(kPlainOccurrences);
        std::ofstream(d / "replace.hdoc") << listText(kReplacedFormats);
        return d;
    }();
    return dir;
}

std::string documentPath(int variables, int perParagraph) {
    static std::map<std::pair<int, int>, std::string> written;
    if (auto it = written.find({variables, perParagraph}); it != written.end()) return it->second;
    fs::path file = folder() / ("doc" + std::to_string(variables) + "-" +
                                std::to_string(perParagraph) + ".hdoc");
    std::ofstream(file) << documentText(variables, perParagraph);
    return written[{variables, perParagraph}] = file.string();
}

// The find-and-set dialog answered "Change Find" at every occurrence.
class ChangingUser : public testsupport::TestUser {
  public:
    std::optional<hostsim::DialogAct> nextDialogAct(int dialog, const hostsim::Dialog& d) override {
        if (dialog != 1) return TestUser::nextDialogAct(dialog, d);
        hostsim::DialogAct act;
        act.kind = hostsim::DialogAct::Press;
        act.item = 6;  // "Change Find"
        return act;
    }
};

// Runs `run` on the document of state.range(0) variables, loaded anew for every iteration.
template <typename Run>
void runOnDocument(benchmark::State& state, const std::string& chosenList, const char* ending,
                   Run run, bool oneParagraph = false) {
    int variables = static_cast<int>(state.range(0));
    std::string doc = documentPath(variables, oneParagraph ? variables : kVariablesPerParagraph);
    uint64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChangingUser user;
        if (!chosenList.empty()) user.chooserAnswers.push_back((folder() / chosenList).string());
        if (!bench::timedRun(state, user, doc, ending, run, &calls)) return;
        state.ResumeTiming();
    }
    state.counters["variables"] = variables;
    state.counters["calls"] = static_cast<double>(calls);
}

void BM_Command9(benchmark::State& state) {
    runOnDocument(state, "", bench::kEnded, [] { dispatchCommand(9); });
}
void BM_Command55(benchmark::State& state) {
    runOnDocument(state, "", "", [] { dispatchCommand(55); });
}
// Every variable in one paragraph: the marking goes along one paragraph of them all.
void BM_Command55OneParagraph(benchmark::State& state) {
    runOnDocument(state, "", "", [] { dispatchCommand(55); }, true);
}
void BM_Command8(benchmark::State& state) {
    runOnDocument(state, "replace.hdoc", bench::kEnded, [] { dispatchCommand(8); });
}
void BM_Command1(benchmark::State& state) {
    runOnDocument(state, "set.hdoc", bench::kEnded, [] { dispatchCommand(1); });
}

// The bare walk: every variable read once as command 9 reads it (its next, its format), then
// every variable format (its next, whether it is the host's own).
void BM_WalkVariables(benchmark::State& state) {
    runOnDocument(state, "", nullptr, [] {
        ObjectId doc = hostGetId(0, 0, HP_ActiveDocument);
        ObjectId seen = 0;
        for (ObjectId v = hostGetId(0, doc, HP_FirstVar); v; v = hostGetId(doc, v, HP_NextVar))
            seen ^= hostGetId(doc, v, HP_VarFmt);
        for (ObjectId f = hostGetId(0, doc, HP_FirstVarFmt); f;
             f = hostGetId(doc, f, HP_NextVarFmt))
            seen ^= static_cast<ObjectId>(hostGetInt(doc, f, HP_IsSystemFmt));
        benchmark::DoNotOptimize(seen);
    });
}

}  // namespace

// A fixed number of runs each: every run loads its document first, which takes longer than most
// of the runs themselves.
#define DOCUMENT_SIZES \
    Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Iterations(10)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_WalkVariables)->DOCUMENT_SIZES;
BENCHMARK(BM_Command9)->DOCUMENT_SIZES;
BENCHMARK(BM_Command55)->DOCUMENT_SIZES;
BENCHMARK(BM_Command8)->DOCUMENT_SIZES;
BENCHMARK(BM_Command1)->DOCUMENT_SIZES;
// A document of 100,000 variables: every command ends within the default call bound of hostsim's
// runs (the "calls" counter), and does not hit it. Its bare walk tells how much of a command's
// growth from 20,000 variables is the document's own, once it no longer fits the caches.
#define LARGE_DOCUMENT Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_WalkVariables)->LARGE_DOCUMENT->Name("Large/WalkVariables");
BENCHMARK(BM_Command9)->LARGE_DOCUMENT->Name("Large/Command9");
BENCHMARK(BM_Command55)->LARGE_DOCUMENT->Name("Large/Command55");
BENCHMARK(BM_Command8)->LARGE_DOCUMENT->Name("Large/Command8");
BENCHMARK(BM_Command1)->LARGE_DOCUMENT->Name("Large/Command1");
// The same number of variables in one paragraph, growing to 100,000.
BENCHMARK(BM_Command55OneParagraph)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
