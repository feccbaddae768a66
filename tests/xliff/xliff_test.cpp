// `hostsim xliff`: what an export writes for a list's rows, what an import does unit by unit,
// and the files an import refuses as a whole (one line, exit status 2, nothing written).
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/io/files.h"
#include "hostsim/model/model.h"
#include "tests/support/files.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

struct Result {
    int status;
    std::string out, err;
};

// Runs hostsim with the arguments in folder (each argument single-quoted for the shell).
Result hostsim(const fs::path& folder, const std::vector<std::string>& args) {
    std::string line = "cd '" + folder.string() + "' && '" HOSTSIM_PATH "'";
    for (const std::string& a : args) line += " '" + a + "'";
    line += " >out.txt 2>err.txt";
    int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(folder / "out.txt"),
            readFile(folder / "err.txt")};
}

// A list document of one "Variable list" table with these rows (the first is the heading).
std::string listJson(const std::vector<std::vector<std::string>>& rows) {
    std::string json = R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "Variable list", "rows": [)";
    for (size_t r = 0; r < rows.size(); ++r) {
        json += r ? ", [" : "[";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            json += c ? ", \"" : "\"";
            for (char ch : rows[r][c]) {
                if (static_cast<unsigned char>(ch) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                    json += buf;
                } else {
                    json += ch == '"' ? std::string("\\\"") : std::string(1, ch);
                }
            }
            json += "\"";
        }
        json += "]";
    }
    return json + "]}}]}]}";
}

// The cells' texts of the list's table, row by row.
std::vector<std::vector<std::string>> cellsOf(const fs::path& path) {
    hostsim::Model m;
    std::string error;
    VsObjectId id = hostsim::loadFile(m, path.string(), &error);
    EXPECT_NE(id, 0u) << error;
    std::vector<std::vector<std::string>> rows;
    if (!id) return rows;
    const hostsim::Document& d = *m.doc(id);
    const auto* t = m.get<hostsim::Table>(d.tables.front(), hostsim::Kind::Table);
    for (VsObjectId rid : t->rows) {
        rows.emplace_back();
        for (VsObjectId cid : m.get<hostsim::Row>(rid, hostsim::Kind::Row)->cells)
            rows.back().push_back(hostsim::textOf(m, d, cid));
    }
    return rows;
}

const std::vector<std::vector<std::string>> kList = {
    {"Set", "Variable name", "English", "Comment", "German"},
    {"Yes", "Product", "Widget Pro", "", "Widget Profi"},
    {"Yes", "Company", "Acme Tools", "the maker", ""},
    {"Yes", "Button", "OK button", "", ""},
    {"Yes", "Version", "4.2", "", ""},
    {"Yes", "Version", "5.0 beta", "use.hdoc", ""},
    {"No", "Old Name", "Widget Classic", "", "Widget Klassik"},
    {"Yes", "Same", "Menu", "", "Menu"},
    {"Yes", "A#B & <C>", "hash", "", ""},
    {"Yes", "50%", "percent", "", ""},
    {"Yes", "", "no name", "", ""},
    {"Yes", "Title", "Guide", "", "Handbuch"},
    {"Yes", "Close", "Close", "", ""},
};

std::string xliffFile(const std::string& units, const std::string& fileAttrs =
                                                     R"(source-language="en-US" target-language="de-DE")") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
           "<file original=\"list.hdoc\" datatype=\"plaintext\" " + fileAttrs + "><body>\n" +
           units + "</body></file>\n</xliff>\n";
}

struct ExportedUnit {
    std::string id, resname, source, target, state, note;
    bool operator==(const ExportedUnit&) const = default;
};

std::ostream& operator<<(std::ostream& o, const ExportedUnit& u) {
    return o << u.id << " | " << u.source << " | " << u.target << " | " << u.state << " | " << u.note;
}

