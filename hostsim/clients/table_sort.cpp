// "TableSort", the table sorter client built into the host. It sorts the rows of the active
// document's table selection, moving the contents of the selected cells.
// Argument: "row" ("case" | "nocase") then up to three keys "COLUMN ascending|descending";
// a column of -1 ends the keys. Comparison is byte for byte (nocase folds ASCII letters); the
// sort is stable.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <utility>

#include "hostsim/clients/table_sort.h"
#include "hostsim/model/rules.h"
#include "hostsim/prefetch.h"

#include "hostsim/services/services.h"

namespace hostsim::svc {
namespace {

struct Key {
    int column;
    bool ascending;
};

int32_t parseArgument(const std::string& argument, bool* caseSensitive, std::vector<Key>* keys) {
    std::istringstream in(argument);
    std::string word;
    if (!(in >> word) || word != "row") return err::kBadParam;
    if (!(in >> word) || (word != "case" && word != "nocase")) return err::kBadParam;
    *caseSensitive = word == "case";
    bool ended = false;
    std::string column, order;
    while (in >> column) {
        if (!(in >> order) || (order != "ascending" && order != "descending"))
            return err::kBadParam;
        char* end = nullptr;
        long c = std::strtol(column.c_str(), &end, 10);
        if (*end || column.empty()) return err::kBadParam;
        if (c == -1) ended = true;
        if (c < -1) return err::kBadParam;
        if (!ended) keys->push_back({static_cast<int>(c), order == "ascending"});
    }
    return keys->empty() ? err::kBadParam : 0;
}

// How many rows the sorter reads a step at a time.
constexpr size_t kBlock = 32;

// Appends the text of a cell to out: its paragraphs' characters as UTF-8, joined (what
// paragraphText gives). A key is read from every row, so all of them go into one buffer.
void appendCellText(const Model& m, const Cell& cell, std::string* out) {
    for (VsObjectId pid : cell.pgfs) {
        const Paragraph* p = m.pgf(pid);
        if (!p) continue;
        const Positions& pos = p->pos;
        const auto& anchors = pos.anchors();
        size_t anchor = 0;
        for (size_t i = 0, n = pos.size(); i < n; ++i) {
            if (anchor < anchors.size() && anchors[anchor].at == i) {
                ++anchor;
                continue;
            }
            char32_t c = pos.ch(i);
            if (c < 0x80)
                out->push_back(static_cast<char>(c));
            else
                *out += encodeUtf8(c);
        }
    }
}

// The first 16 bytes of a key as two numbers, in the order the bytes compare (missing bytes
// count as 0), and its length. Keys whose heads differ compare as their heads do; keys of equal
// heads and at most 16 bytes compare as their lengths do (the shorter is a prefix of the other).
struct Head {
    uint64_t high = 0, low = 0;
    size_t length = 0;
    static constexpr size_t kBytes = 16;
    bool sameBytes(const Head& o) const { return high == o.high && low == o.low; }
};

Head headOf(std::string_view key) {
    Head head;
    head.length = key.size();
    for (size_t i = 0; i < Head::kBytes; ++i) {
        uint64_t byte = i < key.size() ? static_cast<unsigned char>(key[i]) : 0u;
        uint64_t& half = i < 8 ? head.high : head.low;
        half = half << 8 | byte;
    }
    return head;
}

// <0, 0 or >0 as key i compares with key j, from their heads a and b where they tell.
template <class Key>
int compareKeys(const Head& a, const Head& b, const Key& key, size_t i, size_t j) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    if (a.length <= Head::kBytes && b.length <= Head::kBytes)
        return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
    return key(i).compare(key(j));
}

// A row in the sort, with the head of its first key.
struct Entry {
    Head head;
    size_t row;
};

// Byte d (0 the last) of the first key's head, turned round for a descending key.
unsigned digitOf(const Entry& e, unsigned d, bool ascending) {
    uint64_t half = d < 8 ? e.head.low : e.head.high;
    unsigned byte = static_cast<unsigned>(half >> (d % 8 * 8) & 0xff);
    return ascending ? byte : 0xff - byte;
}

// Orders entries [first, last) by the bytes of their heads, keeping the order of equal ones: a
// pass per byte from the last, and none for a byte that all of them share (those past the
// longest key first of all).
void radixSortByHead(Entry* first, Entry* last, bool ascending, std::vector<Entry>* scratch) {
    const size_t n = static_cast<size_t>(last - first);
    size_t longest = 0;
    for (const Entry* e = first; e != last; ++e) longest = std::max(longest, e->head.length);
    const unsigned lowest = static_cast<unsigned>(Head::kBytes - std::min(longest, Head::kBytes));
    std::vector<size_t> counts(Head::kBytes * 256, 0);
    for (const Entry* e = first; e != last; ++e)
        for (unsigned d = lowest; d < Head::kBytes; ++d)
            ++counts[d * 256 + digitOf(*e, d, ascending)];
    scratch->resize(n);
    Entry* from = first;
    Entry* into = scratch->data();
    for (unsigned d = lowest; d < Head::kBytes; ++d) {
        size_t* count = &counts[d * 256];
        if (count[digitOf(*first, d, ascending)] == n) continue;
        size_t at = 0;
        for (unsigned b = 0; b < 256; ++b) at += std::exchange(count[b], at);
        for (const Entry* e = from; e != from + n; ++e) into[count[digitOf(*e, d, ascending)]++] = *e;
        std::swap(from, into);
    }
    if (from != first) std::copy(from, from + n, first);
}

// Puts rows in the order of their keys. The rows of a range that are alike on the keys before
// key k, their entries holding the heads of key k, are placed by those heads; the rows of equal
// heads that the heads settle (keys of at most 16 bytes) by their length, and those of equal
// keys by the next key the same way. The rest, and ranges too short to be worth the passes, are
// compared.
class RowSorter {
  public:
    RowSorter(std::string_view text, const std::vector<size_t>& end,
              const std::vector<bool>& ascending)
        : text_(text), end_(end), ascending_(ascending), perRow_(ascending.size()),
          heads_(end.size()) {
        for (size_t i = 0; i < end.size(); ++i) heads_[i] = headOf(key(i));
    }

