/*
 * Checks how a command line is cut into words and how a word is read as a whole number within
 * bounds. Both tests walk a table of inputs and expected results.
 */
#include "hostsim/ui/words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using hostsim::parseInteger;
using hostsim::splitWords;
using hostsim::Word;

// A quote may open inside a word, so dir/"a b"/c.hdoc is one word, and a quote of the other kind
// within it is plain text. A backslash escapes nothing, which keeps Windows paths whole, and ""
// gives an empty word.
TEST(Words, SplitsAtBlanksAndKeepsQuotedBlanks) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"save 1 to.hdoc", {"save", "1", "to.hdoc"}},
        {"  save\t1  ", {"save", "1"}},
        {"save 1 \"copy of doc.hdoc\"", {"save", "1", "copy of doc.hdoc"}},
        {"open 'it\"s here.hdoc'", {"open", "it\"s here.hdoc"}},
        {"open dir/\"a b\"/c.hdoc", {"open", "dir/a b/c.hdoc"}},
        {"open C:\\docs\\a.hdoc", {"open", "C:\\docs\\a.hdoc"}},
        {"select \"\"", {"select", ""}},
    };
    for (const Case& c : cases) {
        std::vector<Word> words;
        std::string why;
        ASSERT_TRUE(splitWords(c.line, &words, &why)) << c.line;
        std::vector<std::string> texts;
        for (const Word& w : words) texts.push_back(w.text);
        EXPECT_EQ(texts, c.words) << c.line;
    }
    std::vector<Word> words;
    std::string why;
    // An unclosed quote fails the whole line, and the reason tells which kind was left open.
    EXPECT_FALSE(splitWords("open \"a b", &words, &why));
    EXPECT_EQ(why, "a double quote is not closed");
    EXPECT_FALSE(splitWords("open 'a", &words, &why));
    EXPECT_EQ(why, "a single quote is not closed");
}

TEST(Words, NumbersAreWholeAndInRange) {
    struct Case {
        const char* word;
        int64_t min, max;
        bool ok;
        int64_t value;
    };
    // Both bounds belong to the range. A plus sign, a blank or trailing letters make the word no
    // number, and the last case, beyond 64 bits, has to fail and not wrap around.
    const Case cases[] = {
        {"7", 1, 10, true, 7},
        {"10", 1, 10, true, 10},
        {"11", 1, 10, false, 0},
        {"0", 1, 10, false, 0},
        {"-1", -1, 10, true, -1},
        {"-1", 0, 10, false, 0},
        {"+1", 0, 10, false, 0},
        {"1x", 0, 10, false, 0},
        {" 1", 0, 10, false, 0},
        {"", 0, 10, false, 0},
        {"2147483647", INT32_MIN, INT32_MAX, true, INT32_MAX},
        {"2147483648", INT32_MIN, INT32_MAX, false, 0},
        {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
        {"99999999999999999999999", INT64_MIN, INT64_MAX, false, 0},
    };
    for (const Case& c : cases) {
        auto n = parseInteger(c.word, c.min, c.max);
        EXPECT_EQ(n.has_value(), c.ok) << "\"" << c.word << "\"";
        if (n && c.ok) {
            EXPECT_EQ(*n, c.value) << c.word;
        }
    }
}

}  // namespace
