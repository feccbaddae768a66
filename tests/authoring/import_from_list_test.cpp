// importFromList against the fake host: the failures that a well-formed document never shows
// (a host that adds no row, a row short of cells, a dialog or item that does not open, a format
// the host will not make), each ending the import at once with its own message.
#include "authoring/import_from_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "list_fixture.h"

namespace {

using Strings = std::vector<std::string>;

constexpr VsObjectId kTable = 10;
constexpr VsObjectId kHeader = 20;
constexpr VsObjectId kRow = 30;     // the list's one data row
constexpr VsObjectId kNewRow = 40;  // the row the host adds

// What the replaced services do in the running test.
int newRowCells = 3;  // -1: the host adds no row
bool refuseFormats = false;
bool refuseResource = false;
std::deque<int> listLookupsFailing;  // the n-th look-ups of the list item (1-based) that fail
int listLookups = 0;
bool textBoxMissing = false;

int32_t VS_CALL addingRows(const VsHostServices*, VsObjectId doc, VsObjectId row, int32_t,
                           int32_t) {
    fake::Host& h = *fake::Host::current;
    if (newRowCells < 0) return 0;
    h.ids[{doc, row, HP_NextRow}] = kNewRow;
    for (int i = 0; i < newRowCells; ++i) {
        VsObjectId cell = kNewRow + 1 + static_cast<VsObjectId>(i);
        h.ids[{doc, i == 0 ? kNewRow : cell - 1, i == 0 ? HP_FirstCell : HP_NextCell}] = cell;
    }
    return 0;
}

int32_t VS_CALL refusingFormats(const VsHostServices* s, VsObjectId doc, int32_t type,
                                const char* name, VsObjectId* out) {
    if (refuseFormats) return -1;
    return fake::Host::current->services()->newNamedObject(s, doc, type, name, out);
}

int32_t VS_CALL openingResource(const VsHostServices* s, int32_t type, const char* name,
                                VsObjectId* out) {
    if (refuseResource) return -45;
    return fake::Host::current->services()->openResource(s, type, name, out);
}

int32_t VS_CALL findingItems(const VsHostServices* s, VsObjectId dialog, int32_t index,
                             VsObjectId* out) {
    if (index == 1 && ++listLookups == (listLookupsFailing.empty() ? 0 : listLookupsFailing[0]))
        return -3;
    if (index == 2 && textBoxMissing) return -3;
    return fake::Host::current->services()->dialogItem(s, dialog, index, out);
}

// Every showing of dialog 3 ends with "Set", the first name still chosen.
int32_t VS_CALL pressingSet(const VsHostServices*, int32_t, VsObjectId) {
    clientState.lastDialogItem = 3;
    return 0;
}

class ImportFailures : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        newRowCells = 3;
        refuseFormats = refuseResource = textBoxMissing = false;
        listLookupsFailing.clear();
        listLookups = 0;
        services().addRows = addingRows;
        services().newNamedObject = refusingFormats;
        services().openResource = openingResource;
        services().dialogItem = findingItems;
        services().modalDialog = pressingSet;

        // A remembered "No trans" list with the heading line and one row.
        clientState.listDocByKind[1] = kList;
        host.strings[{0, kList, HP_Name}] = "list.hdoc";
        addRow(kList, kHeader, {"Set", "Variable name", "English", "Comment"});
        addRow(kList, kRow, {"Yes", "OKName", "OK", ""});
        addTable(kList, kTable, 0, "No trans", {kHeader, kRow});
        host.ids[{kList, kTable, HP_LastRow}] = kRow;
    }

    // The texts written into the list, as "cell:text".
    Strings written() const {
        Strings texts;
        for (const std::string& line : host.log)
            if (line.rfind("addText(1,", 0) == 0)
                texts.push_back(line.substr(10, line.size() - 11));
        return texts;
    }
    bool made(const std::string& name) const {
        return host.named.count({kTarget, HO_VarFmt, name}) != 0;
    }
};

