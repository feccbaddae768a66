// Tables: new tables at a text location, rows added next to a row, cell selections.
#include <algorithm>

#include "hostsim/io/files.h"
#include "hostsim/model/rules.h"
#include "hostsim/services/services.h"

namespace hostsim::svc {
namespace {

constexpr int32_t kDefaultColumnWidth = 72 * 65536;

// The largest table newTable or addRows may make: the limits a file's table loads within (rows,
// columns and cells, hostsim/io/files.h), so that whatever a plug-in makes can be saved and opened
// again; a plug-in asking for INT_MAX rows or columns is refused at once.
bool withinCellLimit(int64_t rows, int64_t columns) {
    const LoadOptions limits;
    return rows <= limits.rows && columns <= limits.columns && rows * columns <= limits.cells;
}

VsObjectId newRow(Model& m, Document& d, Table& t) {
    Row& r = m.make<Row>(d.id);
    r.table = t.id;
    r.cells.reserve(static_cast<size_t>(t.columns));
    for (int c = 0; c < t.columns; ++c) {
        Cell& cell = m.make<Cell>(d.id);
        cell.row = r.id;
        Paragraph& p = m.make<Paragraph>(d.id);
        p.container = cell.id;
        cell.pgfs.push_back(p.id);
        r.cells.push_back(cell.id);
    }
    return r.id;
}

}  // namespace

int32_t newTable(Host& h, VsObjectId doc, const char* format, int32_t columns, int32_t body,
                 int32_t heading, int32_t footing, const VsTextLoc& loc, VsObjectId* out) {
    h.ensureLoaded(doc);
    Model& m = h.model();
    Document* d = m.doc(doc);
    if (!d) return err::kInvalidDoc;
    if (columns < 1 || body < 0 || heading < -1 || footing < -1) return err::kBadParam;
    // The default table format has no heading and no footing rows.
    heading = std::max(heading, 0);
    footing = std::max(footing, 0);
    int64_t rows = int64_t{heading} + body + footing;
    if (rows < 1 || !withinCellLimit(rows, columns)) return err::kBadParam;
    Place at;
    if (int32_t e = resolve(h, *d, loc, &at)) return e;
    // Nested no deeper than a file's tables load.
    if (!rules::tableNesting(1 + rules::depthOf(m, *at.pgf))) return err::kBadParam;
    Table& t = m.make<Table>(d->id);
    t.format = format ? format : "";
    t.columns = columns;
    t.widths.assign(columns, kDefaultColumnWidth);
    t.anchorPgf = at.pgf->id;
    t.headingRows = heading;
    t.footingRows = footing;
    Paragraph& title = m.make<Paragraph>(d->id);
    title.container = t.id;
    t.title = title.id;
    for (int64_t i = 0; i < rows; ++i) t.rows.push_back(newRow(m, *d, t));
    uint32_t style = at.offset > 0 ? at.pgf->pos[at.offset - 1].style : 0;
    at.pgf->pos.insert(at.pgf->pos.begin() + at.offset, Pos{0, t.id, 0, style});
    Model::textInserted(*d, at.pgf->id, at.offset, 1);
    d->tables.push_back(t.id);
    Model::dropSearchOrder(*d);
    d->markChanged();
    *out = t.id;
    return 0;
}

int32_t addRows(Host& h, VsObjectId doc, VsObjectId refRow, int32_t position, int32_t count) {
    h.ensureLoaded(doc);
    Model& m = h.model();
    Document* d = m.doc(doc);
    if (!d) return err::kInvalidDoc;
    Row* ref = m.get<Row>(refRow, Kind::Row);
    if (!ref || ref->doc != doc) return err::kInvalidObj;
    if ((position != code::kRowsBelow && position != code::kRowsAbove) || count < 1)
        return err::kBadParam;
    Table& t = *m.get<Table>(ref->table, Kind::Table);
    if (!withinCellLimit(int64_t{count} + static_cast<int64_t>(t.rows.size()), t.columns))
        return err::kBadParam;
    // New rows belong to the part (heading, body, footing) of their reference row.
    RowPart part = rowPart(t, refRow);
    VsObjectId after = position == code::kRowsBelow ? refRow : t.rows.previous(refRow);
    // Rows added below the last row (a list growing) go to the end without looking up their
    // neighbours.
    bool atEnd = after == t.rows.back();
    for (int i = 0; i < count; ++i) {
        VsObjectId row = newRow(m, *d, t);
        if (atEnd)
            t.rows.push_back(row);
        else
            t.rows.insertAfter(after, row);
        after = row;
    }
    if (part == RowPart::Heading)
        t.headingRows += count;
    else if (part == RowPart::Footing)
        t.footingRows += count;
    Model::dropSearchOrder(*d);
    d->markChanged();
    return 0;
}

int32_t selectTableCells(Host& h, VsObjectId doc, VsObjectId table, int32_t top, int32_t bottom,
                         int32_t left, int32_t right) {
    h.ensureLoaded(doc);
    Model& m = h.model();
    Document* d = m.doc(doc);
    if (!d) return err::kInvalidDoc;
    Table* t = m.get<Table>(table, Kind::Table);
    if (!t || t->doc != doc) return err::kInvalidObj;
    int rows = static_cast<int>(t->rows.size());
    if (top < 0 || bottom < top || bottom >= rows || left < 0 || right < left ||
        right >= t->columns)
        return err::kBadParam;
    d->tableSelection = {table, top, bottom, left, right};
    return 0;
}

}  // namespace hostsim::svc