    std::vector<size_t> order() {
        std::vector<Entry> entries(end_.size() / perRow_);
        for (size_t r = 0; r < entries.size(); ++r) entries[r] = {heads_[r * perRow_], r};
        // Rows already in order (a list sorted before) stay as they are.
        Entry* first = entries.data();
        Entry* last = first + entries.size();
        if (!std::is_sorted(first, last, before(0))) place(first, last, 0);
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].row;
        return order;
    }

  private:
    // Below this many rows a range is compared.
    static constexpr ptrdiff_t kCompareBelow = 64;

    std::string_view key(size_t i) const {
        size_t from = i == 0 ? 0 : end_[i - 1];
        return text_.substr(from, end_[i] - from);
    }
    // Whether row a goes before row b, for rows alike on the keys before key k whose entries
    // hold the heads of key k.
    bool goesBefore(const Entry& a, const Entry& b, size_t k) const {
        for (size_t j = k; j < perRow_; ++j) {
            size_t x = a.row * perRow_ + j, y = b.row * perRow_ + j;
            int c = compareKeys(j == k ? a.head : heads_[x], j == k ? b.head : heads_[y],
                                [this](size_t i) { return key(i); }, x, y);
            if (c != 0) return ascending_[j] ? c < 0 : c > 0;
        }
        return false;
    }
    struct Before {
        const RowSorter* sorter;
        size_t k;
        bool operator()(const Entry& a, const Entry& b) const {
            return sorter->goesBefore(a, b, k);
        }
    };
    Before before(size_t k) const { return {this, k}; }

