// The pages of `hostsim render` and `hostsim run --report` in headless Chromium: every variable,
// every character in its computed colour, every table cell, every changed run and every dialog
// control at its place, read back from the browser's DOM; screenshots of the example book after
// the colour marking and of each dialog. One browser serves the whole program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "hostsim/io/files.h"
#include "hostsim/model/model.h"
#include "resources/dialogs.h"
#include "tests/render/chromium.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSource = VARSYNC_SOURCE;
const std::string kExamples = VARSYNC_EXAMPLES;  // as git tracks them
const std::string kArtifacts = RENDER_ARTIFACTS;

using testsupport::readFile;
using testsupport::writeFile;

// Runs hostsim with these arguments in that folder; its output goes to the log file. Answers the
// exit status.
int hostsim(const std::string& args, const std::string& log, const std::string& folder) {
    std::string line =
        "cd '" + folder + "' && '" + HOSTSIM_PATH + "' " + args + " >'" + log + "' 2>&1";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything the tests look at, made once: the example book marked by the book-wide colour
// marking (its report and the book rendered after it), the fixture with every kind of content,
// the dialogs, and the report of a run with dialogs.
struct Pages {
    std::string work;
    std::string book, markReport, everything, dialogs, dialogNotes, dialogReport, dialogRun;
    std::string error;

    Pages() {
        work = testbrowser::freshFolder("varsync-render");
        fs::copy(kExamples + "/guide", work + "/guide", fs::copy_options::recursive);
        writeFile(work + "/mark.scenario.json",
                  R"({"open": ["guide/guide.hbook"], "steps": [{"command": 65}]})");
        markReport = work + "/mark-report.html";
        make("run " + work + "/mark.scenario.json --client " VARSYNC_PATH " --save " + work +
                 "/after --report " + markReport,
             "mark");
        fs::copy(work + "/guide/guide.hbook", work + "/after/guide/guide.hbook");
        book = work + "/book.html";
        // From the folder of the marked copy, so that the page names the book as the example does.
        make("render guide/guide.hbook -o " + book, "book", work + "/after");
        everything = work + "/everything.html";
        make("render " + kSource + "/tests/render/data/everything.hdoc -o " + everything,
             "everything");
        dialogs = work + "/dialogs.html";
        make("render --dialogs --client " VARSYNC_PATH " -o " + dialogs, "dialogs");
        dialogNotes = work + "/dialog-notes.html";
        make("render --dialogs --notes --client " VARSYNC_PATH " -o " + dialogNotes, "notes");
        dialogReport = work + "/dialog-report.html";
        dialogRun = make("run " + kExamples + "/3-set-variables.scenario.json --client " +
                             VARSYNC_PATH " --report " + dialogReport,
                         "dialog-run");
    }
    ~Pages() {
        std::error_code ec;
        fs::remove_all(work, ec);
    }

    // Runs hostsim; answers what it printed.
    std::string make(const std::string& args, const std::string& name,
                     const std::string& folder = ".") {
        std::string log = work + "/" + name + ".log";
        if (hostsim(args, log, folder) != 0 && error.empty())
            error = "hostsim " + args + " failed:\n" + readFile(log);
        return readFile(log);
    }
};

// Owned here so that they go (the browser first) even when the environment's set-up fails.
std::unique_ptr<Pages> pages;
std::unique_ptr<testbrowser::Chromium> browser;

class BrowserEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        pages = std::make_unique<Pages>();
        ASSERT_EQ(pages->error, "");
        std::string chromium = testbrowser::findChromium();
        ASSERT_NE(chromium, "") << "no chromium: install Debian's chromium (tools/packages) or "
                                   "name the browser in VARSYNC_CHROMIUM";
        browser = std::make_unique<testbrowser::Chromium>(chromium);
        fs::create_directories(kArtifacts);
    }
    void TearDown() override {
        browser.reset();
        pages.reset();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);

