// The plug-in through its callbacks on hostsim's model, in one process: what the host finds after a
// command that ended by an exception, after dialogs closed without an item event, and after
// callbacks that arrive out of turn.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "client/entry.h"
#include "client/host/services.h"
#include "client/state.h"
#include "hostsim/host.h"
#include "hostsim/model/model.h"
#include "tests/support/host_fixture.h"

namespace {

using hostsim::DialogAct;

// ---- A host whose services throw at one call --------------------------------------------------

// The table the wrappers pass calls on to, and which call throws: the throwAt-th call counted
// while display updating is off, that is inside a book step.
const VsHostServices* gReal = nullptr;
const hostsim::Host* gHost = nullptr;
uint64_t gStepCalls = 0;
uint64_t gThrowAt = 0;
bool gThrown = false;

struct InjectedFault : std::runtime_error {
    InjectedFault() : std::runtime_error("injected") {}
};

template <auto Member, typename... Args>
int32_t VS_CALL throwingCall(const VsHostServices* self, Args... args) {
    (void)self;
    if (gHost->model().displaying == 0 && ++gStepCalls == gThrowAt) {
        gThrown = true;
        throw InjectedFault();
    }
    return (gReal->*Member)(gReal, args...);
}

template <auto Member, typename... Args>
auto throwingFor(int32_t(VS_CALL* VsHostServices::*)(const VsHostServices*, Args...)) {
    return &throwingCall<Member, Args...>;
}

#define THROWING(slot) table.slot = throwingFor<&VsHostServices::slot>(&VsHostServices::slot)

// Every service a book step may call, except the ones that put the host back (display updating,
// closing a dialog) and the release calls: those run in destructors, where no exception is made.
void throwFromSteps(VsHostServices& table) {
    THROWING(getInt);
    THROWING(getId);
    THROWING(getString);
    THROWING(getStrings);
    THROWING(getInts);
    THROWING(getTextLoc);
    THROWING(getTextRange);
    THROWING(setString);
    THROWING(getNamedObject);
    THROWING(newNamedObject);
    THROWING(deleteObject);
    THROWING(getText);
    THROWING(getTextForRange);
    THROWING(addText);
    THROWING(deleteText);
    THROWING(find);
    THROWING(getTextProps);
    THROWING(setTextProps);
    THROWING(getTextPropVal);
    THROWING(setTextPropVal);
    THROWING(getPropIndex);
    THROWING(newPropertyList);
    THROWING(propValSetString);
    THROWING(consolePrint);
}

#undef THROWING

class EntryInHost : public testsupport::HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        host.registerCallbacks(&clientCallbacks());
    }

    // A book of two chapters that share two formats, and a list that sets both in German.
    std::string writeBookAndList() {
        write("a.hdoc", chapter({{"Product", "Widget"}, {"Menu", "File"}}));
        write("b.hdoc", chapter({{"Product", "Widget"}, {"Menu", "File"}}));
        write("book.hbook", book({"a.hdoc", "b.hdoc"}));
        return write("list.hdoc",
                     "{\"hdoc\": 1, \"text\": [{\"content\": [{\"table\": {\"title\": "
                     "\"Variable list\", \"rows\": ["
                     "[\"Set\", \"Variable name\", \"English\", \"Comment\", \"German\"], "
                     "[\"Yes\", \"Product\", \"Widget\", \"\", \"Gerät\"], "
                     "[\"Yes\", \"Menu\", \"File\", \"\", \"Datei\"]]}}]}]}");
    }

    // Command 12 answered: the list, German (the first entry) and "Set".
    static void answerCommand12(testsupport::TestUser& u, const std::string& list) {
        u.chooserAnswers.push_back(list);
        DialogAct german, set;
        german.kind = DialogAct::Choose;
        german.item = 1;
        german.index = 0;
        set.kind = DialogAct::Press;
        set.item = 5;
        u.dialogActs = {german, set};
    }
};

