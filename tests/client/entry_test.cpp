// Connecting to the host and the seven callbacks.
#include "client/entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/host/services.h"
#include "client/state.h"
#include "fake_host.h"
#include "resources/dialogs.h"

namespace {

// The tests start disconnected, because connecting is what ApiClientInit is tested for. Tests of
// the callbacks connect the host themselves.
class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostConnect(nullptr);
        resetClientState();
    }
    void TearDown() override { hostConnect(nullptr); }
    fake::Host host;
};

TEST_F(EntryTest, ANullHostIsRefused) {
    EXPECT_EQ(ApiClientInit(nullptr, nullptr, VS_PROTOCOL_VERSION, nullptr), -1);
    EXPECT_EQ(hostServices(), nullptr);
}

// The services are obtained before the callbacks are registered, so a host that cannot provide
// them never holds pointers into the plug-in.
TEST_F(EntryTest, AHostWithoutServicesIsRefusedAndGetsNoCallbacks) {
    EXPECT_EQ(ApiClientInit(nullptr, host.host(false), VS_PROTOCOL_VERSION, nullptr), -1);
    EXPECT_EQ(host.registerCalls, 0);
    EXPECT_EQ(host.registered, nullptr);
    EXPECT_EQ(hostServices(), nullptr);
}

TEST_F(EntryTest, AHostWithoutItsInterfaceQueryIsRefused) {
    // The copy still has its other members, so the refusal comes from the null function pointer,
    // which has to be checked before it is called.
    VsHost bare = *host.host(true);
    bare.getInterface = nullptr;
    EXPECT_EQ(ApiClientInit(nullptr, &bare, VS_PROTOCOL_VERSION, nullptr), -1);
    EXPECT_EQ(host.registerCalls, 0);
}

TEST_F(EntryTest, AHostWithServicesGetsTheSevenCallbacks) {
    int moduleMarker = 0;
    EXPECT_EQ(ApiClientInit(&moduleMarker, host.host(true), VS_PROTOCOL_VERSION, nullptr), 0);
    EXPECT_EQ(host.registerCalls, 1);
    ASSERT_EQ(host.registered, &clientCallbacks());
    const VsClientCallbacks& cb = *host.registered;
    EXPECT_EQ(cb.version, static_cast<uint32_t>(VS_CLIENT_CALLBACKS_VERSION));
    EXPECT_NE(cb.initialize, nullptr);
    EXPECT_NE(cb.quit, nullptr);
    EXPECT_NE(cb.command, nullptr);
    EXPECT_NE(cb.message, nullptr);
    EXPECT_NE(cb.dialogEvent, nullptr);
    EXPECT_NE(cb.notify, nullptr);
    EXPECT_NE(cb.getResource, nullptr);
    EXPECT_EQ(hostServices(), host.services());
    EXPECT_TRUE(host.log.empty()) << "connecting calls no service";
}

// ---- Initialize ------------------------------------------------------------------------------

TEST_F(EntryTest, InitializeKindOneInstallsTheMenuCommand) {
    hostConnect(host.services());
    // The menu bar exists as 70, and the host hands out 80 for the new menu, so 80 is the menu in
    // which the command must then be defined. The context menu is not set up, so it is looked up
    // and nothing is added to it.
    host.named[{0, HO_Menu, "!HostMainMenu"}] = 70;
    host.nextId = 80;
    EXPECT_EQ(clientCallbacks().initialize(1), 0);
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "getNamedObject(0,55,!HostMainMenu)",
                            "defineMenu(70,color,color)",
                            "defineCommand(55,80,set,set,\\!YV)",
                            "getNamedObject(0,55,!TextContextMenu)",
                        }));
}

// A missing menu bar is not an error: both lookups are made, nothing is defined, and the callback
// still reports success.
TEST_F(EntryTest, InitializeWithoutAMenuBarOnlyLooksThingsUp) {
    hostConnect(host.services());
    EXPECT_EQ(clientCallbacks().initialize(1), 0);
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "getNamedObject(0,55,!HostMainMenu)",
                            "getNamedObject(0,55,!TextContextMenu)",
                        }));
}

TEST_F(EntryTest, AFailedMenuStillDefinesTheCommandInMenuZero) {
    VsHostServices services = *host.services();
    // The replacement fails without writing an id and without logging, so no defineMenu line is
    // expected below. The menu id stays 0, and the command is defined with that.
    services.defineMenu = [](const VsHostServices*, VsObjectId, const char*, const char*,
                             VsObjectId*) -> int32_t { return -77; };
    hostConnect(&services);
    host.named[{0, HO_Menu, "!HostMainMenu"}] = 70;
    EXPECT_EQ(clientCallbacks().initialize(1), 0);
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "getNamedObject(0,55,!HostMainMenu)",
                            "defineCommand(55,0,set,set,\\!YV)",
                            "getNamedObject(0,55,!TextContextMenu)",
                        }));
}