TEST_F(ImportFailures, ANewRowThatCannotBeWrittenLeavesTheFormat) {
    struct Case {
        const char* name;
        bool noLastRow;
        int cells;
        const char* message;  // null: none
        Strings written;
    };
    const Case cases[] = {
        {"complete", false, 3, nullptr, {"41:0,Yes", "42:0,Apply", "43:0,Apply"}},
        {"more cells than three", false, 4, nullptr, {"41:0,Yes", "42:0,Apply", "43:0,Apply"}},
        {"no last row", true, 3, "rowId error! ", {}},
        {"the host adds no row", false, -1, "add rowId error! ", {}},
        {"a row without cells", false, 0, "cellId error! ", {}},
        {"one cell", false, 1, "var_cellId error! ", {"41:0,Yes"}},
        {"two cells", false, 2, "var_cellId error! ", {"41:0,Yes", "42:0,Apply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Nothing of the row the host added for the case before.
        std::erase_if(host.ids, [](const auto& entry) {
            auto [doc, obj, prop] = entry.first;
            return (obj == kRow && prop == HP_NextRow) || obj >= kNewRow;
        });
        host.log.clear();
        host.alerts.clear();
        host.named.clear();
        if (c.noLastRow) host.ids.erase({kList, kTable, HP_LastRow});
        newRowCells = c.cells;

        ObjectId format = importFromList(kTarget, "Apply", ListKind::NoTran);
        EXPECT_TRUE(made("Apply")) << "the format stays";
        EXPECT_EQ(written(), c.written);
        if (c.message) {
            EXPECT_EQ(messages(), Strings{c.message});
            EXPECT_EQ(format, 0u);
            EXPECT_EQ(clientState.continueFlag, 0);
        } else {
            EXPECT_TRUE(messages().empty());
            EXPECT_NE(format, 0u);
            EXPECT_EQ(clientState.continueFlag, 1);
            EXPECT_EQ(host.strings[fake::Key(kTarget, format, HP_Definition)], "Apply");
        }
    }
}

TEST_F(ImportFailures, ListRowsThatComeRoundAgainEndTheImport) {
    // The data row links back to itself, then through the heading line back to it.
    for (VsObjectId back : {kRow, kHeader}) {
        SCOPED_TRACE(back);
        SetUp();
        host.alerts.clear();
        host.ids[{kList, kRow, HP_NextRow}] = back;
        EXPECT_EQ(importFromList(kTarget, "Apply", ListKind::NoTran), 0u);
        EXPECT_EQ(messages(), Strings{"No cell! "});
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_FALSE(made("Apply"));
        EXPECT_TRUE(written().empty());
    }
}

TEST_F(ImportFailures, ANameTheTargetHasOrTheHostRefuses) {
    host.named[{kTarget, HO_VarFmt, "Apply"}] = 77;
    EXPECT_EQ(importFromList(kTarget, "Apply", ListKind::NoTran), 0u);
    EXPECT_EQ(messages(), Strings{"Variable name error.(registered)! "});
    EXPECT_TRUE(written().empty());

    host.alerts.clear();
    host.named.clear();
    refuseFormats = true;
    EXPECT_EQ(importFromList(kTarget, "Apply", ListKind::NoTran), 0u);
    EXPECT_EQ(messages(), Strings{"varfmtId error! "});
    EXPECT_TRUE(written().empty()) << "no row for a format that was not made";
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(ImportFailures, AHeadingLineWithoutCellsHasNoDefinitionColumn) {
    host.ids.erase({kList, kHeader, HP_FirstCell});
    EXPECT_EQ(importFromList(kTarget, "Apply", ListKind::NoTran), 0u);
    EXPECT_EQ(messages(), (Strings{"No cell! ", "Not location! "}));
}

TEST_F(ImportFailures, TheChoosingDialogFails) {
    struct Case {
        const char* name;
        bool noResource, noTextBox;
        int failingListLookup;
        const char* message;
    };
    const Case cases[] = {
        {"no dialog resource", true, false, 0, "Unable to open dialog resource."},
        {"no list before the run", false, false, 1, "Unable to open dialog item."},
        {"no text box", false, true, 0, "itemId error! "},
        {"no list after the run", false, false, 2, "itemId error! "},
        {"no list when the choice is read", false, false, 3, "itemId error! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host.log.clear();
        host.alerts.clear();
        refuseResource = c.noResource;
        textBoxMissing = c.noTextBox;
        if (c.failingListLookup) listLookupsFailing = {c.failingListLookup};

        EXPECT_EQ(importFromList(kTarget, "OK", ListKind::NoTran), 0u);
        EXPECT_EQ(messages(), Strings{c.message});
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_FALSE(made("OKName"));
        EXPECT_TRUE(written().empty()) << "the row's mark is not touched";
    }
}

int32_t VS_CALL showingNothing(const VsHostServices*, int32_t, VsObjectId) {
    return -1;
}

TEST_F(ImportFailures, ADialogTheHostCannotShowIsNotActedOn) {
    // "Set" is the item an earlier dialog recorded last.
    services().modalDialog = showingNothing;
    clientState.lastDialogItem = 3;
    EXPECT_EQ(importFromList(kTarget, "OK", ListKind::NoTran), 0u);
    EXPECT_FALSE(made("OKName"));
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(ImportFailures, AChosenNameTheHostWillNotMake) {
    refuseFormats = true;
    EXPECT_EQ(importFromList(kTarget, "OK", ListKind::NoTran), 0u);
    EXPECT_EQ(messages(), Strings{"Used varfmtId! "});
    EXPECT_TRUE(written().empty());

    // The same list with a host that makes it: the chosen row is marked.
    host.alerts.clear();
    refuseFormats = false;
    ObjectId format = importFromList(kTarget, "OK", ListKind::NoTran);
    EXPECT_NE(format, 0u);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(written(), Strings{"31:0,Yes"});
    EXPECT_EQ(host.strings[fake::Key(kTarget, format, HP_Definition)], "OK");
}

int32_t VS_CALL refusingDefinitions(const VsHostServices* s, VsObjectId doc, VsObjectId obj,
                                    int32_t prop, const char* value) {
    if (prop == HP_Definition) return -43;
    return fake::Host::current->services()->setString(s, doc, obj, prop, value);
}

// A definition the host will not take leaves no format without it, on both ways of the import: a
// name chosen among the list's rows and a name the list did not know; neither marks nor writes a
// row.
TEST_F(ImportFailures, ADefinitionTheHostRefusesLeavesNoFormat) {
    struct Case {
        const char* text;
        const char* name;  // the format the import makes
        const char* message;
    };
    const Case cases[] = {
        {"OK", "OKName", "Used varfmtId! "},
        {"Apply", "Apply", "varfmtId error! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        host.log.clear();
        host.alerts.clear();
        host.deleted.clear();
        services().setString = refusingDefinitions;
        EXPECT_EQ(importFromList(kTarget, c.text, ListKind::NoTran), 0u);
        EXPECT_EQ(messages(), Strings{c.message});
        EXPECT_EQ(clientState.continueFlag, 0);
        ASSERT_TRUE(made(c.name)) << "the host made it";
        VsObjectId format = host.named[{kTarget, HO_VarFmt, c.name}];
        EXPECT_EQ(host.deleted, (std::vector<std::pair<VsObjectId, VsObjectId>>{{kTarget, format}}))
            << "and it was deleted again";
        EXPECT_TRUE(written().empty());
    }
}

}  // namespace
