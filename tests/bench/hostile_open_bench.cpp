// Opening OpenDocument files that hold many of what the reader looks up: distinct colours (each
// run's colour found among the document's), frames in a package of many entries (each frame's
// image looked for among the entries; and such a file changed and saved, every entry written
// again), and tables after one paragraph (each anchored in it). Each doubling of the input should double the
// time: the ratios of neighbouring sizes are printed at the end (2 for linear, 4 for
// quadratic). Run by hand: build/ci/bin/hostile_open_bench (ctest makes one quick pass).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "hostsim/io/odf/odf.h"
#include "hostsim/io/odf/package.h"
#include "hostsim/model/model.h"

namespace {

using namespace hostsim;

const char* const kHead =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">";

std::string packageOf(const std::string& styles, const std::string& text,
                      const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> entries = more;
    entries["mimetype"] = "application/vnd.oasis.opendocument.text";
    entries["content.xml"] = std::string(kHead) + "<office:automatic-styles>" + styles +
                             "</office:automatic-styles><office:body><office:text>" + text +
                             "</office:text></office:body></office:document-content>";
    std::string out, error;
    if (!odf::writePackage(nullptr, entries, &out, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    return out;
}

// n text styles of n distinct colours, a span of each.
std::string colours(int n) {
    std::string styles, text = "<text:p>";
    char rgb[8];
    for (int i = 0; i < n; ++i) {
        std::snprintf(rgb, sizeof rgb, "#%06x", i * 397 % 0x1000000);
        styles += "<style:style style:name=\"T" + std::to_string(i) +
                  "\" style:family=\"text\"><style:text-properties fo:color=\"" + rgb +
                  "\"/></style:style>";
        text += "<text:span text:style-name=\"T" + std::to_string(i) + "\">x</text:span>";
    }
    return packageOf(styles, text + "</text:p>");
}

// n frames, each showing one of 4n entries of the package.
std::string frames(int n) {
    std::map<std::string, std::string> images;
    for (int i = 0; i < 4 * n; ++i) images["Pictures/" + std::to_string(i) + ".png"] = "";
    std::string text = "<text:p>";
    for (int i = 0; i < n; ++i)
        text += "<draw:frame draw:name=\"f" + std::to_string(i) + "\"><draw:image xlink:href=\"Pictures/" +
                std::to_string(i * 4) + ".png\"/></draw:frame>";
    return packageOf("", text + "</text:p>", images);
}

// n tables after one paragraph, which anchors them all.
std::string tables(int n) {
    std::string text = "<text:p>a</text:p>";
    for (int i = 0; i < n; ++i)
        text += "<table:table><table:table-row><table:table-cell><text:p>b</text:p></table:table-cell>"
                "</table:table-row></table:table>";
    return packageOf("", text);
}

void open(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        Model m;
        odf::SourcePtr source;
        std::string error;
        VsObjectId id = odf::loadBytes(m, bytes, "bench.odt", &source, &error);
        if (!id) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(id);
    }
}

// Opens, changes the first frame's image and saves: the whole package written again, each
// frame's element looked at among the entries.
void openChangeSave(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        Model m;
        odf::SourcePtr source;
        std::string error, out;
        VsObjectId id = odf::loadBytes(m, bytes, "bench.odt", &source, &error);
        Document* d = id ? m.doc(id) : nullptr;
        Anchored* frame = nullptr;
        for (VsObjectId pid : d ? d->body : IdList{})
            for (const Pos& ps : m.pgf(pid)->pos)
                if (!frame && ps.anchor) frame = m.get<Anchored>(ps.anchor, Kind::Frame);
        if (!frame) return state.SkipWithError(error.empty() ? "no frame" : error.c_str());
        frame->name = "Pictures/1.png";
        d->markChanged();
        if (!odf::serialize(m, id, source.get(), "bench.odt", &out, &error))
            return state.SkipWithError(error.c_str());
        if (out == bytes) return state.SkipWithError("the save wrote the package as it came");
        benchmark::DoNotOptimize(out);
    }
}

void BM_DistinctColours(benchmark::State& state) {
    open(state, colours(static_cast<int>(state.range(0))));
}
void BM_FramesAmongEntries(benchmark::State& state) {
    open(state, frames(static_cast<int>(state.range(0))));
}
void BM_TablesAfterOneParagraph(benchmark::State& state) {
    open(state, tables(static_cast<int>(state.range(0))));
}
void BM_FramesAmongEntriesSaved(benchmark::State& state) {
    openChangeSave(state, frames(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DistinctColours)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesAmongEntries)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesAmongEntriesSaved)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablesAfterOneParagraph)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Prints the ratio of each run's time to the one before it of the same benchmark.
class Ratios : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With repetitions, the medians only.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            std::string family = r.benchmark_name().substr(0, r.benchmark_name().find('/'));
            double t = r.GetAdjustedRealTime();
            if (family == last_ && before_ > 0)
                lines_ += r.benchmark_name() + ": " + std::to_string(t / before_) + " x the size before\n";
            last_ = family;
            before_ = t;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratios of neighbouring sizes (each twice the one before):\n%s", lines_.c_str());
    }

  private:
    std::string last_, lines_;
    double before_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