TEST_F(EntryTest, OtherInitializeKindsDoNothing) {
    hostConnect(host.services());
    // With the menu bar present, kind 1 would define things here, so the empty log is due to the
    // kind alone.
    host.named[{0, HO_Menu, "!HostMainMenu"}] = 70;
    for (int kind : {0, 2, 3, -1, 100}) EXPECT_EQ(clientCallbacks().initialize(kind), 0) << kind;
    EXPECT_TRUE(host.log.empty());
}

TEST_F(EntryTest, TheMenuCommandIsDefinedOncePerConnection) {
    // Steps: 'i' Initialize kind 1, 'q' Quit, 'c' a new connection (ApiClientInit).
    struct Case {
        const char* name;
        const char* steps;
        bool commandFails;  // the host refuses the command definition
        int definitions;    // defineCommand calls made
    };
    const Case cases[] = {
        {"a second Initialize", "ii", false, 1},
        {"again after a new connection", "iqci", false, 2},
        {"a refused command is asked for again", "ii", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetClientState();
        host.log.clear();
        VsHostServices services = *host.services();
        static int refused;
        refused = 0;
        if (c.commandFails)
            services.defineCommand = [](const VsHostServices*, int32_t, VsObjectId, const char*,
                                        const char*, const char*,
                                        VsObjectId*) -> int32_t { return ++refused, -77; };
        hostConnect(&services);
        host.named[{0, HO_Menu, "!HostMainMenu"}] = 70;
        VsHost connection = *host.host(true);
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'i') {
                EXPECT_EQ(clientCallbacks().initialize(1), 0);
            }
            if (*step == 'q') {
                EXPECT_EQ(clientCallbacks().quit(), 0);
            }
            if (*step == 'c') {
                ASSERT_EQ(ApiClientInit(nullptr, &connection, VS_PROTOCOL_VERSION, nullptr), 0);
                if (c.commandFails) hostConnect(&services);
            }
        }
        int definitions = refused, menus = 0;
        for (const std::string& line : host.log) {
            definitions += line.rfind("defineCommand(", 0) == 0;
            menus += line.rfind("defineMenu(", 0) == 0;
        }
        EXPECT_EQ(definitions, c.definitions);
        EXPECT_EQ(menus, c.definitions);
    }
}

TEST_F(EntryTest, QuitAndANewConnectionStartFromACleanState) {
    const char* ways[] = {"quit", "new connection"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        hostConnect(host.services());
        clientState.continueFlag = 0;
        clientState.dialogId = 9;
        clientState.lastDialogItem = 5;
        clientState.runningDialog = 4;
        clientState.settingChoice = 3;
        clientState.listDocByKind[0] = 7;
        clientState.listDocByKind[1] = 8;
        clientState.rowsAddedByKind[1] = 4;
        clientState.menuDefined = true;
        HostErrorNumber = -88;
        if (std::string(way) == "quit") {
            EXPECT_EQ(clientCallbacks().quit(), 0);
        } else {
            ASSERT_EQ(ApiClientInit(nullptr, host.host(true), VS_PROTOCOL_VERSION, nullptr), 0);
            EXPECT_EQ(HostErrorNumber, 0);
        }
        const ClientState fresh;
        EXPECT_EQ(clientState.continueFlag, fresh.continueFlag);
        EXPECT_EQ(clientState.dialogId, fresh.dialogId);
        EXPECT_EQ(clientState.lastDialogItem, fresh.lastDialogItem);
        EXPECT_EQ(clientState.runningDialog, fresh.runningDialog);
        EXPECT_EQ(clientState.settingChoice, fresh.settingChoice);
        EXPECT_EQ(clientState.listDocByKind[0], fresh.listDocByKind[0]);
        EXPECT_EQ(clientState.listDocByKind[1], fresh.listDocByKind[1]);
        EXPECT_EQ(clientState.rowsAddedByKind[1], fresh.rowsAddedByKind[1]);
        EXPECT_EQ(clientState.menuDefined, fresh.menuDefined);
        EXPECT_TRUE(host.log.empty()) << "neither calls a service";
    }
}

// ---- The other callbacks ---------------------------------------------------------------------

TEST_F(EntryTest, QuitMessageAndNotifyDoNothing) {
    hostConnect(host.services());
    const VsClientCallbacks& cb = clientCallbacks();
    EXPECT_EQ(cb.quit(), 0);
    EXPECT_EQ(cb.message(1, 2, 3), 0);
    EXPECT_EQ(cb.notify(4, 5, "text", 6), 0);
    // The text may be null.
    EXPECT_EQ(cb.notify(4, 5, nullptr, 6), 0);
    EXPECT_TRUE(host.log.empty());
}

