// Files that ask too much or are not what they claim: texts with U+0000, values the setters
// refuse, sizes beyond the limits, things that are not regular files, and saves beside links.
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "hostsim/io/files.h"
#include "tests/support/files.h"

namespace hostsim::test {
namespace {

namespace fs = std::filesystem;

using testsupport::readFile;

// A file that does not load: its one-line error begins with the path, then this.
struct Refused {
    // Used both as the file's name and as the end of the test's name. GoogleTest accepts only
    // letters, digits and underscores there, and no name twice within one instantiation.
    const char* name;
    std::string text;
    std::string message;  // after "PATH: "
};

// GoogleTest finds this by the argument's type and prints a failing case by its name, not as the
// raw bytes of the struct.
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

// Without this generator the cases would be listed by index, and a new row in the middle would
// renumber those after it.
std::string caseName(const ::testing::TestParamInfo<Refused>& info) {
    return info.param.name;
}

// Joins the host fixture with a table row as parameter. The single test body below runs once for
// each row of the three tables that follow.
class RefusedFileTest : public HostTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedFileTest, GivesOneLineAndLoadsNothing) {
    const Refused& c = GetParam();
    std::string path = write(std::string(c.name) + ".hdoc", c.text);
    std::string error;
    EXPECT_EQ(host.open(path, &error), 0u);
    // The whole message is compared, not a part of it: the path, the place inside the JSON, the
    // wording, and that no second line follows.
    EXPECT_EQ(error, path + ": " + c.message);
    // A refused file must not stay behind half loaded in the list of open files.
    EXPECT_TRUE(host.openFiles().empty());
}

// One table of one cell, with these extra keys.
std::string table(const std::string& keys) {
    // The keys land inside the table object, right after the rows, so they must bring their own
    // leading comma. With `, "widths": [0]` the table becomes {"rows": [["a"]], "widths": [0]}; an
    // empty string leaves a plain table.
    return R"({"hdoc": 1, "text": [{"content": [{"table": {"rows": [["a"]])" + keys + "}}]}]}";
}

// One table of one row of that many cells.
std::string rowOf(int cells) {
    std::string row;
    // Each cell is an empty string, and the comma comes before every cell but the first: three
    // cells give "", "", "".
    for (int i = 0; i < cells; ++i) row += i ? ", \"\"" : "\"\"";
    return R"({"hdoc": 1, "text": [{"content": [{"table": {"rows": [[)" + row + "]]}}]}]}";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedFileTest,
    ::testing::Values(
        // A text with U+0000 would be cut short where it leaves the host.
        Refused{"NulInParagraph", R"({"hdoc": 1, "text": ["Ger\u0000ät"]})",
                "/text/0: a text holds U+0000 (NUL)"},
        Refused{"NulInCell",
                R"({"hdoc": 1, "text": [{"content": [{"table": {"rows": [["Ger\u0000ät"]]}}]}]})",
                "/text/0/content/0/table/rows/0/0: a text holds U+0000 (NUL)"},
        Refused{"NulInName", R"({"hdoc": 1, "variableFormats": [{"name": "A\u0000B"}]})",
                "/variableFormats/0/name: a text holds U+0000 (NUL)"},
        Refused{"NulInDefinition",
                R"({"hdoc": 1, "variableFormats": [{"name": "A", "definition": "x\u0000"}]})",
                "/variableFormats/0/definition: a text holds U+0000 (NUL)"},
        Refused{"NulInMarker",
                R"({"hdoc": 1, "text": [{"content": [{"marker": "Index", "text": "\u0000"}]}]})",
                "/text/0/content/0/text: a text holds U+0000 (NUL)"},
        Refused{"NulInStoredText", R"({"hdoc": 1, "props": {"32": "a\u0000"}})",
                "/props/32: a text holds U+0000 (NUL)"},
        Refused{"NulInPropertyKey", R"({"hdoc": 1, "props": {"32\u0000": 1}})",
                "/props/32\\u0000: a property key is a positive code number"},
        // A long key that is no number is refused without reading it as one (found by fuzzing:
        // the digits were multiplied out past 64 bits).
        Refused{"LongPropertyKey", R"({"hdoc": 1, "props": {"1zzzzzzzzzzzzzzzzzzzzzzzzzzzz462": 1}})",
                "/props/1zzzzzzzzzzzzzzzzzzzzzzzzzzzz462: a property key is a positive code number"},
        // Names quoted in an error cannot break it into two lines.
        Refused{"NewlineInUnknownName", R"({"hdoc": 1, "text": [{"content": [{"var": "a\nb"}]}]})",
                "/text/0/content/0/var: unknown variable format \"a\\u000ab\""}),
    caseName);

// Well-formed JSON whose values break a rule of the model. SelectionBackwardsAcrossParagraphs goes
// from offset 0 to offset 1, so only a comparison that looks at the paragraphs first finds it
// backwards. In the overflow rows, 2147483647 + 1 does not fit 32 bits: a wrapped, negative sum
// would slip under the table's single row. HugeUnsignedWeight is 2^64 - 1, which would turn into
// -1 if forced into a signed integer.
INSTANTIATE_TEST_SUITE_P(
    SettersRules, RefusedFileTest,
    ::testing::Values(
        Refused{
            "SelectionBackwards",
            R"({"hdoc": 1, "text": ["abc"], "selection": {"paragraph": 0, "from": 3, "to": 1}})",
            "/selection: the selection ends before it begins"},
        Refused{"SelectionBackwardsAcrossParagraphs",
                R"({"hdoc": 1, "text": ["abc", "def"],
                    "selection": {"paragraph": 1, "from": 0, "toParagraph": 0, "to": 1}})",
                "/selection: the selection ends before it begins"},
        Refused{"CyanNegative", R"({"hdoc": 1, "colors": [{"name": "c", "cmyk": [-5, 0, 0, 0]}]})",
                "/colors/0/cmyk/0: a percentage is 0 to 100"},
        Refused{"BlackOver100",
                R"({"hdoc": 1, "colors": [{"name": "c", "cmyk": [0, 0, 0, 1000]}]})",
                "/colors/0/cmyk/3: a percentage is 0 to 100"},
        Refused{"WidthZero", table(R"(, "widths": [0])"),
                "/text/0/content/0/table/widths/0: a width is more than 0"},
        Refused{"WidthNegative", table(R"(, "widths": [-1])"),
                "/text/0/content/0/table/widths/0: a width is more than 0"},
        Refused{"FormatWeight", R"({"hdoc": 1, "paragraphFormats": [{"name": "B", "weight": -7}]})",
                "/paragraphFormats/0/weight: a weight is 100 to 900"},
        Refused{"TextWeight",
                R"({"hdoc": 1, "text": [{"content": [{"text": "a", "weight": 1000}]}]})",
                "/text/0/content/0/weight: a weight is 100 to 900"},
        Refused{"TextSize", R"({"hdoc": 1, "text": [{"content": [{"text": "a", "size": -1}]}]})",
                "/text/0/content/0/size: a size is not negative"},
        // Heading and footing rows that overflow when added.
        Refused{"HeadingRowsOverflow", table(R"(, "headingRows": 2147483647, "footingRows": 1)"),
                "/text/0/content/0/table: heading and footing rows exceed the rows of the table"},
        Refused{"FootingRowsOverflow",
                table(R"(, "headingRows": 2147483647, "footingRows": 2147483647)"),
                "/text/0/content/0/table: heading and footing rows exceed the rows of the table"},
        Refused{
            "HugeUnsignedWeight",
            R"({"hdoc": 1, "paragraphFormats": [{"name": "B", "weight": 18446744073709551615}]})",
            "/paragraphFormats/0/weight: integer out of range"}),
    caseName);

