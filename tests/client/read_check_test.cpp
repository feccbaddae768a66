// Telling a failed read from an answer of none, without losing the host's last error number.
#include "client/host/read_check.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace {

// Each test plants an answer or an error for a property key in the fake host, reads it through the
// optional-returning readers or inside a HostReadCheck, and compares the verdict. HostErrorNumber
// is a global that outlives a test, so SetUp resets it before connecting the fake services.
// TearDown disconnects them while the host member still exists.
class ReadCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostErrorNumber = 0;
        hostConnect(host.services());
    }
    void TearDown() override { hostConnect(nullptr); }
    fake::Host host;
};

TEST_F(ReadCheckTest, AnAbsentObjectIsAnAnswerAFailedReadIsNot) {
    host.ids[{1, 2, HP_NextVar}] = 0;  // the last variable
    EXPECT_EQ(hostReadId(1, 2, HP_NextVar), std::optional<ObjectId>(0));
    // The stored 0 stays in the map, so the error alone turns the answer into nullopt.
    host.errors[{1, 2, HP_NextVar}] = -1;
    EXPECT_EQ(hostReadId(1, 2, HP_NextVar), std::nullopt);
}

TEST_F(ReadCheckTest, AStateOfZeroIsAnAnswerAFailedReadIsNot) {
    for (int32_t state : {0, 1, -1}) {
        // Without this, the error planted by the previous state would fail the next state's first
        // read.
        host.errors.clear();
        host.ints[{7, 8, HP_ItemState}] = state;
        EXPECT_EQ(hostReadInt(7, 8, HP_ItemState), std::optional<int32_t>(state));
        host.errors[{7, 8, HP_ItemState}] = -1;
        EXPECT_EQ(hostReadInt(7, 8, HP_ItemState), std::nullopt) << state;
    }
}

TEST_F(ReadCheckTest, ANameNotFoundAndANothingFoundAreAnswers) {
    struct Case {
        int32_t error;
        bool failed, lookUp, search;
    };
    // -20 is excused only by failedLookUp and -95 only by failedSearch; the other two numbers fail
    // under all three questions.
    for (const Case& c : {Case{-20, true, false, true}, Case{-95, true, true, false},
                          Case{-1, true, true, true}, Case{-43, true, true, true}}) {
        SCOPED_TRACE(c.error);
        host.errors[{1, 5, HP_Name}] = c.error;
        HostReadCheck check;
        hostGetString(1, 5, HP_Name);
        EXPECT_EQ(check.failed(), c.failed);
        EXPECT_EQ(check.failedLookUp(), c.lookUp);
        EXPECT_EQ(check.failedSearch(), c.search);
    }
}

// The text printed for the host's last error stays the latest failure's, checked or not.
TEST_F(ReadCheckTest, TheLastErrorNumberIsKept) {
    HostErrorNumber = -20;  // an earlier command's look-up
    {
        HostReadCheck check;
        EXPECT_FALSE(check.failed()) << "a check starts clean";
        hostGetString(1, 5, HP_Name);  // answered
    }
    // The check hid -20 while it lived and restored it when its scope ended.
    EXPECT_EQ(HostErrorNumber, -20) << "nothing failed inside: the earlier number is back";
    {
        HostReadCheck check;
        host.errors[{1, 5, HP_Name}] = -43;
        hostGetString(1, 5, HP_Name);
        check.clear();
        EXPECT_FALSE(check.failed());
        host.errors.clear();
        hostGetString(1, 5, HP_Name);
    }
    // Neither clear() nor the answered read after it brings back the older -20: the check
    // remembers -43 and leaves it behind at the end of its scope.
    EXPECT_EQ(HostErrorNumber, -43) << "a failure seen before a clear stays the last one";
}

}  // namespace
