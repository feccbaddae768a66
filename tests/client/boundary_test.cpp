// The boundary's rules as the plug-in keeps them: which hosts it connects to, which members it
// calls, what it leaves in its outputs and what it hands back, and callbacks that arrive nested.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "client/entry.h"
#include "client/host/services.h"
#include "client/state.h"
#include "fake_host.h"

namespace {

// Tables one step longer than this build knows, as a newer peer would hand them over.
struct GrownHost {
    VsHost table;
    void* later;
};
struct GrownServices {
    VsHostServices table;
    void* later;
};

// The Cancel item of the language dialog (dialog 4).
constexpr int kLanguageCancel = 6;

// The size a case gives a table.
enum class Size { Full, Grown, OneShort, HeadOnly, Zero };

uint32_t sizeOf(Size size, std::size_t full, std::size_t grown, std::size_t needed) {
    switch (size) {
        case Size::Full:
            return static_cast<uint32_t>(full);
        case Size::Grown:
            return static_cast<uint32_t>(grown);
        case Size::OneShort:
            return static_cast<uint32_t>(needed - 1);
        case Size::HeadOnly:
            return 2 * sizeof(uint32_t);
        case Size::Zero:
            break;
    }
    return 0;
}

struct ConnectionCase {
    const char* name;
    int32_t protocol;
    uint32_t hostVersion;
    Size hostSize;
    uint32_t servicesVersion;
    Size servicesSize;
    int32_t answer;      // of ApiClientInit
    int interfaceCalls;  // getInterface calls made
};

const ConnectionCase kConnectionCases[] = {
    {"Current", VS_PROTOCOL_VERSION, 1, Size::Full, 1, Size::Full, 0, 1},
    {"ProtocolOne", 1, 1, Size::Full, 1, Size::Full, -1, 0},
    {"ProtocolZero", 0, 1, Size::Full, 1, Size::Full, -1, 0},
    {"ProtocolNinetyNine", 99, 1, Size::Full, 1, Size::Full, -1, 0},
    {"ProtocolNegative", -2, 1, Size::Full, 1, Size::Full, -1, 0},
    {"HostVersionZero", VS_PROTOCOL_VERSION, 0, Size::Full, 1, Size::Full, -1, 0},
    {"HostOneByteShort", VS_PROTOCOL_VERSION, 1, Size::OneShort, 1, Size::Full, -1, 0},
    {"HostHeadOnly", VS_PROTOCOL_VERSION, 1, Size::HeadOnly, 1, Size::Full, -1, 0},
    {"HostSizeZero", VS_PROTOCOL_VERSION, 1, Size::Zero, 1, Size::Full, -1, 0},
    {"HostGrownAtItsEnd", VS_PROTOCOL_VERSION, 2, Size::Grown, 1, Size::Full, 0, 1},
    {"ServicesVersionZero", VS_PROTOCOL_VERSION, 1, Size::Full, 0, Size::Full, -1, 1},
    {"ServicesOneByteShort", VS_PROTOCOL_VERSION, 1, Size::Full, 1, Size::OneShort, -1, 1},
    {"ServicesHeadOnly", VS_PROTOCOL_VERSION, 1, Size::Full, 1, Size::HeadOnly, -1, 1},
    {"ServicesSizeZero", VS_PROTOCOL_VERSION, 1, Size::Full, 1, Size::Zero, -1, 1},
    {"ServicesGrownAtTheirEnd", VS_PROTOCOL_VERSION, 1, Size::Full, 2, Size::Grown, 0, 1},
    {"BothGrownAndNewer", VS_PROTOCOL_VERSION, 7, Size::Grown, 7, Size::Grown, 0, 1},
};

// A connection host whose two tables a case shapes; it counts what the plug-in asks of it.
struct ShapedHost {
    GrownHost host{};
    GrownServices services{};
    int interfaceCalls = 0;
    int registerCalls = 0;

