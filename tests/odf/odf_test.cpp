// OpenDocument files in hostsim: what is read into the model, what saving keeps, and the files
// that are refused.
#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "hostsim/io/files.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/io/odf/package.h"
#include "tests/hostsim/fixture.h"
#include "tests/support/files.h"

namespace hostsim::test {
namespace {

// The opening of content.xml up to the end of the root's start tag; content() adds the rest and
// closes it. Everything after the XML declaration stands on one line, and the refused files
// further down give columns on that line (2:653, 2:669), so a longer or shorter head moves those
// numbers. The prefix x is bound to a namespace that means nothing to the host.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:x=\"urn:example:unknown\" office:version=\"1.3\">";

// x:kept is an unknown attribute on office:text that a save must leave in place. The text put in
// front of body counts towards the columns in the error messages too.
std::string content(const std::string& body, const std::string& autoStyles = "") {
    return std::string(kHead) + "<office:automatic-styles>" + autoStyles +
           "</office:automatic-styles><office:body><office:text x:kept=\"yes\">" + body +
           "</office:text></office:body></office:document-content>";
}

const char* const kMime = "application/vnd.oasis.opendocument.text";

// Equal entries must give equal bytes, because a test compares a saved file with the result of a
// second call.
std::string package(const std::map<std::string, std::string>& entries) {
    std::string out, error;
    EXPECT_TRUE(odf::writePackage(nullptr, entries, &out, &error)) << error;
    return out;
}

using testsupport::readFile;

// A missing entry comes back as a text with the reason in it, so a failed comparison shows why.
std::string entry(const std::string& bytes, const std::string& name) {
    odf::Package p;
    std::string error;
    EXPECT_TRUE(p.open(bytes, &error)) << error;
    return p.read(name, &error).value_or("<missing: " + error + ">");
}

class OdfTest : public HostTest {
  protected:
    // Packs the entries, writes them to a file of the test and opens that through the host. If the
    // open fails, the expectation reports the error and the caller gets 0.
    VsObjectId openPackage(const std::map<std::string, std::string>& entries,
                           const std::string& name = "doc.odt") {
        std::string error;
        VsObjectId doc = host.open(write(name, package(entries)), &error);
        EXPECT_NE(doc, 0u) << error;
        return doc;
    }
    // The tests change the model itself, where a command changes it through the host's
    // services, which count each change in the document's revision: counted here.
    std::string save(VsObjectId doc, const std::string& name) {
        document(doc).markChanged();
        return saveAsCounted(doc, name);
    }
    // What was counted, and nothing more.
    std::string saveAsCounted(VsObjectId doc, const std::string& name) {
        // The extension of name picks the form that is written: .odt a package, .fodt a flat XML
        // file. The bytes are read back from disk, so callers see what was really written.
        std::string error, path = (dir() / name).string();
        EXPECT_TRUE(host.save(doc, path, &error)) << error;
        return readFile(path);
    }
    Document& document(VsObjectId id) { return *host.model().doc(id); }
    // The format must exist in the document, since the result of get is dereferenced at once. The
    // reference leads straight into the model, so a change made through it stays uncounted until
    // save() counts it.
    VarFmt& varFmt(VsObjectId doc, const std::string& name) {
        return *host.model().get<VarFmt>(host.model().namedObject(document(doc), code::kVarFmt, name),
                                         Kind::VarFmt);
    }
    // The index is a place in the model's search order, which is worked out anew at each call.
    Paragraph& paragraph(VsObjectId doc, int index) {
        return *host.model().pgf(host.model().searchOrder(document(doc))[index]);
    }
    // Replaces positions [from, to) of a paragraph by a variable of the format, as command 1 does.
    void replaceByVariable(VsObjectId doc, int index, int from, int to, const std::string& format) {
        Model& m = host.model();
        Document& d = document(doc);
        Paragraph& p = paragraph(doc, index);
        // Deleting first leaves from as the place of the gap, so the insertion below needs no
        // correction. With 4 and 14 in "Buy Widget Pro now", ten positions go and a single one
        // comes in.
        m.deletePositions(d, p, from, to);
        // The variable is tied in from several sides: it knows its format and its paragraph, the
        // document lists it in vars, and one position of the paragraph holds its id as the anchor.
        Anchored& v = m.make<Anchored>(d.id, Kind::Var);
        v.format = m.namedObject(d, code::kVarFmt, format);
        v.pgf = p.id;
        d.vars.push_back(v.id);
        // Character 0 with an anchor stands for the variable. Its style is the interned empty one,
        // so no span is expected around the field in the saved file.
        p.pos.insert(p.pos.begin() + from, Pos{0, v.id, 0, d.intern(CharProps{})});
    }
};

// In the file the style's name spells its blank as _20_; the display name "Heading 1" is what
// host.show() prints.
const std::string kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"><office:styles>"
    "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" "
    "style:family=\"paragraph\"/><style:style style:name=\"Numeric\" style:family=\"text\">"
    "<style:text-properties fo:color=\"#0000ff\"/></style:style></office:styles>"
    "</office:document-styles>";

const std::string kDecls =
    "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" "
    "office:string-value=\"Widget Pro\" text:name=\"Product\"/></text:user-field-decls>";

TEST_F(OdfTest, ReadsFieldsStylesTablesAndAnchoredObjects) {
    std::string body =
        kDecls +
        "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Welcome to "
        "<text:user-field-get text:name=\"Product\">Widget Pro</text:user-field-get></text:h>"
        "<text:p>It  costs <text:span text:style-name=\"Numeric\">42</text:span>,<text:s text:c=\"2\"/>page "
        "<text:page-number>1</text:page-number><text:bookmark text:name=\"here\"/>"
        "<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>A note.</text:p></text:note-body></text:note>"
        "<text:bookmark-ref text:ref-name=\"here\" text:reference-format=\"text\">there</text:bookmark-ref></text:p>"
        "<text:p text:style-name=\"Table\">Table <text:sequence text:name=\"Table\">1</text:sequence>: "
        "Variable list</text:p>"
        "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"2\"/>"
        "<table:table-header-rows><table:table-row><table:table-cell><text:p>Set</text:p></table:table-cell>"
        "<table:table-cell><text:p>Variable name</text:p></table:table-cell></table:table-row>"
        "</table:table-header-rows><table:table-row><table:table-cell><text:p>Yes</text:p></table:table-cell>"
        "<table:table-cell/></table:table-row></table:table>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}, {"styles.xml", kStyles}});
    std::string shown = host.show(doc);
    EXPECT_NE(shown.find("\"Product\" = \"Widget Pro\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Page Count\" = \"<$lastpagenum>\" (system)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[0] Heading 1: \"Welcome to \" <var \"Product\" = \"Widget Pro\">"),
              std::string::npos)
        << shown;
    // White space collapses; text:s holds spaces; "Numeric" is a character style with its colour
    // (by its value: "blue" is a marks' colour, which only the colour list names).
    EXPECT_NE(shown.find("\"It costs \" {tag Numeric, colour #0000ff}\"42\" \",  page \" "
                         "<var \"Current Page #\""),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("title [2] Table: \"Variable list\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("1 heading rows"), std::string::npos) << shown;
    const Document& d = document(doc);
    ASSERT_EQ(d.ranged.size(), 1u);
    EXPECT_EQ(host.model().get<XRef>(d.ranged[0], Kind::XRef)->name, "here");
    int markers = 0, notes = 0;
    for (const Pos& pos : paragraph(doc, 1).pos) {
        const Object* o = host.model().find(pos.anchor);
        markers += o && o->kind == Kind::Marker;
        notes += o && o->kind == Kind::Footnote;
    }
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(notes, 1);
}

// save() counts a change, so the paragraphs are compared with what was read, and none may be found
// different. What the host does not model has to survive as well for the bytes to match.
TEST_F(OdfTest, SavingUnchangedGivesTheSameBytes) {
    // Flat files of LibreOffice's own writing, and a package.
    for (const char* name : {"guide/intro.fodt", "lists/variable-list.fodt", "drafts/draft.fodt"}) {
        std::string original = readFile(std::string(ODF_TEST_DATA) + "/book/" + name);
        std::string error;
        VsObjectId doc = host.open(write("copy.fodt", original), &error);
        ASSERT_NE(doc, 0u) << error;
        EXPECT_EQ(save(doc, "again.fodt"), original) << name;
        // Closed before the next round writes copy.fodt again.
        ASSERT_EQ(s->close(s, doc, 1), 0);
    }
    // The same entries are packed twice: one package is opened and saved, the other is the
    // expectation.
    std::string bytes = package({{"mimetype", kMime}, {"content.xml", content(kDecls + "<text:p>x</text:p>")}});
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(kDecls + "<text:p>x</text:p>")}});
    EXPECT_EQ(save(doc, "again.odt"), bytes);
}

// White space in a paragraph's text collapses to one space wherever it stands: at the start, in
// the middle of a long stretch of plain text, next to characters beyond ASCII, and across the
// elements the text is split into. Each case stands at every offset in a long plain text.
TEST_F(OdfTest, WhiteSpaceCollapsesWhereverItStands) {
    const std::string plain = "The quick brown fox jumps over the lazy dog";
    // Some entries are runs of white space, some hold characters of two to four bytes, and two
    // close the span and open another, so that a run is split between elements.
    const char* const inserted[] = {"  ", "   ", " \t ", "\t", "\n\n", "\r\n ", " ",
                                    "\xc3\xa9", "\xe2\x82\xac ", " \xf0\x9f\x98\x80",
                                    "</text:span> <text:span>", " </text:span><text:span> ", "x"};
    // What a reader sees: each run of white space one space, none at the start.
    auto collapsed = [](const std::string& text) {
        std::string out;
        // Starting as if a space had just been seen drops white space at the start. Two blanks
        // before "The" vanish, while a tab between "The" and " quick" leaves a single space there.
        bool space = true;
        for (char c : text) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!space) out += ' ';
                space = true;
            } else {
                out += c;
                space = false;
            }
        }
        return out;
    };
    auto withoutTags = [](std::string xml) {
        // Cuts from each opening angle bracket to the next closing one, so the text of
        // neighbouring spans joins before it is collapsed: "The", a lone blank between two spans
        // and " quick" end as "The quick".
        for (size_t at; (at = xml.find('<')) != std::string::npos;) xml.erase(at, xml.find('>', at) - at + 1);
        return xml;
    };
    constexpr size_t kOffsets = 19;  // past two words of eight bytes
    std::string body;
    std::vector<std::string> want;
    // The nesting fixes the numbering: case i is insertion i / 19 at offset i % 19, which the
    // failure message relies on. 13 insertions at 19 offsets make 247 paragraphs.
    for (const char* what : inserted) {
        for (size_t at = 0; at < kOffsets; ++at) {
            std::string text = plain.substr(0, at) + what + plain.substr(at);
            body += "<text:p><text:span>" + text + "</text:span></text:p>";
            want.push_back(collapsed(withoutTags(text)));
        }
    }
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    const Document& d = document(doc);
    // Paragraph i is compared with want[i], so a lost or extra paragraph has to stop the test
    // here.
    ASSERT_EQ(d.body.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(paragraphText(*host.model().pgf(d.body[i])), want[i])
            << "case " << i << ": " << inserted[i / kOffsets] << " at " << i % kOffsets;
}

