// The command dispatcher and the dialog-event routing.
#include "client/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "apply/find_and_set.h"
#include "authoring/create_from_selection.h"
#include "authoring/import_from_list.h"
#include "client/dialog_events.h"
#include "client/host/services.h"
#include "client/state.h"
#include "fake_host.h"
#include "varlist/language_dialog.h"

namespace {

// The services table lives inside the fixture's own host, so TearDown has to disconnect it before
// the host is destroyed. A new host per test also means that the log, the alerts and the closed
// dialogs start empty, and the reset keeps a flag or dialog id from an earlier test out of the
// next one.
class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostConnect(host.services());
        resetClientState();
    }
    void TearDown() override { hostConnect(nullptr); }
    fake::Host host;
};

TEST_F(DispatchTest, NumbersWithoutAnOperationDoNothingAtAll) {
    // Numbers outside the table.
    const int numbers[] = {0, 5, 6, 15, 16, 17, 18, 19, 22, 23, 54, 56, 64, 66, 67, 1000, -1, -9};
    // The flag is preset to 0 and the dialog id to 42 so that both outcomes show: the flag is put
    // to 1 even for a number that has no row, while the open dialog keeps its id because no close
    // step runs.
    for (int n : numbers) {
        clientState.continueFlag = 0;
        clientState.dialogId = 42;
        dispatchCommand(n);
        EXPECT_TRUE(host.log.empty()) << n << ": " << (host.log.empty() ? "" : host.log[0]);
        EXPECT_EQ(clientState.continueFlag, 1) << n;
        EXPECT_EQ(clientState.dialogId, 42u) << n;
        host.log.clear();
    }
}

// The order of the rows counts as well as their content, because the two lists are compared index
// by index. A new command needs its row in both.
TEST_F(DispatchTest, TheTableIsComplete) {
    struct Row {
        int number;
        const char* confirmation;
        int argument;
        bool closes;
        bool reports;
    };
    const Row expected[] = {
        {1, "[Auto Set Var(Tran) <= list] Start?", 0, true, true},
        {2, "[Auto Set Var(NoTran) <= list] Start?", 1, true, true},
        {3, nullptr, 0, true, false},
        {4, nullptr, 1, true, false},
        {7, "[Set VarSetting <= list] Start?", 0, true, true},
        {8, nullptr, 0, true, true},
        {9, nullptr, 0, true, true},
        {10, "[Delete Color] Start?", 0, false, true},
        {11, nullptr, 0, false, false},
        {12, "[B Set Variable in Book] Start?", 0, true, true},
        {13, "[B Get Variable in Book] Start?", 0, true, false},
        {14, "[B Delete Variable (not used)] Start?", 0, true, true},
        {20, nullptr, 0, true, false},
        {21, nullptr, 1, true, false},
        {55, nullptr, 0, false, false},
        {65, nullptr, 0, false, false},
    };
    auto table = commandTable();
    // This stops the test on a size mismatch, since the loop below uses the table's size to index
    // the expected rows.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& want = expected[i];
        const CommandRow& row = table[i];
        EXPECT_EQ(row.number, want.number);
        // A null confirmation marks a row that asks nothing, so the two kinds of row are checked
        // apart.
        if (want.confirmation) {
            ASSERT_NE(row.confirmation, nullptr) << want.number;
            EXPECT_STREQ(row.confirmation, want.confirmation) << want.number;
        } else {
            EXPECT_EQ(row.confirmation, nullptr) << want.number;
        }
        EXPECT_EQ(row.argument, want.argument) << want.number;
        EXPECT_EQ(row.closesDialog, want.closes) << want.number;
        EXPECT_EQ(row.reportsEnd, want.reports) << want.number;
    }
    // Every row of the table has its operation.
    for (const CommandRow& row : table) EXPECT_NE(findCommand(row.number), nullptr) << row.number;
}

// ---- The steps of a row, with a test operation
// ---------------------------------------------------

int operationRuns = 0;
// No row passes -1, so this value means that the operation has not run.
int operationArgument = -1;
// What the operation leaves in the continue flag: 1 for completed, 0 for failed, 2 for stopped.
int operationSetsFlag = 1;
// Zero leaves the client's dialog id alone; any other value is stored there as if the operation
// had opened that dialog.
ObjectId operationOpensDialog = 0;

// It returns true whatever happens, so a failure or a stop is told through the continue flag
// alone. The tests below depend on this: the completion message has to follow the flag, not the
// return value.
bool testOperation(int argument) {
    ++operationRuns;
    operationArgument = argument;
    clientState.continueFlag = operationSetsFlag;
    if (operationOpensDialog) clientState.dialogId = operationOpensDialog;
    return true;
}

