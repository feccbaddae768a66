// Matching a file's units with a list's rows, unit by unit by id.
#include <algorithm>
#include <optional>

#include "hostsim/xliff/view_map.h"
#include "hostsim/xliff/xliff.h"

namespace hostsim::xliff {
namespace {

// A unit whose target is its source again still needing translation, as the export wrote it for
// a row without a translation, or that has no text at all, brings no translation. Its source
// again in any other state is one ("OK" is "OK" in German).
bool untranslated(const Unit& u) {
    if (!u.target || u.target->empty()) return true;
    return *u.target == u.source && u.state == "needs-translation";
}

}  // namespace

LineIndex::LineIndex(std::string_view bytes) : bytes_(bytes) {
    starts_.push_back(bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
    for (size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1))
        starts_.push_back(i + 1);
}

std::string LineIndex::at(size_t offset) const {
    offset = std::min(offset, bytes_.size());
    auto line = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
    if (line < starts_.begin()) line = starts_.begin();
    size_t column = 1;
    for (size_t i = *line; i < offset; ++i)
        if ((static_cast<unsigned char>(bytes_[i]) & 0xc0) != 0x80) ++column;
    return std::to_string(line - starts_.begin() + 1) + ":" + std::to_string(column);
}

ImportCounts matchUnits(const ListUnits& list, const ParsedFile& file, std::string_view bytes,
                        std::vector<Translation>* translations, std::vector<std::string>* notes) {
    // A file comes back with its units in the order the export wrote them, so each unit is
    // looked for at the row after the last one found first; the table of ids is made only for
    // a unit found elsewhere.
    ViewMap<size_t> rows;  // a row's id, and its index in list.rows
    size_t next = 0;
    auto rowOf = [&](std::string_view id) -> const ListRow* {
        if (next < list.rows.size() && list.rows[next].id == id) return &list.rows[next++];
        if (rows.empty() && !list.rows.empty()) {
            rows.reserve(list.rows.size());
            for (size_t i = 0; i < list.rows.size(); ++i) rows.emplace(list.rows[i].id, i);
        }
        const size_t* found = rows.find(id);
        if (!found) return nullptr;
        next = *found + 1;
        return &list.rows[*found];
    };
    // Lines are found only when a unit needs a line of its own.
    std::optional<LineIndex> index;
    auto place = [&](size_t offset) {
        if (!index) index.emplace(bytes);
        return index->at(offset);
    };
    ImportCounts counts;
    translations->reserve(file.units.size());
    for (const Unit& u : file.units) {
        const ListRow* found = rowOf(u.id);
        if (!found) {
            ++counts.unknown;
            notes->push_back(place(u.offset) + ": unknown id \"" + std::string(u.id) +
                             "\": no marked row of the list has it");
            continue;
        }
        const ListRow& row = *found;
        if (u.source != row.english) {
            ++counts.stale;
            notes->push_back(place(u.offset) + ": stale unit \"" + std::string(u.id) +
                             "\": its source is \"" + std::string(u.source) +
                             "\", the list's English is now \"" + row.english + "\"; not imported");
            continue;
        }
        if (untranslated(u)) {
            ++counts.untranslated;
            continue;
        }
        // A row without a language column yet reads as empty there.
        if (list.targetColumn >= 0 && row.target == *u.target) {
            ++counts.unchanged;
            continue;
        }
        ++counts.imported;
        translations->push_back({&row, *u.target});
    }
    return counts;
}

}  // namespace hostsim::xliff
