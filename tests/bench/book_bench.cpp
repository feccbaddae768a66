// Commands 12, 13, 14 and 65 on books of 250, 500 and 1000 chapters with 100 variable formats
// each, inside hostsim, beside a bare walk of the same book. Each run opens the book in a fresh
// host, so every command opens its chapters.
//
// A chapter's formats: 60 alike in every chapter, 20 names shared by all chapters whose
// definitions differ per chapter, 20 names of its own. 80 of them are used by a variable; the
// other 20 are what command 14 deletes and what command 13 lists only when asked for all.
// Command 12 sets the German column of a list of the 80 names shared by all chapters.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "book/walk.h"
#include "client/commands.h"
#include "tests/bench/bench_run.h"
#include "varlist/generate.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFormatsPerChapter = 100;
constexpr int kLongList = 2000;  // the rows of the long list

std::string chapterText(int chapter) {
    std::string formats, content = "\"Chapter " + std::to_string(chapter) + "\"";
    for (int i = 0; i < kFormatsPerChapter; ++i) {
        std::string name, definition;
        if (i < 60) {
            name = "Common " + std::to_string(i);
            definition = "common text " + std::to_string(i);
        } else if (i < 80) {
            name = "Shared " + std::to_string(i);
            definition = "text " + std::to_string(i) + " of chapter " + std::to_string(chapter);
        } else {
            name = "Own " + std::to_string(chapter) + "." + std::to_string(i);
            definition = "own text " + std::to_string(i);
        }
        if (i % 5 == 4) definition = name;  // some go to the "No trans" list
        formats += std::string(formats.empty() ? "" : ", ") + "{\"name\": \"" + name +
                   "\", \"definition\": \"" + definition + "\"}";
        if (i % 5 != 3) content += ", \" \", {\"var\": \"" + name + "\"}";
    }
    return "{\"hdoc\": 1, \"variableFormats\": [" + formats + "], \"text\": [{\"content\": [" +
           content + "]}]}";
}

// The list of command 12: every name that all chapters share, with a German definition, and
// after them (in the long list) names of no chapter, up to that many rows.
std::string listText(int rowCount = 80) {
    std::string rows = "[\"Set\", \"Variable name\", \"English\", \"Comment\", \"German\"]";
    for (int i = 0; i < rowCount; ++i) {
        std::string name = (i < 60 ? "Common " : i < 80 ? "Shared " : "Elsewhere ") + std::to_string(i);
        rows += ", [\"Yes\", \"" + name + "\", \"text\", \"\", \"Text " + std::to_string(i) + "\"]";
    }
    return "{\"hdoc\": 1, \"text\": [{\"content\": [{\"table\": {\"title\": \"Variable list\", "
           "\"rows\": [" +
           rows + "]}}]}]}";
}

// The book of that many chapters, written once per size.
std::string bookPath(int chapters) {
    static bench::RunFolder folder("varsync-bench-");
    static std::map<int, std::string> written;
    if (auto it = written.find(chapters); it != written.end()) return it->second;
    fs::path dir = folder.dir / std::to_string(chapters);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string components;
    for (int c = 1; c <= chapters; ++c) {
        std::string file = "ch" + std::to_string(c) + ".hdoc";
        std::ofstream(dir / file) << chapterText(c);
        components += std::string(components.empty() ? "\"" : ", \"") + file + "\"";
    }
    std::ofstream(dir / "book.hbook") << "{\"hbook\": 1, \"components\": [" << components << "]}";
    std::ofstream(dir / "list.hdoc") << listText();
    std::ofstream(dir / "long-list.hdoc") << listText(kLongList);
    return written[chapters] = (dir / "book.hbook").string();
}

