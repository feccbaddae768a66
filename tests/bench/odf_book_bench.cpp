// Commands 12, 65 and 13 on books of LibreOffice-written chapters (100 to 1000 copies of one
// chapter of about 33 pages: 200 user fields declared and 50 shown, tables, lists, footnotes,
// cross-references; a list of 2000 rows in three languages), each beside its floor: a program on
// hostsim's own libraries that does the same job on the same files in the same run, and no more
// (unzip, parse, edit what the command edits, zip at the same level, write).
//
//   command 12: German from the list ("Used Only"), every chapter saved. Floor: the list read
//               once, then per chapter the declarations' values and the shown fields' texts
//               set, content.xml written, the package written with it replaced.
//   command 65: the colour marking, every chapter saved. Floor: per chapter one automatic text
//               style of a colour and a span of it around each shown field, written as above.
//   command 13: the two lists collected and sorted, nothing saved. Floor: per chapter the
//               declarations read, one row per distinct name and value, sorted at the end.
//
// The chapter and the list come from tests/bench/make_book_corpus.py (LibreOffice through UNO),
// in the folder VARSYNC_BOOK_CORPUS names; tools/bench.sh makes them there once. Each benchmark
// gives the host calls of a run and the peak of resident memory of one run in a process of its
// own ("peak_MB"), beside what that process held before the run ("base_MB").
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/commands.h"
#include "client/entry.h"
#include "client/host/services.h"
#include "client/state.h"
#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/io/odf/package.h"
#include "tests/bench/bench_run.h"
#include "tests/support/test_user.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}


fs::path corpus() {
    const char* dir = std::getenv("VARSYNC_BOOK_CORPUS");
    return dir ? fs::path(dir) : fs::path();
}

bool haveCorpus() {
    fs::path c = corpus();
    return !c.empty() && fs::exists(c / "chapter.odt") && fs::exists(c / "list.odt");
}

struct Book {
    fs::path dir, book, list, out;  // out: where the runs save the chapters
    std::vector<fs::path> chapters;
};

const Book& bookOf(int chapters) {
    static bench::RunFolder folder("varsync-odf-bench-");
    static std::map<int, Book> made;
    if (auto it = made.find(chapters); it != made.end()) return it->second;
    Book b;
    b.dir = folder.dir / std::to_string(chapters);
    b.out = b.dir / "out";
    fs::create_directories(b.out);
    std::string components;
    for (int c = 1; c <= chapters; ++c) {
        std::string file = "ch" + std::to_string(c) + ".odt";
        fs::copy_file(corpus() / "chapter.odt", b.dir / file);
        b.chapters.push_back(b.dir / file);
        components += std::string(components.empty() ? "\"" : ", \"") + file + "\"";
    }
    b.book = b.dir / "book.hbook";
    writeAll(b.book, "{\"hbook\": 1, \"components\": [" + components + "]}");
    b.list = b.dir / "list.odt";
    fs::copy_file(corpus() / "list.odt", b.list);
    return made[chapters] = b;
}

// The process's resident memory now and at its peak since the last reset, in MiB.
double statusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

// The peak of resident memory of one more run of the job, made in a child process of its own
// after the timed runs, in MiB, and what the child held before it (*base): the child gives the
// memory it does not use back first, and starts the kernel's high-water mark afresh.
template <class Job>
double peakMiB(Job job, double* base) {
    std::fflush(nullptr);
    int pipe[2];
    if (::pipe(pipe) != 0) return 0;
    pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        malloc_trim(0);
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        double figures[2] = {statusMiB("VmRSS:"), 0};
        job();
        figures[1] = statusMiB("VmHWM:");
        ssize_t written = write(pipe[1], figures, sizeof figures);
        _exit(written == sizeof figures ? 0 : 1);
    }
    close(pipe[1]);
    double figures[2] = {0, 0};
    ssize_t got = read(pipe[0], figures, sizeof figures);
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof figures || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    *base = figures[0];
    return figures[1];
}

// ---- varsync in hostsim ----

enum class Job { Set, Mark, Collect };

