// A save never writes what the loader refuses: a document that breaks one of the loader's rules
// (hostsim/model/rules.h) is not saved in any form, the error names the rule and where the value
// stands, and the file already at the target stays as it was.
#include <functional>

#include "hostsim/io/files.h"
#include "hostsim/model/rules.h"
#include "tests/hostsim/fixture.h"

namespace hostsim::test {
namespace {

constexpr const char* kDoc = R"({"hdoc": 1,
  "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}],
  "paragraphFormats": [{"name": "Body", "color": "Black"}],
  "characterFormats": [{"name": "Numeric"}],
  "text": [
    "Hello world",
    {"content": ["x", {"text": "42", "size": 12}]},
    {"content": [{"table": {"rows": [["a"], ["b"]]}}]}
  ],
  "selection": {"paragraph": 0, "from": 1, "to": 3}})";

struct Case {
    const char* rule;  // "" for a document that breaks none
    const char* where;
    std::function<void(Model&, Document&)> breakIt;
};

Table& firstTable(Model& m, Document& d) {
    return *m.get<Table>(d.tables.front(), Kind::Table);
}

class SaveCheckTest : public HostTest {};

TEST_F(SaveCheckTest, ADocumentThatBreaksARuleIsNotWritten) {
    const Case cases[] = {
        {"", "", [](Model&, Document&) {}},
        {"colorPercent", "/colors/0/cmyk/2",
         [](Model& m, Document& d) {
             m.get<Color>(d.colors.front(), Kind::Color)->cmyk[2] = 101 * 65536;
         }},
        {"fontWeight", "/paragraphFormats/0/weight",
         [](Model& m, Document& d) { m.pgfFormat(d, "Body")->weight = 50; }},
        {"fontSize", "/characterFormats/0/size",
         [](Model& m, Document& d) { m.charFormat(d, "Numeric")->size = -65536; }},
        {"italic", "paragraph 1 (in search order), offset 1",
         [](Model& m, Document& d) {
             d.styles[m.pgf(m.searchOrder(d)[1])->pos.style(1)].italic = 2;
         }},
        {"columnWidth", "table 0: widths/0",
         [](Model& m, Document& d) { firstTable(m, d).widths[0] = 0; }},
        {"rowParts", "table 0: headingRows, footingRows",
         [](Model& m, Document& d) {
             firstTable(m, d).headingRows = 2;
             firstTable(m, d).footingRows = 1;
         }},
        {"runsForwards", "/selection",
         [](Model&, Document& d) { std::swap(d.selection.beg, d.selection.end); }},
        {"inText", "/selection/to", [](Model&, Document& d) { d.selection.end.offset = 12; }},
        {"inText", "/selection/from",
         [](Model& m, Document& d) {
             // A paragraph that is no longer in the text.
             d.selection.beg = {m.make<Paragraph>(d.id).id, 0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("rule ") + c.rule);
        std::string name = std::string("doc-") + (*c.rule ? c.rule : "none") + c.where + ".hdoc";
        for (char& ch : name)
            if (ch == '/' || ch == ' ' || ch == ',' || ch == ':' || ch == '(' || ch == ')')
                ch = '_';
        VsObjectId doc = openText(kDoc, name);
        Document& d = *host.model().doc(doc);
        c.breakIt(host.model(), d);
        for (const char* ext : {".hdoc", ".fodt"}) {
#if !HOSTSIM_ODF
            if (std::string(ext) == ".fodt") continue;
#endif
            const std::string target = write(name + ".saved" + ext, "what was there");
            std::string error;
            bool saved = host.save(doc, target, &error);
            if (!*c.rule) {
                EXPECT_TRUE(saved) << error;
                continue;
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, target + ": not saved: the document breaks the rule \"" + c.rule +
                                 "\" at " + c.where + "; a fault of hostsim, please report it");
            EXPECT_EQ(testsupport::readFile(target), "what was there");
            for (const auto& e : std::filesystem::directory_iterator(dir()))
                EXPECT_EQ(e.path().string().find(".tmp-hostsim"), std::string::npos) << e.path();
        }
    }
}

}  // namespace
}  // namespace hostsim::test

namespace hostsim::test {
namespace {

// A document whose main text holds a table, in whose one cell stands a table, and so on, `depth`
// tables deep; the innermost cell reads "x".
std::string nestedTables(int depth) {
    std::string table = R"({"rows": [["x"]]})";
    for (int i = 1; i < depth; ++i)
        table = R"({"rows": [[[{"content": [{"table": )" + table + "}]}]]]}";
    return R"({"hdoc": 1, "text": [{"content": [{"table": )" + table + "}]}]}";
}

class TableNestingTest : public HostTest {};

TEST_F(TableNestingTest, NoTableIsMadeOrSavedDeeperThanAFilesTablesLoad) {
    // A plug-in cannot nest a table deeper than a file may: the innermost cell of the deepest
    // document that loads takes no table, the cell around it one.
    VsObjectId doc = openText(nestedTables(rules::kTableNesting));
    const Document& d = *host.model().doc(doc);
    const std::vector<VsObjectId>& order = host.model().searchOrder(d);
    VsTextLoc innermost{order.back(), 0};
    VsObjectId made = 0;
    EXPECT_EQ(s->newTable(s, doc, nullptr, 1, 1, 0, 0, &innermost, &made), err::kBadParam);
    // The cell paragraph of the table around the innermost: one level out.
    VsTextLoc outer{order[order.size() - 2], 0};
    ASSERT_EQ(rules::depthOf(host.model(), *host.model().pgf(outer.obj)), rules::kTableNesting - 1);
    EXPECT_EQ(s->newTable(s, doc, nullptr, 1, 1, 0, 0, &outer, &made), 0);
    std::string error;
    EXPECT_TRUE(host.save(doc, (dir() / "deepest.hdoc").string(), &error)) << error;

    // A model that holds a table one deeper (read with a laxer limit) is not saved.
    Model m;
    LoadOptions lax;
    lax.tableNesting = rules::kTableNesting + 1;
    VsObjectId deep =
        loadDocumentText(m, nestedTables(rules::kTableNesting + 1), "deep.hdoc", &error, lax);
    ASSERT_NE(deep, 0u) << error;
    EXPECT_NE(refusedSave(m, deep, "deep.hdoc").find("the rule \"tableNesting\" at table "),
              std::string::npos);
    Model again;
    EXPECT_EQ(loadDocumentText(again, serialize(m, deep), "deep.hdoc", &error), 0u)
        << "the loader refuses what the check refuses";
}

}  // namespace
}  // namespace hostsim::test