// The return value does not carry the outcome to the host. An operation that fails, an unknown
// command and an unknown dialog all give 0.
TEST_F(EntryTest, CallbacksReportSuccessWhateverHappened) {
    hostConnect(host.services());
    const VsClientCallbacks& cb = clientCallbacks();
    EXPECT_EQ(cb.command(9), 0) << "no document: the command failed";
    EXPECT_EQ(cb.command(12345), 0);
    EXPECT_EQ(cb.dialogEvent(1, 4, 0), 0);
    EXPECT_EQ(cb.dialogEvent(99, 4, 0), 0);
}

// An exception must not cross into the host, whose calls go through plain function pointers. One
// service throws a standard exception and the other an int, so a handler for std::exception alone
// would not be enough.
TEST_F(EntryTest, NothingThrownInsideReachesTheHost) {
    VsHostServices services = *host.services();
    services.alert = [](const VsHostServices*, const char*, int32_t, int32_t*) -> int32_t {
        throw std::runtime_error("inside the plug-in");
    };
    services.getNamedObject = [](const VsHostServices*, VsObjectId, int32_t, const char*,
                                 VsObjectId*) -> int32_t { throw 42; };
    hostConnect(&services);
    const VsClientCallbacks& cb = clientCallbacks();
    // Command 11 reaches the throwing alert, and initialize with kind 1 reaches the throwing
    // lookup. The inner check also requires 0 as the result, so a caught exception is still
    // reported as success.
    EXPECT_NO_THROW(EXPECT_EQ(cb.command(11), 0));
    EXPECT_NO_THROW(EXPECT_EQ(cb.initialize(1), 0));
}

// ---- GetResource ------------------------------------------------------------------------------

TEST_F(EntryTest, GetResourceAnswersBothEncodingsOfEachDialog) {
    const VsClientCallbacks& cb = clientCallbacks();
    for (const char* name :
         {"DSP_QUIMEV0100", "DSP_QUIMEV0200", "DSP_QUIMEV0300", "DSP_QUIMDV0100"}) {
        for (uint16_t type : {kResourceTypeDialog, kResourceTypeItems}) {
            VsResource out{};
            ASSERT_EQ(cb.getResource(type, name, &out), 0) << name << " " << type;
            const std::vector<uint8_t>* bytes = findDialogResource(type, name);
            ASSERT_NE(bytes, nullptr);
            // The caller receives a pointer to the plug-in's own bytes, not a copy, so there is
            // nothing to free. The second request below must give the same address, which shows
            // that asking again does not move them.
            EXPECT_EQ(out.data, bytes->data()) << "the bytes stay where they are";
            EXPECT_EQ(out.size, bytes->size());
            VsResource again{};
            cb.getResource(type, name, &again);
            EXPECT_EQ(again.data, out.data);
        }
    }
}

TEST_F(EntryTest, GetResourceTypeZeroAnswersTheOwnFile) {
    VsResource out{};
    ASSERT_EQ(clientCallbacks().getResource(0, nullptr, &out), 0);
    std::string path(static_cast<const char*>(out.data), out.size);
    // The size leaves out the terminating zero, but the zero must be there, so the data can also
    // be read as a C string.
    EXPECT_EQ(static_cast<const char*>(out.data)[out.size], '\0');
    // Linked into this test program, the plug-in's code lives in the program's own file.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe")) << path;
    EXPECT_EQ(pluginFilePath(), path);
}

TEST_F(EntryTest, GetResourceFailsForAnythingElse) {
    const VsClientCallbacks& cb = clientCallbacks();
    VsResource out{};
    // These requests mix unknown names, unknown types, known names under a wrong type, and null
    // pointers. They all have to be refused with a non-zero result.
    EXPECT_NE(cb.getResource(5, "DSP_NONE", &out), 0);
    EXPECT_NE(cb.getResource(500, "", &out), 0);
    EXPECT_NE(cb.getResource(6, "DSP_QUIMEV0100", &out), 0);
    EXPECT_NE(cb.getResource(4, "DSP_QUIMEV0100", &out), 0);
    // The type is a full 32-bit integer: upper bits are not dropped.
    EXPECT_NE(cb.getResource(65536 + kResourceTypeDialog, "DSP_QUIMEV0100", &out), 0);
    EXPECT_NE(cb.getResource(-65536 + kResourceTypeItems, "DSP_QUIMEV0100", &out), 0);
    EXPECT_NE(cb.getResource(5, nullptr, &out), 0);
    EXPECT_NE(cb.getResource(5, "DSP_QUIMEV0100", nullptr), 0);
    // The own file needs no name, so here it is the missing output that makes the request fail.
    EXPECT_NE(cb.getResource(0, nullptr, nullptr), 0);
}

}  // namespace
