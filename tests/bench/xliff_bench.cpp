// The translators' round trip on a large list: `hostsim xliff export` and `import` of a list of
// N rows, each beside opening the list and saving it again, which both commands must do anyway,
// for a .hdoc list and for the same list as .odt. The list has no German column; the file
// imported translates every other unit (the others come back untranslated), so that the import
// makes the column and writes half of its cells. At the end the ratios are printed:
// export / (load + save), import / (load + save), per format; each should stay at 2 or below.
//
// Run by hand: build/ci/bin/xliff_bench (ctest only makes one quick pass on 1,000 rows).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/model/model.h"
#include "hostsim/program/nobody_user.h"
#include "hostsim/program/program.h"

namespace {

namespace fs = std::filesystem;

fs::path folder() {
    static const fs::path f = fs::temp_directory_path() / ("xliff_bench_" + std::to_string(getpid()));
    return f;
}

// The formats a list is benchmarked in: each benchmark takes its index, and is named after it.
const char* const kFormats[] = {"hdoc", "odt"};

// The list of n rows in each format and the translated file for it, made once per size.
struct Files {
    std::string lists[2], xlf;
};

Files filesFor(int n) {
    static std::map<int, Files> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    fs::create_directories(folder());
    Files f;
    for (int format : {0, 1})
        f.lists[format] = (folder() / ("list" + std::to_string(n) + "." + kFormats[format])).string();
    f.xlf = (folder() / ("list" + std::to_string(n) + ".de.xlf")).string();
    std::string json = R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "Variable list", "rows": [)"
                       R"(["Set", "Variable name", "English", "Comment"])";
    std::string units;
    for (int i = 0; i < n; ++i) {
        std::string name = "Name " + std::to_string(i), english = "The text of variable " + std::to_string(i);
        std::string comment = i % 10 == 0 ? "chapter" + std::to_string(i % 7) + ".hdoc" : "";
        json += ",\n[\"Yes\", \"" + name + "\", \"" + english + "\", \"" + comment + "\"]";
        std::string target = i % 2 ? "Der Text der Variablen " + std::to_string(i) : english;
        units += "<trans-unit id=\"" + name + "\" xml:space=\"preserve\"><source>" + english +
                 "</source><target state=\"needs-translation\">" + target + "</target></trans-unit>\n";
    }
    json += "]}}]}]}";
    std::string error;
    if (!hostsim::writeFileAtomically(f.lists[0], json, &error) ||
        !hostsim::writeFileAtomically(
            f.xlf,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\" "
            "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n<file original=\"list.hdoc\" "
            "source-language=\"en-US\" target-language=\"de-DE\" datatype=\"plaintext\"><body>\n" +
                units + "</body></file></xliff>\n",
            &error))
        std::fprintf(stderr, "xliff_bench: %s\n", error.c_str());
    // The .odt list is the .hdoc one saved by hostsim's OpenDocument writer.
    hostsim::NobodyUser nobody;
    hostsim::Host host(nobody);
    VsObjectId id = host.open(f.lists[0], &error);
    if (!id || !host.save(id, f.lists[1], &error)) std::fprintf(stderr, "xliff_bench: %s\n", error.c_str());
    return made[n] = f;
}

// The list of the benchmark's size and format, and the name of a file of that format.
const std::string& listOf(int format, const Files& f) {
    return f.lists[format];
}
std::string named(int format, const std::string& stem) {
    return (folder() / (stem + "." + kFormats[format])).string();
}

// Adds a character to the English of the table's last row; false when the list has no such cell.
bool changeOneCell(hostsim::Model& m, VsObjectId id) {
    hostsim::Document* d = m.doc(id);
    const auto* table = d ? m.get<hostsim::Table>(d->tables.front(), hostsim::Kind::Table) : nullptr;
    const auto* row = table ? m.get<hostsim::Row>(table->rows.back(), hostsim::Kind::Row) : nullptr;
    const auto* cell = row ? m.get<hostsim::Cell>(row->cells[2], hostsim::Kind::Cell) : nullptr;
    hostsim::Paragraph* p = cell ? m.pgf(cell->pgfs.front()) : nullptr;
    if (!p) return false;
    p->pos.push_back(hostsim::Pos{'!', 0, 0, p->pos.empty() ? 0 : p->pos.style(0)});
    d->markChanged();
    return true;
}

// Opens the list and saves it under another name, with one cell changed in between if asked.
void loadSave(benchmark::State& state, const std::string& list, const std::string& out, bool change) {
    for (auto _ : state) {
        hostsim::NobodyUser nobody;
        hostsim::Host host(nobody);
        std::string error;
        VsObjectId id = host.open(list, &error);
        if (id && change && !changeOneCell(host.model(), id)) error = "no last row to change";
        if (!id || !error.empty() || !host.save(id, out, &error)) state.SkipWithError(error.c_str());
    }
}

// Opening the list and saving it under another name: what each command does besides its own
// work.
void BM_LoadSave(benchmark::State& state, int format) {
    Files f = filesFor(static_cast<int>(state.range(0)));
    loadSave(state, listOf(format, f), named(format, "copy"), false);
}

// The same with one cell changed in between: a changed .odt list is written out again, where an
// unchanged one is saved as the package it came in, byte for byte.
void BM_LoadEditSave(benchmark::State& state, int format) {
    Files f = filesFor(static_cast<int>(state.range(0)));
    loadSave(state, listOf(format, f), named(format, "copy"), true);
}

// The same for the list an import writes (its German column made and filled), which is wider:
// its rows no longer fit a line of the saved file, and each is spread over lines.
void BM_LoadSaveImported(benchmark::State& state, int format) {
    Files f = filesFor(static_cast<int>(state.range(0)));
    std::string imported = named(format, "imported-once");
    std::ostringstream out, err;
    if (hostsim::xliffCommand({"import", f.xlf, listOf(format, f), "--language", "German", "-o", imported},
                              out, err) != 0)
        state.SkipWithError(err.str().c_str());
    loadSave(state, imported, named(format, "copy"), false);
}

void runCommand(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        std::ostringstream out, err;
        int status = hostsim::xliffCommand(args, out, err);
        if (status != 0) state.SkipWithError((out.str() + err.str()).c_str());
    }
}

