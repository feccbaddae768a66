// The order the table sorter puts rows in, apart from the model so that it can be checked alone.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace hostsim::svc {

// The rows' order by their keys. Each row has ascending.size() keys (at least one), one after
// another: key i (row i / ascending.size(), its key i % ascending.size()) is
// text[end[i - 1], end[i]) (from 0 for the first). Keys compare byte for byte as unsigned
// characters, a prefix first; a row goes before another when its first key that differs is
// smaller (ascending) or greater (descending). Rows of equal keys keep their order.
// Answers, for each place, the row that goes there.
std::vector<size_t> sortedRows(std::string_view text, const std::vector<size_t>& end,
                               const std::vector<bool>& ascending);

}  // namespace hostsim::svc