// Each document element of the page, as the browser shows it: per paragraph (search order) the
// elements of its text with their text and computed colour; per table its caption and cells
// (the paragraphs in them); the legend's variable formats.
const char* kProbeDocuments = R"js(
(selector => [...document.querySelectorAll(selector)].map(article => {
  const numbers = list => [...list].map(p => Number(p.dataset.pgf));
  return {
    label: article.dataset.doc,
    pgfs: [...article.querySelectorAll('.pgf')].map(p => ({
      index: Number(p.dataset.pgf), format: p.dataset.format,
      whole: p.classList.contains('changed') || p.classList.contains('removed'),
      items: [...p.children].map(e => ({
        kind: e.classList.contains('var') ? 'var' : e.classList.contains('anchor') ? 'anchor' : 'run',
        classes: e.className, text: e.textContent, colour: getComputedStyle(e).color,
        name: e.dataset.var || '', xref: e.dataset.xref || '', tag: e.dataset.tag || '',
        title: e.title,
        mark: e.classList.contains('changed') || e.classList.contains('removed')}))})),
    tables: [...article.querySelectorAll('table.tbl')].map(t => ({
      id: Number(t.dataset.table),
      caption: t.caption ? numbers(t.caption.querySelectorAll(':scope > .pgf')) : [],
      head: t.tHead ? t.tHead.rows.length : 0, foot: t.tFoot ? t.tFoot.rows.length : 0,
      rows: [...t.rows].map(r => [...r.cells].map(c => numbers(c.querySelectorAll(':scope > .pgf'))))})),
    legend: [...article.querySelectorAll('.legend .variables li[data-format]')].map(
      l => [l.dataset.format, l.querySelector('.definition').textContent])
  };
}))
)js";

json probeDocuments(const std::string& selector) {
    return browser->evaluate(std::string(kProbeDocuments) + "(" + json(selector).dump() + ")");
}

hostsim::Document& load(hostsim::Model& model, const std::string& path) {
    std::string error;
    hostsim::Document* d = model.doc(hostsim::loadFile(model, path, &error));
    if (!d) throw std::runtime_error(error);
    return *d;
}

// The colour a browser computes for text in this host colour (none: the page's black): the
// colours of the pages tested, by their CMYK percentages, as a person reads them off a colour
// chart. A colour not listed here fails the test.
std::string rgbOf(const hostsim::Model& m, VsObjectId colour) {
    const hostsim::Color* c = m.get<hostsim::Color>(colour, hostsim::Kind::Color);
    if (!c) return "rgb(0, 0, 0)";
    struct Known {
        int cyan, magenta, yellow, black;  // whole percentages
        const char* rgb;
    };
    static const Known known[] = {
        {0, 0, 0, 100, "rgb(0, 0, 0)"},       // black
        {0, 0, 0, 50, "rgb(128, 128, 128)"},  // grey: half the white is left
        {0, 100, 100, 0, "rgb(255, 0, 0)"},   // red
        {100, 0, 100, 0, "rgb(0, 255, 0)"},   // green
        {100, 50, 0, 0, "rgb(0, 128, 255)"},  // blue, half magenta
    };
    constexpr int32_t kPercent = 65536;
    for (const Known& k : known)
        if (c->cmyk[0] == k.cyan * kPercent && c->cmyk[1] == k.magenta * kPercent &&
            c->cmyk[2] == k.yellow * kPercent && c->cmyk[3] == k.black * kPercent)
            return k.rgb;
    ADD_FAILURE() << "a colour the test does not know: " << c->name;
    return "unknown";
}

std::u32string codePoints(const std::string& utf8) {
    std::u32string out;
    EXPECT_TRUE(hostsim::decodeUtf8(utf8, &out)) << utf8;
    return out;
}

// One position as the page shows it.
struct Shown {
    const json* item;
    char32_t ch;  // for characters of a run
};

std::vector<Shown> positionsShown(const json& pgf) {
    std::vector<Shown> out;
    for (const json& item : pgf["items"]) {
        if (item["kind"] != "run") {
            out.push_back({&item, 0});
            continue;
        }
        for (char32_t c : codePoints(item["text"].get<std::string>())) out.push_back({&item, c});
    }
    return out;
}

const char* anchorClass(hostsim::Kind kind) {
    switch (kind) {
        case hostsim::Kind::Marker:
            return "marker";
        case hostsim::Kind::Footnote:
            return "footnote";
        case hostsim::Kind::Frame:
            return "frame";
        default:
            return "table-anchor";
    }
}