    ShapedHost(const ConnectionCase& c, const VsHostServices& model) {
        host.table.version = c.hostVersion;
        host.table.size = sizeOf(c.hostSize, sizeof(VsHost), sizeof(GrownHost), VS_HOST_SIZE_1);
        host.table.ctx = this;
        host.table.getInterface = getInterface;
        host.table.registerClient = registerClient;
        services.table = model;
        services.table.version = c.servicesVersion;
        services.table.size = sizeOf(c.servicesSize, sizeof(VsHostServices), sizeof(GrownServices),
                                     VS_HOST_SERVICES_SIZE_1);
    }
    static const void* VS_CALL getInterface(const VsHost* self, const char*) {
        auto* me = static_cast<ShapedHost*>(self->ctx);
        ++me->interfaceCalls;
        return &me->services.table;
    }
    static int32_t VS_CALL registerClient(const VsHost* self, const VsClientCallbacks*) {
        ++static_cast<ShapedHost*>(self->ctx)->registerCalls;
        return 0;
    }
};

class ConnectionTest : public ::testing::TestWithParam<ConnectionCase> {
  protected:
    void SetUp() override {
        hostConnect(nullptr);
        HostErrorNumber = 0;
    }
    void TearDown() override { hostConnect(nullptr); }
    fake::Host fakeHost;
};

TEST_P(ConnectionTest, ProtocolVersionAndSizeDecide) {
    const ConnectionCase& c = GetParam();
    ShapedHost shaped(c, *fakeHost.services());
    EXPECT_EQ(ApiClientInit(nullptr, &shaped.host.table, c.protocol, nullptr), c.answer);
    EXPECT_EQ(shaped.interfaceCalls, c.interfaceCalls);
    EXPECT_EQ(shaped.registerCalls, c.answer == 0 ? 1 : 0);
    EXPECT_EQ(hostServices(), c.answer == 0 ? &shaped.services.table : nullptr);
    EXPECT_TRUE(fakeHost.log.empty()) << "connecting or refusing calls no service";
    EXPECT_EQ(HostErrorNumber, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, ConnectionTest, ::testing::ValuesIn(kConnectionCases),
                         [](const ::testing::TestParamInfo<ConnectionCase>& info) {
                             return std::string(info.param.name);
                         });

class BoundaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostConnect(host.services());
        HostErrorNumber = 0;
        resetClientState();
    }
    void TearDown() override { hostConnect(nullptr); }
    fake::Host host;
};

TEST_F(BoundaryTest, ThePlugInKeepsTheHostsTablesAndReadsThemOnEveryCall) {
    // The tables stay the host's, valid from ApiClientInit on: the plug-in keeps the pointers,
    // copies nothing, and so sees the table as it is at each call.
    ShapedHost shaped(kConnectionCases[0], *host.services());
    ASSERT_EQ(ApiClientInit(nullptr, &shaped.host.table, VS_PROTOCOL_VERSION, nullptr), 0);
    ASSERT_EQ(hostServices(), &shaped.services.table);
    EXPECT_EQ(hostConsoleWrite("one\n"), 0);
    shaped.services.table.consolePrint = [](const VsHostServices*, const char*) -> int32_t {
        return -60;
    };
    EXPECT_EQ(hostConsoleWrite("two\n"), -60);
    EXPECT_EQ(host.consoleText(), "one\n");
}

TEST_F(BoundaryTest, TheCallbacksTableStatesItsVersionAndSize) {
    const VsClientCallbacks& cb = clientCallbacks();
    EXPECT_EQ(cb.version, static_cast<uint32_t>(VS_CLIENT_CALLBACKS_VERSION));
    EXPECT_EQ(cb.size, sizeof(VsClientCallbacks));
    EXPECT_GE(cb.size, VS_CLIENT_CALLBACKS_SIZE_1);
}

TEST_F(BoundaryTest, AMemberPastTheTablesSizeIsNeverCalled) {
    VsHostServices shorter = *host.services();
    shorter.size = static_cast<uint32_t>(offsetof(VsHostServices, consolePrint));
    hostConnect(&shorter);
    EXPECT_EQ(hostConsoleWrite("a note\n"), -1);
    EXPECT_EQ(HostErrorNumber, -1);
    EXPECT_TRUE(host.log.empty()) << "the pointer behind the size is not called";

    // One byte more and the member is there.
    shorter.size = static_cast<uint32_t>(VS_SIZE_THROUGH(VsHostServices, consolePrint));
    EXPECT_EQ(hostConsoleWrite("a note\n"), 0);
    EXPECT_EQ(host.consoleText(), "a note\n");
}

TEST_F(BoundaryTest, ACancelledChooserOrPromptLeavesTheAnswerAlone) {
    host.chooserAnswer = 1;
    std::string path = "before";
    EXPECT_NE(hostChooseFile(path, "Choose a Variabl file", "", "*.hdoc", 0, ""), 0);
    EXPECT_EQ(path, "before");

    host.promptAnswer = 2;
    std::string answer = "before";
    EXPECT_NE(hostPromptString(answer, "Name?", "x"), 0);
    EXPECT_EQ(answer, "before");
    EXPECT_EQ(host.live, 0) << "a cancel hands nothing out";
    EXPECT_EQ(HostErrorNumber, 0) << "a cancel is no failure";

    host.chooserAnswer = 0;
    host.promptAnswer = 0;
    EXPECT_EQ(hostChooseFile(path, "Choose a Variabl file", "", "*.hdoc", 0, ""), 0);
    EXPECT_EQ(path, "/lists/chosen.hdoc");
    EXPECT_EQ(hostPromptString(answer, "Name?", "x"), 0);
    EXPECT_EQ(answer, "x!");
    EXPECT_EQ(host.live, 0) << "both answers were given back";
}

