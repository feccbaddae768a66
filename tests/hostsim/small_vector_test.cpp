// The small vector behind a paragraph's anchors and runs: it answers what std::vector answers
// through random changes, across the step from in place to the heap and back, and through
// copies, moves and swaps of either form.
#include "hostsim/model/small_vector.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace hostsim::test {
namespace {

struct Item {
    uint32_t a = 0, b = 0;
    bool operator==(const Item&) const = default;
};
using Small = SmallVector<Item, 3>;

void expectSame(const Small& got, const std::vector<Item>& want) {
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got.empty(), want.empty());
    EXPECT_GE(got.capacity(), got.size());
    EXPECT_EQ(std::vector<Item>(got.begin(), got.end()), want);
}

TEST(SmallVector, AgreesWithAVectorThroughRandomChanges) {
    std::mt19937 random(11);
    Small got;
    std::vector<Item> want;
    for (int step = 0; step < 20000; ++step) {
        uint32_t v = static_cast<uint32_t>(random());
        size_t at = want.empty() ? 0 : random() % (want.size() + 1);
        switch (random() % 9) {
            case 0:
            case 1:
                got.push_back({v, v + 1});
                want.push_back({v, v + 1});
                break;
            case 2:
                got.insert(got.begin() + at, {v, 0});
                want.insert(want.begin() + static_cast<long>(at), {v, 0});
                break;
            case 3: {  // a stretch of the vector itself, inserted into it
                size_t from = want.empty() ? 0 : random() % want.size();
                size_t to = from + (want.empty() ? 0 : random() % (want.size() - from + 1));
                std::vector<Item> part(want.begin() + static_cast<long>(from),
                                       want.begin() + static_cast<long>(to));
                got.insert(got.begin() + at, got.begin() + from, got.begin() + to);
                want.insert(want.begin() + static_cast<long>(at), part.begin(), part.end());
                break;
            }
            case 4:
                if (!want.empty()) {
                    size_t from = random() % want.size();
                    size_t to = from + random() % (std::min<size_t>(want.size() - from, 4) + 1);
                    got.erase(got.begin() + from, got.begin() + to);
                    want.erase(want.begin() + static_cast<long>(from),
                               want.begin() + static_cast<long>(to));
                }
                break;
            case 5:
                if (!want.empty()) {
                    got.pop_back();
                    want.pop_back();
                }
                break;
            case 6:
                got.shrink_to_fit();
                EXPECT_EQ(got.inPlace(), want.size() <= 3) << "at step " << step;
                break;
            case 7: {  // through a copy, a move or a swap
                Small copy(got);
                Small moved(std::move(copy));
                EXPECT_TRUE(copy.empty());
                Small other;
                other.push_back({1, 2});
                other.swap(moved);
                EXPECT_EQ(moved.size(), 1u);
                got = other;
                break;
            }
            case 8:
                if (random() % 50 == 0) {
                    got.clear();
                    want.clear();
                }
                break;
        }
        // Keep it small enough for the step between the forms to come often.
        while (want.size() > 12) {
            got.erase(got.begin());
            want.erase(want.begin());
        }
        ASSERT_NO_FATAL_FAILURE(expectSame(got, want)) << "at step " << step;
    }
}

TEST(SmallVector, AMovedFromVectorIsEmptyAndUsableInEitherForm) {
    for (size_t n : {size_t{2}, size_t{7}}) {  // in place, on the heap
        Small a;
        for (uint32_t i = 0; i < n; ++i) a.push_back({i, i});
        Small b = std::move(a);
        EXPECT_TRUE(a.empty());
        EXPECT_TRUE(a.inPlace());
        EXPECT_EQ(b.size(), n);
        EXPECT_EQ(b.inPlace(), n <= 3);
        a.push_back(b.back());  // the moved-from one takes values again
        EXPECT_EQ(a.front(), (Item{static_cast<uint32_t>(n - 1), static_cast<uint32_t>(n - 1)}));
        // A value of the vector itself pushed at the moment it has to grow.
        Small c;
        for (uint32_t i = 0; i < 3; ++i) c.push_back({i, 9});
        c.push_back(c[0]);
        EXPECT_EQ(c.back(), (Item{0, 9}));
    }
}

}  // namespace
}  // namespace hostsim::test