// User field declarations stand before the text in what LibreOffice writes, but a document may
// have them anywhere among the text's elements: its fields are variables all the same, and a
// definition changed is written where the declaration stands.
TEST_F(OdfTest, UserFieldsAreReadWhereverTheirDeclarationsStand) {
    const std::string decls =
        "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" "
        "office:string-value=\"Late text\" text:name=\"Late\"/></text:user-field-decls>";
    const std::string field =
        "<text:p>Shows <text:user-field-get text:name=\"Late\">Late text</text:user-field-get></text:p>";
    const struct {
        const char* where;
        std::string body;
    } cases[] = {
        {"first", decls + field},
        {"after other declarations", "<text:sequence-decls/>" + decls + field},
        {"after an element of another namespace", "<x:note/>" + decls + field},
        {"after the paragraph showing it", field + decls + "<text:p>after</text:p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        std::string bytes = package({{"mimetype", kMime}, {"content.xml", content(c.body)}});
        VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(c.body)}});
        std::string shown = host.show(doc);
        EXPECT_NE(shown.find("\"Shows \" <var \"Late\" = \"Late text\">"), std::string::npos) << shown;
        // A declaration makes a format, not a variable; only the one field in the text counts.
        EXPECT_EQ(document(doc).vars.size(), 1u);
        // The unchanged save comes first and the change is made in the same open document, so the
        // later save also covers a document that was saved before.
        EXPECT_EQ(save(doc, "same.odt"), bytes);
        varFmt(doc, "Late").definition = "New text";
        std::string saved = entry(save(doc, "changed.odt"), "content.xml");
        // The whole declaration is searched for with only its value replaced ("Late text" has 9
        // characters), so it must stand in one piece with its other attributes as they were.
        std::string now = decls;
        now.replace(now.find("Late text"), 9, "New text");
        EXPECT_NE(saved.find(now), std::string::npos) << saved;
        // The field in the text holds its own copy of the value, which must change along with the
        // declaration.
        EXPECT_EQ(saved.find("Late text"), std::string::npos) << saved;
        ASSERT_EQ(s->close(s, doc, 1), 0);
    }
}

// A change to a paragraph's positions that keeps their number is written, whichever way the
// positions were changed, also in a document saved before (its paragraphs remembered then).
TEST_F(OdfTest, APositionsChangeOfTheSameLengthIsWritten) {
    struct Edit {
        const char* what;
        std::function<void(Positions&)> apply;
    };
    // Each edit turns "once" into "o0ce" and keeps the style of position 1. Another style could
    // put a span around the 0 and break the comparison.
    const Edit edits[] = {
        {"set", [](Positions& p) { p.set(1, {'0', 0, 0, p.style(1)}); }},
        {"erase and insert", [](Positions& p) {
             Pos at = p[1];
             p.erase(p.begin() + 1);
             at.ch = '0';
             p.insert(p.begin() + 1, at);
         }},
        {"assigned a changed copy", [](Positions& p) {
             // The change is made on the copy, so the paragraph's own positions learn of it only
             // through the assignment.
             Positions copy = p;
             copy.set(1, {'0', 0, 0, copy.style(1)});
             p = copy;
         }},
        {"swapped with a changed copy", [](Positions& p) {
             // Here the changed positions come in by a swap, and the old ones leave with the copy.
             Positions copy = p;
             copy.set(1, {'0', 0, 0, copy.style(1)});
             p.swap(copy);
         }},
    };
    for (bool savedBefore : {false, true}) {
        for (const Edit& e : edits) {
            SCOPED_TRACE(std::string(e.what) + (savedBefore ? ", saved before" : ""));
            VsObjectId doc = openPackage({{"mimetype", kMime},
                                          {"content.xml", content("<text:p>once</text:p><text:p>kept</text:p>")}});
            // From this save on, the paragraph is compared with what the save wrote and no longer
            // with what the open read.
            if (savedBefore) save(doc, "before.odt");
            e.apply(paragraph(doc, 0).pos);
            std::string saved = entry(save(doc, "edited.odt"), "content.xml");
            EXPECT_NE(saved.find("<text:p>o0ce</text:p><text:p>kept</text:p>"), std::string::npos)
                << saved;
            ASSERT_EQ(s->close(s, doc, 1), 0);
        }
    }
}

// Changes one paragraph and one definition in a package full of things the host does not model.
// Three levels are then checked: the other entries of the archive, the XML around the change, and
// the model that a second read gives.
TEST_F(OdfTest, AChangeKeepsEverythingElse) {
    // The length is given because the bytes contain NULs, at which a plain C string would end: 8
    // bytes, 2 NULs and the 6 of "binary" make 16.
    std::string picture("\x89PNG\r\n\x1a\n\0\0binary", 16);
    std::string body = kDecls +
                       "<text:p text:style-name=\"P1\" x:attr=\"1\">Buy Widget Pro now<text:soft-page-break/>, "
                       "<x:thing>unknown</x:thing>today.</text:p><x:block><text:p>inside</text:p></x:block>"
                       "<text:p>Untouched <text:user-field-get text:name=\"Product\">Widget Pro</text:user-field-get></text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime},
                                  {"content.xml", content(body, "<style:style style:name=\"P1\" style:family=\"paragraph\"/>")},
                                  {"styles.xml", kStyles},
                                  {"Pictures/logo.png", picture},
                                  {"settings.xml", "<settings/>"}});
    std::string before = readFile((dir() / "doc.odt").string());
    replaceByVariable(doc, 0, 4, 14, "Product");  // "Widget Pro" of the first paragraph
    varFmt(doc, "Product").definition = "Gadget";
    std::string after = save(doc, "after.odt");

    // Entries the change did not reach: byte for byte; mimetype first and stored.
    EXPECT_EQ(entry(after, "Pictures/logo.png"), picture);
    EXPECT_EQ(entry(after, "settings.xml"), "<settings/>");
    EXPECT_EQ(entry(after, "styles.xml"), kStyles);
    // The archive is read with libzip itself, since entry() shows neither the order of the entries
    // nor how they are compressed.
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves the buffer in the hands of after, which therefore has to live until the archive
    // is discarded.
    zip_source_t* src = zip_source_buffer_create(after.data(), after.size(), 0, &ze);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &ze);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_STREQ(st.name, "mimetype");
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    // Closes the archive without writing and releases the source with it.
    zip_discard(z);
    (void)before;

    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(entry(after, "content.xml").c_str()));
    pugi::xml_node text = xml.document_element().child("office:body").child("office:text");
    EXPECT_STREQ(text.attribute("x:kept").value(), "yes");
    pugi::xml_node first = text.child("text:p");
    EXPECT_STREQ(first.attribute("x:attr").value(), "1");
    EXPECT_STREQ(first.attribute("text:style-name").value(), "P1");
    // The unknown elements stay after the stretch that changed, in their order.
    std::ostringstream shown;
    // The raw format adds no indentation or line breaks, so the comparison sees the paragraph as
    // it was saved.
    first.print(shown, "", pugi::format_raw);
    EXPECT_EQ(shown.str(),
              "<text:p text:style-name=\"P1\" x:attr=\"1\">Buy <text:user-field-get "
              "text:name=\"Product\">Gadget</text:user-field-get> now<text:soft-page-break/>, "
              "<x:thing>unknown</x:thing>today.</text:p>");
    EXPECT_STREQ(text.child("x:block").child("text:p").text().get(), "inside");
    EXPECT_STREQ(text.child("text:user-field-decls").child("text:user-field-decl").attribute("office:string-value").value(),
                 "Gadget");

    // Read again: the same model.
    std::string error;
    // The saved bytes are read into an empty model without the host, so nothing left over from the
    // first document can help.
    Model again;
    odf::SourcePtr source;
    VsObjectId reread = odf::loadBytes(again, after, "after.odt", &source, &error);
    ASSERT_NE(reread, 0u) << error;
    // The variable adds no characters to paragraphText, which leaves the blanks on both sides of
    // it next to each other. The text of the unknown x:thing is not in the model.
    EXPECT_EQ(paragraphText(*again.pgf(again.doc(reread)->body[0])), "Buy  now, today.");
}