// One run of the command on the book, the changed chapters saved as a user would save them
// next (to copies, so that every run starts from the same files). "" when it got through, else
// what went wrong.
std::string runCommandOnce(const Book& book, Job job, uint64_t* calls) {
    testsupport::TestUser user;
    user.alertAnswerForKind[4] = 0;  // "Used only?": Yes
    user.chooserAnswers.push_back(book.list.string());
    hostsim::DialogAct german, usedOnly, set;
    german.kind = hostsim::DialogAct::Choose;
    german.item = 1;
    german.index = 2;  // English, Comment, German, French
    usedOnly.kind = hostsim::DialogAct::Radio;
    usedOnly.item = 4;
    set.kind = hostsim::DialogAct::Press;
    set.item = 5;
    user.dialogActs = {german, usedOnly, set};
    auto host = std::make_unique<hostsim::Host>(user);
    host->useScaledCallBound();
    std::string error;
    if (!host->open(book.book.string(), &error)) return error;
    hostConnect(host->services());
    host->registerCallbacks(&clientCallbacks());
    resetClientState();
    uint64_t before = host->callCount();
    dispatchCommand(job == Job::Set ? 12 : job == Job::Mark ? 65 : 13);
    *calls = host->callCount() - before;
    hostConnect(nullptr);
    size_t saved = 0;
    for (const hostsim::OpenFile& f : host->openFiles()) {
        if (!f.changed || f.path.empty() || f.isBook) continue;
        if (!host->save(f.id, (book.out / fs::path(f.path).filename()).string(), &error))
            return error;
        ++saved;
    }
    std::string last = user.alerts.empty() ? "" : user.alerts.back();
    bool through = job == Job::Mark ? user.alerts.empty() : last.rfind("Processing ended.", 0) == 0;
    if (!through) return "the command ended with \"" + last + "\"";
    if ((job == Job::Collect) != (saved == 0)) return "other chapters changed than expected";
    return "";
}

void runCommand(benchmark::State& state, Job job) {
    if (!haveCorpus()) return state.SkipWithError("no corpus: set VARSYNC_BOOK_CORPUS");
    const Book& book = bookOf(static_cast<int>(state.range(0)));
    uint64_t calls = 0;
    for (auto _ : state) {
        std::string error = runCommandOnce(book, job, &calls);
        if (!error.empty()) return state.SkipWithError(error.c_str());
    }
    state.counters["chapters"] = static_cast<double>(state.range(0));
    state.counters["calls"] = static_cast<double>(calls);
    double base = 0;
    state.counters["peak_MB"] = peakMiB(
        [&] {
            uint64_t ignored = 0;
            runCommandOnce(book, job, &ignored);
        },
        &base);
    state.counters["base_MB"] = base;
}

void BM_BookCommand12(benchmark::State& state) {
    runCommand(state, Job::Set);
}
void BM_BookCommand65(benchmark::State& state) {
    runCommand(state, Job::Mark);
}
void BM_BookCommand13(benchmark::State& state) {
    runCommand(state, Job::Collect);
}

// ---- the floor ----

constexpr unsigned kParseFlags = pugi::parse_full | pugi::parse_ws_pcdata;

struct Unzipped {
    hostsim::odf::Package package;
    pugi::xml_document content;
};