bool throwingOperation(int argument) {
    testOperation(argument);
    throw std::runtime_error("inside the operation");
}

// The operation's settings are globals and outlive a test, so they are put back before each one.
// The base SetUp has to be called by hand, because this override replaces it and the host would
// otherwise stay disconnected.
class RowStepsTest : public DispatchTest {
  protected:
    void SetUp() override {
        DispatchTest::SetUp();
        operationRuns = 0;
        operationArgument = -1;
        operationSetsFlag = 1;
        operationOpensDialog = 0;
    }
};

TEST_F(RowStepsTest, ADeclinedConfirmationEndsTheCommandSilently) {
    // Answer 0 is the one that accepts; a second or third button and a negative answer all
    // decline. Dialog 9 is open and the row asks for a close, yet nothing is closed, since
    // declining leaves before that step and puts the flag from 1 to 2.
    for (int answer : {1, 2, -1}) {
        host.alerts.clear();
        host.alertAnswers = {answer};
        clientState.dialogId = 9;
        clientState.continueFlag = 1;
        runCommand({1, "[Auto Set Var(Tran) <= list] Start?", testOperation, 0, true, true});
        EXPECT_EQ(operationRuns, 0) << answer;
        ASSERT_EQ(host.alerts.size(), 1u) << answer;
        EXPECT_EQ(host.alerts[0].message, "[Auto Set Var(Tran) <= list] Start?");
        EXPECT_EQ(host.alerts[0].kind, ALERT_Confirm);
        EXPECT_TRUE(host.closed.empty()) << answer;
        EXPECT_EQ(clientState.continueFlag, 2) << answer;
    }
}

TEST_F(RowStepsTest, AnOperationThatThrowsHasItsDialogClosedAndNothingReported) {
    // Whether or not the row closes the dialog on its ordinary way out.
    for (bool closes : {true, false}) {
        SCOPED_TRACE(closes ? "a row that closes" : "a row that does not close");
        host.closed.clear();
        host.alerts.clear();
        operationOpensDialog = 17;
        EXPECT_THROW(runCommand({3, nullptr, throwingOperation, 0, closes, true}),
                     std::runtime_error);
        ASSERT_EQ(host.closed.size(), 1u);
        EXPECT_EQ(host.closed[0], (std::pair<VsObjectId, int32_t>{17, 1}));
        EXPECT_EQ(clientState.dialogId, 0u);
        EXPECT_TRUE(host.alerts.empty()) << "no completion message";
    }
}

TEST_F(RowStepsTest, AnAcceptedConfirmationRunsTheOperationAndEnds) {
    host.alertAnswers = {0};
    // The dialog id appears while the operation runs, so the close step must read it afterwards.
    // An id taken before the call would be 0 and dialog 17 would stay open.
    operationOpensDialog = 17;
    runCommand({2, "[Auto Set Var(NoTran) <= list] Start?", testOperation, 1, true, true});
    EXPECT_EQ(operationRuns, 1);
    EXPECT_EQ(operationArgument, 1);
    ASSERT_EQ(host.closed.size(), 1u);
    EXPECT_EQ(host.closed[0], (std::pair<VsObjectId, int32_t>{17, 1}));
    EXPECT_EQ(clientState.dialogId, 0u);
    ASSERT_EQ(host.alerts.size(), 2u);
    EXPECT_EQ(host.alerts[1].message, "Processing ended.");
    EXPECT_EQ(host.alerts[1].kind, ALERT_Note);
    // Close comes before the completion message.
    std::vector<std::string> order;
    // The prefixes pick out closes and notes. The confirmation is logged with another kind, so it
    // drops out and two lines remain to compare.
    for (const std::string& line : host.log)
        if (line.rfind("close", 0) == 0 || line.rfind("alert(3", 0) == 0) order.push_back(line);
    EXPECT_EQ(order, (std::vector<std::string>{"close(17,1)", "alert(3,Processing ended.)"}));
}