// The paragraph holds a link around the text to be replaced, one beside it and an empty one, and
// the first has an attribute unknown to the host. When the paragraph is written again, they must
// come back in the same places.
TEST_F(OdfTest, HyperlinksStayAroundTheirTextInAChangedParagraph) {
    std::string body = kDecls +
                       "<text:p>Get <text:a xlink:href=\"https://example.invalid/\" x:k=\"1\">Widget Pro</text:a> "
                       "from <text:a xlink:href=\"shop\">the shop</text:a>.<text:a xlink:href=\"e\"/></text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    EXPECT_EQ(paragraphText(paragraph(doc, 0)), "Get Widget Pro from the shop.");
    // Positions 4 to 14 are the whole text of the first link. The link must stay and hold the
    // variable, although none of its old characters is left.
    replaceByVariable(doc, 0, 4, 14, "Product");
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(entry(save(doc, "linked.odt"), "content.xml").c_str()));
    std::ostringstream shown;
    xml.document_element().child("office:body").child("office:text").child("text:p").print(shown, "", pugi::format_raw);
    EXPECT_EQ(shown.str(),
              "<text:p>Get <text:a xlink:href=\"https://example.invalid/\" x:k=\"1\"><text:user-field-get "
              "text:name=\"Product\">Widget Pro</text:user-field-get></text:a> from <text:a "
              "xlink:href=\"shop\">the shop</text:a>.<text:a xlink:href=\"e\"/></text:p>");
}

// What a variable shows is its format's: a format changed (or gone) since the last open or save
// rewrites every paragraph showing it, in the main text and in cells, and no other paragraph.
// Each paragraph's text begins with a line break, which a rewritten paragraph makes a space.
struct FormatChange {
    // Becomes part of the test's name as well, so it may hold no blanks or punctuation.
    const char* name;
    std::function<void(Model&, Document&)> change;
    std::vector<int> rewritten;  // paragraphs in document order: 0-2 main text, 3 in a cell
    const char* shown;           // in the saved content, as many times as given
    int times;
};
// googletest finds this function by the argument's type and prints the name in place of the
// object's raw bytes.
void PrintTo(const FormatChange& c, std::ostream* os) {
    *os << c.name;
}

class OdfFormatChange : public OdfTest, public ::testing::WithParamInterface<FormatChange> {
  protected:
    // Paragraphs 0 and 3 show A, 1 shows B and 2 holds a marker, so the changes reach different
    // sets of paragraphs. The fields repeat the declared values, so nothing needs rewriting at the
    // start.
    static std::string body() {
        return "<text:user-field-decls>"
               "<text:user-field-decl office:value-type=\"string\" office:string-value=\"Alpha\" text:name=\"A\"/>"
               "<text:user-field-decl office:value-type=\"string\" office:string-value=\"Beta\" text:name=\"B\"/>"
               "</text:user-field-decls>"
               "<text:p>one\nA <text:user-field-get text:name=\"A\">Alpha</text:user-field-get></text:p>"
               "<text:p>two\nB <text:user-field-get text:name=\"B\">Beta</text:user-field-get></text:p>"
               "<text:p>three\nmark <text:bookmark text:name=\"here\"/></text:p>"
               "<table:table table:name=\"T\"><table:table-column/><table:table-row><table:table-cell>"
               "<text:p>four\nA <text:user-field-get text:name=\"A\">Alpha</text:user-field-get></text:p>"
               "</table:table-cell></table:table-row></table:table>";
    }
    // Which paragraphs of the saved content were written again.
    static std::vector<int> rewritten(const std::string& contentXml) {
        pugi::xml_document xml;
        EXPECT_TRUE(xml.load_string(contentXml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
        std::vector<int> out;
        int i = 0;
        // The first child is the paragraph's leading text. A line break still in it means that the
        // old content is there; none means that the paragraph was written again. The index moves
        // on in both branches.
        for (pugi::xpath_node p : xml.select_nodes("//office:text//text:p"))
            if (std::string(p.node().first_child().value()).find('\n') == std::string::npos) out.push_back(i++);
            else ++i;
        // There are four paragraphs before and after. A lost or doubled one would shift the
        // indices collected above.
        EXPECT_EQ(i, 4);
        return out;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_P(OdfFormatChange, RewritesExactlyTheParagraphsShowingIt) {
    const FormatChange& c = GetParam();
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body())}});
    c.change(host.model(), document(doc));
    std::string saved = entry(save(doc, "changed.odt"), "content.xml");
    EXPECT_EQ(rewritten(saved), c.rewritten) << saved;
    EXPECT_EQ(count(saved, c.shown), c.times) << saved;
    // Saved once more without a change: nothing more is written again.
    std::string again = entry(save(doc, "again.odt"), "content.xml");
    // save() counts a change once more, so the paragraphs are compared again and must be found
    // equal to what the first save wrote.
    EXPECT_EQ(again, saved);
}

void setDefinition(Model& m, Document& d, const char* name, const char* definition) {
    m.get<VarFmt>(m.namedObject(d, code::kVarFmt, name), Kind::VarFmt)->definition = definition;
}

// The last two values are a text and how often it occurs in the whole content, declarations
// included. "Omega" 3 times is the declaration and paragraphs 0 and 3; "Gamma" twice is the
// declaration and paragraph 1.
INSTANTIATE_TEST_SUITE_P(
    Formats, OdfFormatChange,
    ::testing::Values(
        FormatChange{"Nothing", [](Model&, Document&) {}, {}, "Alpha", 3},
        FormatChange{"DefinitionOfOne",
                     [](Model& m, Document& d) { setDefinition(m, d, "A", "Omega"); }, {0, 3}, "Omega", 3},
        FormatChange{"DefinitionOfTheOther",
                     [](Model& m, Document& d) { setDefinition(m, d, "B", "Gamma"); }, {1}, "Gamma", 2},
        FormatChange{"DefinitionSetAndBack",
                     [](Model& m, Document& d) {
                         // The two assignments end at the value that was read, so no paragraph is
                         // rewritten: the save goes by the value, not by whether something was
                         // assigned.
                         setDefinition(m, d, "A", "Omega");
                         setDefinition(m, d, "A", "Alpha");
                     },
                     {}, "Alpha", 3},
        FormatChange{"Renamed",
                     [](Model& m, Document& d) {
                         // The name stands in the object and in the document's name table, and
                         // both are changed. The id is looked up first, while the old name still
                         // leads to it.
                         VsObjectId id = m.namedObject(d, code::kVarFmt, "A");
                         Model::dropName(d, code::kVarFmt, "A");
                         m.get<VarFmt>(id, Kind::VarFmt)->name = "Aleph";
                         Model::addName(d, code::kVarFmt, "Aleph", id);
                     },
                     {0, 3}, "text:name=\"Aleph\"", 3},
        FormatChange{"Deleted",
                     [](Model& m, Document& d) {
                         // The format has to leave the document's list, the name table and the
                         // model. The variables that showed it stay in their paragraphs without a
                         // format, and "Alpha" must vanish from the declaration and the fields
                         // alike.
                         VsObjectId id = m.namedObject(d, code::kVarFmt, "A");
                         Model::removeFrom(d.varFmts, id);
                         Model::dropName(d, code::kVarFmt, "A");
                         m.erase(id);
                     },
                     {0, 3}, "Alpha", 0},
        FormatChange{"MarkerText",
                     [](Model& m, Document& d) {
                         // Markers are found by walking the ids from the document's own up to the
                         // next free one; an id of another kind gives null and is passed over.
                         for (VsObjectId id = d.id; id < m.peekNextId(); ++id)
                             if (Anchored* a = m.get<Anchored>(id, Kind::Marker)) a->text = "there";
                     },
                     {2}, "text:name=\"there\"", 1},
        // The paragraph's positions stay as they were: only the variable tells the change.
        FormatChange{"VariableGivenTheOtherFormat",
                     [](Model& m, Document& d) {
                         VsObjectId a = m.namedObject(d, code::kVarFmt, "A");
                         for (VsObjectId id : d.vars)
                             if (Anchored* v = m.get<Anchored>(id, Kind::Var); v && v->format == a) {
                                 v->format = m.namedObject(d, code::kVarFmt, "B");
                                 // Only the first variable showing A is changed, the one in
                                 // paragraph 0. The one in the cell keeps A, so its paragraph must
                                 // stay as it was.
                                 break;
                             }
                     },
                     {0}, "Beta", 3}),
    [](const ::testing::TestParamInfo<FormatChange>& info) { return std::string(info.param.name); });