// Reads the file, opens its package and parses its content.xml; false with SkipWithError.
bool unzipAndParse(benchmark::State& state, const fs::path& file, Unzipped* u) {
    std::string error;
    if (!u->package.open(readAll(file), &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    std::optional<std::string> content = u->package.read("content.xml", &error);
    if (!content || !u->content.load_buffer(content->data(), content->size(), kParseFlags)) {
        state.SkipWithError("content.xml unreadable");
        return false;
    }
    return true;
}

// Writes content.xml back into the package, deflated as hostsim deflates, and the file.
bool zipAndWrite(benchmark::State& state, Unzipped& u, const fs::path& target) {
    struct Into : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override {
            out.append(static_cast<const char*>(data), size);
        }
    } into;
    u.content.save(into, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string bytes, error;
    if (!hostsim::odf::writePackage(&u.package, {{"content.xml", std::move(into.out)}}, &bytes,
                                    &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    // Written as hostsim saves: a temporary file flushed to the disk, then renamed.
    if (!hostsim::writeFileAtomically(target.string(), bytes, &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

// The text of a cell: its paragraphs' text, without the spans between.
std::string cellText(pugi::xml_node cell) {
    std::string text;
    for (pugi::xml_node p = cell.first_child(); p; p = p.next_sibling()) text += p.text().get();
    for (pugi::xml_node p : cell.children("text:p"))
        for (pugi::xml_node s : p.children("text:span")) text += s.text().get();
    return text;
}

// The list's marked rows: name → the German column.
std::unordered_map<std::string, std::string> readList(benchmark::State& state, const fs::path& list) {
    std::unordered_map<std::string, std::string> rows;
    Unzipped u;
    if (!unzipAndParse(state, list, &u)) return rows;
    pugi::xml_node table = u.content.document_element()
                               .child("office:body")
                               .child("office:text")
                               .find_child([](pugi::xml_node n) { return std::string(n.name()) == "table:table"; });
    std::vector<pugi::xml_node> trs;
    for (pugi::xml_node r = table.first_child(); r; r = r.next_sibling()) {
        if (std::string(r.name()) == "table:table-header-rows")
            for (pugi::xml_node h : r.children("table:table-row")) trs.push_back(h);
        if (std::string(r.name()) == "table:table-row") trs.push_back(r);
    }
    for (size_t i = 1; i < trs.size(); ++i) {
        std::vector<std::string> cells;
        for (pugi::xml_node c : trs[i].children("table:table-cell")) cells.push_back(cellText(c));
        if (cells.size() >= 5 && cells[0] == "Yes") rows[cells[1]] = cells[4];
    }
    return rows;
}

// Every element of that name below n, in document order.
template <class F>
void eachElement(pugi::xml_node n, const char* name, F f) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::strcmp(c.name(), name) == 0)
            f(c);
        else
            eachElement(c, name, f);
    }
}

void setChapter(benchmark::State& state, const fs::path& file, const fs::path& target,
                const std::unordered_map<std::string, std::string>& rows) {
    Unzipped u;
    if (!unzipAndParse(state, file, &u)) return;
    pugi::xml_node text = u.content.document_element().child("office:body").child("office:text");
    std::unordered_map<std::string, const std::string*> set;
    eachElement(text.child("text:user-field-decls"), "text:user-field-decl", [&](pugi::xml_node d) {
        auto row = rows.find(d.attribute("text:name").value());
        if (row == rows.end()) return;
        d.attribute("office:value-type").set_value("string");
        if (!d.attribute("office:string-value")) d.append_attribute("office:string-value");
        d.attribute("office:string-value").set_value(row->second.c_str());
        set[row->first] = &row->second;
    });
    eachElement(text, "text:user-field-get", [&](pugi::xml_node g) {
        auto it = set.find(g.attribute("text:name").value());
        if (it != set.end()) g.text().set(it->second->c_str());
    });
    zipAndWrite(state, u, target);
}

void markChapter(benchmark::State& state, const fs::path& file, const fs::path& target) {
    Unzipped u;
    if (!unzipAndParse(state, file, &u)) return;
    pugi::xml_node root = u.content.document_element();
    pugi::xml_node styles = root.child("office:automatic-styles");
    pugi::xml_node style = styles.append_child("style:style");
    style.append_attribute("style:name") = "TMark";
    style.append_attribute("style:family") = "text";
    style.append_child("style:text-properties").append_attribute("fo:color") = "#ff0000";
    std::vector<pugi::xml_node> fields;
    eachElement(root.child("office:body").child("office:text"), "text:user-field-get",
                [&](pugi::xml_node g) { fields.push_back(g); });
    for (pugi::xml_node g : fields) {
        pugi::xml_node span = g.parent().insert_child_before("text:span", g);
        span.append_attribute("text:style-name") = "TMark";
        span.append_move(g);
    }
    zipAndWrite(state, u, target);
}

void runFloorOnce(benchmark::State& state, const Book& book, Job job) {
    std::unordered_map<std::string, std::string> rows;
    if (job == Job::Set) rows = readList(state, book.list);
    std::set<std::pair<std::string, std::string>> collected;
    for (const fs::path& chapter : book.chapters) {
        fs::path target = book.out / chapter.filename();
        if (job == Job::Set) {
            setChapter(state, chapter, target, rows);
        } else if (job == Job::Mark) {
            markChapter(state, chapter, target);
        } else {
            Unzipped u;
            if (!unzipAndParse(state, chapter, &u)) return;
            pugi::xml_node text =
                u.content.document_element().child("office:body").child("office:text");
            eachElement(text.child("text:user-field-decls"), "text:user-field-decl",
                        [&](pugi::xml_node d) {
                            collected.insert({d.attribute("text:name").value(),
                                              d.attribute("office:string-value").value()});
                        });
        }
    }
    benchmark::DoNotOptimize(collected.size());
}

void runFloor(benchmark::State& state, Job job) {
    if (!haveCorpus()) return state.SkipWithError("no corpus: set VARSYNC_BOOK_CORPUS");
    const Book& book = bookOf(static_cast<int>(state.range(0)));
    for (auto _ : state) runFloorOnce(state, book, job);
    state.counters["chapters"] = static_cast<double>(state.range(0));
    double base = 0;
    state.counters["peak_MB"] = peakMiB([&] { runFloorOnce(state, book, job); }, &base);
    state.counters["base_MB"] = base;
}

void BM_FloorCommand12(benchmark::State& state) {
    runFloor(state, Job::Set);
}
void BM_FloorCommand65(benchmark::State& state) {
    runFloor(state, Job::Mark);
}
void BM_FloorCommand13(benchmark::State& state) {
    runFloor(state, Job::Collect);
}

}  // namespace

#define ODF_BOOK_SIZES Arg(100)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BookCommand12)->ODF_BOOK_SIZES;
BENCHMARK(BM_FloorCommand12)->ODF_BOOK_SIZES;
BENCHMARK(BM_BookCommand65)->ODF_BOOK_SIZES;
BENCHMARK(BM_FloorCommand65)->ODF_BOOK_SIZES;
BENCHMARK(BM_BookCommand13)->ODF_BOOK_SIZES;
BENCHMARK(BM_FloorCommand13)->ODF_BOOK_SIZES;

BENCHMARK_MAIN();