    void place(Entry* first, Entry* last, size_t k) {
        if (last - first < kCompareBelow) {
            std::stable_sort(first, last, before(k));
            return;
        }
        radixSortByHead(first, last, ascending_[k], &scratch_);
        for (Entry* run = first; run != last;) {
            Entry* end = run + 1;
            bool settled = run->head.length <= Head::kBytes;
            for (; end != last && end->head.sameBytes(run->head); ++end)
                settled = settled && end->head.length <= Head::kBytes;
            if (end - run > 1) {
                if (settled)
                    placeByLength(run, end, k);
                else
                    std::stable_sort(run, end, before(k));
            }
            run = end;
        }
    }
    // Rows of equal heads of key k, all of at most 16 bytes: the shorter key is the smaller.
    void placeByLength(Entry* first, Entry* last, size_t k) {
        const bool up = ascending_[k];
        auto shorter = [up](const Entry& a, const Entry& b) {
            return up ? a.head.length < b.head.length : a.head.length > b.head.length;
        };
        if (!std::is_sorted(first, last, shorter)) std::stable_sort(first, last, shorter);
        if (k + 1 == perRow_) return;
        for (Entry* run = first; run != last;) {
            Entry* end = run + 1;
            while (end != last && end->head.length == run->head.length) ++end;
            if (end - run > 1) {
                for (Entry* e = run; e != end; ++e) e->head = heads_[e->row * perRow_ + k + 1];
                place(run, end, k + 1);
            }
            run = end;
        }
    }

    std::string_view text_;
    const std::vector<size_t>& end_;
    const std::vector<bool>& ascending_;
    const size_t perRow_;
    std::vector<Head> heads_;  // each key's
    std::vector<Entry> scratch_;
};

void fold(char* first, char* last) {
    for (; first != last; ++first)
        if (*first >= 'A' && *first <= 'Z') *first = static_cast<char>(*first - 'A' + 'a');
}

}  // namespace

std::vector<size_t> sortedRows(std::string_view text, const std::vector<size_t>& end,
                               const std::vector<bool>& ascending) {
    return RowSorter(text, end, ascending).order();
}

