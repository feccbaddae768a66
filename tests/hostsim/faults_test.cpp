// Fault injection as the plug-in meets it: a failing call answers the chosen error number, hands
// out nothing and changes nothing; and calls into the plug-in are counted both ways.
#include <functional>
#include <utility>

#include "fixture.h"

namespace hostsim::test {
namespace {

// One paragraph with text and a variable, and the format behind it. This gives the calls below a
// paragraph, characters and a named object to work on.
const char* kDoc = R"({
  "hdoc": 1,
  "variableFormats": [{"name": "Product", "definition": "Widget"}],
  "text": [{"content": ["Hello ", {"var": "Product"}]}]
})";

// Adds a way to fail one chosen call, so that a test can go from failing to working calls on the
// same host.
class FaultsTest : public HostTest {
  protected:
    // Runs the call with the next counted call failing; answers its status.
    int32_t failing(const std::function<int32_t()>& call) {
        // Calls are numbered from 1: after 12 counted calls the 13th is picked. A call that made
        // several counted calls would have just its first one fail.
        host.failCall(host.callCount() + 1);
        int32_t status = call();
        // 0 matches no call and so turns the fault off before the test uses the host again.
        host.failCall(0);
        return status;
    }
};

TEST_F(FaultsTest, AFailingCallHandsOutNothing) {
    // The document and the ids are fetched before any fault is set, so they are valid in every
    // call below.
    VsObjectId doc = openText(kDoc);
    VsObjectId pgf = id(0, doc, code::kFirstPgf);
    // Replaces the default error -1, which shows that the chosen number is what comes back.
    host.setFailureError(-43);
    // Every output starts as a sentinel that a failing call must leave alone.
    int32_t i = 77;
    VsObjectId o = 77;
    // An address that is only compared, not dereferenced. It differs from null, so a failing call
    // that merely cleared its output would be noticed too.
    char* str = reinterpret_cast<char*>(0x1);
    VsTextItemList* items = reinterpret_cast<VsTextItemList*>(0x1);
    VsPropVal* pv = reinterpret_cast<VsPropVal*>(0x1);
    VsPropertyList* pl = reinterpret_cast<VsPropertyList*>(0x1);
    VsTextRange range{{77, 77}, {77, 77}};
    VsTextLoc at{pgf, 0};
    // The lambdas capture by reference and share their outputs: getString, chooseFile and
    // promptString all write str, for instance. One look at each variable after the loop therefore
    // covers all of them.
    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"getInt", [&] { return s->getInt(s, doc, doc, code::kFront, &i); }},
        {"getId", [&] { return s->getId(s, 0, doc, code::kFirstPgf, &o); }},
        {"getString", [&] { return s->getString(s, 0, doc, code::kName, &str); }},
        {"getTextRange", [&] { return s->getTextRange(s, 0, doc, code::kTextSelection, &range); }},
        {"getNamedObject", [&] { return s->getNamedObject(s, doc, code::kVarFmt, "Product", &o); }},
        {"getText", [&] { return s->getText(s, doc, pgf, VS_TI_STRING, &items); }},
        {"getTextPropVal", [&] { return s->getTextPropVal(s, doc, &at, code::kCharTag, &pv); }},
        {"getTextProps", [&] { return s->getTextProps(s, doc, &at, &pl); }},
        {"getOpenDefaults", [&] { return s->getOpenDefaults(s, &pl); }},
        {"newPropertyList", [&] { return s->newPropertyList(s, 3, &pl); }},
        {"userCancelled", [&] { return s->userCancelled(s, &i); }},
        {"alert", [&] { return s->alert(s, "asked?", 0, &i); }},
        {"chooseFile", [&] { return s->chooseFile(s, "t", "", "*.hdoc", 0, "", &str, &i); }},
        {"promptString", [&] { return s->promptString(s, "m", "", &str, &i); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(failing(call), -43) << name;
    }
    EXPECT_EQ(i, 77);
    EXPECT_EQ(o, 77u);
    EXPECT_EQ(str, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(items, reinterpret_cast<VsTextItemList*>(0x1));
    EXPECT_EQ(pv, reinterpret_cast<VsPropVal*>(0x1));
    EXPECT_EQ(pl, reinterpret_cast<VsPropertyList*>(0x1));
    EXPECT_EQ(range.beg.obj, 77u);
    EXPECT_EQ(host.trackedBlocks(), 0u) << "nothing was handed out";
    EXPECT_TRUE(user.alerts.empty()) << "a failing alert asks the user nothing";
    // The same calls succeed without the fault, so the failures above are the fault's.
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), 0) << name;
        // A value other than the sentinel means this call handed out a block, which goes back to
        // the host at once. Otherwise the final count of tracked blocks would not be zero.
        if (str != reinterpret_cast<char*>(0x1)) s->releaseString(s, std::exchange(str, nullptr));
        if (items != reinterpret_cast<VsTextItemList*>(0x1))
            s->releaseTextItems(s, std::exchange(items, nullptr));
        if (pv != reinterpret_cast<VsPropVal*>(0x1))
            s->releasePropVal(s, std::exchange(pv, nullptr));
        if (pl != reinterpret_cast<VsPropertyList*>(0x1))
            s->releasePropertyList(s, std::exchange(pl, nullptr));
        // The releases leave null behind, which also differs from the sentinel. Without the reset
        // the next round would take it for a new block and release it.
        str = reinterpret_cast<char*>(0x1);
        items = reinterpret_cast<VsTextItemList*>(0x1);
        pv = reinterpret_cast<VsPropVal*>(0x1);
        pl = reinterpret_cast<VsPropertyList*>(0x1);
    }
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

