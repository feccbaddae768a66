// A paragraph's positions: the compact form answers what a plain vector of positions would,
// through every kind of change, and positions that are equal compare and hash alike however
// they came about.
#include "hostsim/model/positions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <string>
#include <vector>

namespace hostsim::test {
namespace {

struct Mix {
    const char* name;
    std::vector<char32_t> chars;                // characters drawn from
    int anchorsIn100, rangedIn100, stylesFrom;  // anchored positions, ranged ones, styles
};

void PrintTo(const Mix& m, std::ostream* os) {
    *os << m.name;
}

class PositionsTest : public testing::TestWithParam<Mix> {};

void expectSame(const Positions& got, const std::vector<Pos>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        Pos p = got[i];
        ASSERT_EQ(p, want[i]) << "at " << i;
        ASSERT_EQ(got.ch(i), want[i].ch);
        ASSERT_EQ(got.anchor(i), want[i].anchor);
        ASSERT_EQ(got.ranged(i), want[i].ranged);
        ASSERT_EQ(got.style(i), want[i].style);
    }
    // Walking forwards and backwards reads the same.
    EXPECT_EQ(std::vector<Pos>(got.begin(), got.end()), want);
    std::vector<Pos> backwards;
    for (auto it = got.end(); it != got.begin();) backwards.push_back(*--it);
    EXPECT_EQ(std::vector<Pos>(backwards.rbegin(), backwards.rend()), want);
    // A character looked for from anywhere, in the whole or a part, is found where a scan of the
    // vector finds it; one held nowhere (or wider than every character held) is not found.
    const size_t n = want.size();
    std::vector<char32_t> sought = {U'\U0010FFFE', U'\xFF', U'\u0100'};
    for (size_t i : {size_t{0}, n / 2, n ? n - 1 : 0})
        if (i < n) sought.push_back(want[i].ch);
    for (char32_t c : sought)
        for (size_t from : {size_t{0}, n / 3, n / 2, n})
            for (size_t to : {n, n / 2 + 1, n + 5}) {
                size_t end = std::min(to, n), hit = from;
                while (hit < end && want[hit].ch != c) ++hit;
                ASSERT_EQ(got.findChar(c, from, to), from >= end ? end : hit)
                    << "U+" << std::hex << static_cast<uint32_t>(c) << std::dec << " in [" << from
                    << ", " << to << ")";
            }
}

TEST_P(PositionsTest, AgreeWithAVectorThroughEveryChange) {
    const Mix& mix = GetParam();
    std::mt19937 random(7);
    auto position = [&] {
        Pos p;
        if (static_cast<int>(random() % 100) < mix.anchorsIn100) {
            p.anchor = 1000 + random() % 50;
        } else {
            p.ch = mix.chars[random() % mix.chars.size()];
            if (static_cast<int>(random() % 100) < mix.rangedIn100) p.ranged = 1 + random() % 3;
        }
        p.style = random() % mix.stylesFrom;
        return p;
    };
    Positions got;
    std::vector<Pos> want;
    for (int step = 0; step < 600; ++step) {
        int op = static_cast<int>(random() % 9);
        size_t n = want.size();
        size_t at = n ? random() % (n + 1) : 0;
        if (op <= 2 || n == 0) {
            Pos p = position();
            got.push_back(p);
            want.push_back(p);
        } else if (op == 3) {
            std::vector<Pos> added(1 + random() % 6);
            for (Pos& p : added) p = position();
            got.insert(got.begin() + static_cast<long>(at), added.begin(), added.end());
            want.insert(want.begin() + static_cast<long>(at), added.begin(), added.end());
        } else if (op == 4) {
            size_t to = std::min(n, at + random() % 5);
            got.erase(got.begin() + static_cast<long>(at), got.begin() + static_cast<long>(to));
            want.erase(want.begin() + static_cast<long>(at), want.begin() + static_cast<long>(to));
        } else if (op == 5 && at < n) {
            Pos p = position();
            got.set(at, p);
            want[at] = p;
        } else if (op == 6 && at < n) {
            uint32_t style = random() % mix.stylesFrom;
            got.setStyle(at, style);
            want[at].style = style;
        } else if (op == 7 && at < n) {
            VsObjectId ranged = random() % 3;
            got.setRanged(at, ranged);
            want[at].ranged = ranged;
        } else if (op == 8 && at < n) {
            size_t to = std::min(n, at + 1 + random() % 12);
            uint32_t style = random() % mix.stylesFrom;
            got.setStyles(at, to, style);
            for (size_t i = at; i < to; ++i) want[i].style = style;
        }
        ASSERT_NO_FATAL_FAILURE(expectSame(got, want))
            << "after step " << step << " (" << op << ")";
        // The same positions built afresh are equal, hash alike and answer the anchors alike.
        Positions fresh(want.begin(), want.end());
        ASSERT_TRUE(fresh == got) << "after step " << step;
        ASSERT_EQ(fresh.hash(), got.hash()) << "after step " << step;
        ASSERT_EQ(fresh.anchors(), got.anchors());
    }
    // Copied, swapped and cleared.
    Positions copy = got, other;
    other.swap(copy);
    expectSame(other, want);
    EXPECT_TRUE(copy.empty());
    other.clear();
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(other.begin(), other.end());
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, PositionsTest,
    testing::Values(Mix{"AsciiOneStyle", {'a', 'b', ' ', '.'}, 0, 0, 1},
                    Mix{"AsciiWithObjectsAndRanges", {'a', 'b', ' '}, 10, 30, 3},
                    Mix{"Latin1", {'e', 0xe9, 0xff, ' '}, 5, 10, 2},
                    Mix{"Bmp", {'a', 0x20ac, 0x3042, 0xffff}, 5, 10, 4},
                    Mix{"Astral", {'a', 0xe9, 0x20ac, 0x1f600, 0x10ffff}, 10, 20, 5}),
    [](const testing::TestParamInfo<Mix>& info) { return std::string(info.param.name); });

// A wide character that goes leaves the rest as narrow as positions that never held it, and
// positions that differ in any part hash apart.
TEST(PositionsHashTest, TellsChangesApartAndIgnoresHistory) {
    std::vector<Pos> text = {{'a', 0, 0, 0}, {'b', 0, 0, 0}, {0, 9, 0, 1}, {'c', 0, 4, 1}};
    Positions plain(text.begin(), text.end());
    Positions widened = plain;
    widened.insert(widened.begin() + 1, Pos{0x1f600, 0, 0, 0});
    EXPECT_FALSE(widened == plain);
    widened.erase(widened.begin() + 1);
    EXPECT_TRUE(widened == plain);
    EXPECT_EQ(widened.hash(), plain.hash());

    struct Change {
        const char* what;
        size_t at;
        Pos to;
    };
    const Change changes[] = {
        {"character", 0, {'z', 0, 0, 0}},
        {"anchor", 2, {0, 8, 0, 1}},
        {"range", 3, {'c', 0, 5, 1}},
        {"style", 1, {'b', 0, 0, 2}},
        {"anchor for a character", 2, {'x', 0, 0, 1}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Positions changed = plain;
        changed.set(c.at, c.to);
        EXPECT_EQ(changed[c.at], c.to);
        EXPECT_FALSE(changed == plain);
        EXPECT_NE(changed.hash(), plain.hash());
    }
    Positions longer = plain;
    longer.push_back({0, 0, 0, 0});
    EXPECT_NE(longer.hash(), plain.hash());
}

// The stamp tells positions changed since it was taken without hashing them: every way of
// changing them gives one never seen before, reading keeps it, and no two positions that differ
// ever share one, whatever is copied, moved or swapped.
TEST(PositionsStampTest, EveryChangeIsSeenAndEqualStampsAreEqualPositions) {
    const std::vector<Pos> text = {{'a', 0, 0, 0}, {0xe9, 0, 0, 0}, {0, 9, 0, 1}, {'c', 0, 4, 1}};
    struct Change {
        const char* what;
        std::function<void(Positions&)> apply;
    };
    const Change changes[] = {
        {"push_back", [](Positions& p) { p.push_back({'d', 0, 0, 1}); }},
        {"push_back of a wide character", [](Positions& p) { p.push_back({0x1f600, 0, 0, 0}); }},
        {"appendNarrow", [](Positions& p) { p.appendNarrow("xy", 2, 1, 4); }},
        {"set", [](Positions& p) { p.set(0, {'z', 0, 0, 0}); }},
        {"set to what it holds", [](Positions& p) { p.set(0, p[0]); }},
        {"setStyle", [](Positions& p) { p.setStyle(1, 7); }},
        {"setRanged", [](Positions& p) { p.setRanged(1, 5); }},
        {"insert", [](Positions& p) { p.insert(p.begin() + 1, Pos{'q', 0, 0, 0}); }},
        {"insert at the end", [](Positions& p) { p.insert(p.end(), Pos{'q', 0, 0, 0}); }},
        {"erase", [](Positions& p) { p.erase(p.begin() + 2); }},
        {"clear", [](Positions& p) { p.clear(); }},
        {"reserve", [](Positions& p) { p.reserve(100); }},
        {"shrink_to_fit", [](Positions& p) { p.shrink_to_fit(); }},
        {"copy-assigned", [&](Positions& p) { p = Positions(text.begin(), text.begin() + 2); }},
        {"copy-assigned alike", [](Positions& p) {
             Positions same = p;
             p = same;
         }},
        {"move-assigned", [](Positions& p) { p = Positions{{'m', 0, 0, 0}}; }},
        {"swapped", [](Positions& p) {
             Positions other{{'s', 0, 0, 0}};
             p.swap(other);
         }},
    };
    // Every stamp seen, with the positions that had it.
    std::vector<std::pair<Positions::Stamp, std::vector<Pos>>> seen;
    auto note = [&](const Positions& p) {
        seen.push_back({p.stamp(), std::vector<Pos>(p.begin(), p.end())});
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Positions p(text.begin(), text.end());
        Positions::Stamp before = p.stamp();
        note(p);
        // Reading changes nothing.
        (void)p.hash();
        (void)std::vector<Pos>(p.begin(), p.end());
        EXPECT_TRUE(p == Positions(text.begin(), text.end()));
        EXPECT_EQ(p.stamp(), before);
        c.apply(p);
        EXPECT_NE(p.stamp(), before);
        note(p);
        // A copy has a stamp of its own: changing either is seen apart from the other.
        Positions copy = p;
        EXPECT_NE(copy.stamp(), p.stamp());
        note(copy);
        copy.push_back({'k', 0, 0, 0});
        note(copy);
        p.push_back({'p', 0, 0, 0});
        note(p);
        // A move takes the stamp along; what is left behind is empty.
        Positions::Stamp was = p.stamp();
        Positions moved = std::move(p);
        EXPECT_EQ(moved.stamp(), was);
        note(moved);
        note(p);  // NOLINT(bugprone-use-after-move): a move leaves the positions empty
        EXPECT_TRUE(p.empty());
        p.push_back({'n', 0, 0, 0});
        note(p);
    }
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t k = i + 1; k < seen.size(); ++k)
            if (seen[i].first == seen[k].first) {
                ASSERT_EQ(seen[i].second, seen[k].second) << "stamps " << i << " and " << k;
            }
}

// Long texts are hashed in wider steps: a change of any one character is seen wherever it
// lies, and texts made apart that are equal hash alike.
TEST(PositionsHashTest, ACharacterChangedAnywhereInALongTextIsSeen) {
    for (size_t length : {31, 32, 33, 64, 100, 1000}) {
        SCOPED_TRACE(length);
        Positions plain;
        for (size_t i = 0; i < length; ++i) plain.push_back({char32_t('a' + i % 26), 0, 0, 0});
        Positions again;
        for (Pos p : plain) again.push_back(p);
        EXPECT_EQ(again.hash(), plain.hash());
        for (size_t at = 0; at < length; ++at) {
            Positions changed = plain;
            changed.set(at, {'#', 0, 0, 0});
            ASSERT_NE(changed.hash(), plain.hash()) << "at " << at;
        }
    }
}

// Positions copied in several threads at once (each thread takes its stamps' numbers a block at
// a time) never share a stamp.
TEST(PositionsStampTest, CopiesMadeInThreadsAtOnceHaveStampsOfTheirOwn) {
    const Positions original{{'a', 0, 0, 0}};
    constexpr int kThreads = 4, kCopies = 10000;
    std::vector<std::vector<uint64_t>> objects(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCopies; ++i) objects[t].push_back(Positions(original).stamp().object);
        });
    for (std::thread& t : threads) t.join();
    std::set<uint64_t> all;
    for (const auto& list : objects) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t{kThreads * kCopies});
    EXPECT_EQ(all.count(0), 0u);
}

}  // namespace
}  // namespace hostsim::test