TEST_F(RowStepsTest, WhatFollowsTheOperation) {
    struct Case {
        const char* name;
        bool closes, reports;
        int flagAfter;
        ObjectId dialog;
        bool expectClose, expectEnded;
    };
    // A close is expected when the row asks for it and a dialog is open, whatever the flag says.
    // The message is expected when the row reports and the flag is 1. In "failed", flag 0 with
    // dialog 5 gives a close and no message; in "no dialog open", flag 1 with dialog 0 gives the
    // message and no close.
    const Case cases[] = {
        {"completed", true, true, 1, 5, true, true},
        {"failed", true, true, 0, 5, true, false},
        {"stopped", true, true, 2, 5, true, false},
        {"no dialog open", true, true, 1, 0, false, true},
        {"no close step", false, true, 1, 5, false, true},
        {"no completion step", true, false, 1, 5, true, false},
        {"neither step", false, false, 1, 5, false, false},
    };
    for (const Case& c : cases) {
        // A host per case keeps the closes and alerts of one case from counting in the next. It
        // must be connected before the command runs, in place of the fixture's host.
        fake::Host fresh;
        hostConnect(fresh.services());
        resetClientState();
        operationSetsFlag = c.flagAfter;
        operationOpensDialog = c.dialog;
        runCommand({3, nullptr, testOperation, 0, c.closes, c.reports});
        EXPECT_EQ(!fresh.closed.empty(), c.expectClose) << c.name;
        // The empty check comes first because back() on an empty list is undefined.
        bool ended = !fresh.alerts.empty() && fresh.alerts.back().message == "Processing ended.";
        EXPECT_EQ(ended, c.expectEnded) << c.name;
        // The id is cleared by the close step and by nothing else: "no close step" ends with
        // dialog 5 still remembered.
        EXPECT_EQ(clientState.dialogId, c.expectClose ? 0u : c.dialog) << c.name;
    }
}

TEST_F(RowStepsTest, ARowWithoutOperationDoesNothingEvenWithAQuestion) {
    // The operation is looked at before the question is put, so the user is not asked to confirm
    // something that cannot run.
    runCommand({1, "[Auto Set Var(Tran) <= list] Start?", nullptr, 0, true, true});
    EXPECT_TRUE(host.log.empty()) << "not even the question";
}

TEST_F(RowStepsTest, AClosedDialogIsNotClosedAgainByTheNextCommand) {
    operationOpensDialog = 2002;
    runCommand({3, nullptr, testOperation, 0, true, false});
    ASSERT_EQ(host.closed.size(), 1u);
    // Document 5 has a single format, 11, which is a system one. Command 9 therefore finds nothing
    // to delete and completes without opening a dialog, although its row has a close step. A
    // second close could then come only from a remembered 2002.
    host.ids[fake::Key(0, 0, HP_ActiveDocument)] = 5;
    host.ids[fake::Key(0, 5, HP_FirstVarFmt)] = 11;
    host.ints[fake::Key(5, 11, HP_IsSystemFmt)] = 1;
    dispatchCommand(9);
    EXPECT_EQ(host.closed.size(), 1u) << "command 9 opened no dialog";
    ASSERT_FALSE(host.alerts.empty());
    EXPECT_EQ(host.alerts.back().message, "Processing ended.");
}

int dialogClosesRefused = 0;  // so many closes fail before the host carries one out

// It takes the place of the close service, which is a plain function pointer and can carry no
// state, hence the global counter. A refused call returns before it reaches the fake host and so
// is missing from host.closed.
int32_t VS_CALL refusingDialogCloses(const VsHostServices* s, VsObjectId obj, int32_t flags) {
    if (dialogClosesRefused > 0) {
        --dialogClosesRefused;
        return -1;
    }
    return fake::Host::current->services()->close(s, obj, flags);
}

// A dialog close that the host does not carry out is asked for once more, and only once; the
// dialog is forgotten either way, so that the next command does not close it again.
TEST_F(RowStepsTest, ADialogWhoseCloseFailsIsClosedOnTheSecondAsking) {
    // Copying the table replaces one service and leaves the fake host's own table as it was. The
    // copy has to live as long as it is connected.
    VsHostServices table = *host.services();
    table.close = refusingDialogCloses;
    hostConnect(&table);
    // With one refusal the first call fails and the second closes 2002. With two, both fail and
    // nothing is closed; a third attempt would get through to the host and show up in host.closed,
    // so the empty list proves that there was none.
    for (int refused : {1, 2}) {
        SCOPED_TRACE(refused);
        host.closed.clear();
        host.log.clear();
        dialogClosesRefused = refused;
        operationOpensDialog = 2002;
        runCommand({3, nullptr, testOperation, 0, true, false});
        EXPECT_EQ(dialogClosesRefused, 0) << "each refusal is met";
        using Closes = std::vector<std::pair<VsObjectId, int32_t>>;
        EXPECT_EQ(host.closed, (refused == 1 ? Closes{{2002, CLOSE_Flags}} : Closes{}));
        EXPECT_EQ(clientState.dialogId, 0u);
    }
}

TEST_F(DispatchTest, EveryCommandStartsWithTheFlagAtOne) {
    // A 0 left by an earlier failed command must not carry over into this one.
    clientState.continueFlag = 0;
    dispatchCommand(11);
    EXPECT_EQ(clientState.continueFlag, 1);
}

