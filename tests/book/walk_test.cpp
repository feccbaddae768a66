// The book walk: what it opens, with which parameters, what the step sees, and how it ends.
#include "book/walk.h"

#include <map>
#include <set>

#include "client/commands.h"
#include "tests/support/host_fixture.h"

namespace {

using testsupport::HostFixture;

// Holds copies of the path and the parameters, so a test can compare them after the walk has
// returned.
struct OpenCall {
    std::string path;
    std::map<int32_t, int32_t> ints;  // the int entries of the open parameters
};
// Kept outside the fixture because the host's table takes a plain function, which cannot capture a
// test object. SetUp empties it before each test.
std::vector<OpenCall> openCalls;
const VsHostServices* realServices = nullptr;

// Notes the call before passing it on, so an open that fails is counted as well: a book with a
// missing second file gives two calls but one step.
int32_t VS_CALL recordingOpen(const VsHostServices* self, const char* path,
                              const VsPropertyList* params, VsPropertyList** returned,
                              VsObjectId* out) {
    OpenCall call{path ? path : "", {}};
    // Only integer values are kept. A null list leaves the map empty, and a property that occurs
    // twice keeps its last value.
    for (uint32_t i = 0; params && i < params->len; ++i)
        if (params->val[i].value.kind == VAL_Int)
            call.ints[params->val[i].prop] = params->val[i].value.ival;
    openCalls.push_back(call);
    return realServices->open(self, path, params, returned, out);
}

class WalkTest : public testsupport::HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        openCalls.clear();
        realServices = host.services();
        table.open = recordingOpen;
        // The four chapters every test can name in its book; any other file has to be written by
        // the test itself.
        for (const char* name : {"a.hdoc", "b.hdoc", "c.hdoc", "d.hdoc"})
            write(name, chapter({{"Product", "Widget"}}));
    }

    struct Seen {
        VsObjectId doc;
        int32_t displaying;
    };
    // A walk whose step records what it saw and answers stepAnswer.
    BookWalk recordingWalk() {
        // The functions capture this fixture, so the walk must not outlive the test. A callback
        // that is not reached leaves its field at 0, which the tests read as "did not run".
        BookWalk walk;
        walk.prepare = [this](ObjectId book) {
            prepared = book;
            return prepareAnswer;
        };
        walk.step = [this](ObjectId doc) {
            // Display updating is sampled here, inside the step, because it is on again by the
            // time the walk returns.
            seen.push_back({doc, host.model().displaying});
            // The size after the push is the number of this step, counted from 1. With failAt 2
            // the first step answers 1 != 2, true, and the second 2 != 2, false. The size is at
            // least 1 here, so failAt 0 fails no step.
            return seen.size() != failAt;
        };
        walk.close = [this](ObjectId book) { closed = book; };
        return walk;
    }
    std::vector<Seen> seen;
    ObjectId prepared = 0, closed = 0;
    bool prepareAnswer = true;
    std::size_t failAt = 0;  // the step that fails, counted from 1; 0: none
};

TEST_F(WalkTest, EveryComponentIsOpenedInOrderWithTheBookParameters) {
    write("book.hbook", book({"a.hdoc", "b.hdoc", "c.hdoc"}));
    VsObjectId bookId = open("book.hbook");
    processBookComponents(recordingWalk());

    EXPECT_EQ(prepared, bookId);
    EXPECT_EQ(closed, bookId);
    ASSERT_EQ(openCalls.size(), 3u);
    ASSERT_EQ(seen.size(), 3u);
    const std::map<int32_t, int32_t> overwritten = {
        {5, 1},  {24, 11}, {20, 4}, {23, 4}, {28, 4}, {22, 4}, {25, 1}, {19, 4}, {35, 3},
        {36, 3}, {15, 3},  {14, 3}, {2, 0},  {32, 1}, {17, 7}, {21, 4}, {40, 4}};
    const char* files[] = {"a.hdoc", "b.hdoc", "c.hdoc"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(openCalls[i].path, (folder / files[i]).string());
        for (const auto& [code, value] : overwritten)
            EXPECT_EQ(openCalls[i].ints[code], value) << code;
        // An entry that is not overwritten keeps the host's default.
        EXPECT_EQ(openCalls[i].ints[16], 12);
        EXPECT_EQ(seen[i].doc, host.findOpen((folder / files[i]).string()));
        EXPECT_EQ(seen[i].displaying, 0) << "display updating is off during the step";
    }
    EXPECT_EQ(host.model().displaying, 1);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_TRUE(user.alerts.empty());
}