// Checks that the article shows the document position by position: each character with its
// computed colour, each variable as its definition with its format's name (and its colour),
// each anchor as its symbol, each table with its title and cells. Answers, per paragraph, the
// positions the page highlights.
std::vector<std::vector<bool>> expectShows(const json& article, const hostsim::Model& m,
                                           const hostsim::Document& d) {
    std::vector<std::vector<bool>> marks;
    std::vector<VsObjectId> order = m.searchOrder(d);
    const json& pgfs = article["pgfs"];
    EXPECT_EQ(pgfs.size(), order.size()) << article["label"];
    if (pgfs.size() != order.size()) return marks;
    std::map<VsObjectId, int> indexOf;
    for (size_t k = 0; k < order.size(); ++k) indexOf[order[k]] = static_cast<int>(k);
    for (size_t k = 0; k < order.size(); ++k) {
        const hostsim::Paragraph& p = *m.pgf(order[k]);
        SCOPED_TRACE(article["label"].get<std::string>() + " paragraph " + std::to_string(k) +
                     " \"" + hostsim::paragraphText(p) + "\"");
        EXPECT_EQ(pgfs[k]["index"], k);
        EXPECT_EQ(pgfs[k]["format"], p.format);
        std::vector<Shown> shown = positionsShown(pgfs[k]);
        EXPECT_EQ(shown.size(), p.pos.size());
        std::vector<bool> marked(p.pos.size(), pgfs[k]["whole"].get<bool>());
        for (size_t i = 0; i < std::min(shown.size(), p.pos.size()); ++i) {
            const json& item = *shown[i].item;
            const hostsim::Pos& ps = p.pos[i];
            if (item["mark"].get<bool>()) marked[i] = true;
            const hostsim::Object* o = ps.anchor ? m.find(ps.anchor) : nullptr;
            if (o && o->kind == hostsim::Kind::Table) {
                EXPECT_NE(item["classes"].get<std::string>().find("table-anchor"),
                          std::string::npos);
                continue;
            }
            std::string colour = rgbOf(m, m.effectiveColor(d, p, static_cast<int>(i)));
            EXPECT_EQ(item["colour"], colour) << "position " << i;
            if (!o) {
                EXPECT_EQ(item["kind"], "run") << "position " << i;
                EXPECT_EQ(shown[i].ch, ps.ch) << "position " << i;
                const hostsim::XRef* x = m.get<hostsim::XRef>(ps.ranged, hostsim::Kind::XRef);
                EXPECT_EQ(item["xref"], x ? x->name : "") << "position " << i;
                EXPECT_EQ(item["tag"], d.styles[ps.style].tag) << "position " << i;
                continue;
            }
            auto* a = static_cast<const hostsim::Anchored*>(o);
            if (o->kind == hostsim::Kind::Var) {
                const hostsim::VarFmt* f = m.get<hostsim::VarFmt>(a->format, hostsim::Kind::VarFmt);
                EXPECT_EQ(item["kind"], "var");
                EXPECT_EQ(item["name"], f->name);
                EXPECT_EQ(item["text"], f->definition);
                EXPECT_EQ(item["title"].get<std::string>().rfind("variable " + f->name + " = ", 0),
                          0u)
                    << item["title"];
                continue;
            }
            EXPECT_EQ(item["kind"], "anchor");
            EXPECT_NE(item["classes"].get<std::string>().find(anchorClass(o->kind)),
                      std::string::npos)
                << item["classes"];
        }
        marks.push_back(std::move(marked));
    }
    // Tables in the order their anchors come, each with its title and every cell.
    std::vector<const hostsim::Table*> tables;
    for (VsObjectId pid : order)
        for (const hostsim::Pos& ps : m.pgf(pid)->pos)
            if (auto* t = m.get<hostsim::Table>(ps.anchor, hostsim::Kind::Table))
                tables.push_back(t);
    const json& shownTables = article["tables"];
    EXPECT_EQ(shownTables.size(), tables.size());
    for (size_t t = 0; t < std::min(tables.size(), shownTables.size()); ++t) {
        const hostsim::Table& table = *tables[t];
        const json& st = shownTables[t];
        EXPECT_EQ(st["id"], table.id);
        EXPECT_EQ(st["caption"], table.title ? json::array({indexOf[table.title]}) : json::array());
        EXPECT_EQ(st["head"], table.headingRows);
        EXPECT_EQ(st["foot"], table.footingRows);
        json rows = json::array();
        for (VsObjectId rid : table.rows) {
            json cells = json::array();
            for (VsObjectId cid : m.get<hostsim::Row>(rid, hostsim::Kind::Row)->cells) {
                json paragraphs = json::array();
                for (VsObjectId pid : m.get<hostsim::Cell>(cid, hostsim::Kind::Cell)->pgfs)
                    paragraphs.push_back(indexOf[pid]);
                cells.push_back(paragraphs);
            }
            rows.push_back(cells);
        }
        EXPECT_EQ(st["rows"], rows) << "table " << table.id;
    }
    json legend = json::array();
    for (VsObjectId id : d.varFmts) {
        auto* f = m.get<hostsim::VarFmt>(id, hostsim::Kind::VarFmt);
        legend.push_back({f->name, f->definition});
    }
    EXPECT_EQ(article["legend"], legend);
    return marks;
}