// A format changed after a save is told from the format as that save wrote it.
TEST_F(OdfTest, AFormatChangedAgainAfterASaveIsWrittenAgain) {
    std::string body = kDecls + "<text:p>Buy <text:user-field-get text:name=\"Product\">Widget Pro</text:user-field-get></text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    // The middle value is the one the file came with. Compared with the opened file it would look
    // unchanged, but the last save wrote "Gadget", so it has to be written.
    for (const char* definition : {"Gadget", "Widget Pro", "Gizmo"}) {
        varFmt(doc, "Product").definition = definition;
        pugi::xml_document xml;
        ASSERT_TRUE(xml.load_string(entry(save(doc, "again.odt"), "content.xml").c_str()));
        EXPECT_STREQ(xml.select_node("//text:p/text:user-field-get").node().text().get(), definition);
    }
}

// A save compares the model with the trees only when the document's revision moved since they
// were last in line: a change through the host's services is written, and a save after it with
// nothing new writes what the trees now hold, not the package as it came.
TEST_F(OdfTest, ASaveComparesOnlyWhatTheRevisionCounted) {
    std::string body = kDecls + "<text:p>Buy <text:user-field-get text:name=\"Product\">Widget Pro</text:user-field-get></text:p>";
    std::string original = package({{"mimetype", kMime}, {"content.xml", content(body)}});
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    // Nothing has been counted yet, so the package goes out as it came.
    EXPECT_EQ(saveAsCounted(doc, "unchanged.odt"), original);

    VsObjectId product = host.model().namedObject(document(doc), code::kVarFmt, "Product");
    // The host's service counts the change itself, so saveAsCounted() writes it without a call of
    // markChanged().
    ASSERT_EQ(s->setString(s, doc, product, code::kDefinition, "Gadget"), 0);
    std::string changed = saveAsCounted(doc, "changed.odt");
    EXPECT_NE(entry(changed, "content.xml").find(">Gadget</text:user-field-get>"), std::string::npos);
    EXPECT_EQ(saveAsCounted(doc, "again.odt"), changed);
    // Another form is written from the model whatever was counted.
    EXPECT_NE(saveAsCounted(doc, "flat.fodt").find(">Gadget</text:user-field-get>"), std::string::npos);

    // A change made past the services and not counted: a debug build tells it at the save; a
    // release build writes the trees as they are.
    varFmt(doc, "Product").definition = "Gizmo";
    std::string error, path = (dir() / "uncounted.odt").string();
    // Called directly and not through saveAsCounted(), which expects success; here the result
    // depends on the build.
    bool saved = host.save(doc, path, &error);
#ifdef NDEBUG
    EXPECT_TRUE(saved) << error;
    // The trees are still those of the last counted save, so the file holds "Gadget" and not
    // "Gizmo".
    EXPECT_EQ(readFile(path), changed);
#else
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("did not count in its revision"), std::string::npos) << error;
#endif
}

// Variables deleted with the text around them go with their paragraph's old content when it is
// written again, thousands at once; the paragraphs around it stay as they were.
TEST_F(OdfTest, VariablesDeletedWithTheirTextLeaveNothingBehind) {
    std::string fields;
    for (int i = 0; i < 3000; ++i)
        fields += "<text:user-field-get text:name=\"Product\">Widget Pro</text:user-field-get>";
    std::string body = kDecls + "<text:p>Before</text:p><text:p>" + fields + "</text:p><text:p>After</text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    Paragraph& p = paragraph(doc, 1);
    // A field is a single position, however long the text it shows.
    ASSERT_EQ(p.pos.size(), 3000u);
    host.model().deletePositions(document(doc), p, 0, 3000);
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(entry(save(doc, "emptied.odt"), "content.xml").c_str()));
    pugi::xpath_node_set paragraphs = xml.select_nodes("//office:text/text:p");
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_STREQ(paragraphs[0].node().text().get(), "Before");
    // The paragraph itself stays as an empty element; only its content is gone.
    EXPECT_FALSE(paragraphs[1].node().first_child());
    EXPECT_STREQ(paragraphs[2].node().text().get(), "After");
    EXPECT_TRUE(xml.select_nodes("//text:user-field-get").empty());
}

// Two colours are added, saved and read back. Then the unused one is deleted, and a further save
// and open must not bring it back.
TEST_F(OdfTest, ColoursACommandMadeOrDeletedAreSoOnTheNextOpen) {
    VsObjectId doc = openPackage({{"mimetype", kMime},
                                  {"content.xml", content("<text:p>mark me</text:p>")},
                                  {"meta.xml", "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                               "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"><office:meta/>"
                                               "</office:document-meta>"}});
    Model& m = host.model();
    Document& d = document(doc);
    // A colour has to be known in three places: as an object of the model, in the document's name
    // table and in its list of colours.
    auto addColour = [&](const std::string& name, std::initializer_list<int> cmyk) {
        Color& c = m.make<Color>(d.id);
        c.name = name;
        int i = 0;
        // The components are stored times 65536, so 100 becomes 6553600, which host.show() prints
        // as 100.
        for (int v : cmyk) c.cmyk[i++] = v * 65536;
        Model::addName(d, code::kColor, name, c.id);
        d.colors.push_back(c.id);
        return c.id;
    };
    VsObjectId red = addColour("red", {0, 100, 100, 0});
    // No text uses this colour; it has to be saved all the same.
    addColour("spare", {10, 20, 30, 40});
    CharProps marked;
    marked.color = red;
    Positions& pos = paragraph(doc, 0).pos;
    // The colour is set on the characters themselves and not through a character style, which
    // host.show() prints as "direct".
    for (size_t i = 0; i < pos.size(); ++i) pos.setStyle(i, d.intern(marked));
    // host.save() is called without the helper here, so the changes made in the model are counted
    // by hand.
    d.markChanged();
    std::string path = (dir() / "marked.odt").string(), error;
    ASSERT_TRUE(host.save(doc, path, &error)) << error;
    // Closed first, so that the colours seen next come from the file and not from this document.
    ASSERT_EQ(s->close(s, doc, 1), 0);

    VsObjectId again = host.open(path, &error);
    ASSERT_NE(again, 0u) << error;
    std::string shown = host.show(again);
    EXPECT_NE(shown.find("colours: \"red\" (0/100/100/0) \"spare\" (10/20/30/40)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("{colour red direct}\"mark me\""), std::string::npos) << shown;

    // The spare colour deleted: the next open has none of it.
    Document& d2 = document(again);
    // Looked up before the name is dropped, since the name is the way to the id.
    VsObjectId spare = m.namedObject(d2, code::kColor, "spare");
    Model::removeFrom(d2.colors, spare);
    Model::dropName(d2, code::kColor, "spare");
    m.erase(spare);
    d2.markChanged();
    ASSERT_TRUE(host.save(again, path, &error)) << error;
    ASSERT_EQ(s->close(s, again, 1), 0);
    VsObjectId third = host.open(path, &error);
    ASSERT_NE(third, 0u) << error;
    EXPECT_EQ(m.namedObject(document(third), code::kColor, "spare"), 0u) << host.show(third);
    EXPECT_NE(m.namedObject(document(third), code::kColor, "red"), 0u);
}

TEST_F(OdfTest, MovedCellContentsAndNewTablesAreWritten) {
    std::string body =
        "<text:p>Before</text:p><table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"1\"/>"
        "<table:table-row><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell></table:table-row></table:table>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    Model& m = host.model();
    Table& t = *m.get<Table>(document(doc).tables[0], Kind::Table);
    Cell& c0 = *m.get<Cell>(m.get<Row>(t.rows[0], Kind::Row)->cells[0], Kind::Cell);
    Cell& c1 = *m.get<Cell>(m.get<Row>(t.rows[1], Kind::Row)->cells[0], Kind::Cell);
    std::swap(c0.pgfs, c1.pgfs);  // what the table sort does
    // The cells' lists and the paragraphs' links back must agree, so each paragraph is told which
    // cell holds it now.
    for (VsObjectId p : c0.pgfs) m.pgf(p)->container = c0.id;
    for (VsObjectId p : c1.pgfs) m.pgf(p)->container = c1.id;
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(entry(save(doc, "sorted.odt"), "content.xml").c_str()));
    pugi::xpath_node_set cells = xml.select_nodes("//table:table-cell/text:p");
    // Two paragraphs before and after: they have moved, and none was copied or left behind.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_STREQ(cells[0].node().text().get(), "a");
    EXPECT_STREQ(cells[1].node().text().get(), "b");
}

// A deleted table goes with its rows, cells and their paragraphs: each element is removed once,
// the outermost one, and nothing inside it is touched after it has gone.
TEST_F(OdfTest, ADeletedTableLeavesWithEverythingInIt) {
    std::string body =
        "<text:p>Before</text:p><table:table table:name=\"T\"><table:table-column/>"
        "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell><text:p>b</text:p><text:p>c</text:p></table:table-cell>"
        "</table:table-row></table:table><text:p>After</text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    ASSERT_EQ(document(doc).tables.size(), 1u);
    // Deleted through the host's service, which returns 0 when it is done.
    ASSERT_EQ(s->deleteObject(s, doc, document(doc).tables[0]), 0);
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(entry(save(doc, "no-table.odt"), "content.xml").c_str()));
    EXPECT_TRUE(xml.select_nodes("//table:table").empty());
    // The path takes direct children of office:text only; a paragraph of a cell left over at this
    // level would raise the count.
    pugi::xpath_node_set paragraphs = xml.select_nodes("//office:text/text:p");
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_STREQ(paragraphs[0].node().text().get(), "Before");
    EXPECT_STREQ(paragraphs[1].node().text().get(), "After");
}