// Every marked row with a name gives one unit; its id tells a name's rows apart and keeps '#'
// and '%' of names apart from that; a row's German is its translation, the English again too,
// and an empty German cell makes a unit to translate; XML's specials in names and texts come
// back as they were.
TEST(XliffExport, UnitsOfTheMarkedRows) {
    fs::path dir = testsupport::freshTestFolder("xliff-");
    writeFile(dir / "list.hdoc", listJson(kList));
    Result r = hostsim(dir, {"xliff", "export", "list.hdoc", "--language", "German", "-o", "l.xlf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "exported 10 units (3 translated, 7 to translate) to l.xlf\n");
    EXPECT_EQ(r.err, "hostsim: list.hdoc: row 10: no variable name, not exported\n");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir / "l.xlf").c_str()));
    pugi::xml_node file = doc.child("xliff").child("file");
    EXPECT_STREQ(doc.child("xliff").attribute("version").value(), "1.2");
    EXPECT_STREQ(file.attribute("original").value(), "list.hdoc");
    EXPECT_STREQ(file.attribute("source-language").value(), "en-US");
    EXPECT_STREQ(file.attribute("target-language").value(), "de-DE");
    std::vector<ExportedUnit> units;
    for (pugi::xml_node u : file.child("body").children("trans-unit"))
        units.push_back({u.attribute("id").value(), u.attribute("resname").value(),
                         u.child_value("source"), u.child_value("target"),
                         u.child("target").attribute("state").value(), u.child_value("note")});
    const std::string no = "needs-translation", yes = "translated";
    std::vector<ExportedUnit> expected = {
        {"Product", "Product", "Widget Pro", "Widget Profi", yes, ""},
        {"Company", "Company", "Acme Tools", "Acme Tools", no, "the maker"},
        {"Button", "Button", "OK button", "OK button", no, ""},
        {"Version", "Version", "4.2", "4.2", no, ""},
        {"Version#2", "Version", "5.0 beta", "5.0 beta", no, "use.hdoc"},
        {"Same", "Same", "Menu", "Menu", yes, ""},
        {"A%23B & <C>", "A#B & <C>", "hash", "hash", no, ""},
        {"50%25", "50%", "percent", "percent", no, ""},
        {"Title", "Title", "Guide", "Handbuch", yes, ""},
        {"Close", "Close", "Close", "Close", no, ""},
    };
    ASSERT_EQ(units.size(), expected.size());
    for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i], expected[i]) << "unit " << i;
}

// Lists that cannot be exported: exit status 2, one line, no file.
TEST(XliffExport, ListsRefused) {
    struct Case {
        std::string name, json;
        std::vector<std::string> extra;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no trans only",
         R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "No trans", "rows": [["Set", "Variable name", "English", "Comment"], ["Yes", "Menu", "Menu", ""]]}}]}]})",
         {}, "hostsim: list.hdoc: no table titled \"Variable list\" (a \"No trans\" list is not translated)\n"},
        {"a control character",
         listJson({{"Set", "Variable name", "English", "Comment"}, {"Yes", "Bell", "ring\x07", ""}}),
         {}, "hostsim: list.hdoc: row 1 (Bell) holds the character U+0007, which XML 1.0 cannot carry\n"},
        {"a language without a tag",
         listJson({{"Set", "Variable name", "English", "Comment", "Klingon"}, {"Yes", "A", "a", "", ""}}),
         {"--language", "Klingon"}, "hostsim: no language tag for \"Klingon\" (give --target-language)\n"},
        {"English as the target",
         listJson({{"Set", "Variable name", "English", "Comment"}, {"Yes", "A", "a", ""}}),
         {"--language", "english"},
         "hostsim: --language names the column to translate into, not the English one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = testsupport::freshTestFolder("xliff-");
        writeFile(dir / "list.hdoc", c.json);
        std::vector<std::string> args = {"xliff", "export", "list.hdoc", "-o", "l.xlf"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        if (c.extra.empty()) args.insert(args.end(), {"--language", "German"});
        Result r = hostsim(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.error);
        EXPECT_FALSE(fs::exists(dir / "l.xlf"));
    }
}

