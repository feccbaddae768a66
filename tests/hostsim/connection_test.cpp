// hostsim's side of the boundary: the tables it offers, the callbacks tables it takes, and the
// outputs it leaves alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "fixture.h"

namespace hostsim::test {
namespace {

// A callbacks table one member longer than this build knows.
struct GrownCallbacks {
    // The known table comes first, so a pointer to it is also the start of the longer table, and
    // later lies past the end of what this build reads.
    VsClientCallbacks table;
    void* later;
};

// One table head as a client might fill it in, with the answer registration must give.
struct CallbacksCase {
    const char* name;
    uint32_t version;
    uint32_t size;
    int32_t answer;  // of registerClient
};

// A table is taken when its version is at least 1 and its size reaches VS_CLIENT_CALLBACKS_SIZE_1,
// so a newer or longer one passes too. Each refused row breaks just one of the two conditions:
// VersionZero has the full size, the others have version 1 and a size that is too short.
const CallbacksCase kCallbacksCases[] = {
    {"Current", VS_CLIENT_CALLBACKS_VERSION, sizeof(VsClientCallbacks), 0},
    {"GrownAtItsEnd", 2, sizeof(GrownCallbacks), 0},
    {"JustLongEnough", 1, VS_CLIENT_CALLBACKS_SIZE_1, 0},
    {"VersionZero", 0, sizeof(VsClientCallbacks), -43},
    {"OneByteShort", 1, VS_CLIENT_CALLBACKS_SIZE_1 - 1, -43},
    {"WithoutGetResource", 1, offsetof(VsClientCallbacks, getResource), -43},
    {"HeadOnly", 1, 2 * sizeof(uint32_t), -43},
    {"SizeZero", 1, 0, -43},
};

int32_t VS_CALL answerZero(int32_t) {
    return 0;
}

class CallbacksTableTest : public HostTest, public ::testing::WithParamInterface<CallbacksCase> {};

TEST_P(CallbacksTableTest, VersionAndSizeDecide) {
    const CallbacksCase& c = GetParam();
    // The storage is the longest form in every case, so even the largest size claimed,
    // sizeof(GrownCallbacks), is backed by real memory. The braces zero it, which leaves every
    // callback but initialize null.
    GrownCallbacks callbacks{};
    callbacks.table.version = c.version;
    callbacks.table.size = c.size;
    callbacks.table.initialize = answerZero;
    const VsHost* connection = host.host();
    EXPECT_EQ(connection->registerClient(connection, &callbacks.table), c.answer);
    EXPECT_EQ(host.clientConnected(), c.answer == 0);
    // Addresses are compared: the host must hold the very table it was given, not a copy, and
    // after a refusal it must hold none.
    EXPECT_EQ(host.callbacks(), c.answer == 0 ? &callbacks.table : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tables, CallbacksTableTest, ::testing::ValuesIn(kCallbacksCases),
                         [](const ::testing::TestParamInfo<CallbacksCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(HostTest, ARefusedOrMissingCallbacksTableRegistersNothing) {
    const VsHost* connection = host.host();
    // A null table gets the same answer as one that is too short.
    EXPECT_EQ(connection->registerClient(connection, nullptr), -43);
    EXPECT_FALSE(host.clientConnected());
    host.initialize(1);  // nothing registered: nothing is called
    EXPECT_EQ(host.callbackCounts().entered, 0u);
}

TEST_F(HostTest, TheHostsTablesStateTheirVersionAndSize) {
    const VsHost* connection = host.host();
    EXPECT_EQ(connection->version, static_cast<uint32_t>(VS_HOST_VERSION));
    EXPECT_EQ(connection->size, sizeof(VsHost));
    EXPECT_EQ(s->version, static_cast<uint32_t>(VS_HOST_SERVICES_VERSION));
    EXPECT_EQ(s->size, sizeof(VsHostServices));
    EXPECT_GE(s->size, VS_HOST_SERVICES_SIZE_1);
    EXPECT_TRUE(VS_TABLE_HAS(s, VsHostServices, propValSetName));
}

TEST_F(HostTest, ACancelledChooserOrPromptLeavesItsOutputAlone) {
    char sentinel[] = "untouched";
    char* path = sentinel;
    int32_t answer = -5;
    // With no file chosen the call itself still returns 0; the cancel shows in answer, which must
    // not be 0.
    user.chosen.reset();
    EXPECT_EQ(s->chooseFile(s, "Choose", "", "*.hdoc", 0, "", &path, &answer), 0);
    EXPECT_NE(answer, 0);
    // Both sides are char pointers, so this compares addresses, not text: path must still point at
    // sentinel.
    EXPECT_EQ(path, sentinel);

    char* text = sentinel;
    answer = -5;
    EXPECT_EQ(s->promptString(s, "Name?", "x", &text, &answer), 0);
    EXPECT_NE(answer, 0);
    EXPECT_EQ(text, sentinel);
    EXPECT_EQ(host.trackedBlocks(), 0u) << "a cancel hands nothing out";
}

TEST_F(HostTest, APropertyNameIsTheHostsOwnAndGoesBackWithItsList) {
    VsPropertyList* list = nullptr;
    ASSERT_EQ(s->newPropertyList(s, 2, &list), 0);
    ASSERT_EQ(s->propValSetName(s, &list->val[1], "named"), 0);
    ASSERT_NE(list->val[1].name, nullptr);
    EXPECT_STREQ(list->val[1].name, "named");
    EXPECT_EQ(s->propValSetName(s, &list->val[1], "renamed"), 0);
    EXPECT_STREQ(list->val[1].name, "renamed");
    EXPECT_EQ(s->propValSetName(s, &list->val[0], nullptr), 0);
    EXPECT_EQ(list->val[0].name, nullptr);
    EXPECT_EQ(s->propValSetName(s, nullptr, "x"), -43);
    // Naming an entry again gives the old name back, and a null name takes no block, so the two
    // calls that set a name leave one name block, not two.
    EXPECT_EQ(host.trackedBlocks(), 3u) << "the list, its entries and the one name";
    s->releasePropertyList(s, list);
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

}  // namespace
}  // namespace hostsim::test
