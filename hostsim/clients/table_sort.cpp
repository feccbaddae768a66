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
    // The rows' cell contents of the selected columns, and their keys.
    struct Line {
        std::vector<IdList> cells;
        std::vector<std::string> keys;
    };
    std::vector<Line> lines;
    lines.reserve(static_cast<size_t>(sel.bottom - sel.top + 1));
    for (int r = sel.top; r <= sel.bottom; ++r) {
        Row* row = m.get<Row>(t->rows[r], Kind::Row);
        Line line;
        line.cells.reserve(static_cast<size_t>(sel.right - sel.left + 1));
        line.keys.reserve(keys.size());
        for (const Key& k : keys) {
            std::string text = textOf(m, *d, row->cells[k.column]);
            line.keys.push_back(caseSensitive ? text : folded(text));
        }
        // Each cell gets its contents back below, in the sorted order.
        for (int c = sel.left; c <= sel.right; ++c)
            line.cells.push_back(std::move(m.get<Cell>(row->cells[c], Kind::Cell)->pgfs));
        lines.push_back(std::move(line));
    }
    // The lines stay where they are; their order is sorted.
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = lines[a].keys[k].compare(lines[b].keys[k]);
            if (c != 0) return keys[k].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    for (int r = sel.top; r <= sel.bottom; ++r) {
        Row* row = m.get<Row>(t->rows[r], Kind::Row);
        for (int c = sel.left; c <= sel.right; ++c) {
            Cell* cell = m.get<Cell>(row->cells[c], Kind::Cell);
            cell->pgfs = std::move(lines[order[r - sel.top]].cells[c - sel.left]);
            for (VsObjectId pid : cell->pgfs) m.pgf(pid)->container = cell->id;
        }
    }
    Model::dropSearchOrder(*d);
    d->markChanged();
    return 0;
}

}  // namespace hostsim::svc
