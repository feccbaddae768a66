// The set of blocks the host handed out answers as a set of addresses does, through inserts
// and erases in any order, in tables that grow and in probes that wrap round the table's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>

#include "hostsim/host.h"

namespace hostsim::test {
namespace {

void* address(uintptr_t k) {
    return reinterpret_cast<void*>(k);  // never read: only the address counts
}

void expectSame(const BlockSet& got, const std::set<void*>& want) {
    ASSERT_EQ(got.size(), want.size());
    std::set<void*> listed;
    got.forEach([&](void* block) { EXPECT_TRUE(listed.insert(block).second) << "listed twice"; });
    EXPECT_EQ(listed, want);
}

struct Pattern {
    const char* name;
    uintptr_t step;  // addresses step*k for k in [1, range]
    uintptr_t range;
    int insertsIn100;
};

void PrintTo(const Pattern& p, std::ostream* os) {
    *os << p.name;
}

class BlockSetTest : public testing::TestWithParam<Pattern> {};

TEST_P(BlockSetTest, AgreesWithASetOfAddresses) {
    const Pattern& pattern = GetParam();
    std::mt19937 random(11);
    BlockSet got;
    std::set<void*> want;
    for (int step = 0; step < 20000; ++step) {
        void* block = address(pattern.step * (1 + random() % pattern.range));
        if (static_cast<int>(random() % 100) < pattern.insertsIn100) {
            got.insert(block);
            want.insert(block);
        } else {
            ASSERT_EQ(got.erase(block), want.erase(block) > 0) << "step " << step;
        }
        ASSERT_EQ(got.contains(block), want.count(block) > 0) << "step " << step;
        if (step % 997 == 0) {
            ASSERT_NO_FATAL_FAILURE(expectSame(got, want)) << "step " << step;
        }
    }
    expectSame(got, want);
    // Emptied in the order of the addresses, every one is still found until it goes.
    for (void* block : std::set<void*>(want)) {
        ASSERT_TRUE(got.contains(block));
        ASSERT_TRUE(got.erase(block));
        ASSERT_FALSE(got.erase(block));
        want.erase(block);
    }
    expectSame(got, want);
}

INSTANTIATE_TEST_SUITE_P(Patterns, BlockSetTest,
                         testing::Values(Pattern{"MallocLikeMostlyReleased", 16, 4000, 50},
                                         Pattern{"FewAddressesCrowded", 16, 40, 60},
                                         Pattern{"GrowingToThousands", 32, 100000, 90},
                                         Pattern{"PageApart", 4096, 3000, 70}),
                         [](const testing::TestParamInfo<Pattern>& info) {
                             return std::string(info.param.name);
                         });

TEST(BlockSetNullTest, NullIsNeverABlock) {
    BlockSet set;
    EXPECT_FALSE(set.erase(nullptr));
    set.insert(nullptr);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(nullptr));
    set.insert(address(64));
    set.insert(address(64));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_FALSE(set.contains(nullptr));
}

}  // namespace
}  // namespace hostsim::test