const char* kChapters[] = {"intro.hdoc", "install.hdoc", "use.hdoc"};

TEST(RenderedBook, EveryPositionVariableAndMarkAsMarked) {
    browser->open(testbrowser::fileUrl(pages->book));
    json articles = probeDocuments("section.chapter article.doc");
    ASSERT_EQ(articles.size(), 3u);
    size_t red = 0, blue = 0, green = 0;
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(articles[c]["label"], kChapters[c]);
        hostsim::Model m;
        const hostsim::Document& d = load(m, pages->work + "/after/guide/" + kChapters[c]);
        expectShows(articles[c], m, d);
        // What the marking means: user variables red, "Numeric" text blue, cross-references
        // green, whatever the model says.
        for (const json& pgf : articles[c]["pgfs"])
            for (const json& item : pgf["items"]) {
                bool system =
                    item["classes"].get<std::string>().find("system") != std::string::npos;
                std::string colour = item["colour"];
                if (item["kind"] == "var" && !system) red += colour == "rgb(255, 0, 0)" ? 1 : 100;
                if (item["tag"] == "Numeric") blue += colour == "rgb(0, 128, 255)" ? 1 : 100;
                if (item["xref"] != "") green += colour == "rgb(0, 255, 0)" ? 1 : 100;
            }
    }
    // Each count is what the guide holds; a mark in another colour counts a hundred.
    EXPECT_EQ(red, 14u);
    EXPECT_EQ(blue, 2u);
    EXPECT_EQ(green, 1u);
    json toc = browser->evaluate(
        "[...document.querySelectorAll('nav.toc a')].map(a => [a.textContent, "
        "!!document.getElementById(a.getAttribute('href').slice(1))])");
    EXPECT_EQ(toc, json::parse(R"([["Welcome to Widget Pro", true], ["Installing Widget Pro", true],
                                   ["Using Widget Pro", true]])"));
}

// A screenshot of the element's box: the PNG has the box's size and shows more than one colour
// over a good part of it. Kept in the build's render folder.
void expectScreenshot(const std::string& selector, const std::string& file) {
    json box =
        browser->evaluate("(() => { const r = document.querySelector(" + json(selector).dump() +
                          ").getBoundingClientRect(); return [r.left + scrollX, r.top + scrollY, "
                          "r.width, r.height]; })()");
    double width = std::ceil(box[2].get<double>()), height = std::ceil(box[3].get<double>());
    ASSERT_GT(width, 50);
    ASSERT_GT(height, 50);
    std::vector<uint8_t> png = browser->screenshot(box[0], box[1], width, height);
    std::ofstream(kArtifacts + "/" + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    testbrowser::Image image = testbrowser::decodePng(png);
    EXPECT_EQ(image.width, static_cast<uint32_t>(width)) << file;
    EXPECT_EQ(image.height, static_cast<uint32_t>(height)) << file;
    // Not blank: many pixels differ from the most common (background) colour, in several colours.
    std::map<uint32_t, size_t> colours;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        ++colours[image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2]];
    size_t background = 0;
    for (const auto& [colour, count] : colours) background = std::max(background, count);
    size_t pixels = image.rgba.size() / 4;
    EXPECT_GT(colours.size(), 8u) << file;
    EXPECT_GT(pixels - background, pixels / 50) << file;
}

TEST(RenderedBook, Screenshot) {
    browser->open(testbrowser::fileUrl(pages->book));
    expectScreenshot("section.book", "book-after-marking.png");
}

TEST(RenderedDocument, EveryPositionCellAnchorAndFormat) {
    browser->open(testbrowser::fileUrl(pages->everything));
    json articles = probeDocuments("article.doc");
    ASSERT_EQ(articles.size(), 1u);
    hostsim::Model m;
    const hostsim::Document& d = load(m, kSource + "/tests/render/data/everything.hdoc");
    expectShows(articles[0], m, d);
    // Formats as they show: the heading's size and weight, the note's italic, a run's own.
    json looks = browser->evaluate(R"js([
        '.pgf[data-format="Heading"]', '.pgf[data-format="Note"]', '.run[title*="Emphasis"]'
      ].map(s => { const c = getComputedStyle(document.querySelector(s));
                   return [c.fontSize, c.fontWeight, c.fontStyle]; }))js");
    EXPECT_EQ(looks, json::parse(R"([["24px", "700", "normal"], ["12px", "400", "italic"],
                                     ["16px", "400", "italic"]])"));
}