TEST_F(FaultsTest, AFailingActionChangesNothing) {
    VsObjectId doc = openText(kDoc);
    VsObjectId pgf = id(0, doc, code::kFirstPgf);
    VsObjectId fmt = id(0, doc, code::kFirstVarFmt);
    VsTextLoc at{pgf, 0};
    // The first three characters, "Hel", so a deletion that did go through would show in the
    // document.
    VsTextRange all{{pgf, 0}, {pgf, 3}};
    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"setString", [&] { return s->setString(s, doc, fmt, code::kDefinition, "changed"); }},
        {"addText", [&] { return s->addText(s, doc, &at, "new ", nullptr); }},
        {"deleteText", [&] { return s->deleteText(s, doc, &all); }},
        {"deleteObject", [&] { return s->deleteObject(s, doc, fmt); }},
        {"consolePrint", [&] { return s->consolePrint(s, "printed"); }},
    };
    // Taken once before the loop and compared after each call, so a change is pinned on the call
    // that made it.
    std::string before = host.show(doc);
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(failing(call), -1) << name << ": the default error, a host out of reach";
        EXPECT_EQ(host.show(doc), before) << name;
    }
    // Printing leaves no trace in the document, so it is checked here by what the user received.
    EXPECT_EQ(user.consoleText, "");
    // The refusal must also come before the document is marked as changed; equal text alone would
    // not show that.
    EXPECT_FALSE(host.openFiles().front().changed);
}

TEST_F(FaultsTest, FailingFromACallOnFailsEveryCallAndReleasesStillWork) {
    VsObjectId doc = openText(kDoc);
    char* name = nullptr;
    // Fetched while calls still work, so that there is a block to give back once they all fail.
    ASSERT_EQ(s->getString(s, 0, doc, code::kName, &name), 0);
    // Unlike failCall, which picks one call, this fails the next one and all that come after it.
    host.failFrom(host.callCount() + 1);
    uint64_t counted = host.callCount();
    VsObjectId o = 0;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s->getId(s, 0, doc, code::kFirstPgf, &o), -1);
    s->releaseString(s, name);  // not counted, not failed: the memory comes back
    EXPECT_EQ(host.trackedBlocks(), 0u);
    // Failing calls are counted like others: five lookups add 5, and the release adds nothing.
    EXPECT_EQ(host.callCount(), counted + 5);
}

// A plug-in stand-in whose callbacks the host calls through callIntoClient.
int32_t answerZero() {
    return 0;
}
// A nonzero status, which may or may not be a failure depending on how callIntoClient is told to
// take it.
int32_t answerOne() {
    return 1;
}

TEST_F(FaultsTest, CallsIntoThePlugInAreCountedBothWays) {
    // The first argument says whether a nonzero answer counts as a failure. Of these three calls
    // only the second gives one with true, hence failed is 1 while entered and returned are 3.
    host.callIntoClient(true, answerZero);
    host.callIntoClient(true, answerOne);
    host.callIntoClient(false, answerOne);  // a resource that is not there: not a failure
    Host::CallbackCounts c = host.callbackCounts();
    EXPECT_EQ(c.entered, 3u);
    EXPECT_EQ(c.returned, 3u);
    EXPECT_EQ(c.failed, 1u);
    try {
        // The exception passes through callIntoClient to this test. The call was counted on entry
        // but not on return, so entered goes to 4 and returned stays at 3.
        host.callIntoClient(true, []() -> int32_t { throw 1; });
    } catch (int) {
    }
    // c is a copy of the counts, so it has to be fetched again after the call.
    c = host.callbackCounts();
    EXPECT_EQ(c.entered, 4u);
    EXPECT_EQ(c.returned, 3u) << "a callback that never came back is seen";
}

}  // namespace
}  // namespace hostsim::test
