// Generating lists: file names, and the record of what a collection wrote, which must give the
// same lists as reading the tables back from the host every time.
#include "varlist/generate.h"

#include "tests/support/host_fixture.h"
#include "varlist/format.h"

namespace {

TEST(FileNameOfPath, TakesWhatFollowsTheLastBackslashOrSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\books\\manual\\ch2.hdoc", "ch2.hdoc"},
        {"/home/x/book/ch2.hdoc", "ch2.hdoc"},
        {"C:/books\\manual/ch2.hdoc", "ch2.hdoc"},
        {"D:\\books/manual\\ch2.hdoc", "ch2.hdoc"},
        {"ch2.hdoc", "ch2.hdoc"},
        {"", ""},
        {"C:\\books\\", ""},
        {"/", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(fileNameOfPath(path), name) << path;
}

class GenerateTest : public testsupport::HostFixture {
  protected:
    // Collects every chapter into new lists, with or without the record; the shows of both lists.
    std::pair<std::string, std::string> collect(const std::vector<std::string>& chapters,
                                                bool withRecord, bool allFormats = true) {
        resetClientState();
        RecordedRows recorded;
        for (const std::string& file : chapters) {
            collectDocumentVariables(open(file), allFormats, withRecord ? &recorded : nullptr);
            EXPECT_EQ(clientState.continueFlag, 1) << file;
        }
        auto shown = [&](ListKind kind) {
            VsObjectId list = clientState.listDocByKind[kindIndex(kind)];
            return list ? host.show(list) : std::string("none");
        };
        return {shown(ListKind::Tran), shown(ListKind::NoTran)};
    }
    // A list document of this text, in a file of its own for each case.
    VsObjectId openList(const std::string& text) {
        std::string file = "list" + std::to_string(++lists) + ".hdoc";
        write(file, text);
        return open(file);
    }
    int lists = 0;
    // The chapter of one format the failure cases record from, opened, with the host's own
    // services kept for the stand-ins that fail some of them (getId among them).
    VsObjectId openSourceForStandIns();
};

// Names met again with other definitions, definitions met again in later chapters, and a format
// with the heading line's name and definition ("Variable name" = "English"), which is listed as
// any other: the same with and without the record.
TEST_F(GenerateTest, TheRecordGivesTheListsOfTheFullWalk) {
    write("one.hdoc", chapter({{"A", "a1"}, {"B", "b1"}, {"Same", "Same"}, {"-U", "u"}}));
    write("two.hdoc", chapter({{"A", "a2"}, {"B", "b1"}, {"Variable name", "English"}}));
    write("three.hdoc", chapter({{"A", "a2"}, {"C", "c"}, {"Same", "Same"}}));
    write("four.hdoc", chapter({{"A", "a1"}}));
    write("five.hdoc", chapter({{"A", "a3"}}));
    write("six.hdoc", chapter({{"A", "a2"}, {"Variable name", "English"}}));
    std::vector<std::string> chapters = {"one.hdoc",  "two.hdoc",  "three.hdoc",
                                         "four.hdoc", "five.hdoc", "six.hdoc"};

    auto [tranRecorded, noTranRecorded] = collect(chapters, true);
    int rowsRecorded = clientState.rowsAddedByKind[kindIndex(ListKind::Tran)];
    auto [tranRead, noTranRead] = collect(chapters, false);
    EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::Tran)], rowsRecorded);
    // The two runs made their lists in different documents; compare the tables only.
    auto tableOf = [](const std::string& show) { return show.substr(show.find("  title ")); };
    EXPECT_EQ(tableOf(tranRecorded), tableOf(tranRead));
    EXPECT_EQ(tableOf(noTranRecorded), tableOf(noTranRead));

    // What the walk gives, row by row.
    std::string tran = tableOf(tranRecorded);
    const char* rows[] = {
        "row 0: [2] \"Set\" | [3] \"Variable name\" | [4] \"English\" | [5] \"Comment\"\n",
        "row 1: [6] \"Yes\" | [7] \"A\" | [8] \"a1\" | [9]\n",
        "row 2: [10] \"Yes\" | [11] \"B\" | [12] \"b1\" | [13]\n",
        "row 3: [14] \"Yes\" | [15] \"U\" | [16] \"u\" | [17]\n",
        "row 4: [18] \"Yes\" | [19] \"A\" | [20] \"a2\" | [21] \"six.hdoc, three.hdoc, "
        "two.hdoc\"\n",
        "row 5: [22] \"Yes\" | [23] \"Variable name\" | [24] \"English\" | [25]\n",
        "row 6: [26] \"Yes\" | [27] \"C\" | [28] \"c\" | [29]\n",
        "row 7: [30] \"Yes\" | [31] \"A\" | [32] \"a3\" | [33] \"five.hdoc\"\n",
    };
    for (const char* row : rows) EXPECT_NE(tran.find(row), std::string::npos) << row << tran;
    EXPECT_EQ(tran.find("row 8"), std::string::npos) << tran;
    EXPECT_EQ(rowsRecorded, 7);
    EXPECT_NE(noTranRecorded.find("row 1: [6] \"Yes\" | [7] \"Same\" | [8] \"Same\" | [9]\n"),
              std::string::npos)
        << noTranRecorded;
}