const char* kScriptText = "<script>document.title = \"ran\"</script>";
const char* kImageText = "\"><img src=x onerror=\"document.title='ran'\">";

TEST(RenderedDocument, StringsShowAsTheirCharactersAndRunNothing) {
    browser->open(testbrowser::fileUrl(pages->everything));
    json seen = browser->evaluate(R"js(({
        title: document.title,
        elements: document.querySelectorAll('script, img, b, iframe, object, embed').length,
        handlers: [...document.querySelectorAll('*')].filter(
          e => [...e.attributes].some(a => a.name.startsWith('on'))).length,
        second: document.querySelectorAll('.pgf')[1].textContent,
        legend: [...document.querySelectorAll('.legend .variables .name')].map(e => e.textContent),
        footnote: document.querySelector('.footnotes li').textContent,
        background: getComputedStyle(document.body).backgroundImage
      }))js");
    std::string fixture = kSource + "/tests/render/data/everything.hdoc";
    EXPECT_EQ(seen["title"], fixture);
    EXPECT_EQ(seen["elements"], 0);
    EXPECT_EQ(seen["handlers"], 0);
    EXPECT_EQ(seen["second"], std::string(kScriptText) + " and " + kImageText);
    EXPECT_EQ(seen["legend"], json::array({"Product", kImageText, "Page Count"}));
    EXPECT_EQ(seen["footnote"], "</sup><script>document.title='ran'</script>");
    EXPECT_EQ(seen["background"], "none");  // a font name cannot reach the page's CSS
    // The DOM as `chromium --dump-dom` writes it after loading the page on its own.
    std::string dom =
        testbrowser::dumpDom(testbrowser::findChromium(), testbrowser::fileUrl(pages->everything));
    EXPECT_NE(dom.find("&lt;script&gt;document.title = \"ran\"&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(dom.find("\"&gt;&lt;img src=x onerror=\"document.title='ran'\"&gt;"),
              std::string::npos);
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_NE(dom.find("<title>" + fixture + "</title>"), std::string::npos);
}

// What the book-wide marking changed, position by position, found without the page: the
// colour that shows, before and after.
std::vector<std::vector<bool>> colourChanges(const hostsim::Model& mb, const hostsim::Document& b,
                                             const hostsim::Model& ma, const hostsim::Document& a) {
    std::vector<std::vector<bool>> out;
    std::vector<VsObjectId> ob = mb.searchOrder(b), oa = ma.searchOrder(a);
    EXPECT_EQ(ob.size(), oa.size());
    for (size_t k = 0; k < std::min(ob.size(), oa.size()); ++k) {
        const hostsim::Paragraph &pb = *mb.pgf(ob[k]), &pa = *ma.pgf(oa[k]);
        EXPECT_EQ(pb.pos.size(), pa.pos.size());
        std::vector<bool> changed;
        for (size_t i = 0; i < std::min(pb.pos.size(), pa.pos.size()); ++i)
            changed.push_back(rgbOf(mb, mb.effectiveColor(b, pb, static_cast<int>(i))) !=
                              rgbOf(ma, ma.effectiveColor(a, pa, static_cast<int>(i))));
        out.push_back(changed);
    }
    return out;
}

TEST(RunReport, EveryChangedRunHighlightedOnBothSides) {
    browser->open(testbrowser::fileUrl(pages->markReport));
    json sections = browser->evaluate(
        "[...document.querySelectorAll('section.change')].map(s => s.dataset.document)");
    EXPECT_EQ(sections, json::array({"guide/intro.hdoc", "guide/install.hdoc", "guide/use.hdoc"}));
    json before = probeDocuments("section.change .side.before article.doc");
    json after = probeDocuments("section.change .side.after article.doc");
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 3u);
    json newColours = browser->evaluate(
        "[...document.querySelectorAll('section.change .side.after .legend .colours')].map("
        "l => [...l.querySelectorAll('li.changed')].map(e => e.dataset.colour))");
    EXPECT_EQ(newColours, json::parse(R"([["red"], ["blue", "red"], ["blue", "green", "red"]])"));
    size_t changedRuns = 0;
    for (size_t c = 0; c < 3; ++c) {
        hostsim::Model mb, ma;
        const hostsim::Document& b = load(mb, kExamples + "/guide/" + kChapters[c]);
        const hostsim::Document& a = load(ma, pages->work + "/after/guide/" + kChapters[c]);
        auto expected = colourChanges(mb, b, ma, a);
        EXPECT_EQ(expectShows(before[c], mb, b), expected) << kChapters[c];
        EXPECT_EQ(expectShows(after[c], ma, a), expected) << kChapters[c];
        for (const json& pgf : after[c]["pgfs"])
            for (const json& item : pgf["items"]) changedRuns += item["mark"].get<bool>();
    }
    EXPECT_EQ(changedRuns, 17u);  // the 14 user variables, 2 "Numeric" runs and 1 cross-reference
}

