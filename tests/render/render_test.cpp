// The review pages without a browser: escaping, units, the comparison of two versions of a
// document, the dialog drawing's lists of what cannot be seen, and byte-stable output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hostsim/dialogs/dialog.h"
#include "hostsim/io/files.h"
#include "hostsim/model/model.h"
#include "hostsim/program/program.h"
#include "hostsim/render/changes.h"
#include "hostsim/render/dialog.h"
#include "hostsim/render/document.h"
#include "hostsim/render/html.h"
#include "tests/hostsim/dialog_fixture.h"
#include "tests/support/files.h"
#include "tests/support/test_folder.h"

namespace {

using namespace hostsim;
using testsupport::readFile;

struct EscapeCase {
    // Becomes the end of the test's name, so it must be unique within its table and made of
    // characters GoogleTest accepts there.
    const char* name;
    std::string text;
    std::string html;
};

// GoogleTest finds this by the type of its argument and prints the case by name in its messages,
// instead of as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, TextBecomesCharactersOnly) {
    EXPECT_EQ(render::escape(GetParam().text), GetParam().html);
}

// The length 4 is given because the text contains a NUL. Control characters map to U+2400 plus
// their code, so 0x1B gives U+241B; the literal is split before "b", which would otherwise be read
// as one more hex digit. 0xC3 lacks its second byte and is replaced while the "(" after it stays.
// 0xC0 0xBC is an overlong form of "<" and gives one replacement character for each byte. An
// "&amp;" in the input is text like any other and is escaped again.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(EscapeCase{"Script", "<script>alert(1)</script>",
                                 "&lt;script&gt;alert(1)&lt;/script&gt;"},
                      EscapeCase{"AttributeBreakout", "\"><img src=x onerror='x'>",
                                 "&quot;&gt;&lt;img src=x onerror=&#39;x&#39;&gt;"},
                      EscapeCase{"Ampersand", "a &amp; b", "a &amp;amp; b"},
                      EscapeCase{"LineBreakAndTabKept", "a\nb\tc", "a\nb\tc"},
                      EscapeCase{"ControlCharacterAsPicture", std::string("a\0b\x1b", 4),
                                 "a\xE2\x90\x80"
                                 "b\xE2\x90\x9B"},
                      EscapeCase{"BrokenUtf8Replaced", "a\xC3(\xFF", "a\xEF\xBF\xBD(\xEF\xBF\xBD"},
                      EscapeCase{"OverlongUtf8Replaced", "\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"JapaneseKept", "日本語", "日本語"}),
    [](const auto& info) { return std::string(info.param.name); });

// A length in dialog units, with the pixels expected when it is measured across and when it is
// measured down.
struct UnitCase {
    const char* name;
    int units, across, down;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogUnits : public ::testing::TestWithParam<UnitCase> {};

// MS Sans Serif 8: 6 × 13; a quarter and an eighth of those, halves away from zero.
TEST_P(DialogUnits, ToPixelsWithTheFontsBaseUnits) {
    render::BaseUnits base = render::baseUnits("MS Sans Serif", 8);
    // The expected pixels hold for this base only, so the test ends here if it differs.
    ASSERT_EQ(base.x, 6);
    ASSERT_EQ(base.y, 13);
    EXPECT_EQ(render::horizontalPixels(GetParam().units, base), GetParam().across);
    EXPECT_EQ(render::verticalPixels(GetParam().units, base), GetParam().down);
}

// Across is units × 6 / 4 and down is units × 13 / 8. 5 gives 7.5, so 8, and 8.125, so 8; -6 gives
// -9 and -9.75, so -10; 239 gives 358.5, so 359, and 388.375, so 388.
INSTANTIATE_TEST_SUITE_P(Cases, DialogUnits,
                         ::testing::Values(UnitCase{"Zero", 0, 0, 0}, UnitCase{"One", 1, 2, 2},
                                           UnitCase{"HalfUp", 5, 8, 8},
                                           UnitCase{"Negative", -6, -9, -10},
                                           UnitCase{"Wide", 239, 359, 388},
                                           UnitCase{"FarOff", 437, 656, 710}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test that shares only the name with the fixture above: the parameterised ones are
// registered as Cases/DialogUnits, so the two do not mix. For size 12 just the growth is checked,
// which leaves the exact estimate free.
TEST(DialogUnits, OtherFontsGetAnEstimateThatGrowsWithTheSize) {
    render::BaseUnits small = render::baseUnits("Tahoma", 8),
                      large = render::baseUnits("Tahoma", 12);
    EXPECT_EQ(small.x, 6);
    EXPECT_EQ(small.y, 13);
    EXPECT_GT(large.x, small.x);
    EXPECT_GT(large.y, small.y);
}

// Throws instead of asserting, because ASSERT macros work only in functions that return nothing;
// GoogleTest reports the exception as a failure with the loader's message. The reference comes
// from the model, so the Model has to outlive its use.
const Document& loadText(Model& m, const std::string& json) {
    std::string error;
    const Document* d = m.doc(loadDocumentText(m, json, "test.hdoc", &error));
    if (!d) throw std::runtime_error(error);
    return *d;
}

// Members of a JSON object without the braces around them, which doc() adds. The tests below rely
// on the names and on "Widget" being the definition of "Product".
const char* kHeader =
    R"("hdoc": 1, "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]},
       {"name": "red", "cmyk": [0, 100, 100, 0]}],
       "paragraphFormats": [{"name": "Body", "color": "Black"}, {"name": "Heading"}],
       "variableFormats": [{"name": "Product", "definition": "Widget"}])";