// The column limit holds for both ways to state a width: a bare count, and the cells counted in a
// row. 1001 cells is the smallest row that is refused. The place in the message tells which of the
// two was at fault.
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedFileTest,
    ::testing::Values(
        // 70 bytes that once asked for 8 GB.
        Refused{"Columns",
                R"({"hdoc": 1, "text": [{"content": [{"table": {"columns": 2147483647}}]}]})",
                "/text/0/content/0/table/columns: a table has at most 1000 columns"},
        Refused{"ColumnsOfTheRows", rowOf(1001),
                "/text/0/content/0/table/rows/0: a table has at most 1000 columns"}),
    caseName);

using LimitsTest = HostTest;

// The limits are lowered through the load options, so texts of a few dozen bytes can reach them.
// Each text breaks just one limit: the two table texts stay below 200 bytes, and the three rows
// hold only 3 of the 5 cells allowed.
TEST_F(LimitsTest, RowsCellsAndSizeAreBoundedBeforeAnythingIsBuilt) {
    LoadOptions small;
    small.rows = 2;
    small.cells = 5;
    small.fileBytes = 200;
    // Swaps the 7 characters [["a"]] for three rows. The position is found in one temporary and
    // used in another, which works because both calls build the same text.
    std::string threeRows =
        table("").replace(table("").find(R"([["a"]])"), 7, R"([["a"], ["b"], ["c"]])");
    // The first table holds 4 cells and the second 2. Neither passes 5 alone, but the count runs
    // on through the document and reaches 6, so the error points at the second table, content/1.
    std::string twoTables = R"({"hdoc": 1, "text": [{"content": [
        {"table": {"rows": [["a", "b"], ["c", "d"]]}}, {"table": {"rows": [["a", "b"]]}}]}]})";
    struct Case {
        std::string text, message;
    } cases[] = {
        {threeRows, "t.hdoc: /text/0/content/0/table/rows: a table has at most 2 rows"},
        {twoTables,
         "t.hdoc: /text/0/content/1/table/rows: the tables of a document hold at most "
         "5 cells"},
        {"{\"hdoc\": 1, \"text\": [\"" + std::string(200, 'x') + "\"]}",
         "t.hdoc: larger than the 200 bytes a file may hold"},
    };
    for (const Case& c : cases) {
        // A model of its own for each case, so nothing from an earlier load can count towards the
        // next one's limits.
        Model m;
        std::string error;
        EXPECT_EQ(loadDocumentText(m, c.text, "t.hdoc", &error, small), 0u);
        EXPECT_EQ(error, c.message);
    }
}