std::vector<std::string> transcriptLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line) && line.rfind("hostsim: ", 0) != 0) lines.push_back(line);
    return lines;
}

TEST(RunReport, TranscriptInOrderWithEachDialogAsShownAndClosed) {
    browser->open(testbrowser::fileUrl(pages->dialogReport));
    json report = browser->evaluate(R"js(({
        lines: [...document.querySelectorAll('.transcript > li:not(.drawing)')].map(l => l.textContent),
        drawings: [...document.querySelectorAll('.transcript > li.drawing')].map(l => ({
          caption: l.querySelector('figcaption').textContent,
          after: (() => { let e = l.previousElementSibling;
                          while (e && e.classList.contains('drawing')) e = e.previousElementSibling;
                          return e ? e.textContent : ''; })(),
          values: [...l.querySelectorAll('.ctl.textbox, .ctl.radio')].map(
            c => [Number(c.dataset.item), c.classList.contains('radio') ? c.dataset.state : c.textContent])})),
        outcome: document.querySelector('.outcome').textContent
      }))js");
    std::vector<std::string> lines = transcriptLines(pages->dialogRun);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(report["lines"], json(lines));
    EXPECT_EQ(report["outcome"], "The scenario passed.");
    // Each showing is drawn twice: with the values it was shown with, and as it was closed. The
    // values are those the transcript lists at the showing.
    std::vector<std::vector<std::pair<int, std::string>>> shown;
    for (const std::string& line : lines) {
        if (line.rfind("dialog ", 0) == 0 && line.find(" shown") != std::string::npos)
            shown.emplace_back();
        int item = 0;
        char kind[16] = {0};
        if (shown.empty() || std::sscanf(line.c_str(), "  item %d %15s", &item, kind) != 2)
            continue;
        std::string value = line.substr(line.find(kind) + std::strlen(kind) + 1);
        if (std::string(kind) == "text" && value.find('\\') == std::string::npos)
            shown.back().push_back({item, value.substr(1, value.size() - 2)});
        if (std::string(kind) == "radio")
            shown.back().push_back({item, value.substr(value.size() - 3) == " on" ? "1" : "0"});
    }
    ASSERT_EQ(report["drawings"].size(), 2 * shown.size());
    ASSERT_GE(shown.size(), 3u);
    for (size_t s = 0; s < shown.size(); ++s) {
        const json& drawing = report["drawings"][2 * s];
        EXPECT_NE(drawing["caption"].get<std::string>().find("as it was shown"), std::string::npos);
        EXPECT_NE(
            report["drawings"][2 * s + 1]["caption"].get<std::string>().find("as it was closed"),
            std::string::npos);
        // Right below the showing's lines, and right below the line that closes it.
        std::string shownAfter = drawing["after"],
                    closedAfter = report["drawings"][2 * s + 1]["after"];
        EXPECT_TRUE(shownAfter.rfind("  item ", 0) == 0 ||
                    shownAfter.find(" shown") != std::string::npos)
            << shownAfter;
        EXPECT_TRUE(closedAfter.rfind("dialog ", 0) == 0 &&
                    closedAfter.find(" closed") != std::string::npos)
            << closedAfter;
        std::map<int, std::string> drawn;
        for (const json& v : drawing["values"]) drawn[v[0].get<int>()] = v[1].get<std::string>();
        for (const auto& [item, value] : shown[s])
            EXPECT_EQ(drawn[item], value) << "showing " << s << " item " << item;
    }
}