TEST_F(WalkTest, AStopDuringAnOpenStillProcessesThatComponent) {
    write("book.hbook", book({"a.hdoc", "b.hdoc", "c.hdoc", "d.hdoc"}));
    VsObjectId bookId = open("book.hbook");
    // The stop checks take these answers in turn, one for each component: a and b get false, c
    // gets true. c is still opened and stepped through, and d is not reached.
    user.stops = {false, false, true};
    processBookComponents(recordingWalk());

    EXPECT_EQ(openCalls.size(), 3u) << "the fourth component is not opened";
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(closed, bookId) << "the closing work runs after a stop";
    EXPECT_EQ(host.findOpen((folder / "d.hdoc").string()), 0u);
    EXPECT_EQ(host.model().displaying, 1);
}

std::set<int> failingStopChecks;  // these checks (1-based) fail without asking the user
int stopChecks = 0;

int32_t VS_CALL checkingStops(const VsHostServices* self, int32_t* out) {
    // The count goes up before the look-up, so the first check is number 1. A failing check
    // returns without reaching the host, so it uses up none of the answers in user.stops.
    if (failingStopChecks.count(++stopChecks)) return -1;
    return realServices->userCancelled(self, out);
}

// A stop check the host does not answer is asked once more: the user's answer to the second
// asking counts. Where that fails as well, the walk goes on, and the next component's check asks
// the user.
TEST_F(WalkTest, AStopCheckThatFailsIsAskedOnceMore) {
    write("book.hbook", book({"a.hdoc", "b.hdoc", "c.hdoc", "d.hdoc"}));
    open("book.hbook");
    table.userCancelled = checkingStops;
    // With {2} failing, check 1 answers false for a, check 2 fails for b and check 3 answers true:
    // two opened, three checks. With {1}, a needs checks 1 and 2, and b gets the stop at check 3.
    // With {2, 3}, both askings for b fail, the walk goes on, and check 4 stops it at c: three
    // opened, four checks.
    struct Case {
        std::set<int> failing;
        std::size_t opened;
        int checks;
    };
    // The user asks to stop at the second answer.
    for (const Case& c : {Case{{}, 2, 2}, Case{{2}, 2, 3}, Case{{1}, 2, 3}, Case{{2, 3}, 3, 4}}) {
        SCOPED_TRACE(::testing::PrintToString(c.failing));
        openCalls.clear();
        stopChecks = 0;
        failingStopChecks = c.failing;
        user.stops = {false, true};
        processBookComponents(recordingWalk());
        // Calls are counted, not documents newly opened: a and b are still open from the first
        // case.
        EXPECT_EQ(openCalls.size(), c.opened);
        EXPECT_EQ(stopChecks, c.checks);
        // A stop by the user is no failure, so the flag stays 1 and no message is shown.
        EXPECT_EQ(clientState.continueFlag, 1);
        EXPECT_TRUE(user.alerts.empty());
    }
}

TEST_F(WalkTest, AComponentThatDoesNotOpenEndsTheCommandWithDisplayOn) {
    write("book.hbook", book({"a.hdoc", "gone.hdoc", "c.hdoc"}));
    open("book.hbook");
    processBookComponents(recordingWalk());

    // gone.hdoc is never written, so its open is recorded but no step follows, and c.hdoc is not
    // tried.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(openCalls.size(), 2u);
    EXPECT_EQ(closed, 0u) << "the closing work is skipped";
    EXPECT_EQ(user.alerts,
              std::vector<std::string>{"Please open a document before invoking this command."});
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(host.model().displaying, 1);
    EXPECT_NE(host.findOpen((folder / "a.hdoc").string()), 0u) << "the earlier one stays open";
}