TEST_F(LimitsTest, AFileLargerThanTheLimitIsNotEvenRead) {
    std::string path = write("large.hdoc", "");
    // 200 << 20 is 200 MiB, above the 128 MiB allowed. The file reads as zero bytes, which are not
    // JSON, so an error about the size shows that the size is checked before the content is
    // parsed. The cast keeps the shift in the type truncate takes.
    ASSERT_EQ(::truncate(path.c_str(), off_t{200} << 20), 0);  // sparse: no disk is used
    std::string error;
    EXPECT_EQ(host.open(path, &error), 0u);
    EXPECT_EQ(error, path + ": larger than the 128 MiB a file may hold");
}

// The other side of the limits: sizes that must keep loading under the default options. Whoever
// lowers a default has to keep room for this table of 100,001 rows with 4 cells each, which makes
// 400,004 cells.
TEST_F(LimitsTest, RealBooksAndHugeDocumentsStillLoad) {
    // 100,000 variables of 100,000 formats, and a list table of a row for each.
    std::string formats, vars, rows;
    for (int i = 0; i < 100000; ++i) {
        std::string name = "\"Variable " + std::to_string(i) + "\"";
        formats += (i ? ", {\"name\": " : "{\"name\": ") + name + ", \"definition\": \"text\"}";
        vars += (i ? ", {\"var\": " : "{\"var\": ") + name + "}";
        // Each row brings its comma in front, without a special case for the first, because the
        // header row is put before them all.
        rows += ", [\"Yes\", " + name + ", \"English text\", \"\"]";
    }
    std::string doc = "{\"hdoc\": 1, \"variableFormats\": [" + formats +
                      "], \"text\": [{\"content\": [" + vars +
                      "]}, {\"content\": [{\"table\": {\"rows\": [[\"Set\", \"Variable name\", "
                      "\"English\", \"Comment\"]" +
                      rows + "]}}]}]}";
    std::string error;
    VsObjectId id = host.open(write("huge.hdoc", doc), &error);
    // Fatal, because the next line dereferences the document of this id.
    ASSERT_NE(id, 0u) << error;
    EXPECT_EQ(host.model().doc(id)->vars.size(), 100000u);
    std::string components;
    // None of these thousand component files is written to the folder, so the book must open from
    // the names alone.
    for (int i = 1; i <= 1000; ++i)
        components += (i > 1 ? ", \"ch" : "\"ch") + std::to_string(i) + ".hdoc\"";
    VsObjectId book = host.open(
        write("big.hbook", "{\"hbook\": 1, \"components\": [" + components + "]}"), &error);
    ASSERT_NE(book, 0u) << error;
    EXPECT_EQ(host.model().book(book)->components.size(), 1000u);
}

using ParsersTest = HostTest;