// Dialog units to pixels as the test reckons them: a quarter (across) or an eighth (down) of
// the base unit, the nearest whole pixel, halves away from zero.
int pixels(int units, int base, int per) {
    double exact = static_cast<double>(units) * base / per;
    return static_cast<int>(exact < 0 ? -std::floor(-exact + 0.5) : std::floor(exact + 0.5));
}

const char* expectedKindClass(const DialogControl& c) {
    switch (c.kind) {
        case ItemPushButton:
            return "push";
        case ItemRadioButton:
            return "radio";
        case ItemTextBox:
            return "textbox";
        case ItemScrollList:
            return "listbox";
        case ItemLine:
            return (c.style & 0x1F) == 0x10 ? "line" : "frame";
        default:
            return "label";
    }
}

TEST(Dialogs, EveryControlAtItsTemplateRectangleTimesTheBaseUnits) {
    browser->open(testbrowser::fileUrl(pages->dialogs));
    // "MS Sans Serif" 8 points at 96 dots per inch: 6 × 13 pixels.
    const int baseX = 6, baseY = 13;
    for (const DialogDescription& dialog : dialogDescriptions()) {
        SCOPED_TRACE(dialog.name);
        json seen = browser->evaluate(std::string(R"js((name => {
            const figure = document.querySelector(`figure[data-dialog="${name}"]`);
            const client = figure.querySelector('.client').getBoundingClientRect();
            return {client: [client.width, client.height],
                    controls: [...figure.querySelectorAll('.ctl')].map(c => {
                      const r = c.getBoundingClientRect();
                      return {item: Number(c.dataset.item), classes: c.className, text: c.textContent,
                              box: [r.left - client.left, r.top - client.top, r.width, r.height]}; })};
          }))js") + "(" + json(dialog.name).dump() +
                                      ")");
        EXPECT_EQ(seen["client"],
                  json::array({pixels(dialog.width, baseX, 4), pixels(dialog.height, baseY, 8)}));
        ASSERT_EQ(seen["controls"].size(), dialog.controls.size());
        for (size_t i = 0; i < dialog.controls.size(); ++i) {
            const DialogControl& c = dialog.controls[i];
            const json& shown = seen["controls"][i];  // template order
            SCOPED_TRACE("control " + std::to_string(c.id));
            EXPECT_EQ(shown["item"], c.id - 100);
            EXPECT_EQ(shown["box"],
                      json::array({pixels(c.x, baseX, 4), pixels(c.y, baseY, 8),
                                   pixels(c.width, baseX, 4), pixels(c.height, baseY, 8)}));
            std::string classes = shown["classes"];
            EXPECT_NE(classes.find(expectedKindClass(c)), std::string::npos) << classes;
            std::string text = c.text;
            text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
            if (c.kind == ItemPushButton || c.kind == ItemRadioButton || c.kind == ItemLabel) {
                EXPECT_EQ(shown["text"], text);
            }
            bool outside = c.x + c.width <= 0 || c.y + c.height <= 0 || c.x >= dialog.width ||
                           c.y >= dialog.height;
            bool hidden = c.width == 0 || c.height == 0;
            EXPECT_EQ(classes.find("offscreen") != std::string::npos, outside && !hidden)
                << classes;
            EXPECT_EQ(classes.find("hidden") != std::string::npos, hidden) << classes;
        }
    }
}

// Every text a control shows, in the page's dialog font, fits the control's box: nothing is cut
// ("Variable format nar"). Each with its width and the box's, and the font it was drawn in.
const char* kProbeFit = R"js(
(selector => [...document.querySelectorAll(selector + ' .ctl')].filter(c =>
    (c.classList.contains('label') || c.classList.contains('radio') || c.classList.contains('push'))
    && !c.classList.contains('hidden') && !c.classList.contains('offscreen') && c.textContent)
  .map(c => ({item: Number(c.dataset.item), text: c.textContent, need: (() => {
                // Blanks at the end of a text show nothing, cut off or not.
                const whole = c.innerHTML;
                c.innerHTML = whole.replace(/\s+((<\/span>)?)$/, '$1');
                const width = c.scrollWidth;
                c.innerHTML = whole;
                return width; })(),
              ink: (() => {
                const r = document.createRange();
                r.selectNodeContents(c.querySelector('.ctl-text') || c);
                return r.getBoundingClientRect().width; })(),
              letters: c.textContent.trim().length,
              room: c.clientWidth, font: getComputedStyle(c).fontFamily,
              size: getComputedStyle(c.querySelector('.ctl-text') || c).fontSize})))
)js";