// Enough names, and definitions of one name, that the record's look-ups grow many times over:
// each chapter lists names of its own, names of every chapter with definitions that come back
// in later chapters, and names whose definition is their name.
TEST_F(GenerateTest, ManyNamesAndDefinitionsGiveTheListsOfTheFullWalk) {
    std::vector<std::string> chapters;
    for (int c = 0; c < 12; ++c) {
        std::vector<std::pair<std::string, std::string>> formats;
        for (int i = 0; i < 20; ++i) {
            std::string shared = "Shared " + std::to_string(i);
            formats.push_back({shared, "text " + std::to_string((c * (i + 1)) % 5)});
            formats.push_back({"Own " + std::to_string(c) + "." + std::to_string(i), "own"});
            if (i % 4 == 0) formats.push_back({"Same " + std::to_string(i + c % 3), ""});
        }
        for (auto& [name, definition] : formats)
            if (definition.empty()) definition = name;
        chapters.push_back("ch" + std::to_string(c) + ".hdoc");
        write(chapters.back(), chapter(formats));
    }
    auto [tranRecorded, noTranRecorded] = collect(chapters, true);
    int tranRows = clientState.rowsAddedByKind[kindIndex(ListKind::Tran)];
    int noTranRows = clientState.rowsAddedByKind[kindIndex(ListKind::NoTran)];
    auto [tranRead, noTranRead] = collect(chapters, false);
    EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::Tran)], tranRows);
    EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::NoTran)], noTranRows);
    auto tableOf = [](const std::string& show) { return show.substr(show.find("  title ")); };
    EXPECT_EQ(tableOf(tranRecorded), tableOf(tranRead));
    EXPECT_EQ(tableOf(noTranRecorded), tableOf(noTranRead));
    // The own names alone are 240 rows; the shared ones came back with comments.
    EXPECT_GT(tranRows, 240);
    EXPECT_NE(tranRecorded.find(".hdoc, ch"), std::string::npos) << tranRecorded;
}

// The heading line is no data row: a format with its name is listed as any other, and leaves the
// heading as it is, with and without the record.
TEST_F(GenerateTest, TheHeadingLineTakesNoPartInTheSearch) {
    struct Case {
        const char* definition;
        const char* row1;
    };
    const Case cases[] = {
        {"English", "row 1: [6] \"Yes\" | [7] \"Variable name\" | [8] \"English\" | [9]\n"},
        {"Name of it", "row 1: [6] \"Yes\" | [7] \"Variable name\" | [8] \"Name of it\" | [9]\n"},
    };
    const std::string heading =
        "row 0: [2] \"Set\" | [3] \"Variable name\" | [4] \"English\" | [5] \"Comment\"\n";
    int number = 0;
    for (const Case& c : cases) {
        std::string file = "only" + std::to_string(++number) + ".hdoc";
        write(file, chapter({{"Variable name", c.definition}}));
        for (bool withRecord : {true, false}) {
            SCOPED_TRACE(std::string(c.definition) + (withRecord ? ", recorded" : ", read"));
            // Each run collects the chapter twice: the second time, the row made the first time
            // is found, and nothing changes.
            resetClientState();
            RecordedRows recorded;
            VsObjectId chapterDoc = open(file);
            for (int run = 0; run < 2; ++run)
                collectDocumentVariables(chapterDoc, true, withRecord ? &recorded : nullptr);
            EXPECT_EQ(clientState.continueFlag, 1);
            EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::Tran)], 1);
            VsObjectId list = clientState.listDocByKind[kindIndex(ListKind::Tran)];
            ASSERT_NE(list, 0u);
            std::string shown = host.show(list);
            EXPECT_NE(shown.find(heading), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.row1), std::string::npos) << shown;
            EXPECT_EQ(shown.find("row 2"), std::string::npos) << shown;
        }
    }
}