// Takes a document of the host's own format to .odt and back. It was not read from a package, so
// the file is written wholly from the model.
TEST_F(OdfTest, AHostDocumentSavedAsOdtReadsBackTheSame) {
    std::string error;
    VsObjectId doc = host.open(std::string(ODF_TEST_DATA) + "/../../examples/lists/variable-list.hdoc", &error);
    ASSERT_NE(doc, 0u) << error;
    std::string path = (dir() / "list.odt").string();
    // No write() comes before this save, so the folder is made here.
    std::filesystem::create_directories(dir());
    ASSERT_TRUE(host.save(doc, path, &error)) << error;
    VsObjectId again = host.open(path, &error);
    ASSERT_NE(again, 0u) << error;
    std::string shown = host.show(again);
    // The title has to come back as the table's title and not as a plain paragraph. Row 6 with its
    // paragraph numbers shows that rows and cells kept their order.
    EXPECT_NE(shown.find("title [2] Table: \"Variable list\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("row 6: [33] \"Yes\" | [34] \"Support\" | [35] \"support team\" | "
                         "[36] \"new in this release\" | [37] \"Kundendienst\""),
              std::string::npos)
        << shown;
    // A zip archive with an entry in it begins with the letters PK.
    EXPECT_EQ(package({{"x", "y"}}).substr(0, 2), "PK");
}