// ---- Command 11 --------------------------------------------------------------------------------

TEST_F(DispatchTest, CommandElevenShowsTheBetaNotice) {
    // The trailing spaces are part of the text, and the comparison below is exact. Adjacent
    // literals without a comma between them form one line, so the array has eleven entries.
    const std::string lines[] = {
        "WARNING: This is beta software. It almost certainly has bugs, it may crash. ",
        "If you're not comfortable with that, wait for the final release. ",
        "If you find any bugs in this version, let me know as soon as possible. ",
        "I will attempt to fix them immediatly and have an updated version available within 24 "
        "hours. ",
        "Once I'm fairly happy that most bugs are gone. I will do a general release. ",
        "After that it may be 1 month or more till the next release, so the more bugs we can fix "
        "now the better. ",
        "",
        "本プログラムは開発途中のβ版です。新バージョンを皆様に評価して頂きバグや問題点の発見を早"
        "期に行い、",
        "より良い正式版にすることを目的としております。私なりにはテストをしておりますが、",
        "開発途中でもありますので、正式版よりバグが混入している可能性は高いバージョンです。",
        std::string("問題点、要望点があれば mail: ") + VARSYNC_CONTACT_ADDRESS +
            " までお知らせください。",
    };
    // The line break goes in front of every line but the first, so the text does not end with one.
    std::string expected;
    for (std::size_t i = 0; i < std::size(lines); ++i) expected += (i ? "\n" : "") + lines[i];

    clientState.dialogId = 23;
    host.alertAnswers = {1};  // the answer does not matter
    dispatchCommand(11);
    ASSERT_EQ(host.alerts.size(), 1u) << "no completion message";
    EXPECT_EQ(host.alerts[0].kind, ALERT_Note);
    EXPECT_EQ(host.alerts[0].message, expected);
    EXPECT_TRUE(host.closed.empty()) << "command 11 closes no dialog";
    EXPECT_EQ(clientState.dialogId, 23u);
    // The alert is the one host call: no close and no completion message follow it.
    EXPECT_EQ(host.log.size(), 1u);
}

TEST(BetaNotice, ElevenLinesEndingWithTheContactAddress) {
    std::string notice = betaNotice();
    // Ten line breaks separate eleven lines.
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 10);
    EXPECT_NE(notice.find(VARSYNC_CONTACT_ADDRESS), std::string::npos);
    EXPECT_EQ(notice.find("\n\n"), notice.find("better. \n") + 8) << "line 7 is the empty one";
    EXPECT_NE(notice.back(), '\n');
}

// ---- Dialog events ---------------------------------------------------------------------------

TEST_F(DispatchTest, DialogEventsOfOtherDialogsAreDropped) {
    EXPECT_EQ(findDialogEventHandler(1), &findAndSetEvent);
    EXPECT_EQ(findDialogEventHandler(2), &createFromSelectionEvent);
    EXPECT_EQ(findDialogEventHandler(3), &importFromListEvent);
    EXPECT_EQ(findDialogEventHandler(4), &languageDialogEvent);
    for (int dialog : {-1, 0, 5, 100}) {
        EXPECT_EQ(findDialogEventHandler(dialog), nullptr) << dialog;
        // The preset 77 would show any write made by a handler, so its survival means that the
        // event went nowhere.
        clientState.lastDialogItem = 77;
        routeDialogEvent(dialog, 4, 0);
        EXPECT_EQ(clientState.lastDialogItem, 77) << dialog;
    }
    EXPECT_TRUE(host.log.empty());
}

}  // namespace

namespace {

// Operations of the shapes later rows use, through the adapters.
int adapted = 0;
// The tens tell which function ran and the units carry the argument it was given.
void takesKind(int kind) {
    adapted = 10 + kind;
}
void takesDocument(ObjectId doc) {
    adapted = 20 + static_cast<int>(doc);
}
void takesNothing() {
    adapted = 30;
}

TEST(CommandAdapters, PassTheRowsArgumentOrNone) {
    // The wrapped function is a template argument, so functions with different parameters all end
    // up as the same operation type and can share one array, as they share one table.
    CommandOperation ops[] = {withArgument<takesKind>, withArgument<takesDocument>,
                              withoutArgument<takesNothing>};
    const int expected[] = {11, 21, 30};
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        adapted = 0;
        // With argument 1 the results are 10 + 1 = 11, 20 + 1 = 21 and a plain 30. The wrapped
        // functions return nothing, so the true comes from the adapter.
        EXPECT_TRUE(ops[i](1));
        EXPECT_EQ(adapted, expected[i]) << i;
    }
}

}  // namespace