// A list that the collection did not make is read once and then kept up to date.
TEST_F(GenerateTest, AnExistingListIsReadOnceAndKeptUpToDate) {
    write("list.hdoc", R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "Variable list",
        "rows": [["Set", "Variable name", "English", "Comment"],
                 ["Yes", "A", "a1", ""], ["Yes", "A", "a2", "old.hdoc"]]}}]}]})");
    write("src.hdoc", chapter({{"X", "x"}}));
    VsObjectId list = open("list.hdoc");
    VsObjectId src = open("src.hdoc");
    RecordedRows recorded;
    for (const char* definition : {"a2", "a1", "a4", "a4", "a2"})
        EXPECT_EQ(recordInList(src, list, "A", definition, kTranTitle, &recorded), list);
    std::string shown = host.show(list);
    EXPECT_NE(shown.find("\"a2\" | [13] \"src.hdoc, src.hdoc, old.hdoc\""), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\"a1\" | [9]\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"a4\" | [17] \"src.hdoc, src.hdoc\""), std::string::npos) << shown;
    EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::Tran)], 1);
}

// A list whose first table has no title: the walk says so, and so does the record's first use.
TEST_F(GenerateTest, AnUntitledTableBeforeTheListFails) {
    write("list.hdoc", R"({"hdoc": 1, "text": [{"content": [{"table": {"columns": 2,
        "rows": [["x", "y"]]}}]}]})");
    write("src.hdoc", chapter({{"A", "a1"}}));
    VsObjectId list = open("list.hdoc");
    VsObjectId src = open("src.hdoc");
    RecordedRows recorded;
    EXPECT_EQ(recordInList(src, list, "A", "a1", kTranTitle, &recorded), list);
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(user.alerts, (std::vector<std::string>{"No table title ! ", "No mil_tableId! "}));
}

// Rows that lack cells are met by the walk as it goes, with or without the record.
TEST_F(GenerateTest, ARowWithoutItsDefinitionCellFailsWhenItsNameIsMet) {
    write("list.hdoc", R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "Variable list",
        "rows": [["Set", "Variable name"], ["Yes", "A"]]}}]}]})");
    write("src.hdoc", chapter({{"A", "a1"}}));
    for (bool withRecord : {false, true}) {
        resetClientState();
        user.alerts.clear();
        VsObjectId list = open("list.hdoc");
        VsObjectId src = open("src.hdoc");
        RecordedRows recorded;
        recordInList(src, list, "A", "a1", kTranTitle, withRecord ? &recorded : nullptr);
        EXPECT_EQ(user.alerts, std::vector<std::string>{"No Cellid! "}) << withRecord;
        EXPECT_EQ(clientState.continueFlag, 0);
    }
}

TEST_F(GenerateTest, DocumentsWithoutFormatsOrWithOnlyBuiltInOnes) {
    write("none.hdoc", R"({"hdoc": 1, "text": ["x"]})");
    write("system.hdoc", R"({"hdoc": 1, "variableFormats": [{"name": "Page Count",
        "definition": "<$lastpagenum>", "system": true}], "text": ["x"]})");
    // Nothing to collect is nothing that failed: the document is passed over.
    for (const char* file : {"none.hdoc", "system.hdoc"}) {
        SCOPED_TRACE(file);
        resetClientState();
        user.alerts.clear();
        collectDocumentVariables(open(file), true);
        EXPECT_TRUE(user.alerts.empty());
        EXPECT_EQ(clientState.continueFlag, 1);
        EXPECT_EQ(clientState.listDocByKind[0], 0u) << "no list document is made";
        EXPECT_EQ(clientState.listDocByKind[1], 0u);
    }

    resetClientState();
    user.alerts.clear();
    collectDocumentVariables(0, true);
    EXPECT_EQ(user.alerts,
              std::vector<std::string>{"Please open a document before invoking this command."});
}

