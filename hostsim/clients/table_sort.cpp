// "TableSort", the table sorter client built into the host. It sorts the rows of the active
// document's table selection, moving the contents of the selected cells.
// Argument: "row" ("case" | "nocase") then up to three keys "COLUMN ascending|descending";
// a column of -1 ends the keys. Comparison is byte for byte (nocase folds ASCII letters); the
// sort is stable.
#include <algorithm>
#include <sstream>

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

// How many rows ahead the sorter asks for the rows it is going to read.
constexpr size_t kAhead = 8;

void prefetch(const void* object) {
    if (object) __builtin_prefetch(object);
}

// The text of a cell: its paragraphs' characters as UTF-8, joined (what paragraphText gives,
// written straight into one string: a key is read from every row).
std::string cellText(const Model& m, const Cell& cell) {
    std::string out;
    for (VsObjectId pid : cell.pgfs) {
        const Paragraph* p = m.pgf(pid);
        if (!p) continue;
        for (const Pos& pos : p->pos) {
            if (pos.anchor) continue;
            if (pos.ch < 0x80)
                out += static_cast<char>(pos.ch);
            else
                out += encodeUtf8(pos.ch);
        }
    }
    return out;
}

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

int32_t tableSort(Host& h, const std::string& argument) {
    Model& m = h.model();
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
    std::vector<std::string> texts;  // keys.size() per row
    texts.reserve(height * keys.size());
    // The rows of a long table lie all over memory: the row a few rows ahead is asked for
    // early, so that its read overlaps the work on this one.
    // The walk ahead keeps the ids it passed over, for the rows to come.
    VsObjectId passed[kAhead] = {};
    VsObjectId ahead = t->rows[static_cast<size_t>(sel.top)];
    for (size_t i = 0; i < kAhead; ++i) {
        passed[i] = ahead;
        ahead = ahead ? t->rows.next(ahead) : 0;
    }
    for (size_t r = 0; r < height; ++r) {
        VsObjectId rowId = passed[r % kAhead];
        prefetch(m.find(ahead));
        passed[r % kAhead] = ahead;
        ahead = ahead ? t->rows.next(ahead) : 0;
        Row* row = m.get<Row>(rowId, Kind::Row);
        if (!row) return err::kBadSelection;
        for (int c = sel.left; c <= sel.right; ++c) {
            Cell* cell = m.get<Cell>(row->cells[static_cast<size_t>(c)], Kind::Cell);
            if (!cell) return err::kBadSelection;
            cells.push_back(cell);
        }
        for (const Key& k : keys) {
            const Cell& cell = *cells[r * width + static_cast<size_t>(k.column - sel.left)];
            std::string text = cellText(m, cell);
            texts.push_back(caseSensitive ? std::move(text) : folded(std::move(text)));
        }
    }
    // order[r]: the row whose contents row r receives.
    std::vector<size_t> order(height);
    for (size_t i = 0; i < height; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = texts[a * keys.size() + k].compare(texts[b * keys.size() + k]);
            if (c != 0) return keys[k].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    // The contents go round each cycle of the order, so that a row that keeps its place is not
    // touched and every other one is written once.
    auto receive = [&](size_t to, std::vector<IdList>* from) {
        for (size_t c = 0; c < width; ++c) {
            Cell* cell = cells[to * width + c];
            cell->pgfs = std::move((*from)[c]);
            for (VsObjectId pid : cell->pgfs) m.pgf(pid)->container = cell->id;
        }
    };
    auto take = [&](size_t row, std::vector<IdList>* into) {
        for (size_t c = 0; c < width; ++c) (*into)[c] = std::move(cells[row * width + c]->pgfs);
    };
    std::vector<bool> placed(height, false);
    std::vector<IdList> first(width), moving(width);
    for (size_t start = 0; start < height; ++start) {
        if (placed[start] || order[start] == start) continue;
        take(start, &first);
        size_t at = start;
        for (; order[at] != start; at = order[at]) {
            // The cells two steps on, asked for early as above.
            for (size_t c = 0; c < width; ++c) prefetch(cells[order[order[at]] * width + c]);
            take(order[at], &moving);
            receive(at, &moving);
            placed[at] = true;
        }
        receive(at, &first);
        placed[at] = true;
    }
    Model::dropSearchOrder(*d);
    d->markChanged();
    return 0;
}

}  // namespace hostsim::svc