// `text` is the inside of the JSON array: one or more paragraphs, separated by commas.
std::string doc(const std::string& text, const std::string& formats = kHeader) {
    return "{" + formats + ", \"text\": [" + text + "]}";
}

// Changed positions per paragraph in search order, as 0/1 strings ("" when none), and paragraphs
// marked as a whole as "*".
std::vector<std::string> flags(const Model& m, const Document& d,
                               const render::ChangeMarks& marks) {
    std::vector<std::string> out;
    for (VsObjectId pid : m.searchOrder(d)) {
        const Paragraph* p = m.pgf(pid);
        // A paragraph marked as a whole gives "*" and its single positions are not looked at.
        if (marks.paragraphs.count(pid)) {
            out.push_back("*");
            continue;
        }
        std::string s;
        // One digit for each position, and a variable takes one position however long its
        // definition is: "a ", the variable and " b" make five digits.
        for (size_t i = 0; i < p->pos.size(); ++i) s += marks.changedAt(pid, i) ? '1' : '0';
        // Unchanged paragraphs come out as "" whatever their length, so the expected lists need to
        // spell out changed ones only.
        out.push_back(s.find('1') == std::string::npos ? "" : s);
    }
    return out;
}

// `before` and `after` go into the text array of two documents; `gone` is what flags() must give
// for the old one and `added` for the new one.
struct ChangeCase {
    const char* name;
    std::string before, after;
    std::vector<std::string> gone, added;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class Changes : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Changes, FlagExactlyWhatDiffers) {
    // Each version has a model of its own, so its marks must be read with the model they were made
    // for: c.before with mb, c.after with ma.
    Model mb, ma;
    const Document& b = loadText(mb, doc(GetParam().before));
    const Document& a = loadText(ma, doc(GetParam().after));
    render::DocumentChanges c = render::compareDocuments(mb, b, ma, a);
    EXPECT_EQ(flags(mb, b, c.before), GetParam().gone);
    EXPECT_EQ(flags(ma, a, c.after), GetParam().added);
}