// The host as a list table may answer it: a property that is missing, a row that is not added.
const VsHostServices* hostServicesSeen = nullptr;
int32_t missingId = 0;  // getId of this property fails; 0: none
enum class Added { AsAsked, Nothing, WithoutCells };
Added added = Added::AsAsked;
bool rowJustAdded = false;
VsObjectId addedRow = 0;

int32_t VS_CALL getIdOrMissing(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                               int32_t prop, VsObjectId* out) {
    *out = 0;
    if (prop == missingId) return -4;
    if (prop == HP_FirstCell && added == Added::WithoutCells && obj != 0 && obj == addedRow)
        return -4;
    int32_t status = hostServicesSeen->getId(self, doc, obj, prop, out);
    if (prop == HP_NextRow && rowJustAdded) {
        rowJustAdded = false;
        addedRow = *out;
    }
    return status;
}

VsObjectId GenerateTest::openSourceForStandIns() {
    write("src.hdoc", chapter({{"A", "a1"}}));
    VsObjectId src = open("src.hdoc");
    hostServicesSeen = host.services();
    table.getId = getIdOrMissing;
    return src;
}

int32_t VS_CALL addRowsOrNot(const VsHostServices* self, VsObjectId doc, VsObjectId ref,
                             int32_t position, int32_t count) {
    rowJustAdded = true;
    if (added == Added::Nothing) return 0;
    return hostServicesSeen->addRows(self, doc, ref, position, count);
}

std::string listWith(const std::string& table) {
    return R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "Variable list", )" + table +
           "}}]}]}";
}

// Every way a list table can fail the recording ends it with its messages, continueFlag 0, the
// list document as the result and no row counted.
TEST_F(GenerateTest, EachMissingPartOfTheListTableHasItsMessage) {
    using Strings = std::vector<std::string>;
    const std::string headingOnly =
        listWith(R"("rows": [["Set", "Variable name", "English", "Comment"]])");
    struct Case {
        const char* name;
        std::string list;   // empty: a new list document
        int32_t missingId;  // 0: none
        Added added;
        Strings messages;
    };
    const Case cases[] = {
        {"new table without title",
         "",
         HP_TblTitle,
         Added::AsAsked,
         {"No table title ! ", "No mil_tableId! "}},
        {"new table without rows",
         "",
         HP_FirstRow,
         Added::AsAsked,
         {"No tig_FirstRowId! ", "No mil_tableId! "}},
        {"new table without cells",
         "",
         HP_FirstCell,
         Added::AsAsked,
         {"No tig_FirstRow! ", "No mil_tableId! "}},
        {"new table of one column",
         "",
         HP_NextCell,
         Added::AsAsked,
         {"No cell! ", "No mil_tableId! "}},
        {"a table without rows",
         listWith(R"("columns": 4, "rows": [])"),
         0,
         Added::AsAsked,
         {"No mil_rowId! "}},
        {"a row without column 1",
         listWith(R"("rows": [["Set"], ["Yes"]])"),
         0,
         Added::AsAsked,
         {"No FirstCell! "}},
        {"no last row", headingOnly, HP_LastRow, Added::AsAsked, {"No mil_rowId! "}},
        {"no row added", headingOnly, 0, Added::Nothing, {"No row! "}},
        {"an added row without cells", headingOnly, 0, Added::WithoutCells, {"No FirstCell! "}},
        {"an added row of two cells",
         listWith(R"("rows": [["Set", "Variable name"]])"),
         0,
         Added::AsAsked,
         {"No cell! "}},
    };
    VsObjectId src = openSourceForStandIns();
    table.addRows = addRowsOrNot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetClientState();
        user.alerts.clear();
        VsObjectId list = c.list.empty() ? 0 : openList(c.list);
        missingId = c.missingId;
        added = c.added;
        rowJustAdded = false;
        addedRow = 0;

        VsObjectId result = recordInList(src, list, "A", "a1", kTranTitle);
        missingId = 0;
        EXPECT_EQ(user.alerts, c.messages);
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_NE(result, 0u);
        if (list) {
            EXPECT_EQ(result, list);
        }
        EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::Tran)], 0);
    }
}