void BM_Export(benchmark::State& state, int format) {
    Files f = filesFor(static_cast<int>(state.range(0)));
    runCommand(state, {"export", listOf(format, f), "--language", "German", "-o",
                       (folder() / "out.xlf").string()});
}

void BM_Import(benchmark::State& state, int format) {
    Files f = filesFor(static_cast<int>(state.range(0)));
    runCommand(state, {"import", f.xlf, listOf(format, f), "--language", "German", "-o",
                       named(format, "imported")});
}

// Each benchmark on 1,000 and 100,000 rows of a .hdoc and an .odt list: "BM_Import/odt/100000".
#define XLIFF_BENCHMARK(fn)                                                                \
    BENCHMARK_CAPTURE(fn, hdoc, 0)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, odt, 1)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)
XLIFF_BENCHMARK(BM_LoadSave);
XLIFF_BENCHMARK(BM_LoadEditSave);
XLIFF_BENCHMARK(BM_LoadSaveImported);
XLIFF_BENCHMARK(BM_Export);
XLIFF_BENCHMARK(BM_Import);

// Keeps each run's time (single runs, or the median of repetitions) for the ratios.
std::map<std::string, double> g_times;  // "BM_Export/odt/100000" -> ms

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!(r.run_type == Run::RT_Iteration || median) || r.iterations == 0 || r.error_occurred)
                continue;
            g_times[r.run_name.str()] = r.GetAdjustedRealTime();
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
    for (const char* rows : {"1000", "100000"}) {
        for (int format : {0, 1}) {
            std::string args = std::string("/") + kFormats[format] + "/" + rows;
            auto time = [&](const char* what) {
                auto t = g_times.find(std::string("BM_") + what + args);
                return t == g_times.end() ? 0.0 : t->second;
            };
            double base = time("LoadSave"), edited = time("LoadEditSave"),
                   wide = time("LoadSaveImported");
            if (base <= 0) continue;
            for (const char* what : {"Export", "Import"})
                if (double t = time(what); t > 0)
                    std::printf("%s / (load + save), %s rows, .%s: %.2f\n", what, rows,
                                kFormats[format], t / base);
            if (double t = time("Import"); t > 0 && edited > 0)
                std::printf("Import / (load + one cell changed + save), %s rows, .%s: %.2f\n", rows,
                            kFormats[format], t / edited);
            if (double t = time("Import"); t > 0 && wide > 0)
                std::printf("Import / (load + save of the list it writes), %s rows, .%s: %.2f\n",
                            rows, kFormats[format], t / wide);
        }
    }
    benchmark::Shutdown();
    std::error_code ec;
    if (!std::getenv("XLIFF_BENCH_KEEP")) fs::remove_all(folder(), ec);
    return 0;
}
