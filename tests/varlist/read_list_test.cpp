/*
 * Checks the functions that read a list document: finding a table by title, joining a cell's text,
 * stepping to a cell, choosing the column and walking the marked rows. The tests put tables, rows
 * or text items into the fixture under hand-picked ids, call the function and compare what it
 * returns. Failures show in up to three places, so many tests also look at messages() and
 * clientState.continueFlag. Rows are built before the table that lists them, because addTable
 * takes their ids.
 */
#include "varlist/read_list.h"

#include <gtest/gtest.h>

#include "list_fixture.h"
#include "varlist/format.h"

namespace {

using ReadList = ListFixture;

using Strings = std::vector<std::string>;

struct TableCase {
    const char* name;
    std::vector<const char*> titles;  // in document order; null: untitled
    const char* wanted;
    int foundIndex;  // -1: none
    // Compared as exact texts in order, trailing blanks included.
    Strings messages;
};

class FindListTable : public ListFixture, public ::testing::WithParamInterface<TableCase> {};

// A search that fails must return 0 and clear the flag, and one that succeeds must set the flag to
// 1.
TEST_P(FindListTable, FindsTheFirstTableWithExactlyThatTitle) {
    const TableCase& c = GetParam();
    VsObjectId previous = 0;
    std::vector<VsObjectId> tables;
    for (size_t i = 0; i < c.titles.size(); ++i) {
        // Ids run 100, 110, 120, so a wrong pick shows up as a different number. Each table is
        // given its predecessor's id, and the first one gets 0.
        VsObjectId table = 100 + 10 * static_cast<VsObjectId>(i);
        addTable(kList, table, previous, c.titles[i], {});
        tables.push_back(table);
        previous = table;
    }
    // 7 is neither of the two expected outcomes, so the check below proves that the search writes
    // the flag both when it finds a table and when it does not.
    clientState.continueFlag = 7;
    VsObjectId found = findListTable(kList, c.wanted);
    EXPECT_EQ(found, c.foundIndex < 0 ? 0 : tables[c.foundIndex]);
    EXPECT_EQ(clientState.continueFlag, c.foundIndex < 0 ? 0 : 1);
    EXPECT_EQ(messages(), c.messages);
}

// An untitled table ends the search when it comes before the match: in UntitledBetween the third
// title fits, yet nothing is found. After the match it is not reached and leaves no message.
// Titled tables that merely fail to match give no message either.
INSTANTIATE_TEST_SUITE_P(
    Titles, FindListTable,
    ::testing::Values(
        TableCase{"NoTable", {}, "Variable list", -1, {"No table! "}},
        TableCase{"Only", {"Variable list"}, "Variable list", 0, {}},
        TableCase{"AfterOthers", {"Other", "No trans", "Variable list"}, "Variable list", 2, {}},
        TableCase{"FirstOfTwo", {"No trans", "No trans"}, "No trans", 0, {}},
        TableCase{"TrailingBlank", {"Variable list "}, "Variable list", -1, {}},
        TableCase{"LetterCase", {"variable list"}, "Variable list", -1, {}},
        TableCase{"UntitledFirst",
                  {nullptr, "Variable list"},
                  "Variable list",
                  -1,
                  {"No table title ! "}},
        TableCase{"UntitledAfterTheMatch", {"Variable list", nullptr}, "Variable list", 0, {}},
        TableCase{"UntitledBetween",
                  {"Other", nullptr, "No trans"},
                  "No trans",
                  -1,
                  {"No table title ! "}}),
    [](const auto& info) { return std::string(info.param.name); });

// The anchor and the string item with null text add nothing, so "Wid", "get" and " name" join
// without a gap.
TEST_F(ReadList, CellTextJoinsTheStringItemsOnly) {
    host.texts[{kList, 50}] = {
        VsTextItem{0, VS_TI_STRING, const_cast<char*>("Wid"), 0},
        VsTextItem{3, VS_TI_MARKER_ANCHOR, nullptr, 77},
        VsTextItem{4, VS_TI_STRING, const_cast<char*>("get"), 0},
        VsTextItem{7, VS_TI_STRING, nullptr, 0},
        VsTextItem{7, VS_TI_STRING, const_cast<char*>(" name"), 0},
    };
    EXPECT_EQ(cellText(kList, 50), "Widget name");
    EXPECT_EQ(host.log.back(), "getText(1,50,1)");  // string items only
    EXPECT_EQ(cellText(kList, 51), "");             // no text at all
    // The same cell was readable a moment ago, so a caller cannot tell a failed read from an empty
    // cell by the result alone.
    host.failAll = -3;
    EXPECT_EQ(cellText(kList, 50), "");  // unreadable
}

// "English" stands at index 3 here, so a search by heading text would pick another column than the
// fixed one.
TEST_F(ReadList, EnglishColumnIsTwoWhateverTheHeadings) {
    VsObjectId header = addRow(kList, 200, {"Set", "Variable name", "Deutsch", "English"});
    EXPECT_EQ(englishColumn(kList, header), kEnglishColumn);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(englishColumn(kList, 300), 0);  // a row without cells
    EXPECT_EQ(messages(), Strings{"No cell! "});
    EXPECT_EQ(clientState.continueFlag, 0);
}

// The fixture numbers cells from the row's id plus one: row 200 has cells 201, 202 and 203. An
// index past the last cell and an unknown row both give 0.
TEST_F(ReadList, CellAtStepsFromTheFirstCell) {
    VsObjectId row = addRow(kList, 200, {"Yes", "Name", "Text"});
    EXPECT_EQ(cellAt(kList, row, 0), 201u);
    EXPECT_EQ(cellAt(kList, row, 2), 203u);
    EXPECT_EQ(cellAt(kList, row, 3), 0u);
    EXPECT_EQ(cellAt(kList, 999, 0), 0u);
}

TEST_F(ReadList, WalkHandsOverTheRowsMarkedExactlyYesInOrder) {
    VsObjectId header = addRow(kList, 200, {"Set", "Variable name"});
    std::vector<VsObjectId> rows = {header};
    const char* marks[] = {"Yes", "yes", "Yes ", "", " Yes", "No", "Yes"};
    // Steps of 10 leave room for the cell ids. The exact marks stand at i = 0 and i = 6, which
    // gives rows 300 and 360.
    for (int i = 0; i < 7; ++i) rows.push_back(addRow(kList, 300 + 10 * i, {marks[i], "x"}));
    addTable(kList, 100, 0, "Variable list", rows);
    std::vector<VsObjectId> seen;
    EXPECT_TRUE(walkMarkedRows(kList, header, [&](VsObjectId row) {
        seen.push_back(row);
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<VsObjectId>{300, 360}));
    EXPECT_TRUE(messages().empty());
}

// Rows are not checked in advance: 300 has already been handed over when 400 fails, and 500 is not
// reached.
TEST_F(ReadList, WalkStopsAtARowWithoutCellsAfterTheRowsBefore) {
    VsObjectId header = addRow(kList, 200, {"Set"});
    VsObjectId first = addRow(kList, 300, {"Yes"});
    VsObjectId empty = 400;  // no cells
    VsObjectId after = addRow(kList, 500, {"Yes"});
    addTable(kList, 100, 0, "Variable list", {header, first, empty, after});
    std::vector<VsObjectId> seen;
    EXPECT_FALSE(walkMarkedRows(kList, header, [&](VsObjectId row) {
        seen.push_back(row);
        return true;
    }));
    EXPECT_EQ(seen, std::vector<VsObjectId>{first});
    EXPECT_EQ(messages(), Strings{"No cell! "});
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(ReadList, WalkWithoutDataRowsSaysNoRow) {
    VsObjectId header = addRow(kList, 200, {"Set"});
    addTable(kList, 100, 0, "Variable list", {header});
    bool visited = false;
    // The assignment also returns true, so a false result cannot come from the visitor.
    EXPECT_FALSE(walkMarkedRows(kList, header, [&](VsObjectId) { return visited = true; }));
    EXPECT_FALSE(visited);
    EXPECT_EQ(messages(), Strings{"No row! "});
    EXPECT_EQ(listHeaderRow(kList, 999), 0u);  // a table without rows
    EXPECT_EQ(messages(), (Strings{"No row! ", "No row! "}));
}

// The visitor's first answer is 1 < 1, which is false, so row 400 is not visited. The walk returns
// false as it does for a failure, but without a message.
TEST_F(ReadList, WalkEndsWhenTheVisitorSaysSo) {
    VsObjectId header = addRow(kList, 200, {"Set"});
    VsObjectId a = addRow(kList, 300, {"Yes"});
    VsObjectId b = addRow(kList, 400, {"Yes"});
    addTable(kList, 100, 0, "Variable list", {header, a, b});
    int visits = 0;
    EXPECT_FALSE(walkMarkedRows(kList, header, [&](VsObjectId) { return ++visits < 1; }));
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(messages().empty());
}

}  // namespace