int32_t failingGetText = 0;  // the getText call of this number fails; 0: none

int32_t VS_CALL getTextOrFail(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                              int32_t mask, VsTextItemList** out) {
    if (failingGetText != 0 && --failingGetText == 0) return -1;
    return hostServicesSeen->getText(self, doc, obj, mask, out);
}

// A failed read of the list's tables or of their titles is no list without the table: the
// recording ends with its messages and the list keeps the tables it has, with no second one.
TEST_F(GenerateTest, AFailedReadOfTheTablesMakesNoSecondListTable) {
    const std::string listTable =
        R"({"title": "Variable list", "rows": [["Set", "Variable name", "English", "Comment"]]})";
    const std::string otherTable = R"({"title": "Other", "columns": 1, "rows": [["x"]]})";
    auto listOf = [](const std::string& tables) {
        return R"({"hdoc": 1, "text": [{"content": [)" + tables + "]}]}";
    };
    struct Case {
        const char* name;
        std::string list;
        int32_t missingId;       // 0: none
        int32_t failingGetText;  // 0: none
    };
    const Case cases[] = {
        {"first table", listOf("{\"table\": " + listTable + "}"), HP_FirstTbl, 0},
        {"next table", listOf("{\"table\": " + otherTable + "}, {\"table\": " + listTable + "}"),
         HP_NextTbl, 0},
        {"title of the list table", listOf("{\"table\": " + listTable + "}"), 0, 1},
        {"title of a table before it",
         listOf("{\"table\": " + otherTable + "}, {\"table\": " + listTable + "}"), 0, 1},
    };
    VsObjectId src = openSourceForStandIns();
    table.getText = getTextOrFail;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withRecord : {false, true}) {
            SCOPED_TRACE(withRecord ? "recorded" : "read");
            resetClientState();
            user.alerts.clear();
            VsObjectId list = openList(c.list);
            std::string before = host.show(list);
            RecordedRows recorded;
            missingId = c.missingId;
            failingGetText = c.failingGetText;
            VsObjectId result =
                recordInList(src, list, "A", "a1", kTranTitle, withRecord ? &recorded : nullptr);
            missingId = 0;
            failingGetText = 0;
            EXPECT_EQ(result, list);
            EXPECT_EQ(user.alerts,
                      (std::vector<std::string>{"No table title ! ", "No mil_tableId! "}));
            EXPECT_EQ(clientState.continueFlag, 0);
            EXPECT_EQ(host.show(list), before);
            EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::Tran)], 0);
        }
    }
}

// The format's name or definition the host does not give: no row is written with the empty text
// in its place, no list document is made for it, and the message is the read's.
int32_t failingString = 0;  // getString of this property fails; 0: none

int32_t VS_CALL getStringOrFail(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                int32_t prop, char** out) {
    if (prop == failingString) return -3;
    return hostServicesSeen->getString(self, doc, obj, prop, out);
}

TEST_F(GenerateTest, AFormatThatCannotBeReadWritesNoRow) {
    write("src.hdoc", chapter({{"Product", "Widget Pro"}}));
    VsObjectId src = open("src.hdoc");
    hostServicesSeen = host.services();
    table.getString = getStringOrFail;
    for (int32_t failing : {HP_Definition, HP_Name}) {
        SCOPED_TRACE(failing == HP_Name ? "name" : "definition");
        for (bool withRecord : {false, true}) {
            resetClientState();
            user.alerts.clear();
            RecordedRows recorded;
            failingString = failing;
            collectDocumentVariables(src, true, withRecord ? &recorded : nullptr);
            failingString = 0;
            EXPECT_EQ(user.alerts, std::vector<std::string>{"Not gvi_varfmtId"});
            EXPECT_EQ(clientState.continueFlag, 0);
            EXPECT_EQ(clientState.listDocByKind[kindIndex(ListKind::Tran)], 0u);
            EXPECT_EQ(clientState.listDocByKind[kindIndex(ListKind::NoTran)], 0u);
            EXPECT_EQ(clientState.rowsAddedByKind[kindIndex(ListKind::Tran)], 0);
        }
    }
}

}  // namespace