// A file that must be refused: its name, its bytes, and the message without the path in front,
// which the test adds once it has written the file.
struct BadCase {
    const char* name;
    std::string file, bytes, error;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// The content is one byte over the limit. Blanks deflate to very little, so the archive stays
// small while the entry does not. The expected message names 67108865 bytes, which is 64 MiB and
// one, so it changes with kMaxInflated.
std::string bomb() {
    return package({{"mimetype", kMime}, {"content.xml", std::string(odf::kMaxInflated + 1, ' ')}});
}

class OdfBadInput : public OdfTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(OdfBadInput, IsRefusedWithItsPlace) {
    const BadCase& c = GetParam();
    std::string path = write(c.file, c.bytes), error;
    size_t before = host.openFiles().size();
    // Loading may hand out ids before it fails. From this id on, none may lead to an object
    // afterwards, or a refused file would leave remains in the model.
    VsObjectId peek = host.model().peekNextId();
    EXPECT_EQ(host.open(path, &error), 0u);
    EXPECT_EQ(error, path + ": " + c.error);
    EXPECT_EQ(host.openFiles().size(), before);
    for (VsObjectId id = peek; id < host.model().peekNextId(); ++id)
        EXPECT_EQ(host.model().find(id), nullptr) << "object " << id << " stayed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, OdfBadInput,
    ::testing::Values(
        BadCase{"NoZip", "a.odt", "plain text", "not a zip archive"},
        BadCase{"NoMimetype", "a.odt", package({{"content.xml", content("")}}),
                "not an OpenDocument file (no mimetype)"},
        BadCase{"Spreadsheet", "a.odt",
                package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}),
                "mimetype: not an OpenDocument text (\"application/vnd.oasis.opendocument.spreadsheet\")"},
        BadCase{"NoContent", "a.odt", package({{"mimetype", kMime}}), "content.xml: missing"},
        BadCase{"MalformedXml", "a.odt", package({{"mimetype", kMime}, {"content.xml", "<a>\n <b></a>"}}),
                "content.xml:2:7: malformed XML: Start-end tags mismatch"},
        BadCase{"Bomb", "a.odt", bomb(),
                "content.xml: the entry inflates to 67108865 bytes, more than a document holds"},
        BadCase{"FieldDeclaredTwice", "a.odt",
                package({{"mimetype", kMime},
                         {"content.xml", content("<text:user-field-decls><text:user-field-decl text:name=\"A\"/>"
                                                 "<text:user-field-decl text:name=\"A\"/></text:user-field-decls>")}}),
                "content.xml:2:653: the user field \"A\" is declared twice"},
        BadCase{"TooManySpaces", "a.fodt",
                std::string("<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                            "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body>"
                            "<office:text><text:p><text:s text:c=\"99999999\"/></text:p></office:text>"
                            "</office:body></office:document>"),
                "1:235: text:c is not a count of spaces"},
        BadCase{"FlatNotText", "a.fodt", "<office:document xmlns:office=\"o\" office:mimetype=\"x\"/>",
                "1:2: not an OpenDocument text (\"x\")"},
        BadCase{"RowsOfTwoLengths", "a.odt",
                package({{"mimetype", kMime},
                         {"content.xml",
                          content("<text:p/><table:table><table:table-row><table:table-cell/></table:table-row>"
                                  "<table:table-row><table:table-cell/><table:table-cell/></table:table-row>"
                                  "</table:table>")}}),
                "content.xml:2:669: a row of 2 cells in a table of 1 columns"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A link in a package is relative to the package itself, so ../ leads out of it to the folder
// where the master document lies.
std::string masterContent(const std::vector<std::string>& links) {
    std::string body;
    for (const std::string& l : links)
        body += "<text:section text:name=\"" + l + "\"><text:section-source xlink:href=\"../" + l +
                "\"/><text:p/></text:section>";
    return content(body);
}

TEST_F(OdfTest, MasterDocumentsAreBooks) {
    const char* master = "application/vnd.oasis.opendocument.text-master";
    // Only ch1.odt is written. gone.odt stays missing, which must not stop the book from opening
    // or drop that chapter from it.
    write("ch1.odt", package({{"mimetype", kMime}, {"content.xml", content("<text:p>one</text:p>")}}));
    std::string error;
    VsObjectId book = host.open(write("book.odm", package({{"mimetype", master},
                                                            {"content.xml", masterContent({"ch1.odt", "gone.odt"})}})),
                                &error);
    ASSERT_NE(book, 0u) << error;
    EXPECT_EQ(host.show(book).find("gone.odt") != std::string::npos, true) << host.show(book);
    const Book* b = host.model().book(book);
    ASSERT_EQ(b->components.size(), 2u);
    EXPECT_EQ(host.model().get<Component>(b->components[0], Kind::Component)->resolved,
              (dir() / "ch1.odt").string());

    struct Bad {
        std::vector<std::string> links;
        std::string error;
    } bad[] = {{{"self.odm"}, "the master document links itself"},
               {{"ch1.odt", "other.odm"}, "a chapter is a document, not another book (\"other.odm\")"}};
    // The file is written as self.odm each time, so in the first case it links to itself. In the
    // second, ch1.odt is accepted and the .odm after it is refused by its name alone, as no such
    // file is written.
    for (const Bad& c : bad) {
        std::string path = write("self.odm", package({{"mimetype", master}, {"content.xml", masterContent(c.links)}}));
        EXPECT_EQ(host.open(path, &error), 0u);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // rfind at position 0 tests whether the error starts with this text; the line and column
        // that follow are left open.
        EXPECT_EQ(error.rfind(path + ": content.xml:", 0), 0u) << error;
    }
}

// The user field declarations of a master document: name → value, in their order.
std::vector<std::pair<std::string, std::string>> masterDeclarations(const std::string& bytes) {
    pugi::xml_document xml;
    std::string c = entry(bytes, "content.xml");
    EXPECT_TRUE(xml.load_buffer(c.data(), c.size()));
    std::vector<std::pair<std::string, std::string>> out;
    for (pugi::xpath_node n : xml.select_nodes("//text:user-field-decl"))
        out.emplace_back(n.node().attribute("text:name").value(), n.node().attribute("office:string-value").value());
    return out;
}

class MasterDeclarations : public OdfTest {
  protected:
    void SetUp() override {
        OdfTest::SetUp();
        openBook("");
    }
    // A book of two chapters, each declaring Product "Widget Pro"; the master declares it too.
    // Its files' names start with prefix.
    void openBook(const std::string& prefix) {
        const char* master = "application/vnd.oasis.opendocument.text-master";
        chapters.clear();
        std::string body = kDecls;
        for (std::string ch : {"ch1.odt", "ch2.odt"}) {
            chapters.push_back(openPackage({{"mimetype", kMime}, {"content.xml", content(kDecls + "<text:p>x</text:p>")}},
                                           prefix + ch));
            body += "<text:section text:name=\"" + ch + "\"><text:section-source xlink:href=\"../" + prefix + ch +
                    "\"/><text:p/></text:section>";
        }
        original = package({{"mimetype", master}, {"content.xml", content(body)}});
        path = (dir() / (prefix + "book.odm")).string();
        book = openPackage({{"mimetype", master}, {"content.xml", content(body)}}, prefix + "book.odm");
    }
    void set(size_t chapter, const std::string& name, const std::string& value) {
        Model& m = host.model();
        Document& d = document(chapters[chapter]);
        if (VsObjectId id = m.namedObject(d, code::kVarFmt, name)) {
            m.get<VarFmt>(id, Kind::VarFmt)->definition = value;
        } else {
            VarFmt& f = m.make<VarFmt>(d.id);
            f.name = name;
            f.definition = value;
            d.varFmts.push_back(f.id);
        }
        d.markChanged();
    }
    bool bookChanged() {
        for (const auto& f : host.openFiles())
            if (f.id == book) return f.changed;
        ADD_FAILURE() << "the book is not open";
        return false;
    }
    std::vector<VsObjectId> chapters;
    VsObjectId book = 0;
    std::string original, path;
};

TEST_F(MasterDeclarations, FollowWhatWasWrittenIntoTheChapters) {
    using Decls = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::vector<std::tuple<size_t, std::string, std::string>> sets;  // chapter, name, value
        Decls master;
    } cases[] = {
        {"the second chapter's change", {{1, "Product", "B"}}, {{"Product", "B"}}},
        {"the first of two changed chapters", {{1, "Product", "B"}, {0, "Product", "A"}}, {{"Product", "A"}}},
        {"a new declaration, added", {{1, "Edition", "Zweite"}}, {{"Product", "Widget Pro"}, {"Edition", "Zweite"}}},
        {"a change undone before the save", {{0, "Product", "A"}, {0, "Product", "Widget Pro"}}, {{"Product", "Widget Pro"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openBook("case" + std::to_string(n++) + "-");
        for (const auto& [chapter, name, value] : c.sets) set(chapter, name, value);
        bool written = c.master != Decls{{"Product", "Widget Pro"}};
        EXPECT_EQ(bookChanged(), written);
        std::string error;
        ASSERT_TRUE(host.save(book, "", &error)) << error;
        EXPECT_EQ(masterDeclarations(readFile(path)), c.master);
        if (!written) {
            EXPECT_EQ(readFile(path), original);
        }
        EXPECT_FALSE(bookChanged());
    }
}

TEST_F(MasterDeclarations, ANameTakenFollowsItsChapterBackAndACopyLeavesTheBookChanged) {
    std::string error, own = path, copy = (dir() / "copy" / "book.odm").string();
    std::filesystem::create_directories(dir() / "copy");
    set(0, "Product", "A");
    ASSERT_TRUE(host.save(book, copy, &error)) << error;
    EXPECT_EQ(masterDeclarations(readFile(copy)), (std::vector<std::pair<std::string, std::string>>{{"Product", "A"}}));
    EXPECT_EQ(readFile(own), original);
    // From its own folder, the copy links the chapters beside the book (a package's links start
    // from the package as a folder).
    std::string copied = entry(readFile(copy), "content.xml");
    for (const char* ch : {"ch1.odt", "ch2.odt"})
        EXPECT_NE(copied.find(std::string("xlink:href=\"../../") + ch + "\""), std::string::npos) << copied;
    EXPECT_TRUE(bookChanged()) << "a copy elsewhere leaves the book as changed as it was";
    ASSERT_TRUE(host.save(book, "", &error)) << error;
    EXPECT_FALSE(bookChanged());
    set(0, "Product", "Widget Pro");  // back to what the chapter was read with
    EXPECT_TRUE(bookChanged());
    ASSERT_TRUE(host.save(book, "", &error)) << error;
    EXPECT_EQ(masterDeclarations(readFile(own)),
              (std::vector<std::pair<std::string, std::string>>{{"Product", "Widget Pro"}}));
}

TEST_F(MasterDeclarations, ACopyLinksTheChaptersSavedBesideItAndElseTheBooks) {
    namespace fs = std::filesystem;
    std::string error, copy = (dir() / "copy" / "book.odm").string();
    fs::create_directories(dir() / "copy");
    fs::copy_file(dir() / "ch1.odt", dir() / "copy" / "ch1.odt");  // as a save of both into copy/
    set(0, "Product", "A");
    ASSERT_TRUE(host.save(book, copy, &error)) << error;
    std::string copied = entry(readFile(copy), "content.xml");
    EXPECT_NE(copied.find("xlink:href=\"../ch1.odt\""), std::string::npos) << copied;
    EXPECT_NE(copied.find("xlink:href=\"../../ch2.odt\""), std::string::npos) << copied;
    // The check of a saved file holds the copy to that: it opens to the same book...
    EXPECT_EQ(reopenProblem(host.model(), book, copy), "");
    // ... and no longer once a file beside the copy is not the chapter it links.
    fs::copy_file(dir() / "ch2.odt", dir() / "copy" / "ch2.odt");
    std::string problem = reopenProblem(host.model(), book, copy);
    EXPECT_NE(problem.find("opens to another document than was saved"), std::string::npos) << problem;
    EXPECT_NE(problem.find("ch2.odt"), std::string::npos) << problem;
}

// The links of a file, in the order its parts hold them (content, styles, meta).
std::vector<std::string> linksOf(const std::string& bytes, bool flat) {
    std::vector<std::string> out;
    for (const char* part : {"content.xml", "styles.xml", "meta.xml"}) {
        if (flat && std::strcmp(part, "content.xml") != 0) break;
        std::string xml = flat ? bytes : entry(bytes, part);
        pugi::xml_document d;
        d.load_string(xml.c_str());
        for (pugi::xpath_node n : d.select_nodes("//@xlink:href")) out.push_back(n.attribute().value());
    }
    return out;
}

// A copy saved into another folder links the same files as the file it was saved from: each
// relative link that leaves the file (in a package one starting with "../": a package's links
// are relative to it as a folder) names that file from the copy's folder, in the text, the
// styles and the metadata; links into the package, absolute IRIs, paths from the root and
// fragments stay. The file's own links stay as they were.
TEST_F(OdfTest, ACopyInAnotherFolderLinksTheSameFiles) {
    struct Link {
        const char* what;
        std::string package, flat;            // in doc.odt and doc.fodt of dir()
        std::string packageCopy, flatCopy;    // in their copies in dir()/copy/sub
    } links[] = {
        {"an image beside the file", "../my%20logo.png", "my%20logo.png", "../../../my%20logo.png", "../../my%20logo.png"},
        {"a file in a folder beside it, with its fragment", "../docs/Kapitel%201%20Einf%C3%BChrung.odt#Intro",
         "docs/Kapitel%201%20Einf%C3%BChrung.odt#Intro", "../../../docs/Kapitel%201%20Einführung.odt#Intro",
         "../../docs/Kapitel%201%20Einführung.odt#Intro"},
        {"a file in the copy's folder", "../copy/sub/x.png", "copy/sub/x.png", "../x.png", "x.png"},
        {"a file above the file's folder", "../../up.odt", "../up.odt", "../../../../up.odt", "../../../up.odt"},
        {"an entry of the package", "Pictures/in.png", "", "Pictures/in.png", ""},
        {"a document inside the package", "./Object%201", "", "./Object%201", ""},
        {"a file beside a flat file, from \"./\"", "", "./my%20logo.png", "", "../../my%20logo.png"},
        {"an absolute IRI", "https://example.org/a%20b", "https://example.org/a%20b", "https://example.org/a%20b",
         "https://example.org/a%20b"},
        {"a file IRI", "file:///srv/logo.png", "file:///srv/logo.png", "file:///srv/logo.png", "file:///srv/logo.png"},
        {"a path from the root", "/srv/logo.png", "/srv/logo.png", "/srv/logo.png", "/srv/logo.png"},
        {"a place in the file itself", "#Intro", "#Intro", "#Intro", "#Intro"},
    };
    // Each link in each kind of element that holds one: an image, a hyperlink, a linked section;
    // in styles.xml a page's background image, in meta.xml the template.
    auto body = [&](bool flat) {
        std::string b = "<text:p>Links: ";
        for (const Link& l : links) {
            const std::string& href = flat ? l.flat : l.package;
            if (href.empty()) continue;
            b += "<draw:frame><draw:image xlink:href=\"" + href + "\"/></draw:frame><text:a xlink:href=\"" + href +
                 "\">link</text:a>";
        }
        b += "</text:p>";
        for (const Link& l : links)
            if (!(flat ? l.flat : l.package).empty())
                b += "<text:section text:name=\"s\"><text:section-source xlink:href=\"" + (flat ? l.flat : l.package) +
                     "\"/><text:p/></text:section>";
        return b;
    };
    auto want = [&](bool flat, bool copy) {
        std::vector<std::string> out;
        auto each = [&](int times) {
            for (const Link& l : links) {
                const std::string& href = flat ? (copy ? l.flatCopy : l.flat) : (copy ? l.packageCopy : l.package);
                if (!href.empty())
                    for (int i = 0; i < times; ++i) out.push_back(href);
            }
        };
        const Link& image = links[0];
        // The template and the background: a flat file holds them before the text, a
        // package in styles.xml and meta.xml.
        std::vector<std::string> outside(2, flat ? (copy ? image.flatCopy : image.flat)
                                                 : (copy ? image.packageCopy : image.package));
        if (flat) out = outside;
        each(2);  // image and hyperlink
        each(1);  // sections
        if (!flat) out.insert(out.end(), outside.begin(), outside.end());
        return out;
    };
    auto styles = [](const std::string& href) {
        return "<office:styles><style:style style:name=\"Standard\" style:family=\"paragraph\"/></office:styles>"
               "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties>"
               "<style:background-image xlink:href=\"" + href + "\"/></style:page-layout-properties>"
               "</style:page-layout></office:automatic-styles>";
    };
    auto meta = [](const std::string& href) {
        return "<office:meta><meta:template xlink:href=\"" + href + "\" xlink:title=\"t\"/></office:meta>";
    };
    const std::string ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                           "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
                           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\"";
    std::string packaged = package(
        {{"mimetype", kMime},
         {"content.xml", content(body(false))},
         {"styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles " + ns + ">" +
                            styles(links[0].package) + "</office:document-styles>"},
         {"meta.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta " + ns + ">" +
                          meta(links[0].package) + "</office:document-meta>"},
         {"Pictures/in.png", "x"}});
    std::string flatFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document " + ns +
                           " office:mimetype=\"" + kMime + "\">" + meta(links[0].flat) + styles(links[0].flat) +
                           "<office:body><office:text>" + body(true) + "</office:text></office:body></office:document>";
    std::filesystem::create_directories(dir() / "copy" / "sub");
    for (bool flat : {false, true})
        for (bool changed : {false, true}) {
            SCOPED_TRACE(std::string(flat ? "flat" : "package") + (changed ? ", changed" : ", as it came"));
            std::string name = std::string(changed ? "changed" : "doc") + (flat ? ".fodt" : ".odt");
            std::string error, path = write(name, flat ? flatFile : packaged);
            VsObjectId doc = host.open(path, &error);
            ASSERT_NE(doc, 0u) << error;
            ASSERT_EQ(linksOf(readFile(path), flat), want(flat, false));
            if (changed) replaceByVariable(doc, 0, 0, 1, "Page Count");
            std::string copy = (dir() / "copy" / "sub" / name).string();
            std::string bytes = changed ? save(doc, "copy/sub/" + name) : saveAsCounted(doc, "copy/sub/" + name);
            EXPECT_EQ(linksOf(bytes, flat), want(flat, true));
            // The check of a saved file takes the copy's links for the files they are.
            EXPECT_EQ(reopenProblem(host.model(), doc, copy), "");
            // The document's own links are as they were: saved beside it again.
            EXPECT_EQ(linksOf(saveAsCounted(doc, "again-" + name), flat), want(flat, false));
        }
}

// A note's text follows its fields as soon as a value changes (a command's 7 or 12), not only
// at the next save: a field of a changed format shows its definition, one whose value did not
// change what the file showed ("1,234.50" of a number field), and a value set back the text as
// read; after a save the text is what was written.
TEST_F(OdfTest, ANotesTextFollowsItsFieldsBeforeASave) {
    std::string decls =
        "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" office:string-value=\"Widget Pro\" "
        "text:name=\"Product\"/><text:user-field-decl office:value-type=\"float\" office:value=\"1234.5\" "
        "text:name=\"Price\"/></text:user-field-decls>";
    std::string body = decls +
                       "<text:p>Buy it<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
                       "<text:note-body><text:p>Made for <text:user-field-get text:name=\"Product\">Widget Pro"
                       "</text:user-field-get> at <text:user-field-get text:name=\"Price\">1,234.50</text:user-field-get>."
                       "</text:p></text:note-body></text:note></text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    auto note = [&] {
        std::string show = host.show(doc);
        size_t at = show.find("<footnote \"");
        return at == std::string::npos ? show : show.substr(at, show.find("\">", at) + 2 - at);
    };
    EXPECT_EQ(note(), "<footnote \"Made for Widget Pro at 1,234.50.\">");
    VsObjectId product = host.model().namedObject(document(doc), code::kVarFmt, "Product");
    ASSERT_EQ(s->setString(s, doc, product, code::kDefinition, "Widget Profi"), 0);
    EXPECT_EQ(note(), "<footnote \"Made for Widget Profi at 1,234.50.\">");
    ASSERT_EQ(s->setString(s, doc, product, code::kDefinition, "Widget Pro"), 0);
    EXPECT_EQ(note(), "<footnote \"Made for Widget Pro at 1,234.50.\">");
    ASSERT_EQ(s->setString(s, doc, product, code::kDefinition, "Gadget"), 0);
    saveAsCounted(doc, "saved.odt");
    EXPECT_EQ(note(), "<footnote \"Made for Gadget at 1,234.50.\">");
    VsObjectId price = host.model().namedObject(document(doc), code::kVarFmt, "Price");
    ASSERT_EQ(s->setString(s, doc, price, code::kDefinition, "999"), 0);
    EXPECT_EQ(note(), "<footnote \"Made for Gadget at 999.\">");
}

// When two places of a paragraph change ("Widget Pro" and "Acme Tools" become variables), what
// the model does not hold keeps its place among the characters that stayed, and a range whose
// ends stand in unchanged text keeps its range: also one that starts or ends right beside a
// changed place.
TEST_F(OdfTest, RangesBesideAChangedPlaceKeepTheirRange) {
    struct Case {
        const char* what;
        std::string start, end;  // the range's two ends, or a hyperlink's
        const char* inside;      // the text between them after the change
    } cases[] = {
        {"a comment starting right after the first place",
         "<office:annotation office:name=\"c\"><dc:creator>R</dc:creator><text:p>Which?</text:p></office:annotation>",
         "<office:annotation-end office:name=\"c\"/>", " with care"},
        {"a reference mark", "<text:reference-mark-start text:name=\"r\"/>", "<text:reference-mark-end text:name=\"r\"/>",
         " with care"},
        {"a hyperlink", "<text:a xlink:href=\"https://example.org\">", "</text:a>", " with care"},
    };
    const std::string decls =
        "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" office:string-value=\"Widget Pro\" "
        "text:name=\"Product\"/><text:user-field-decl office:value-type=\"string\" office:string-value=\"Acme Tools\" "
        "text:name=\"Company\"/></text:user-field-decls>";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = decls + "<text:p>Use Widget Pro" + c.start + " with care" + c.end + " from Acme Tools.</text:p>";
        std::string xml = content(body);
        xml.replace(xml.find(" office:version"), 0, " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"");
        VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", xml}}, "ranges" + std::to_string(n++) + ".odt");
        replaceByVariable(doc, 0, 30, 40, "Company");  // "Acme Tools"
        replaceByVariable(doc, 0, 4, 14, "Product");   // "Widget Pro"
        std::string text = entry(save(doc, "ranges-saved.odt"), "content.xml");
        std::string para = text.substr(text.find("<text:p>"));
        size_t var = para.find("</text:user-field-get>"), start = para.find(c.start), end = para.find(c.end, start);
        ASSERT_TRUE(var != std::string::npos && start != std::string::npos && end != std::string::npos) << para;
        EXPECT_LT(var, start) << "the range takes in the new variable: " << para;
        EXPECT_EQ(para.substr(start + c.start.size(), end - start - c.start.size()), c.inside) << para;
    }
}

// A tracked deletion's text is no text of the document, whether the file holds it in the
// deletion's changed region (a text:change where it was) or, as LibreOffice writes a document
// that shows its changes, in the text between a text:change-start and a text:change-end: either
// way the document reads the same, and a paragraph written again keeps the deleted text where it
// stood.
TEST_F(OdfTest, TextInATrackedDeletionIsDeletedText) {
    auto region = [](const std::string& deleted) {
        return "<text:tracked-changes><text:changed-region text:id=\"ct1\"><text:deletion><office:change-info>"
               "<dc:creator>A</dc:creator></office:change-info>" + deleted +
               "</text:deletion></text:changed-region></text:tracked-changes>";
    };
    const std::string decls =
        "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" office:string-value=\"Acme Tools\" "
        "text:name=\"Company\"/></text:user-field-decls>";
    const std::string field = "<text:user-field-get text:name=\"Company\">Acme Tools</text:user-field-get>";
    struct Case {
        const char* what;
        std::string inRegion, deleted;  // the text with a text:change, and what the region holds
        std::string inline_;             // the text holding it between change-start and change-end
    } cases[] = {
        {"a field", "<text:p>Deleted: <text:change text:change-id=\"ct1\"/><text:s/>end.</text:p>",
         "<text:p>" + field + "</text:p>",
         "<text:p>Deleted: <text:change-start text:change-id=\"ct1\"/>" + field +
             "<text:change-end text:change-id=\"ct1\"/><text:s/>end.</text:p>"},
        {"text and a span the deletion ends in",
         "<text:p>Before <text:change text:change-id=\"ct1\"/><text:span text:style-name=\"T1\">stays</text:span>.</text:p>",
         "<text:p>gone <text:span text:style-name=\"T1\">also " + field + "</text:span></text:p>",
         "<text:p>Before <text:change-start text:change-id=\"ct1\"/>gone <text:span text:style-name=\"T1\">also " +
             field + "<text:change-end text:change-id=\"ct1\"/>stays</text:span>.</text:p>"},
        {"a hyperlink the deletion starts in",
         "<text:p><text:a xlink:href=\"https://example.org\">Kept <text:change text:change-id=\"ct1\"/></text:a>end.</text:p>",
         "<text:p><text:a xlink:href=\"https://example.org\">" + field + "</text:a> and</text:p>",
         "<text:p><text:a xlink:href=\"https://example.org\">Kept <text:change-start text:change-id=\"ct1\"/>" + field +
             "</text:a> and<text:change-end text:change-id=\"ct1\"/>end.</text:p>"},
    };
    const std::string dc = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    auto withDc = [&](std::string xml) { return xml.replace(xml.find(" office:version"), 0, dc); };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same document four ways: the deleted text in the region or in the text, in a
        // package and in a flat file.
        std::vector<std::string> shown;
        for (bool inText : {false, true})
            for (bool flat : {false, true}) {
                std::string body = region(inText ? "" : c.deleted) + decls + (inText ? c.inline_ : c.inRegion);
                std::string xml = withDc(content(
                    body, "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
                          "fo:font-weight=\"bold\"/></style:style>"));
                std::string name = "deletion" + std::to_string(n++) + (flat ? ".fodt" : ".odt");
                if (flat) {
                    xml.replace(xml.find("<office:document-content"), std::strlen("<office:document-content"),
                                "<office:document office:mimetype=\"" + std::string(kMime) + "\"");
                    xml.replace(xml.rfind("</office:document-content>"), std::string::npos, "</office:document>");
                }
                std::string error, path = write(name, flat ? xml : package({{"mimetype", kMime}, {"content.xml", xml}}));
                VsObjectId doc = host.open(path, &error);
                ASSERT_NE(doc, 0u) << error;
                EXPECT_TRUE(document(doc).vars.empty()) << "a deleted field is no variable";
                std::string show = host.show(doc);
                shown.push_back(show.substr(show.find('\n')));
                if (!inText) continue;
                // A change elsewhere in the paragraph writes it again around the deleted text.
                replaceByVariable(doc, 0, 0, 1, "Page Count");
                std::string saved = save(doc, "saved-" + name);
                std::string text = flat ? saved : entry(saved, "content.xml");
                size_t start = text.find("<text:change-start"), gone = text.find(field, start),
                       end = text.find("<text:change-end", gone);
                EXPECT_TRUE(start != std::string::npos && gone != std::string::npos && end != std::string::npos)
                    << text;
                pugi::xml_document tree;
                tree.load_string(text.c_str());
                EXPECT_TRUE(tree.select_nodes("//text:a//text:a").empty()) << "a hyperlink in a hyperlink: " << text;
                // The deleted text keeps its span.
                std::string deleted = text.substr(start, end - start);
                EXPECT_EQ(deleted.find("also") == std::string::npos, deleted.find("T1\">also") == std::string::npos)
                    << deleted;
                EXPECT_EQ(reopenProblem(host.model(), doc, (dir() / ("saved-" + name)).string()), "");
            }
        for (const std::string& s : shown) EXPECT_EQ(s, shown[0]);
    }
}

// A deletion may run over paragraphs: the text between its two ends is deleted text in each of
// them, and a deletion whose end the text does not hold ends with that text.
TEST_F(OdfTest, ADeletionOverParagraphsAndOneWithoutItsEnd) {
    std::string field = "<text:user-field-get text:name=\"Product\">Widget Pro</text:user-field-get>";
    std::string body = "<text:tracked-changes><text:changed-region text:id=\"d\"><text:deletion/></text:changed-region>"
                       "<text:changed-region text:id=\"open\"><text:deletion/></text:changed-region>"
                       "<text:changed-region text:id=\"i\"><text:insertion/></text:changed-region></text:tracked-changes>" +
                       kDecls + "<text:p>One " + field + "<text:change-start text:change-id=\"d\"/>" + field +
                       "</text:p><text:p>" + field + "</text:p><text:p>" + field +
                       "<text:change-end text:change-id=\"d\"/>three <text:change-start text:change-id=\"i\"/>" + field +
                       "<text:change-end text:change-id=\"i\"/></text:p>"
                       "<text:p>Four<text:note text:note-class=\"footnote\"><text:note-body><text:p>"
                       "<text:change-start text:change-id=\"open\"/>" + field + "</text:p></text:note-body></text:note></text:p>"
                       "<text:p>Five " + field + "</text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    // One's first field, the inserted one of three and Five's: not those deleted, nor the note's
    // after a start without an end.
    EXPECT_EQ(document(doc).vars.size(), 3u);
    std::string show = host.show(doc);
    EXPECT_NE(show.find("\"three \""), std::string::npos) << show;
    EXPECT_NE(show.find("\"Five \""), std::string::npos) << show;
}

TEST_F(OdfTest, MissingImagesAndSectionsSetTheOpenStatus) {
    // Two links lead out of the package to files that do not exist, while Pictures/in.png is
    // inside it and must add no status.
    std::string body =
        "<text:p>x<draw:frame><draw:image xlink:href=\"../missing.png\"/></draw:frame>"
        "<draw:frame><draw:image xlink:href=\"Pictures/in.png\"/></draw:frame></text:p>"
        "<text:section text:name=\"s\"><text:section-source xlink:href=\"../missing.odt\"/></text:section>";
    std::string path = write("doc.odt", package({{"mimetype", kMime}, {"content.xml", content(body)}, {"Pictures/in.png", "x"}}));
    std::vector<int> status;
    std::string error;
    // Missing parts do not make the open fail: a document comes back, and the status codes tell
    // that something was not found.
    ASSERT_NE(host.openFile(path, &status, &error), 0u) << error;
    // Sorted, because the order in which the codes arrive is not part of the check.
    std::sort(status.begin(), status.end());
    EXPECT_EQ(status, (std::vector<int>{47, 50}));
}

// A styles.xml whose default page style has a header and a footer showing user fields.
std::string stylesWithHeader(const std::string& header, const std::string& footer) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">"
           "<office:styles/><office:automatic-styles><style:style style:name=\"MT1\" "
           "style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
           "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Standard\">"
           "<style:header>" + header + "</style:header><style:footer>" + footer +
           "</style:footer></style:master-page></office:master-styles></office:document-styles>";
}

std::string field(const char* name) {
    return std::string("<text:user-field-get text:name=\"") + name + "\">" + name + "</text:user-field-get>";
}

std::string declarations(const std::vector<const char*>& names) {
    std::string out = "<text:user-field-decls>";
    for (const char* n : names)
        out += std::string("<text:user-field-decl office:value-type=\"string\" office:string-value=\"") +
               n + "\" text:name=\"" + n + "\"/>";
    return out + "</text:user-field-decls>";
}

TEST_F(OdfTest, FieldsOfEveryTextAreTheDocumentsVariablesInItsOrder) {
    std::string body =
        declarations({"Body1", "Note", "Body2", "Frame", "Cell", "Header", "Footer"}) + "<text:p>" +
        field("Body1") + "<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1"
        "</text:note-citation><text:note-body><text:p>" + field("Note") + "</text:p></text:note-body>"
        "</text:note>" + field("Body2") + "</text:p><text:p><draw:frame draw:name=\"Box\" "
        "text:anchor-type=\"paragraph\"><draw:text-box><text:p>" + field("Frame") + "</text:p>"
        "<table:table table:name=\"Inner\"><table:table-column/><table:table-row><table:table-cell>"
        "<text:p>" + field("Cell") + "</text:p></table:table-cell></table:table-row></table:table>"
        "</draw:text-box></draw:frame>after the frame</text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime},
                                  {"content.xml", content(body)},
                                  {"styles.xml", stylesWithHeader("<text:p>Page <text:span text:style-name=\"MT1\">" +
                                                                      field("Header") + "</text:span></text:p>",
                                                                  "<text:p>" + field("Footer") + "</text:p>")}});
    Model& m = host.model();
    Document& d = document(doc);
    std::vector<std::string> walked;
    for (VsObjectId v : d.vars) walked.push_back(m.get<VarFmt>(m.get<Anchored>(v, Kind::Var)->format, Kind::VarFmt)->name);
    EXPECT_EQ(walked, (std::vector<std::string>{"Body1", "Note", "Body2", "Frame", "Cell", "Header", "Footer"}));
    // The main text is what it was: two paragraphs, the frame's table not among them.
    EXPECT_EQ(m.searchOrder(d).size(), 2u);

    // A changed value is written where its field stands: the header's into styles.xml, with the
    // bold of styles.xml's own MT1 kept around it.
    setDefinition(m, d, "Header", "New header");
    setDefinition(m, d, "Note", "New note");
    std::string saved = save(doc, "changed.odt");
    pugi::xml_document styles, text;
    ASSERT_TRUE(styles.load_string(entry(saved, "styles.xml").c_str()));
    ASSERT_TRUE(text.load_string(entry(saved, "content.xml").c_str()));
    EXPECT_STREQ(styles.select_node("//style:header//text:span[@text:style-name='MT1']/text:user-field-get")
                     .node().text().get(), "New header");
    EXPECT_STREQ(text.select_node("//text:note-body//text:user-field-get").node().text().get(), "New note");
    EXPECT_EQ(text.select_nodes("//text:user-field-get").size(), 5u);
}

