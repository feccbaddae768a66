// The built plug-in module, loaded as a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/host/abi.h"
#include "fake_host.h"

namespace {

// Each test loads the built module with dlopen, finds its entry point by symbol name, and unloads
// the module in TearDown. From there the module is driven from outside only: through init, and
// then through the callback table it registers with the fake host. That table is usable after init
// has returned 0 and before the module is closed. Each test's fake host is a local, so it is gone
// before TearDown runs.
class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module = dlopen(VARSYNC_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        init = reinterpret_cast<VsApiClientInitFn>(dlsym(module, VS_CLIENT_INIT_SYMBOL));
        ASSERT_NE(init, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp stopped the test, and then module may
        // still be null.
        if (module) dlclose(module);
    }
    void* module = nullptr;
    VsApiClientInitFn init = nullptr;
};

TEST_F(ModuleTest, OnlyTheEntryPointIsExported) {
    // dlsym matches linker names, so the last two are the mangled C++ forms of
    // hostGetInt(unsigned, unsigned, int) and dispatchCommand(int).
    for (const char* hidden : {"HostErrorNumber", "clientState", "printHostError",
                               "_Z10hostGetIntjji", "_Z15dispatchCommandi"}) {
        EXPECT_EQ(dlsym(module, hidden), nullptr) << hidden;
    }
}

TEST_F(ModuleTest, RefusesHostsItCannotUse) {
    fake::Host host;
    EXPECT_EQ(init(module, nullptr, VS_PROTOCOL_VERSION, nullptr), -1);
    EXPECT_EQ(init(module, host.host(false), VS_PROTOCOL_VERSION, nullptr), -1);
    EXPECT_EQ(host.registerCalls, 0);
}

TEST_F(ModuleTest, ConnectsAndAnswersThroughItsCallbacks) {
    fake::Host host;
    ASSERT_EQ(init(module, host.host(true), VS_PROTOCOL_VERSION, nullptr), 0);
    ASSERT_NE(host.registered, nullptr);
    const VsClientCallbacks& cb = *host.registered;

    VsResource path{};
    ASSERT_EQ(cb.getResource(0, nullptr, &path), 0);
    std::string own(static_cast<const char*>(path.data), path.size);
    // Compares the files themselves, so another spelling of the same path passes.
    EXPECT_TRUE(std::filesystem::equivalent(own, VARSYNC_MODULE)) << own;

    VsResource dialog{};
    ASSERT_EQ(cb.getResource(500, "DSP_QUIMEV0200", &dialog), 0);
    EXPECT_EQ(dialog.size, 194u);

    // The module's own state and services: command 11 reaches this host's alert.
    EXPECT_EQ(cb.command(11), 0);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].kind, 3);
    EXPECT_EQ(host.alerts[0].message.rfind("WARNING: This is beta software.", 0), 0u);

    // Only the main menu has an id, so the look-up of the text context menu fails with -20, and
    // initialize still returns 0.
    host.named[{0, 55, "!HostMainMenu"}] = 70;
    EXPECT_EQ(cb.initialize(1), 0);
    EXPECT_EQ(host.log.back(), "getNamedObject(0,55,!TextContextMenu)");
}

}  // namespace
