/*
 * Compares two texts line by line and prints the changed lines with nearby unchanged ones. The
 * equal head and tail are set aside, the middle is aligned into one list of tagged entries, and a
 * last pass prints those near a change.
 */
#include <algorithm>
#include <sstream>
#include <vector>

#include "hostsim/program/program.h"

namespace hostsim {
namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // Otherwise texts differing only in their final newline would split into equal lines and show
    // no change.
    if (!text.empty() && text.back() != '\n') lines.back() += "  (no newline at the end)";
    return lines;
}

constexpr size_t kContext = 2;
// Bounds the table to 4001 by 4001 four-byte counts, about 64 MB.
constexpr size_t kLargest = 4000;  // lines per side for the full comparison

}  // namespace

std::string lineDiff(const std::string& expected, const std::string& actual) {
    if (expected == actual) return {};
    auto a = splitLines(expected);
    auto b = splitLines(actual);
    // Common prefix and suffix first, so that the table below covers only the changed middle.
    size_t pre = 0;
    while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
    size_t suf = 0;
    // The bounds keep the suffix out of the prefix: for two equal lines against one, pre is 1, suf
    // 0, n 1 and m 0.
    while (suf < a.size() - pre && suf < b.size() - pre &&
           a[a.size() - 1 - suf] == b[b.size() - 1 - suf])
        ++suf;
    size_t n = a.size() - pre - suf, m = b.size() - pre - suf;
    // Each entry: ' ' same, '-' only expected, '+' only actual, with its line.
    std::vector<std::pair<char, std::string>> ops;
    for (size_t i = 0; i < pre; ++i) ops.push_back({' ', a[i]});
    if (n > kLargest || m > kLargest) {
        for (size_t i = 0; i < n; ++i) ops.push_back({'-', a[pre + i]});
        for (size_t j = 0; j < m; ++j) ops.push_back({'+', b[pre + j]});
    } else {
        // Longest common subsequence of the middle parts.
        std::vector<std::vector<uint32_t>> len(n + 1, std::vector<uint32_t>(m + 1, 0));
        // Filled backwards: len[i][j] counts the best match of both tails and needs later entries;
        // the extra row and column stay 0.
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                len[i][j] = a[pre + i] == b[pre + j] ? len[i + 1][j + 1] + 1
                                                     : std::max(len[i + 1][j], len[i][j + 1]);
        size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[pre + i] == b[pre + j]) {
                ops.push_back({' ', a[pre + i]});
                ++i, ++j;
            } else if (i < n && (j == m || len[i + 1][j] >= len[i][j + 1])) {
                // A tie removes first, so a replaced line prints as '-' then '+'.
                ops.push_back({'-', a[pre + i++]});
            } else {
                ops.push_back({'+', b[pre + j++]});
            }
        }
    }
    for (size_t i = a.size() - suf; i < a.size(); ++i) ops.push_back({' ', a[i]});
    // Print the changes with a little context, numbering lines of the expected text.
    std::vector<bool> shown(ops.size(), false);
    for (size_t k = 0; k < ops.size(); ++k) {
        if (ops[k].first == ' ') continue;
        size_t from = k >= kContext ? k - kContext : 0;
        // Four unchanged lines between changes keep one block; with five, the middle one is hidden
        // and splits it.
        for (size_t c = from; c < std::min(ops.size(), k + kContext + 1); ++c) shown[c] = true;
    }
    std::string out;
    size_t expectedLine = 0;
    bool gap = false;
    for (size_t k = 0; k < ops.size(); ++k) {
        if (ops[k].first != '+') ++expectedLine;
        if (!shown[k]) {
            gap = true;
            continue;
        }
        if (gap || out.empty()) out += "@@ line " + std::to_string(expectedLine) + " @@\n";
        gap = false;
        out += ops[k].first;
        out += ' ';
        out += ops[k].second;
        out += '\n';
    }
    return out;
}

}  // namespace hostsim