TEST_F(OdfTest, ANoteOrFrameDeletedTakesTheVariablesOfItsTextWithIt) {
    std::string body = declarations({"A", "B", "C"}) + "<text:p>x<text:note text:id=\"n1\" "
                       "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
                       "<text:note-body><text:p>" + field("A") + "</text:p></text:note-body></text:note>"
                       "y<draw:frame draw:name=\"Box\" text:anchor-type=\"as-char\"><draw:text-box>"
                       "<table:table table:name=\"Inner\"><table:table-column/><table:table-row>"
                       "<table:table-cell><text:p>" + field("B") + "</text:p></table:table-cell>"
                       "</table:table-row></table:table></draw:text-box></draw:frame>z" + field("C") +
                       "</text:p>";
    VsObjectId doc = openPackage({{"mimetype", kMime}, {"content.xml", content(body)}});
    Model& m = host.model();
    Document& d = document(doc);
    ASSERT_EQ(d.vars.size(), 3u);
    ASSERT_EQ(d.tables.size(), 1u);
    // "x", the note, "y", the frame: the note and the frame go.
    m.deletePositions(d, paragraph(doc, 0), 0, 4);
    ASSERT_EQ(d.vars.size(), 1u);
    EXPECT_TRUE(d.outside.empty());
    EXPECT_TRUE(d.tables.empty());
    for (int round = 0; round < 2; ++round) {  // and once more, from what the first save left
        pugi::xml_document xml;
        ASSERT_TRUE(xml.load_string(entry(save(doc, "gone.odt"), "content.xml").c_str()));
        EXPECT_TRUE(xml.select_nodes("//text:note | //draw:frame | //table:table").empty());
        EXPECT_STREQ(xml.select_node("//office:text/text:p").node().first_child().value(), "z");
        EXPECT_EQ(xml.select_nodes("//text:user-field-get").size(), 1u);
    }
}

}  // namespace
}  // namespace hostsim::test