// A variable that reads the same as the text it replaces is still a change: the six letters of
// "Widget" are marked before, its one position after. An inserted paragraph is marked alone, and
// "three" behind it is matched although it moved. A new paragraph format marks the whole paragraph
// on both sides. A table gives an entry for the paragraph that holds it and one for each cell, and
// the holder stays unmarked when a cell changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Changes,
    ::testing::Values(ChangeCase{"Same", R"("ab", "cd")", R"("ab", "cd")", {"", ""}, {"", ""}},
                      ChangeCase{"ColourOfOneWord",
                                 R"("ab cd")",
                                 R"({"content": ["ab ", {"text": "cd", "color": "red"}]})",
                                 {"00011"},
                                 {"00011"}},
                      ChangeCase{"TextBecomesVariable",
                                 R"("a Widget b")",
                                 R"({"content": ["a ", {"var": "Product"}, " b"]})",
                                 {"0011111100"},
                                 {"00100"}},
                      ChangeCase{"ParagraphInserted",
                                 R"("one", "three")",
                                 R"("one", "two", "three")",
                                 {"", ""},
                                 {"", "*", ""}},
                      ChangeCase{"ParagraphRemoved",
                                 R"("one", "two", "three")",
                                 R"("one", "three")",
                                 {"", "*", ""},
                                 {"", ""}},
                      ChangeCase{"FormatOfAParagraph",
                                 R"("one")",
                                 R"({"format": "Heading", "content": ["one"]})",
                                 {"*"},
                                 {"*"}},
                      ChangeCase{"CellOfATable",
                                 R"({"content": [{"table": {"rows": [["a", "b"]]}}]})",
                                 R"({"content": [{"table": {"rows": [["a", "c"]]}}]})",
                                 {"", "", "1"},
                                 {"", "", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Changes, ANewDefinitionChangesItsVariablesAndItsLegendEntry) {
    Model mb, ma;
    std::string other = std::string(kHeader);
    // The 8 characters replaced are the word with its two quotes. The text of both documents is
    // identical, so a mark can come only from the definition.
    other.replace(other.find("\"Widget\""), 8, "\"Gadget\"");
    const Document& b = loadText(mb, doc(R"({"content": ["a ", {"var": "Product"}]})"));
    const Document& a = loadText(ma, doc(R"({"content": ["a ", {"var": "Product"}]})", other));
    render::DocumentChanges c = render::compareDocuments(mb, b, ma, a);
    // Two characters and the variable: only the third position is marked.
    EXPECT_EQ(flags(ma, a, c.after), std::vector<std::string>{"001"});
    EXPECT_EQ(c.after.variableFormats, std::set<std::string>{"Product"});
    EXPECT_EQ(c.before.variableFormats, std::set<std::string>{"Product"});
}

TEST(Changes, ANewColourIsMarkedInTheLegend) {
    Model mb, ma;
    // The text uses no red in either version; the colour is new in the list of the document alone,
    // so nothing but the legend can show it.
    const char* blackOnly = R"("hdoc": 1, "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}])";
    const Document& b = loadText(mb, doc(R"("ab")", blackOnly));
    const Document& a = loadText(ma, doc(R"("ab")"));
    render::DocumentChanges c = render::compareDocuments(mb, b, ma, a);
    EXPECT_EQ(c.after.colours, std::set<std::string>{"red"});
    EXPECT_TRUE(c.before.colours.empty());
    // The last two members are the marks to draw and the CSS class that marked things get.
    std::string after = render::documentHtml({ma, a, "x", "x.hdoc", &c.after, "changed"});
    EXPECT_NE(after.find("<li class=\"changed\" data-colour=\"red\">"), std::string::npos) << after;
    // The colour both versions have must stay without the class.
    EXPECT_NE(after.find("<li data-colour=\"Black\">"), std::string::npos) << after;
}

TEST(Changes, TheHighlightsReachThePage) {
    Model mb, ma;
    const Document& b = loadText(mb, doc(R"("ab cd")"));
    const Document& a =
        loadText(ma, doc(R"({"content": ["ab ", {"text": "cd", "color": "red"}]})"));
    render::DocumentChanges c = render::compareDocuments(mb, b, ma, a);
    // Each version is drawn from its own marks and with its own class, "changed" for the new and
    // "removed" for the old.
    std::string after = render::documentHtml({ma, a, "x", "x.hdoc", &c.after, "changed"});
    std::string before = render::documentHtml({mb, b, "x", "x.hdoc", &c.before, "removed"});
    // The colour comes from the CMYK values of the header: 0, 100, 100, 0 is written as #ff0000.
    EXPECT_NE(
        after.find("<span class=\"run changed\" data-colour=\"red\" style=\"color:#ff0000;\""),
        std::string::npos)
        << after;
    EXPECT_NE(before.find("class=\"run removed\""), std::string::npos) << before;
    EXPECT_EQ(after.find("removed"), std::string::npos);
}