template <typename Run>
void runOnBook(benchmark::State& state, const char* ending, Run run,
               const char* list = "list.hdoc") {
    int chapters = static_cast<int>(state.range(0));
    std::string book = bookPath(chapters);
    uint64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TestUser user;
        user.alertAnswerForKind[4] = 1;  // "Used only?": No, every format
        // Command 12: the list, then German (the language dialog's first entry) and "Set".
        user.chooserAnswers.push_back((fs::path(book).parent_path() / list).string());
        hostsim::DialogAct german, set;
        german.kind = hostsim::DialogAct::Choose;
        german.item = 1;
        german.index = 0;
        set.kind = hostsim::DialogAct::Press;
        set.item = 5;
        user.dialogActs = {german, set};
        if (!bench::timedRun(state, user, book, ending, run, &calls)) return;
        state.ResumeTiming();
    }
    state.counters["chapters"] = chapters;
    state.counters["calls"] = static_cast<double>(calls);
}

void BM_Command12(benchmark::State& state) {
    runOnBook(state, bench::kEnded, [] { dispatchCommand(12); });
}
// Command 12 with a list of 2000 rows, on large books: the host calls stay well inside the
// default call bound, and grow with the chapters and the list, not with their product.
void BM_Command12LongList(benchmark::State& state) {
    runOnBook(state, bench::kEnded, [] { dispatchCommand(12); }, "long-list.hdoc");
}
void BM_Command13(benchmark::State& state) {
    runOnBook(state, bench::kEnded, [] { dispatchCommand(13); });
}
void BM_Command14(benchmark::State& state) {
    runOnBook(state, bench::kEnded, [] { dispatchCommand(14); });
}
void BM_Command65(benchmark::State& state) {
    runOnBook(state, "", [] { dispatchCommand(65); });
}

// The bare walk: the book walk opens every chapter, and each variable format (its name and
// definition, whether it is the host's own) and each variable (its format) is read once.
void BM_WalkBook(benchmark::State& state) {
    runOnBook(state, nullptr, [] {
        BookWalk walk;
        walk.step = [](ObjectId doc) {
            std::size_t seen = 0;
            for (ObjectId f = hostGetId(0, doc, HP_FirstVarFmt); f;
                 f = hostGetId(doc, f, HP_NextVarFmt)) {
                seen += hostGetString(doc, f, HP_Name).size() +
                        hostGetString(doc, f, HP_Definition).size() +
                        static_cast<std::size_t>(hostGetInt(doc, f, HP_IsSystemFmt));
            }
            for (ObjectId v = hostGetId(0, doc, HP_FirstVar); v; v = hostGetId(doc, v, HP_NextVar))
                seen += hostGetId(doc, v, HP_VarFmt);
            benchmark::DoNotOptimize(seen);
            return true;
        };
        processBookComponents(walk);
    });
}

// The collection of command 13 reading the list tables back on every format, without the record:
// for comparison only.
void BM_CollectWithoutRecord(benchmark::State& state) {
    runOnBook(state, nullptr, [] {
        BookWalk walk;
        walk.step = [](ObjectId doc) {
            collectDocumentVariables(doc, true, nullptr);
            return clientState.continueFlag != 0;
        };
        processBookComponents(walk);
    });
}

// The same collection with the record, as command 13 runs it: the pair shows what the record
// saves at the same book sizes.
void BM_CollectWithRecord(benchmark::State& state) {
    runOnBook(state, nullptr, [] {
        RecordedRows recorded;
        BookWalk walk;
        walk.step = [&](ObjectId doc) {
            collectDocumentVariables(doc, true, &recorded);
            return clientState.continueFlag != 0;
        };
        processBookComponents(walk);
    });
}

}  // namespace

#define BOOK_SIZES Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_WalkBook)->BOOK_SIZES;
BENCHMARK(BM_Command12)->BOOK_SIZES;
BENCHMARK(BM_Command13)->BOOK_SIZES;
BENCHMARK(BM_Command14)->BOOK_SIZES;
BENCHMARK(BM_Command65)->BOOK_SIZES;
BENCHMARK(BM_Command12LongList)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Name("Large/Command12LongList");
BENCHMARK(BM_CollectWithoutRecord)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectWithRecord)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