// Unit by unit: a translation goes into the German cell, one the cell holds already is
// unchanged, a changed English makes a unit stale, ids the marked rows do not have are unknown,
// and an untranslated unit (its English again still to translate, an empty target, none)
// leaves the German cell as it is, empty or not; the English again in any other state is a
// translation. Nothing else of the list changes.
TEST(XliffImport, UnitByUnit) {
    fs::path dir = testsupport::freshTestFolder("xliff-");
    std::vector<std::vector<std::string>> list = kList;
    writeFile(dir / "list.hdoc", listJson(list));
    auto unit = [](const std::string& id, const std::string& source, const std::string& target,
                   const std::string& state) {
        return "<trans-unit id=\"" + id + "\"><source>" + source + "</source><target state=\"" +
               state + "\">" + target + "</target></trans-unit>\n";
    };
    std::string units = unit("Product", "Widget Pro", "Widget Profi", "translated") +   // unchanged
                        unit("Company", "Acme Tools", "Acme Werkzeuge", "needs-translation") +
                        unit("Button", "Cancel button", "Abbrechen", "translated") +     // stale
                        unit("Version", "4.2", "4.2", "needs-translation") +  // untranslated
                        // Out of the list's order.
                        unit("Same", "Menu", "Menu", "needs-translation") +  // keeps "Menu"
                        unit("Version#2", "5.0 beta", "5.0 Beta", "translated") +
                        unit("A%23B &amp; &lt;C&gt;", "hash", "<g id=\"1\">Raute</g> &#x263A;", "") +
                        unit("Old Name", "Widget Classic", "Widget Alt", "translated") +  // unmarked
                        unit("Nope", "x", "y", "translated") +
                        unit("50%25", "percent", "percent", "translated") +  // the same in German
                        unit("Title", "Guide", "", "translated") +           // keeps "Handbuch"
                        "<trans-unit id=\"Close\"><source>Close</source></trans-unit>\n";
    writeFile(dir / "l.xlf", xliffFile(units));
    Result r = hostsim(dir, {"xliff", "import", "l.xlf", "list.hdoc", "--language", "German"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "l.xlf:6:1: stale unit \"Button\": its source is \"Cancel button\", the list's "
              "English is now \"OK button\"; not imported\n"
              "l.xlf:11:1: unknown id \"Old Name\": no marked row of the list has it\n"
              "l.xlf:12:1: unknown id \"Nope\": no marked row of the list has it\n"
              "imported 4, unchanged 1, stale 1, untranslated 4, unknown 2\n");
    list[2][4] = "Acme Werkzeuge";
    list[5][4] = "5.0 Beta";
    list[8][4] = "Raute \u263A";
    list[9][4] = "percent";
    EXPECT_EQ(cellsOf(dir / "list.hdoc"), list);
}

// Blanks are text: a translation that is one blank comes back as it is, and a blank between
// two marked-up pieces of a target stays between them.
TEST(XliffImport, BlanksAreText) {
    fs::path dir = testsupport::freshTestFolder("xliff-");
    std::vector<std::vector<std::string>> list = {{"Set", "Variable name", "English", "Comment", "German"},
                                                  {"Yes", "Space", " ", "", ""},
                                                  {"Yes", "Two", "a b", "", ""}};
    writeFile(dir / "list.hdoc", listJson(list));
    ASSERT_EQ(hostsim(dir, {"xliff", "export", "list.hdoc", "--language", "German", "-o", "l.xlf"}).status, 0);
    std::string text = readFile(dir / "l.xlf");
    for (auto [from, to] : {std::pair<std::string, std::string>{
                                "<target state=\"needs-translation\"> </target>",
                                "<target state=\"translated\"> </target>"},
                            {"<target state=\"needs-translation\">a b</target>",
                             "<target><g id=\"1\">x</g> <mrk mtype=\"term\">y</mrk></target>"}}) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, from.size(), to);
    }
    writeFile(dir / "l.xlf", text);
    Result r = hostsim(dir, {"xliff", "import", "l.xlf", "list.hdoc", "--language", "German"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "imported 2, unchanged 0, stale 0, untranslated 0, unknown 0\n");
    list[1][4] = " ";
    list[2][4] = "x y";
    EXPECT_EQ(cellsOf(dir / "list.hdoc"), list);
}