int32_t tableSort(Host& h, const std::string& argument) {
    Model& m = h.model();
    h.ensureLoaded(m.activeDocument());
    Document* d = m.doc(m.activeDocument());
    if (!d) return err::kInvalidDoc;
    auto sel = d->tableSelection;
    Table* t = m.get<Table>(sel.table, Kind::Table);
    if (!t) return err::kBadSelection;
    bool caseSensitive = true;
    std::vector<Key> keys;
    if (int32_t e = parseArgument(argument, &caseSensitive, &keys)) return e;
    for (const Key& k : keys)
        if (k.column < sel.left || k.column > sel.right) return err::kBadParam;
    // The selected cells, row by row, and each row's keys. A selection that reaches past a
    // row's cells sorts nothing.
    const size_t height = static_cast<size_t>(sel.bottom - sel.top + 1);
    const size_t width = static_cast<size_t>(sel.right - sel.left + 1);
    std::vector<Cell*> cells;
    cells.reserve(height * width);
    // The same cells' ids, beside them: a row that gives its contents up tells its paragraphs
    // the id of the cell they go to without reading that cell, which lies elsewhere in memory.
    std::vector<VsObjectId> cellIds;
    cellIds.reserve(height * width);
    // The keys' texts, keys.size() per row, one after another in one buffer: key i holds
    // keyText[keyEnd[i - 1], keyEnd[i]) (from 0 for the first).
    std::string keyText;
    std::vector<size_t> keyEnd;
    keyEnd.reserve(height * keys.size());
    // The rows of a long table lie all over memory. They are read a block at a time, one step
    // for the whole block before the next (the rows, their cells' ids, the cells, the keys'
    // paragraphs, the keys), so that the reads of one step overlap instead of waiting one by one.
    VsObjectId rowId = t->rows[static_cast<size_t>(sel.top)];
    std::vector<const Paragraph*> keyPgfs(kBlock * keys.size());
    for (size_t top = 0; top < height; top += kBlock) {
        const size_t n = std::min(kBlock, height - top);
        VsObjectId blockIds[kBlock];
        for (size_t i = 0; i < n; ++i, rowId = rowId ? t->rows.next(rowId) : 0)
            blockIds[i] = rowId;
        for (size_t i = 0; i < n; ++i) prefetch(m.find(blockIds[i]));
        Row* block[kBlock];
        for (size_t i = 0; i < n; ++i) {
            block[i] = m.get<Row>(blockIds[i], Kind::Row);
            if (!block[i]) return err::kBadSelection;
        }
        const size_t first = cells.size();
        for (size_t i = 0; i < n; ++i)
            for (int c = sel.left; c <= sel.right; ++c)
                prefetch(m.find(block[i]->cells[static_cast<size_t>(c)]));
        for (size_t i = 0; i < n; ++i) {
            for (int c = sel.left; c <= sel.right; ++c) {
                Cell* cell = m.get<Cell>(block[i]->cells[static_cast<size_t>(c)], Kind::Cell);
                if (!cell) return err::kBadSelection;
                cells.push_back(cell);
                cellIds.push_back(cell->id);
            }
        }
        auto keyCell = [&](size_t i, const Key& k) -> const Cell& {
            return *cells[first + i * width + static_cast<size_t>(k.column - sel.left)];
        };
        // A paragraph's characters are asked for once the paragraph itself has come.
        for (size_t i = 0; i < n; ++i) {
            for (size_t k = 0; k < keys.size(); ++k) {
                const Paragraph* p = m.pgf(keyCell(i, keys[k]).pgfs.front());
                keyPgfs[i * keys.size() + k] = p;
                prefetchObject(p);
            }
        }
        for (size_t i = 0; i < n * keys.size(); ++i)
            if (keyPgfs[i]) prefetch(keyPgfs[i]->pos.charData());
        for (size_t i = 0; i < n; ++i) {
            for (const Key& k : keys) {
                size_t from = keyText.size();
                appendCellText(m, keyCell(i, k), &keyText);
                if (!caseSensitive) fold(keyText.data() + from, keyText.data() + keyText.size());
                keyEnd.push_back(keyText.size());
            }
        }
    }
    std::vector<bool> ascending;
    for (const Key& k : keys) ascending.push_back(k.ascending);
    // order[r]: the row whose contents row r receives.
    const std::vector<size_t> order = sortedRows(keyText, keyEnd, ascending);
    // The contents move in two passes, each in the order of the rows, whose cells lie in memory
    // in about that order: every row that moves gives its contents up and tells its paragraphs
    // which cell they go to, then every row that moves takes the contents it receives. A row that
    // keeps its place is not touched. Following the order's cycles instead, from one row to the
    // next one it receives from, reads the cells and paragraphs all over memory, one by one.
    // A cell of one paragraph, as most are, gives up that paragraph's id and keeps its list
    // until the id it receives takes the place of its own; other cells give up their lists.
    std::vector<size_t> destination(height);
    for (size_t r = 0; r < height; ++r) destination[order[r]] = r;
    std::vector<VsObjectId> onlyPgf(height * width, 0);
    std::vector<IdList> given(height * width);
    for (size_t from = 0; from < height; ++from) {
        const size_t to = destination[from];
        if (to == from) continue;
        for (size_t c = 0; c < width; ++c) {
            const size_t i = from * width + c;
            IdList& pgfs = cells[i]->pgfs;
            const VsObjectId goes = cellIds[to * width + c];
            if (VsObjectId only = pgfs.onlyId()) {
                onlyPgf[i] = only;
                m.pgf(only)->container = goes;
                continue;
            }
            given[i] = std::move(pgfs);
            for (VsObjectId pid : given[i]) m.pgf(pid)->container = goes;
        }
    }
    for (size_t to = 0; to < height; ++to) {
        const size_t from = order[to];
        if (from == to) continue;
        for (size_t c = 0; c < width; ++c) {
            const size_t i = from * width + c;
            IdList& pgfs = cells[to * width + c]->pgfs;
            if (!onlyPgf[i])
                pgfs = std::move(given[i]);
            else if (onlyPgf[to * width + c])
                pgfs.setOnlyId(onlyPgf[i]);
            else
                pgfs.push_back(onlyPgf[i]);
        }
    }
    Model::dropSearchOrder(*d);
    d->markChanged();
    // The selection went with its paragraphs into their new cells. One whose ends the sort put in
    // the other order keeps its beginning only.
    VsTextRange& s = d->selection;
    if (s.beg.obj != s.end.obj &&
        !rules::runsForwards(m, *d, s.beg.obj, s.beg.offset, s.end.obj, s.end.offset))
        s.end = s.beg;
    return 0;
}

}  // namespace hostsim::svc