TEST(Page, SameInputSameBytesAndNoScript) {
    auto page = [] {
        // The model is built anew on each call, so the comparison below would also show a page
        // that depends on anything left from an earlier run.
        Model m;
        std::string error;
        VsObjectId id = loadFile(m, RENDER_TEST_DATA "/everything.hdoc", &error);
        EXPECT_NE(id, 0u) << error;
        return render::pageHtml({"t", render::kDocumentCss,
                                 render::documentHtml({m, *m.doc(id), "d", "everything.hdoc"})});
    };
    std::string first = page();
    EXPECT_EQ(first, page());
    // The policy in the page forbids loading everything but inline styles; the checks after it
    // make sure that the page does not contain what the policy would block.
    EXPECT_NE(first.find("Content-Security-Policy\" content=\"default-src 'none'; style-src "
                         "'unsafe-inline'\""),
              std::string::npos);
    EXPECT_EQ(first.find("<script"), std::string::npos);
    EXPECT_EQ(first.find("<img"), std::string::npos);
    EXPECT_EQ(first.find("url("), std::string::npos);  // the font name's CSS is taken apart
}

// The page of the fixture with every kind of content, byte for byte as committed. After a
// deliberate change of the pages, RENDER_UPDATE_GOLDEN=1 writes the file anew: read the
// difference before committing it.
TEST(Page, TheFixturePageIsAsCommitted) {
    auto folder = testsupport::freshTestFolder("render-");
    RenderOptions options;
    options.files = {"everything.hdoc"};
    options.output = (folder / "everything.html").string();
    std::ostringstream out, err;
    auto here = std::filesystem::current_path();
    std::filesystem::current_path(RENDER_TEST_DATA);  // so that the page names the file as given
    int status = renderCommand(options, out, err);
    // Put back before the ASSERT, which leaves the test at once: the current folder belongs to the
    // whole process, and later tests would start from the wrong one.
    std::filesystem::current_path(here);
    ASSERT_EQ(status, kExitOk) << err.str();
    std::string actual = readFile(options.output);
    std::string golden = RENDER_TEST_DATA "/everything.expected.html";
    // Being set is enough, whatever the value. The temporary stream is closed at the end of this
    // statement, so the next line already reads the new file and compares it with itself.
    if (std::getenv("RENDER_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << actual;
    EXPECT_EQ(lineDiff(readFile(golden), actual), "");
}

TEST(DialogDrawing, ListsHiddenAndOffScreenControlsOnlyWithNotes) {
    std::string error;
    auto dialog =
        parseDialog("LANG", testsupport::dialogTemplateBytes(fixture::languageTemplate()),
                    testsupport::itemDescriptionBytes(fixture::languageDescription()), &error);
    ASSERT_TRUE(dialog) << error;
    dialog->item(2)->text = "</div><script>x</script>";
    dialog->item(1)->labels = {"English", "<b>German</b>"};
    dialog->item(1)->state = 1;
    // The list of what nobody sees is for developers: there with notes, and only then.
    for (bool notes : {true, false}) {
        std::string page = render::dialogHtml(*dialog, "d", "as shown", notes);
        EXPECT_EQ(page.find("item 9: label &quot;Outside&quot;: off-screen at 437 -6 40 8") !=
                      std::string::npos,
                  notes)
            << page;
        EXPECT_EQ(page.find("item 0: label: hidden") != std::string::npos, notes) << page;
        EXPECT_EQ(page.find("class=\"dialog notes\"") != std::string::npos, notes) << page;
        // The controls themselves are in the page either way, marked as what they are.
        EXPECT_NE(page.find("class=\"ctl label offscreen\" data-item=\"9\""), std::string::npos)
            << page;
    }
    std::string html = render::dialogHtml(*dialog, "d", "as shown");
    EXPECT_NE(html.find("&lt;/div&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(
        html.find("<li class=\"entry selected\" data-entry=\"1\">&lt;b&gt;German&lt;/b&gt;</li>"),
        std::string::npos);
    EXPECT_NE(html.find("class=\"ctl radio on\" data-item=\"3\""), std::string::npos);
    EXPECT_NE(html.find("style=\"left:128px;top:62px;width:32px;height:16px\""), std::string::npos)
        << html;  // item 3 at 85, 38, 21 × 10 dialog units
}

struct Rendered {
    int status;
    std::string out, err, page;
};

// Runs the command in this process and reads the output file back afterwards. That is tried after
// a failure too, so tests that expect no page ask the file system instead of looking at `page`.
Rendered renderFiles(const std::vector<std::string>& files, const std::filesystem::path& output) {
    RenderOptions options;
    options.files = files;
    options.output = output.string();
    std::ostringstream out, err;
    int status = renderCommand(options, out, err);
    return {status, out.str(), err.str(), readFile(output)};
}

TEST(RenderCommand, AFileThatDoesNotLoadWritesNoPage) {
    auto folder = testsupport::freshTestFolder("render-");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the command reads it. No variable formats are defined, which makes "Nope" unknown.
    std::ofstream(folder / "bad.hdoc")
        << R"({"hdoc": 1, "text": [{"content": [{"var": "Nope"}]}]})";
    Rendered r = renderFiles({(folder / "bad.hdoc").string()}, folder / "out.html");
    EXPECT_EQ(r.status, kExitBadInput);
    // The message names the place as a path through the JSON: first paragraph, first piece of its
    // content, member "var".
    EXPECT_NE(r.err.find("bad.hdoc: /text/0/content/0/var: unknown variable format \"Nope\""),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.html"));
}

TEST(RenderCommand, AMissingChapterIsShownAsSuchAndTheCommandFails) {
    auto folder = testsupport::freshTestFolder("render-");
    // Components are named relative to the book, so the missing one is reported with the book's
    // folder in front.
    std::ofstream(folder / "book.hbook")
        << R"({"hbook": 1, "components": ["one.hdoc", "gone.hdoc"]})";
    std::ofstream(folder / "one.hdoc") << R"({"hdoc": 1, "text": ["The first chapter"]})";
    Rendered r = renderFiles({(folder / "book.hbook").string()}, folder / "out.html");
    // Unlike a file that does not load at all, a missing chapter still leaves a page behind; the
    // status tells the two cases apart.
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("hostsim: cannot open " + (folder / "gone.hdoc").string()),
              std::string::npos)
        << r.err;
    // The closing tag makes this match a link with the chapter's text, and not the paragraph
    // itself.
    EXPECT_NE(r.page.find(">The first chapter</a>"), std::string::npos);
    EXPECT_NE(r.page.find("<div class=\"error\">gone.hdoc: "), std::string::npos);
    EXPECT_NE(r.out.find("hostsim: wrote "), std::string::npos);
}

#if HOSTSIM_ODF
// An OpenDocument master document renders as every other book does, its .odt chapters included.
TEST(RenderCommand, OpenDocumentBooksAndChaptersRender) {
    auto folder = testsupport::freshTestFolder("render-");
    Rendered r = renderFiles({std::string(VARSYNC_EXAMPLES) + "/odf/guide.odm"}, folder / "out.html");
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // Success alone is not enough here: anything written to the error stream fails the test as
    // well.
    EXPECT_EQ(r.err, "");
    for (const char* chapter :
         {">Welcome to Widget Pro</a>", ">Installing Widget Pro</a>", ">Using Widget Pro</a>"})
        EXPECT_NE(r.page.find(chapter), std::string::npos) << chapter;
}
#endif

TEST(RenderCommand, AnOutputThatCannotBeWrittenSaysWhy) {
    auto folder = testsupport::freshTestFolder("render-");
    // The folder "no" is never made, so the output file cannot be created although its input is
    // good.
    Rendered r = renderFiles({RENDER_TEST_DATA "/everything.hdoc"}, folder / "no" / "out.html");
    EXPECT_EQ(r.status, kExitBadInput);
    EXPECT_NE(r.err.find("hostsim: cannot write " + (folder / "no" / "out.html").string()),
              std::string::npos)
        << r.err;
}

TEST(RenderCommand, DialogsNeedThePlugIn) {
    auto folder = testsupport::freshTestFolder("render-");
    // Filled in by hand, because renderFiles sets only the input files and the output.
    RenderOptions options;
    options.dialogs = true;
    options.client = (folder / "missing.so").string();
    options.output = (folder / "d.html").string();
    std::ostringstream out, err;
    EXPECT_EQ(renderCommand(options, out, err), kExitBadInput);
    // The message has to name the plug-in that could not be found, and no page may be left behind.
    EXPECT_NE(err.str().find("missing.so"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(folder / "d.html"));
}

}  // namespace