TEST_F(WalkTest, AFailedStepEndsTheWalkWithoutClosingWork) {
    write("book.hbook", book({"a.hdoc", "b.hdoc", "c.hdoc"}));
    open("book.hbook");
    failAt = 2;
    processBookComponents(recordingWalk());

    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(closed, 0u);
    // Display updating has to come back on this way out too, or the user would be left with a
    // frozen screen.
    EXPECT_EQ(host.model().displaying, 1);
}

TEST_F(WalkTest, APreparationThatFailsOpensNothing) {
    write("book.hbook", book({"a.hdoc"}));
    open("book.hbook");
    prepareAnswer = false;
    processBookComponents(recordingWalk());
    EXPECT_TRUE(openCalls.empty());
    EXPECT_EQ(closed, 0u);
}

TEST_F(WalkTest, WithoutABookNothingIsPreparedOrOpened) {
    open("a.hdoc");
    processBookComponents(recordingWalk());
    // The missing book is noticed before the preparation runs, not only before the first open.
    EXPECT_EQ(prepared, 0u);
    EXPECT_TRUE(openCalls.empty());
    EXPECT_EQ(user.alerts,
              std::vector<std::string>{"Please open a book before invoking this command."});
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(WalkTest, MissingFilesAreNotedWithTheComponentsPath) {
    write("pics.hdoc", R"({"hdoc": 1, "files": [{"graphic": "no.png"}, {"text": "no.txt"}],
                          "text": ["x"]})");
    write("book.hbook", book({"pics.hdoc", "a.hdoc"}));
    open("book.hbook");
    processBookComponents(recordingWalk());
    std::string path = (folder / "pics.hdoc").string();
    EXPECT_EQ(user.consoleLines,
              (std::vector<std::string>{
                  path + " contains graphic files that could not be found.\n",
                  path + " contains imported text files that could not be found.\n"}));
    // Missing files are only noted on the console; the component that lacks them still gets its
    // step.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WalkTest, AComponentOpenAlreadyIsHandedOverAsItIs) {
    write("book.hbook", book({"a.hdoc"}));
    VsObjectId a = open("a.hdoc");
    open("book.hbook");
    processBookComponents(recordingWalk());
    ASSERT_EQ(seen.size(), 1u);
    // The step gets the id the document already had, not that of a second copy.
    EXPECT_EQ(seen[0].doc, a);
}

// Commands 13, 14 and 65 on the same book: every chapter is open afterwards, changed where the
// command changed it, and nothing was written to disk.
TEST_F(HostFixture, BookCommandsLeaveEveryDocumentOpenAndUnsaved) {
    for (int command : {13, 14, 65}) {
        std::string a = write("a.hdoc", chapter({{"Product", "Widget"}, {"-Old", "Legacy"}}));
        std::string b = write("b.hdoc", chapter({{"Menu", "Menu"}}));
        write("book.hbook", book({"a.hdoc", "b.hdoc"}));
        std::string before = testsupport::readFile(a) + testsupport::readFile(b);
        // Each command gets a host of its own, so documents opened or changed by one command
        // cannot pass for the work of the next.
        testsupport::TestUser commandUser;
        hostsim::Host commandHost(commandUser);
        hostConnect(commandHost.services());
        // The state may still hold ids from the previous command's host, which mean nothing in
        // this one.
        resetClientState();
        std::string error;
        ASSERT_NE(commandHost.open((folder / "book.hbook").string(), &error), 0u) << error;
        dispatchCommand(command);
        EXPECT_EQ(clientState.continueFlag, 1) << command;
        int open = 0;
        for (const hostsim::OpenFile& f : commandHost.openFiles()) {
            // The book itself is open as well, so only the two chapters are counted.
            if (f.path == a || f.path == b) ++open;
            // Command 14 deletes "Old" in a.hdoc; 65 marks both; 13 changes no chapter.
            if (f.path == a) {
                EXPECT_EQ(f.changed, command != 13) << command;
            }
        }
        EXPECT_EQ(open, 2) << command;
        EXPECT_EQ(testsupport::readFile(a) + testsupport::readFile(b), before) << command;
    }
}

}  // namespace
