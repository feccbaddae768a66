// The store of a paragraph's character bytes: it holds what a std::vector would through random
// changes, and every buffer stays with the pool it came from (or the heap) through copies,
// moves, swaps and a change of pool, so that each goes back where it was taken.
#include "hostsim/model/char_store.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hostsim/model/model.h"

namespace hostsim::test {
namespace {

struct Held {
    CharStore store;
    std::vector<uint8_t> want;
};

void expectSame(const Held& h, const ObjectPool* pools, size_t poolCount) {
    ASSERT_EQ(h.store.size(), h.want.size());
    EXPECT_EQ(h.store.empty(), h.want.empty());
    EXPECT_GE(h.store.capacity(), h.store.size());
    ASSERT_EQ(std::vector<uint8_t>(h.store.data(), h.store.data() + h.store.size()), h.want);
    if (!ObjectPool::kPooled || !h.store.data() || h.store.capacity() > ObjectPool::kLargest) return;
    // The bytes lie in the blocks of the pool the store names, and in no other pool's.
    for (size_t k = 0; k < poolCount; ++k)
        EXPECT_EQ(pools[k].owns(h.store.data()), h.store.pool() == &pools[k]) << "pool " << k;
}

TEST(CharStore, AgreesWithAVectorAndKeepsEachBufferWithItsPool) {
    ObjectPool pools[2];
    {
        std::mt19937 random(5);
        // Stores on the heap and on either pool.
        std::vector<Held> held(6);
        for (size_t i = 0; i < held.size(); ++i)
            if (i % 3) held[i].store.usePool(&pools[i % 3 - 1]);
        for (int step = 0; step < 30000; ++step) {
            Held& a = held[random() % held.size()];
            Held& b = held[random() % held.size()];
            uint8_t v = static_cast<uint8_t>(random());
            size_t at = a.want.empty() ? 0 : random() % (a.want.size() + 1);
            switch (random() % 14) {
                case 0:
                case 1:
                case 2:
                    a.store.push_back(v);
                    a.want.push_back(v);
                    break;
                case 3: {  // a long run now and then, past the largest slot
                    std::vector<uint8_t> run(random() % 3 ? random() % 40 : 600, v);
                    a.store.append(run.data(), run.size());
                    a.want.insert(a.want.end(), run.begin(), run.end());
                    break;
                }
                case 4: {
                    size_t n = random() % 9;
                    a.store.insertZeros(at, n);
                    a.want.insert(a.want.begin() + static_cast<long>(at), n, 0);
                    break;
                }
                case 5:
                    if (!a.want.empty()) {
                        size_t from = random() % a.want.size();
                        size_t to = from + random() % (a.want.size() - from + 1);
                        a.store.erase(from, to);
                        a.want.erase(a.want.begin() + static_cast<long>(from),
                                     a.want.begin() + static_cast<long>(to));
                    }
                    break;
                case 6: {
                    size_t n = random() % 50;
                    a.store.resize(n);
                    a.want.resize(n);
                    break;
                }
                case 7:
                    a.store = b.store;
                    a.want = b.want;
                    break;
                case 8:
                    if (&a != &b) {
                        a.store = std::move(b.store);
                        a.want = std::move(b.want);
                        b.want.clear();
                        EXPECT_TRUE(b.store.empty());
                    }
                    break;
                case 9:
                    a.store.swap(b.store);
                    a.want.swap(b.want);
                    break;
                case 10: {  // a copy made, then held in the place of a
                    CharStore made(b.store);
                    std::vector<uint8_t> bytes = b.want;
                    a.store = std::move(made);
                    a.want = bytes;
                    break;
                }
                case 13: {  // b moved into a new store, then that into a
                    CharStore made(std::move(b.store));
                    std::vector<uint8_t> bytes = std::move(b.want);
                    b.want.clear();
                    a.store = std::move(made);
                    a.want = bytes;
                    break;
                }
                case 11: {
                    int to = static_cast<int>(random() % 3);
                    a.store.usePool(to == 2 ? nullptr : &pools[to]);
                    break;
                }
                case 12:
                    if (random() % 2) {
                        a.store.shrink_to_fit();
                    } else {
                        a.store.clear();
                        a.want.clear();
                    }
                    break;
            }
            expectSame(a, pools, 2);
            expectSame(b, pools, 2);
            if (::testing::Test::HasFailure()) FAIL() << "at step " << step;
        }
    }
}

TEST(CharStore, AParagraphsCharactersComeFromItsModelsPoolAndGoBackThere) {
    if (!ObjectPool::kPooled) GTEST_SKIP() << "each allocation is on its own here";
    Model m;
    Paragraph& p = m.make<Paragraph>(0);
    for (char c : std::string("Forty characters of text for one slot..")) p.pos.push_back({static_cast<char32_t>(c), 0, 0, 0});
    ASSERT_TRUE(m.pool().owns(p.pos.charData()));
    // A paragraph assigned a copy keeps its characters in the model's pool.
    Positions elsewhere = p.pos;
    EXPECT_FALSE(m.pool().owns(elsewhere.charData()));
    elsewhere.push_back({'!', 0, 0, 0});
    p.pos = elsewhere;
    EXPECT_TRUE(m.pool().owns(p.pos.charData()));
    auto freeSlots = [&] {
        size_t n = 0;
        for (size_t bytes = ObjectPool::kGranule; bytes <= ObjectPool::kLargest; bytes += ObjectPool::kGranule)
            n += m.pool().freeSlots(bytes);
        return n;
    };
    size_t before = freeSlots();
    m.erase(p.id);
    EXPECT_EQ(freeSlots(), before + 2) << "the paragraph's slot and its characters' are there for reuse";
}

}  // namespace
}  // namespace hostsim::test