TEST_F(BoundaryTest, AFailedOpenLeavesNoReturnList) {
    PropertyList params = hostNewPropertyList(1);
    PropertyList returned;
    ASSERT_NE(hostOpen("/lists/a.hdoc", params, returned), 0u);
    ASSERT_FALSE(returned.empty());

    host.failAll = -42;
    EXPECT_EQ(hostOpen("/lists/b.hdoc", params, returned), 0u);
    EXPECT_TRUE(returned.empty()) << "the earlier list is not left standing for this open";
    EXPECT_EQ(HostErrorNumber, -42);

    // A host that hands a list out all the same gets it back at once.
    host.openHandsOutOnFailure = true;
    EXPECT_EQ(hostOpen("/lists/c.hdoc", params, returned), 0u);
    EXPECT_TRUE(returned.empty());
    params.release();
    EXPECT_EQ(host.live, 0);
}

TEST_F(BoundaryTest, ACommandArrivingInsideACommandIsIgnored) {
    // The beta notice (command 11) waits in an alert; meanwhile the host delivers a second
    // command and an Initialize, as a host running its event loop there might.
    int nested = 0;
    host.onAlert = [&](const char*, int32_t, int32_t* answer) {
        ++nested;
        EXPECT_EQ(clientCallbacks().command(11), 0);
        EXPECT_EQ(clientCallbacks().initialize(1), 0);
        // Quit does nothing, inside a command least of all: no host call, the state kept.
        std::size_t calls = host.log.size();
        clientState.settingChoice = 1;
        clientState.listDocByKind[0] = 77;
        clientCallbacks().quit();
        EXPECT_EQ(host.log.size(), calls);
        EXPECT_EQ(clientState.settingChoice, 1);
        EXPECT_EQ(clientState.listDocByKind[0], 77u);
        EXPECT_EQ(clientState.continueFlag, 1);
        *answer = 0;
        return 0;
    };
    EXPECT_EQ(clientCallbacks().command(11), 0);
    EXPECT_EQ(nested, 1) << "the nested command showed no second notice";
    for (const std::string& line : host.log)
        EXPECT_EQ(line.find("getNamedObject"), std::string::npos) << "no menu set-up: " << line;

    // Once the command has returned, the next one runs again.
    host.onAlert = nullptr;
    host.log.clear();
    EXPECT_EQ(clientCallbacks().command(11), 0);
    EXPECT_EQ(host.alerts.size(), 1u);
}

TEST_F(BoundaryTest, ADialogEventForADialogThatIsNotRunningIsIgnored) {
    // Events of a dialog that no command runs now: inside command 11's alert, and between
    // commands. Neither reaches a handler: no item recorded, no flag changed, no host call.
    struct Case {
        const char* name;
        bool insideCommand;
        int dialog;
        int item;
    };
    const Case cases[] = {
        {"language Cancel inside a command", true, 4, kLanguageCancel},
        {"language Set between commands", false, 4, 5},
        {"find Next word between commands", false, 1, 7},
        {"selection Cancel inside a command", true, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetClientState();
        host.log.clear();
        std::size_t callsInAlert = 0;
        host.onAlert = [&](const char*, int32_t, int32_t* answer) {
            std::size_t before = host.log.size();
            EXPECT_EQ(clientCallbacks().dialogEvent(c.dialog, c.item, 0), 0);
            callsInAlert = host.log.size() - before;
            *answer = 0;
            return 0;
        };
        if (c.insideCommand) {
            EXPECT_EQ(clientCallbacks().command(11), 0);
        } else {
            EXPECT_EQ(clientCallbacks().dialogEvent(c.dialog, c.item, 0), 0);
            EXPECT_TRUE(host.log.empty());
        }
        EXPECT_EQ(callsInAlert, 0u);
        EXPECT_EQ(clientState.lastDialogItem, 0);
        EXPECT_EQ(clientState.continueFlag, 1);
        host.onAlert = nullptr;
    }
}

}  // namespace
