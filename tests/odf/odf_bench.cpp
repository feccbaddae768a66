// Opening and saving a 300-page .odt in hostsim, against what any reader pays for the same file:
// unzipping its XML and parsing it (pugixml), without LibreOffice.
//
// The document: 300 pages of 30 paragraphs (9000), each with two user fields and a span of a
// character style, a heading every page and a table of 12 rows every ten pages; 200 user fields.
//
//   BM_UnzipAndParse      read the file, inflate content.xml and styles.xml, parse both
//   BM_OpenSaveUnchanged  hostsim opens the document and saves it unchanged
//   BM_OpenTouchSave      hostsim opens it, counts a change that changes nothing (a command that
//                         puts back what it changed), saves it: the save compares every paragraph
//                         with what was read, where an unchanged save need not
//   BM_OpenChangeSave     hostsim opens it, sets every definition (as command 7 does), saves it
//   BM_Ratio              the last three over the first, measured side by side in each iteration
//                         (wall clock, same file, each side from reading the file to freeing
//                         what it built; hostsim's includes writing the saved file)
//
// Read BM_Ratio for the ratio: run alone, BM_UnzipAndParse gets fresh pages from the system for
// its tree in every iteration and takes about twice as long as it does beside hostsim's runs.
//
// Run by hand: build/ci/bin/odf_bench   (ctest runs one quick pass)
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "hostsim/host.h"
#include "hostsim/io/odf/package.h"
#include "hostsim/model/model.h"
#include "tests/support/test_user.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 300, kParagraphsPerPage = 30, kFields = 200;

std::string contentXml() {
    std::string body = "<text:user-field-decls>";
    for (int f = 0; f < kFields; ++f)
        body += "<text:user-field-decl office:value-type=\"string\" office:string-value=\"Text " +
                std::to_string(f) + "\" text:name=\"Field " + std::to_string(f) + "\"/>";
    body += "</text:user-field-decls>";
    int n = 0;
    for (int page = 0; page < kPages; ++page) {
        body += "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Page " +
                std::to_string(page) + "</text:h>";
        for (int p = 0; p < kParagraphsPerPage; ++p, ++n) {
            std::string a = std::to_string(n % kFields), b = std::to_string((n * 7) % kFields);
            body += "<text:p text:style-name=\"Body\">The paragraph " + std::to_string(n) +
                    " names <text:user-field-get text:name=\"Field " + a + "\">Text " + a +
                    "</text:user-field-get> and <text:user-field-get text:name=\"Field " + b +
                    "\">Text " + b + "</text:user-field-get>, costs <text:span "
                    "text:style-name=\"Numeric\">" + std::to_string(n * 3) +
                    "</text:span> units<text:s/>and goes on for a line or two of text.</text:p>";
        }
        if (page % 10 == 0) {
            body += "<text:p text:style-name=\"Table\">Table " + std::to_string(page) +
                    "</text:p><table:table table:name=\"T" + std::to_string(page) +
                    "\"><table:table-column table:number-columns-repeated=\"4\"/>";
            for (int r = 0; r < 12; ++r) {
                body += "<table:table-row>";
                for (int c = 0; c < 4; ++c)
                    body += "<table:table-cell office:value-type=\"string\"><text:p>cell " +
                            std::to_string(r) + "." + std::to_string(c) + "</text:p></table:table-cell>";
                body += "</table:table-row>";
            }
            body += "</table:table>";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.3\">"
           "<office:automatic-styles/><office:body><office:text>" +
           body + "</office:text></office:body></office:document-content>";
}

std::string stylesXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "office:version=\"1.3\"><office:styles>"
           "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" "
           "style:family=\"paragraph\"/><style:style style:name=\"Body\" style:family=\"paragraph\"/>"
           "<style:style style:name=\"Table\" style:family=\"paragraph\"/>"
           "<style:style style:name=\"Numeric\" style:family=\"text\"><style:text-properties "
           "fo:color=\"#0000ff\"/></style:style></office:styles></office:document-styles>";
}

const std::string& documentPath() {
    static const std::string path = [] {
        fs::path dir = fs::temp_directory_path() / "varsync-odf-bench";
        fs::create_directories(dir);
        std::string bytes, error;
        hostsim::odf::writePackage(nullptr,
                                   {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                    {"content.xml", contentXml()},
                                    {"styles.xml", stylesXml()}},
                                   &bytes, &error);
        std::string p = (dir / "book.odt").string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }();
    return path;
}

// The file in one read, as hostsim reads it.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void unzipAndParse(const std::string& path) {
    std::string bytes = readAll(path);
    hostsim::odf::Package package;
    std::string error;
    if (!package.open(bytes, &error)) throw std::runtime_error(error);
    for (const char* entry : {"content.xml", "styles.xml"}) {
        auto text = package.read(entry, &error);
        pugi::xml_document xml;
        if (!text || !xml.load_buffer(text->data(), text->size(), pugi::parse_full | pugi::parse_ws_pcdata))
            throw std::runtime_error("cannot parse");
        benchmark::DoNotOptimize(xml.first_child());
    }
}

enum class Save { Unchanged, Touched, Changed };

void openSave(Save what) {
    testsupport::TestUser user;
    hostsim::Host host(user);
    std::string error;
    VsObjectId doc = host.open(documentPath(), &error);
    if (!doc) throw std::runtime_error(error);
    hostsim::Model& m = host.model();
    // A change through the host's services counts in the document's revision; this one is
    // made in the model, so it is counted here.
    if (what != Save::Unchanged) m.doc(doc)->markChanged();
    if (what == Save::Changed) {
        for (VsObjectId id : m.doc(doc)->varFmts) {
            auto* f = m.get<hostsim::VarFmt>(id, hostsim::Kind::VarFmt);
            if (!f->system) f->definition += " (de)";
        }
    }
    if (!host.save(doc, documentPath() + ".saved.odt", &error)) throw std::runtime_error(error);
}

void BM_UnzipAndParse(benchmark::State& state) {
    for (auto _ : state) unzipAndParse(documentPath());
    state.counters["bytes"] = static_cast<double>(readAll(documentPath()).size());
}

void BM_OpenSaveUnchanged(benchmark::State& state) {
    for (auto _ : state) openSave(Save::Unchanged);
}

void BM_OpenTouchSave(benchmark::State& state) {
    for (auto _ : state) openSave(Save::Touched);
}

void BM_OpenChangeSave(benchmark::State& state) {
    for (auto _ : state) openSave(Save::Changed);
}

// Both sides in every iteration, so that the ratio comes from one run on one machine state.
void BM_Ratio(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    double base = 0, unchanged = 0, touched = 0, changed = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        unzipAndParse(documentPath());
        auto t1 = clock::now();
        openSave(Save::Unchanged);
        auto t2 = clock::now();
        openSave(Save::Touched);
        auto t3 = clock::now();
        openSave(Save::Changed);
        auto t4 = clock::now();
        base += std::chrono::duration<double>(t1 - t0).count();
        unchanged += std::chrono::duration<double>(t2 - t1).count();
        touched += std::chrono::duration<double>(t3 - t2).count();
        changed += std::chrono::duration<double>(t4 - t3).count();
    }
    state.counters["unchanged/parse"] = unchanged / base;
    state.counters["touched/parse"] = touched / base;
    state.counters["changed/parse"] = changed / base;
    double n = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = base * 1000 / n;
    state.counters["unchanged_ms"] = unchanged * 1000 / n;
    state.counters["touched_ms"] = touched * 1000 / n;
    state.counters["changed_ms"] = changed * 1000 / n;
}

BENCHMARK(BM_UnzipAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSaveUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTouchSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChangeSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