// Whatever service call of a book step throws, the command comes back to the host with display
// updating on, no dialog of the plug-in left open and every block the host handed out given back.
TEST_F(EntryInHost, AnExceptionInABookStepLeavesTheHostAsTheCommandFoundIt) {
    std::string list = writeBookAndList();
    uint64_t stepCalls = 0;
    for (uint64_t at = 0;; ++at) {
        testsupport::TestUser u;
        hostsim::Host h(u);
        VsHostServices throwing = *h.services();
        throwFromSteps(throwing);
        gReal = h.services();
        gHost = &h;
        gStepCalls = 0;
        gThrowAt = at;
        gThrown = false;
        hostConnect(&throwing);
        resetClientState();
        h.registerCallbacks(&clientCallbacks());
        std::string error;
        ASSERT_NE(h.open((folder / "book.hbook").string(), &error), 0u) << error;
        answerCommand12(u, list);
        h.command(12);

        if (at == 0) {
            // The run without a fault: it sets the book and counts the calls inside its steps.
            stepCalls = gStepCalls;
            ASSERT_GT(stepCalls, 10u);
            ASSERT_FALSE(u.alerts.empty());
            EXPECT_EQ(u.alerts.back(), "Processing ended.");
            continue;
        }
        SCOPED_TRACE("throw at step call " + std::to_string(at));
        ASSERT_TRUE(gThrown);
        EXPECT_EQ(h.model().displaying, 1);
        EXPECT_TRUE(h.openDialogs.empty());
        EXPECT_EQ(h.trackedBlocks(), 0u);
        EXPECT_EQ(h.callbackCounts().entered, h.callbackCounts().returned);
        EXPECT_EQ(h.callbackCounts().failed, 0u);
        EXPECT_EQ(clientState.dialogId, 0u);
        if (at == stepCalls) break;
    }
    hostConnect(nullptr);
}

// "Used only?" refused by the host, every other alert shown.
int32_t VS_CALL refusingUsedOnly(const VsHostServices* self, const char* message, int32_t kind,
                                 int32_t* answer) {
    if (std::string(message) == "Used only?") return -88;
    return gReal->alert(self, message, kind, answer);
}

// Command 13 takes the user's answer to "Used only?" as an answer whatever its number: only 0 is
// yes (the used formats); any other, a negative one too, is no (every format). A question the
// host could not show stops the command.
TEST_F(EntryInHost, UsedOnlyIsAnsweredByTheUserNotByTheHostsError) {
    write("a.hdoc", chapter({{"Product", "Widget"}, {"-Old", "Legacy"}}));
    write("b.hdoc", chapter({{"Menu", "File"}, {"-Older", "Gone"}}));
    write("book.hbook", book({"a.hdoc", "b.hdoc"}));
    struct Case {
        const char* name;
        int answer;
        bool hostRefuses;
        int rows;  // rows collected into the generated lists
        int continueFlag;
    };
    const Case cases[] = {
        {"yes", 0, false, 2, 1},
        {"no", 1, false, 4, 1},
        {"a negative no", -1, false, 4, 1},
        {"another negative no", -88, false, 4, 1},
        {"refused by the host", 0, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TestUser u;
        hostsim::Host h(u);
        VsHostServices services = *h.services();
        gReal = h.services();
        if (c.hostRefuses) services.alert = refusingUsedOnly;
        hostConnect(&services);
        resetClientState();
        h.registerCallbacks(&clientCallbacks());
        std::string error;
        ASSERT_NE(h.open((folder / "book.hbook").string(), &error), 0u) << error;
        u.alertAnswers = {0, c.answer};  // the confirmation, then "Used only?"
        h.command(13);
        EXPECT_EQ(clientState.continueFlag, c.continueFlag);
        EXPECT_EQ(clientState.rowsAddedByKind[0] + clientState.rowsAddedByKind[1], c.rows);
    }
    hostConnect(nullptr);
}

}  // namespace