// A list without the language's column gets it, after its last column, headed by the
// language's name, when a unit brings a translation; the cells of the rows without one are
// empty. A file without translations leaves the list as it was.
TEST(XliffImport, MakesTheLanguageColumn) {
    fs::path dir = testsupport::freshTestFolder("xliff-");
    std::vector<std::vector<std::string>> list = {{"Set", "Variable name", "English", "Comment"},
                                                  {"Yes", "Product", "Widget Pro", ""},
                                                  {"No", "Old", "Widget Classic", ""},
                                                  {"Yes", "Button", "OK button", "a note"}};
    writeFile(dir / "list.hdoc", listJson(list));
    Result e = hostsim(dir, {"xliff", "export", "list.hdoc", "--language", "French", "-o", "l.xlf"});
    ASSERT_EQ(e.status, 0) << e.err;
    std::string before = readFile(dir / "list.hdoc");
    Result none = hostsim(dir, {"xliff", "import", "l.xlf", "list.hdoc", "--language", "French"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "imported 0, unchanged 0, stale 0, untranslated 2, unknown 0\n");
    EXPECT_EQ(readFile(dir / "list.hdoc"), before);
    std::string text = readFile(dir / "l.xlf");
    size_t at = text.find("<target state=\"needs-translation\">Widget Pro</target>");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 53, "<target state=\"needs-translation\">Widget Pro FR</target>");
    writeFile(dir / "fr.xlf", text);
    Result r = hostsim(dir, {"xliff", "import", "fr.xlf", "list.hdoc", "--language", "French",
                             "-o", "out.hdoc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "imported 1, unchanged 0, stale 0, untranslated 1, unknown 0\n");
    EXPECT_EQ(cellsOf(dir / "list.hdoc"), list) << "-o leaves the list as it was";
    list[0].push_back("French");
    list[1].push_back("Widget Pro FR");
    list[2].push_back("");
    list[3].push_back("");
    EXPECT_EQ(cellsOf(dir / "out.hdoc"), list);
    // The imported list exported again gives the units that came in.
    Result again =
        hostsim(dir, {"xliff", "export", "out.hdoc", "--language", "French", "-o", "again.xlf"});
    ASSERT_EQ(again.status, 0);
    std::string second = readFile(dir / "again.xlf");
    EXPECT_NE(second.find("<target state=\"translated\">Widget Pro FR</target>"), std::string::npos);
    EXPECT_NE(second.find("<target state=\"needs-translation\">OK button</target>"),
              std::string::npos);
}

// Files an import refuses as a whole. "@" marks the place the one line must name; it is not
// part of the file.
struct BadFile {
    const char* name;
    std::string text;
    const char* what;  // the line's text after "l.xlf:LINE:COLUMN: "
};

std::string unitText(const std::string& id) {
    return "<trans-unit id=\"" + id + "\"><source>Widget Pro</source><target>W</target></trans-unit>\n";
}

const std::vector<BadFile>& badFiles() {
    static const std::vector<BadFile> cases = {
        {"empty", "@", "not well-formed XML: No document element found"},
        // Cut after its first unit: the fault is where the file ends, on its last line.
        {"unclosed",
         xliffFile(unitText("Product")).substr(0, xliffFile(unitText("Product")).find("</body>") - 1) +
             "@\n",
         "not well-formed XML: Start-end tags mismatch"},
        {"mismatched end tag",
         xliffFile("<trans-unit id=\"P\"><source>x</@target></trans-unit>\n"), ""},
        {"bare ampersand", xliffFile("<trans-unit id=\"P\"><source>a</source><target>@B & C</target></trans-unit>\n"),
         "a '&' that starts no reference (write &amp;)"},
        {"entity XLIFF lacks", xliffFile("<trans-unit id=\"P\"><source>@a&nbsp;b</source></trans-unit>\n"),
         "the reference &nbsp; is not defined in XLIFF"},
        {"reference to a control", xliffFile("<trans-unit id=\"P\"><source>@a&#1;</source></trans-unit>\n"),
         "the reference &#1; is to a character XML does not allow"},
        {"raw control", xliffFile("<trans-unit id=\"P\"><source>a@\x01</source></trans-unit>\n"),
         "the character U+0001 is not allowed in XML"},
        {"not UTF-8", xliffFile("<trans-unit id=\"P\"><source>a@\xff</source></trans-unit>\n"),
         "not UTF-8"},
        {"another encoding",
         "@<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<xliff version=\"1.2\" "
         "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"/>\n",
         "the file says it is in ISO-8859-1; it is read as UTF-8 only"},
        {"two roots", xliffFile("") + "@<xliff/>\n", "a second root element"},
        {"XLIFF 2.0",
         "<?xml version=\"1.0\"?>\n@<xliff version=\"2.0\" xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" "
         "srcLang=\"en-US\"><file id=\"f\"/></xliff>\n",
         "XLIFF version 2.0 in the namespace urn:oasis:names:tc:xliff:document:2.0: this reads "
         "XLIFF 1.2 (urn:oasis:names:tc:xliff:document:1.2)"},
        {"XLIFF 1.1 namespace",
         "@<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.1\"/>",
         "XLIFF version 1.2 in the namespace urn:oasis:names:tc:xliff:document:1.1: this reads XLIFF 1.2 "
         "(urn:oasis:names:tc:xliff:document:1.2)"},
        {"not XLIFF", "<?xml version=\"1.0\"?>\n@<tmx version=\"1.4\"/>\n",
         "not XLIFF: the root element is <tmx>"},
        {"no file", "@<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"/>",
         "no <file> element"},
        {"two files",
         "<x:xliff version=\"1.2\" xmlns:x=\"urn:oasis:names:tc:xliff:document:1.2\">"
         "<x:file source-language=\"en-US\" target-language=\"de-DE\"><x:body/></x:file>\n"
         "@<x:file/></x:xliff>",
         "a second <file>: one list a file"},
        {"another target language",
         "<?xml version=\"1.0\"?>\n<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
         "@<file source-language=\"en-US\" target-language=\"fr-FR\"><body/></file></xliff>",
         "the file's target-language is fr-FR, the list's \"German\" is de-DE (--target-language "
         "says otherwise)"},
        {"another source language",
         "<?xml version=\"1.0\"?>\n<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
         "@<file source-language=\"en-GB\" target-language=\"de-de\"><body/></file></xliff>",
         "the file's source-language is en-GB, the list's \"English\" is en-US (--source-language "
         "says otherwise)"},
        {"no target language",
         "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
         "@<file source-language=\"en-US\"><body/></file></xliff>",
         "the <file> has no target-language"},
        {"unit without id", xliffFile("@<trans-unit><source>a</source></trans-unit>\n"),
         "a <trans-unit> without an id"},
        {"duplicate id", xliffFile(unitText("Product") + "<group>\n@" + unitText("Product") + "</group>\n"),
         "the id \"Product\" again (first at 4:1); ids are unique in a file"},
        {"unit without source", xliffFile("@<trans-unit id=\"P\"><target>a</target></trans-unit>\n"),
         "the unit \"P\" has no <source>"},
        {"two targets",
         xliffFile("<trans-unit id=\"P\"><source>a</source><target>b</target>@<target>c</target></trans-unit>\n"),
         "a second <target> in the unit \"P\""},
        {"inline code",
         xliffFile("<trans-unit id=\"P\"><source>a</source><target>b @<ph id=\"1\">{0}</ph></target></trans-unit>\n"),
         "the inline element <ph>: a list's cell holds plain text only"},
        {"attribute twice", xliffFile("@<trans-unit id=\"P\" id=\"Q\"><source>a</source></trans-unit>\n"),
         "the attribute id twice"},
    };
    return cases;
}

// LINE:COLUMN of a byte offset, columns in characters from 1.
std::string placeOf(const std::string& text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

class XliffBadFile : public ::testing::TestWithParam<BadFile> {};

// One line FILE:LINE:COLUMN: what is wrong, exit status 2, and neither the list nor -o's file
// written.
TEST_P(XliffBadFile, OneLineAndNothingWritten) {
    const BadFile& c = GetParam();
    fs::path dir = testsupport::freshTestFolder("xliff-");
    writeFile(dir / "list.hdoc", listJson(kList));
    std::string before = readFile(dir / "list.hdoc");
    size_t mark = c.text.find('@');
    ASSERT_NE(mark, std::string::npos) << "the case marks no place";
    std::string text = c.text;
    text.erase(mark, 1);
    writeFile(dir / "l.xlf", text);
    for (bool copy : {false, true}) {
        std::vector<std::string> args = {"xliff", "import", "l.xlf", "list.hdoc", "--language", "German"};
        if (copy) args.insert(args.end(), {"-o", "out.hdoc"});
        Result r = hostsim(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        std::string place = "l.xlf:" + placeOf(text, mark) + ": ";
        ASSERT_EQ(r.err.rfind(place, 0), 0u) << r.err;
        if (*c.what) {
            EXPECT_EQ(r.err, place + c.what + "\n");
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(readFile(dir / "list.hdoc"), before);
        EXPECT_FALSE(fs::exists(dir / "out.hdoc"));
    }
}

// A byte the file may not hold is found at its place whatever its place in the eight bytes the
// reader looks at together, after plain ASCII, after other UTF-8 and at the very end.
TEST(XliffBadByte, FoundAtItsPlace) {
    fs::path dir = testsupport::freshTestFolder("xliff-");
    writeFile(dir / "list.hdoc", listJson(kList));
    const std::pair<std::string, const char*> bad[] = {
        {"\x01", "the character U+0001 is not allowed in XML"},
        {"\xff", "not UTF-8"},
        {"\xc3", "not UTF-8"},  // a sequence cut short
        {"\x85", "not UTF-8"},  // a continuation byte alone
        {"\x7f", nullptr},      // DEL is a character XML allows
    };
    for (const auto& [byte, what] : bad) {
        for (const char* before : {"", "\xc3\xa4"}) {
            for (size_t shift = 0; shift < 9; ++shift) {
                std::string head = xliffFile("");
                head = head.substr(0, head.find("</body>")) + "<trans-unit id=\"Product\"><source>" +
                       std::string(shift, 'x') + before;
                std::string text = head + byte + "</source><target>y</target></trans-unit>\n</body></file>\n</xliff>\n";
                writeFile(dir / "l.xlf", text);
                Result r = hostsim(dir, {"xliff", "import", "l.xlf", "list.hdoc", "--language", "German"});
                SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(byte[0])) + " after " +
                             std::to_string(shift) + " x and " + (*before ? "an umlaut" : "nothing"));
                if (!what) {
                    EXPECT_EQ(r.status, 1) << r.err;  // read: a stale unit
                    continue;
                }
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.err, "l.xlf:" + placeOf(text, head.size()) + ": " + what + "\n");
            }
        }
    }
    // The last byte of the file, past the last whole eight.
    for (size_t pad = 0; pad < 8; ++pad) {
        std::string text = xliffFile("") + std::string(pad, ' ') + "\x01";
        writeFile(dir / "l.xlf", text);
        Result r = hostsim(dir, {"xliff", "import", "l.xlf", "list.hdoc", "--language", "German"});
        EXPECT_EQ(r.err, "l.xlf:" + placeOf(text, text.size() - 1) +
                             ": the character U+0001 is not allowed in XML\n")
            << pad;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XliffBadFile, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