TEST_F(ParsersTest, TheFastParserAndNlohmannJsonReadTheSameAndRefuseTheSame) {
    std::string deep =
        R"({"hdoc": 1, "props": )" + std::string(520, '[') + std::string(520, ']') + "}";
    std::string texts[] = {
        readFile(std::string(HOSTSIM_TEST_DATA) + "/chapter.hdoc"),
        R"({"hdoc": 1, "paragraphFormats": [{"name": "B", "size": -0, "weight": 700}],
            "text": ["\u00e4\ud83d\ude00", {"content": [{"text": "x", "size": 1e1}]}]})",
        "\xef\xbb\xbf{\"hdoc\": 1, \"text\": [\"after a byte order mark\"]}",
        R"({"hdoc": 1, "text": [{"content": [{"text": "x", "size": 99999999999999999999}]}]})",
        // Decimal numbers of more than 19 digits, in range and past it.
        R"({"hdoc": 1, "text": [{"content": [{"text": "x", "size": 12.039215087890625001}]}]})",
        R"({"hdoc": 1, "text": [{"content": [{"table": {"widths": [146285.03921508789063],
            "rows": [["a"]]}}]}]})",
        R"({"hdoc": 1, "props": {"32": 18446744073709551615}})",
        R"({"hdoc": 1, "props": {"32": -9223372036854775809}})",
        R"({"hdoc": 1, "text": ["a"], "text": ["last one wins"]})",
        R"({"hdoc": 1, "text": ["\ud800"]})",
        R"({"hdoc": 1,})",
        "{\"hdoc\": 1, \"text\": [\"\xc3\"]}",
        deep,
    };
    for (const std::string& text : texts) {
        LoadOptions fast, plain;
        plain.fastParser = false;
        Model a, b;
        std::string errorA, errorB;
        VsObjectId da = loadDocumentText(a, text, "t.hdoc", &errorA, fast);
        VsObjectId db = loadDocumentText(b, text, "t.hdoc", &errorB, plain);
        EXPECT_EQ(errorA, errorB) << text.substr(0, 80);
        ASSERT_EQ(da != 0, db != 0) << text.substr(0, 80);
        if (da) {
            EXPECT_EQ(serialize(a, da), serialize(b, db));
        }
    }
}

using NotAFileTest = HostTest;

TEST_F(NotAFileTest, OnlyRegularFilesAreReadAndEachOtherThingSaysWhatItIs) {
    // The checks run once per extension, since the extension may lead to a different reader.
    std::vector<std::string> kinds = {".hdoc"};
#if HOSTSIM_ODF
    kinds.insert(kinds.end(), {".odt", ".fodt", ".odm"});  // the OpenDocument reader reads the same way
#endif
    for (const std::string& ext : kinds) {
        SCOPED_TRACE(ext);
        // Comes first because it creates missing parent folders too, which mkfifo does not do.
        fs::create_directories(dir() / ("folder" + ext));
        std::string fifo = (dir() / ("fifo" + ext)).string();
        // Nobody ever opens the other end, so a plain blocking open for reading would hang here
        // instead of failing.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The link is followed, so the error names what it leads to, a device. /dev/zero never
        // reports an end of file.
        fs::create_symlink("/dev/zero", dir() / ("device" + ext));
        // The first two reasons are the system's own texts for the error; the other two are the
        // host's wording for things the system would let it open.
        struct Case {
            std::string name, reason;
        } cases[] = {
            {"missing" + ext, "No such file or directory"},
            {"folder" + ext, "Is a directory"},
            {"fifo" + ext, "a FIFO, not a regular file"},      // once waited for ever
            {"device" + ext, "a device, not a regular file"},  // once read until memory ran out
        };
        for (const Case& c : cases) {
            std::string path = (dir() / c.name).string(), error;
            EXPECT_EQ(host.open(path, &error), 0u) << c.name;
            EXPECT_EQ(error, path + ": " + c.reason);
        }
    }
    // A book's component is opened the same way, when a command opens it.
    std::string book = write("b.hbook", R"({"hbook": 1, "components": ["fifo.hdoc"]})");
    std::string error;
    // The book itself opens although its component is a FIFO: the component is not touched until
    // something opens it.
    ASSERT_NE(host.open(book, &error), 0u) << error;
    VsObjectId doc = 0;
    VsPropertyList* ret = nullptr;
    std::string fifo = (dir() / "fifo.hdoc").string();
    // Goes through the service table, as a command would. The failure has to show twice, in the
    // status and in the document id, which stays 0.
    EXPECT_NE(s->open(s, fifo.c_str(), nullptr, &ret, &doc), 0);
    s->releasePropertyList(s, ret);
    EXPECT_EQ(doc, 0u);
}

using SaveBesideLinksTest = HostTest;

