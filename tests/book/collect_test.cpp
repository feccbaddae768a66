// Command 13 inside hostsim: the outcome message of the sort phase, and failures of the host while
// the lists are made.
#include "book/collect.h"

#include "tests/support/host_fixture.h"
#include "varlist/format.h"
#include "varlist/read_list.h"

namespace {

const VsHostServices* realServices = nullptr;
int selectionCalls = 0;
std::vector<int> failingSelections;  // which selectTableCells calls fail, counted from 1

int32_t VS_CALL selectOrFail(const VsHostServices* self, VsObjectId doc, VsObjectId table,
                             int32_t top, int32_t bottom, int32_t left, int32_t right) {
    ++selectionCalls;
    for (int n : failingSelections)
        if (n == selectionCalls) return -43;
    return realServices->selectTableCells(self, doc, table, top, bottom, left, right);
}

int32_t VS_CALL noDocument(const VsHostServices*, int32_t, int32_t, int32_t, int32_t, int32_t,
                           int32_t, int32_t, int32_t, int32_t, int32_t, VsObjectId*) {
    return -1;
}

int32_t VS_CALL noTable(const VsHostServices*, VsObjectId, const char*, int32_t, int32_t, int32_t,
                        int32_t, const VsTextLoc*, VsObjectId*) {
    return -1;
}

class CollectTest : public testsupport::HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        realServices = host.services();
        selectionCalls = 0;
        failingSelections.clear();
        table.selectTableCells = selectOrFail;
        user.alertAnswers = {1};  // "Used only?": No
    }
    // The messages after the question.
    std::vector<std::string> messages() const {
        return {user.alerts.begin() + 1, user.alerts.end()};
    }
    // The name column of a list, heading line first (read after the checks of continueFlag).
    std::string names(ListKind kind) {
        VsObjectId list = generated[kindIndex(kind)];
        if (list == 0) return "";
        VsObjectId listTable = findListTable(list, listTitle(kind));
        std::string out;
        for (VsObjectId row = hostGetId(list, listTable, HP_FirstRow); row != 0;
             row = hostGetId(list, row, HP_NextRow))
            out += cellText(list, cellAt(list, row, kNameColumn)) + ";";
        return out;
    }
    // Runs the command and keeps the two lists it made (the command forgets them at its end).
    void collect() {
        collectBookVariables();
        generated.clear();
        for (const hostsim::OpenFile& f : host.openFiles())
            if (f.path.empty()) generated.push_back(f.id);
        // The lists are made in the order their first formats are met; these books meet a
        // "Variable list" format first.
        while (generated.size() < 2) generated.push_back(0);
    }
    std::vector<VsObjectId> generated;
};

TEST_F(CollectTest, TheOutcomeNamesTheListsWhoseSelectionFailed) {
    write("a.hdoc", chapter({{"Zeta", "z"}, {"Alpha", "a"}, {"Same", "Same"}, {"Other", "Other"}}));
    write("book.hbook", book({"a.hdoc"}));
    struct Case {
        std::vector<int> failing;  // 1: the "No trans" selection, 2: the "Variable list" one
        const char* message;
        const char* tranNames;
        const char* noTranNames;
    };
    const Case cases[] = {
        {{}, "Processing ended.", "Variable name;Alpha;Zeta;", "Variable name;Other;Same;"},
        {{1},
         "Processing ended. (cannot sort notran)",
         "Variable name;Alpha;Zeta;",
         "Variable name;Same;Other;"},
        {{2},
         "Processing ended. (cannot sort tran)",
         "Variable name;Zeta;Alpha;",
         "Variable name;Other;Same;"},
        {{1, 2},
         "Processing ended. (cannot sort)",
         "Variable name;Zeta;Alpha;",
         "Variable name;Same;Other;"},
    };
    for (const Case& c : cases) {
        user.alerts.clear();
        user.alertAnswers = {1};
        selectionCalls = 0;
        failingSelections = c.failing;
        resetClientState();
        // Each case on the book as it is on disk: what the last case opened is closed.
        for (const hostsim::OpenFile& f : host.openFiles()) host.model().forget(f.id);
        open("book.hbook");
        collect();
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.message;
        EXPECT_EQ(names(ListKind::Tran), c.tranNames) << c.message;
        EXPECT_EQ(names(ListKind::NoTran), c.noTranNames) << c.message;
        EXPECT_EQ(clientState.continueFlag, 1);
        EXPECT_EQ(clientState.settingChoice, 2);
        EXPECT_EQ(clientState.listDocByKind[0], 0u);
        EXPECT_EQ(clientState.listDocByKind[1], 0u);
    }
}

// A kind that collected nothing has no list: the other is sorted and its outcome shown.
TEST_F(CollectTest, AKindWithoutRowsIsLeftOutOfTheSortPhase) {
    write("a.hdoc", chapter({{"Zeta", "z"}, {"Alpha", "a"}}));
    write("book.hbook", book({"a.hdoc"}));
    open("book.hbook");
    failingSelections = {1};  // the only selection, the "Variable list"'s
    collect();
    EXPECT_EQ(selectionCalls, 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Processing ended. (cannot sort tran)"});
    EXPECT_EQ(generated[1], 0u) << "no \"No trans\" list is made";
}

TEST_F(CollectTest, ABookWithoutUserFormatsMakesNoListAndEndsNormally) {
    write("a.hdoc", R"({"hdoc": 1, "variableFormats": [{"name": "Page Count",
        "definition": "<$lastpagenum>", "system": true}], "text": ["x"]})");
    write("book.hbook", book({"a.hdoc"}));
    open("book.hbook");
    collect();
    EXPECT_EQ(selectionCalls, 0);
    EXPECT_EQ(generated[0], 0u);
    EXPECT_EQ(messages(), std::vector<std::string>{"Processing ended."});
}

TEST_F(CollectTest, NoListDocumentEndsTheCommandWithoutSorting) {
    write("a.hdoc", chapter({{"Zeta", "z"}}));
    write("book.hbook", book({"a.hdoc"}));
    VsObjectId bookId = open("book.hbook");
    table.newCustomDocument = noDocument;
    collect();
    EXPECT_EQ(messages(), std::vector<std::string>{"No NewDocument! "});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(selectionCalls, 0);
    EXPECT_EQ(host.model().book(bookId)->stored.count(32), 0u) << "the closing work is skipped";
    EXPECT_EQ(host.model().displaying, 1);
}

TEST_F(CollectTest, NoListTableEndsTheCommandAndTheDocumentStays) {
    write("a.hdoc", chapter({{"Zeta", "z"}}));
    write("book.hbook", book({"a.hdoc"}));
    open("book.hbook");
    table.newTable = noTable;
    collect();
    EXPECT_EQ(messages(), (std::vector<std::string>{"No Nwetable! ", "No mil_tableId! "}));
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_NE(generated[0], 0u) << "the new list document stays open";
    EXPECT_EQ(clientState.listDocByKind[0], 0u) << "and is not taken for a chosen list later";
}

}  // namespace
