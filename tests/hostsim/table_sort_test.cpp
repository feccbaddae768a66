// The table sorter's order of rows against a plain stable sort by the same comparison, over many
// random tables: short keys with many ties, keys alike for more than their first 16 bytes, up to
// three keys in either direction, bytes above 0x7f and zero bytes, rows already in order or in
// the reverse order.
#include "hostsim/clients/table_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace hostsim::test {
namespace {

// Unsigned bytes, a prefix first: the comparison the sorter promises, written out plainly.
int compareBytes(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        unsigned x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

enum class Start { Random, Sorted, Reversed };

struct TableCase {
    const char* name;
    size_t rows;
    size_t keys;           // per row
    std::string alphabet;  // the bytes keys are made of
    std::string common;    // what every key starts with
    size_t shortest, longest;  // the random part's length
    Start start;
};

const TableCase kTables[] = {
    {"OneShortKeyManyTies", 300, 1, "ab", "", 0, 3, Start::Random},
    {"OneKeyOfOneByte", 200, 1, "abc", "", 1, 1, Start::Random},
    {"LongKeysAlikePastTheHead", 300, 1, "ab", "twenty bytes in common", 0, 3, Start::Random},
    {"KeysAroundSixteenBytes", 400, 1, "ab", "fifteen bytes..", 0, 3, Start::Random},
    {"TwoKeysManyTies", 400, 2, "aB", "", 0, 2, Start::Random},
    {"ThreeKeysManyTies", 500, 3, "ab", "", 0, 2, Start::Random},
    {"ThreeLongKeys", 300, 3, "ab", "a key longer than sixteen", 0, 2, Start::Random},
    {"HighAndZeroBytes", 400, 2, std::string("a\0\x7f\x80\xff", 5), "", 0, 4, Start::Random},
    {"ZeroBytesInEveryKey", 600, 3, std::string("\0a", 2), "", 0, 2, Start::Random},
    {"EveryByte", 2000, 1, "", "", 0, 20, Start::Random},
    {"AlreadyInOrder", 300, 2, "abc", "", 0, 3, Start::Sorted},
    {"InTheReverseOrder", 300, 2, "abc", "", 0, 3, Start::Reversed},
    {"OneRow", 1, 2, "ab", "", 0, 3, Start::Random},
};

void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

class TableSortRowsTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableSortRowsTest, SameOrderAsAStableSort) {
    const TableCase& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.rows * 31 + c.keys));
    for (int table = 0; table < 40; ++table) {
        SCOPED_TRACE("table " + std::to_string(table));
        std::uniform_int_distribution<size_t> length(c.shortest, c.longest);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<std::vector<std::string>> rows(c.rows);
        for (auto& row : rows) {
            for (size_t k = 0; k < c.keys; ++k) {
                std::string key = c.common;
                for (size_t n = length(random); n > 0; --n) {
                    if (c.alphabet.empty())
                        key += static_cast<char>(byte(random));
                    else
                        key += c.alphabet[static_cast<size_t>(byte(random)) % c.alphabet.size()];
                }
                row.push_back(key);
            }
        }
        std::vector<bool> ascending;
        for (size_t k = 0; k < c.keys; ++k) ascending.push_back(random() % 2 == 0);
        auto before = [&](const std::vector<std::string>& a, const std::vector<std::string>& b) {
            for (size_t k = 0; k < c.keys; ++k)
                if (int d = compareBytes(a[k], b[k])) return ascending[k] ? d < 0 : d > 0;
            return false;
        };
        if (c.start != Start::Random) std::stable_sort(rows.begin(), rows.end(), before);
        if (c.start == Start::Reversed) std::reverse(rows.begin(), rows.end());

        std::string text;
        std::vector<size_t> end;
        for (const auto& row : rows) {
            for (const std::string& key : row) {
                text += key;
                end.push_back(text.size());
            }
        }
        std::vector<size_t> want(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) want[r] = r;
        std::stable_sort(want.begin(), want.end(),
                         [&](size_t a, size_t b) { return before(rows[a], rows[b]); });
        ASSERT_EQ(svc::sortedRows(text, end, ascending), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableSortRowsTest, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace hostsim::test