// The dialog font is the embedded one, and it has loaded.
void expectDialogFont() {
    EXPECT_EQ(browser->evaluate("document.fonts.ready.then(() => document.fonts.check("
                                "'11px \"hostsim dialog\"', 'Variable'))"),
              true);
    EXPECT_EQ(browser->evaluate("[...document.fonts].filter(f => f.family === "
                                "'\"hostsim dialog\"' || f.family === 'hostsim dialog')"
                                ".map(f => f.status)"),
              json::array({"loaded"}));
}

TEST(Dialogs, EveryLabelFitsItsBoxInTheDialogFont) {
    for (const std::string& page : {pages->dialogs, pages->dialogReport}) {
        SCOPED_TRACE(page);
        browser->open(testbrowser::fileUrl(page));
        expectDialogFont();
        json controls = browser->evaluate(std::string(kProbeFit) + "('.dialog')");
        ASSERT_GT(controls.size(), 20u);
        for (const json& c : controls) {
            EXPECT_LE(c["need"].get<int>(), c["room"].get<int>()) << c.dump();
            // Drawn at all: a font without outlines would fit anything by drawing nothing.
            EXPECT_GE(c["ink"].get<double>(), 3.0 * c["letters"].get<double>()) << c.dump();
            // Radio labels, button texts and labels at the dialog's size, not the page's.
            EXPECT_EQ(c["size"], "11px") << c.dump();
            EXPECT_EQ(c["font"].get<std::string>().rfind("\"hostsim dialog\"", 0), 0u) << c.dump();
        }
    }
}

TEST(Dialogs, NotesForDevelopersOnlyOnRequest) {
    struct Case {
        std::string page;
        bool notes;
    };
    for (const Case& c : {Case{pages->dialogs, false}, Case{pages->dialogReport, false},
                          Case{pages->dialogNotes, true}}) {
        SCOPED_TRACE(c.page);
        browser->open(testbrowser::fileUrl(c.page));
        json seen = browser->evaluate(R"js(({
            lists: document.querySelectorAll('.unseen li').length,
            unseen: [...document.querySelectorAll('.ctl.hidden, .ctl.offscreen')].map(
              e => [getComputedStyle(e).visibility, getComputedStyle(e).outlineStyle]),
            cut: [...document.querySelectorAll('.ctl.cutoff')].map(e => getComputedStyle(e).outlineStyle)
          }))js");
        // The plug-in's dialogs have controls nobody sees; the pages show them only with notes.
        ASSERT_FALSE(seen["unseen"].empty());
        EXPECT_EQ(seen["lists"].get<size_t>() > 0, c.notes);
        for (const json& u : seen["unseen"])
            EXPECT_EQ(
                u, c.notes ? json::array({"visible", "dashed"}) : json::array({"hidden", "none"}));
        for (const json& cut : seen["cut"]) EXPECT_EQ(cut, c.notes ? "dotted" : "none");
    }
}

TEST(RunReport, WhatChangedComesFirst) {
    browser->open(testbrowser::fileUrl(pages->dialogReport));
    json seen = browser->evaluate(R"js(({
        headings: [...document.querySelectorAll('h2')].map(h => h.textContent),
        changeTop: document.querySelector('section.change').getBoundingClientRect().top + scrollY,
        transcriptTop: document.querySelector('ol.transcript').getBoundingClientRect().top + scrollY,
        viewport: innerHeight
      }))js");
    ASSERT_GE(seen["headings"].size(), 2u);
    EXPECT_EQ(seen["headings"][0], "What changed");
    EXPECT_LT(seen["changeTop"].get<double>(), seen["transcriptTop"].get<double>());
    // The first changed document starts on the first screen.
    EXPECT_LT(seen["changeTop"].get<double>(), seen["viewport"].get<double>());
    // The top of the page, as a reader first sees it (docs/run-report.png is one).
    double width = browser->evaluate("document.documentElement.clientWidth").get<double>();
    std::vector<uint8_t> png = browser->screenshot(0, 0, width, 820);
    std::ofstream(kArtifacts + "/run-report.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(testbrowser::decodePng(png).width, static_cast<uint32_t>(width));
}

TEST(Dialogs, ScreenshotOfEach) {
    browser->open(testbrowser::fileUrl(pages->dialogs));
    for (const DialogDescription& dialog : dialogDescriptions())
        expectScreenshot(std::string("figure[data-dialog=\"") + dialog.name + "\"] .window",
                         std::string("dialog-") + dialog.name + ".png");
}

}  // namespace