// The first two names a save tries for its temporary file are taken, by a link and by a folder, so
// it has to move on to the third. Writing through the link would destroy victim.txt, and renaming
// the link would turn the document into a link.
TEST_F(SaveBesideLinksTest, TheTemporaryFileIsAlwaysTheSavesOwn) {
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["x"]})", "doc.hdoc");
    fs::path target = dir() / "doc.hdoc";
    std::string victim = write("victim.txt", "the user's own file");
    fs::create_symlink(victim, dir() / "doc.hdoc.tmp-hostsim");
    fs::create_directories(dir() / "doc.hdoc.tmp-hostsim-2");  // an empty folder of the user's
    std::string error;
    // An empty path saves the document to the file it was opened from.
    ASSERT_TRUE(host.save(doc, "", &error)) << error;
    // The text that was opened had no newline at its end. The one expected here shows that the
    // file was really rewritten.
    EXPECT_EQ(readFile(target), "{\"hdoc\": 1, \"text\": [\"x\"]}\n");
    EXPECT_FALSE(fs::is_symlink(target)) << "the document is a file of its own";
    EXPECT_EQ(readFile(victim), "the user's own file");
    EXPECT_TRUE(fs::is_symlink(dir() / "doc.hdoc.tmp-hostsim"));
    EXPECT_TRUE(fs::is_directory(dir() / "doc.hdoc.tmp-hostsim-2"));
    // The third name is the one this save used, so it must be gone after the rename.
    EXPECT_FALSE(fs::exists(dir() / "doc.hdoc.tmp-hostsim-3")) << "no temporary file left";
}

TEST_F(SaveBesideLinksTest, AFailedSaveRemovesOnlyWhatItCreated) {
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["x"]})", "doc.hdoc");
    // The target is a folder: the rename fails after the temporary file was written.
    fs::create_directories(dir() / "d.hdoc" / "inside");
    // Takes the first temporary name, so the save's own file gets the suffix -2. The cleanup has
    // to tell the two apart.
    fs::create_directories(dir() / "d.hdoc.tmp-hostsim");
    std::string error;
    EXPECT_FALSE(host.save(doc, (dir() / "d.hdoc").string(), &error));
    // The colon right after the name matters: a message about d.hdoc.tmp-hostsim-2 would not
    // match, so the error must name the target the caller asked for.
    EXPECT_NE(error.find("d.hdoc: "), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir() / "d.hdoc" / "inside"));
    EXPECT_TRUE(fs::is_directory(dir() / "d.hdoc.tmp-hostsim")) << "not the save's to remove";
    EXPECT_FALSE(fs::exists(dir() / "d.hdoc.tmp-hostsim-2")) << "its own temporary file is gone";
}

using SetterRulesTest = HostTest;

// Holds the setters to the same ranges as the file tables above, so a command cannot build a
// document that would not load again once saved. A refused value gives -43, an accepted one 0.
TEST_F(SetterRulesTest, TheSettersRefuseWhatTheLoaderRefuses) {
    VsObjectId doc =
        openText(R"({"hdoc": 1, "paragraphFormats": [{"name": "Body"}], "text": ["abc", "def"]})");
    VsObjectId fmt = 0;
    ASSERT_EQ(s->getNamedObject(s, doc, code::kPgfFmt, "Body", &fmt), 0);
    EXPECT_EQ(s->setInt(s, doc, fmt, code::kFontWeight, -7), -43);
    EXPECT_EQ(s->setInt(s, doc, fmt, code::kFontWeight, 700), 0);
    EXPECT_EQ(s->setInt(s, doc, fmt, code::kFontSize, -65536), -43);
    // A flag takes no number beyond 0 and 1, so 2 is refused and not read as "on".
    EXPECT_EQ(s->setInt(s, doc, fmt, code::kItalic, 2), -43);
    // A document's own properties are asked for with 0 in the document's place and the document as
    // the object.
    VsObjectId p = id(0, doc, code::kFirstPgf);
    VsTextRange range{{p, 0}, {p, 2}};
    // Zeroed first, so the fields not set below hold no stray values. The kind has to match the
    // value field that is filled in, here the integer.
    VsPropVal weight{};
    weight.prop = code::kFontWeight;
    weight.value.kind = VS_VAL_INT;
    weight.value.ival = -7;
    EXPECT_EQ(s->setTextPropVal(s, doc, &range, &weight), -43);
    // 900 is the upper end of the range and still counts as inside it.
    weight.value.ival = 900;
    EXPECT_EQ(s->setTextPropVal(s, doc, &range, &weight), 0);
}

}  // namespace
}  // namespace hostsim::test
