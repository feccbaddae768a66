#include "hostsim/model/rules.h"

namespace hostsim::rules {

bool inText(const Model& m, const Document& d, const VsTextLoc& l) {
    const Paragraph* p = m.pgf(l.obj);
    return p && m.searchIndex(d, l.obj) >= 0 &&
           withinParagraph(l.offset, static_cast<int64_t>(p->pos.size()));
}

int depthOf(const Model& m, const Paragraph& p) {
    int depth = 0;
    // Each step goes one table out; a table is never inside itself, and the bound keeps a broken
    // chain from looping.
    for (const Paragraph* at = &p; at && at->container && depth <= kTableNesting + 1;) {
        const Table* t = m.get<Table>(at->container, Kind::Table);
        if (const Cell* c = m.get<Cell>(at->container, Kind::Cell))
            if (const Row* r = m.get<Row>(c->row, Kind::Row))
                t = m.get<Table>(r->table, Kind::Table);
        if (!t) break;
        ++depth;
        at = m.pgf(t->anchorPgf);
    }
    return depth;
}

bool runsForwards(const Model& m, const Document& d, VsObjectId begPgf, int begOffset,
                  VsObjectId endPgf, int endOffset) {
    if (begPgf == endPgf) return begOffset <= endOffset;
    long b = m.searchIndex(d, begPgf), e = m.searchIndex(d, endPgf);
    // A negative index on either side answers false.
    return b >= 0 && e >= 0 && b < e;
}

namespace {

std::string at(const std::string& where, size_t index) {
    return where + "/" + std::to_string(index);
}

std::optional<Broken> formatBroken(const Model& m, const IdList& formats, const char* key) {
    size_t i = 0;
    for (VsObjectId id : formats) {
        const auto* f = dynamic_cast<const Format*>(m.find(id));
        if (!f) continue;
        std::string w = at(std::string("/") + key, i++);
        if (!fontWeight(f->weight)) return Broken{"fontWeight", w + "/weight"};
        if (!fontSize(f->size)) return Broken{"fontSize", w + "/size"};
        if (!italic(f->italic)) return Broken{"italic", w + "/italic"};
    }
    return std::nullopt;
}

// The text's properties: each style the document interned, checked once; the place named is
// the first paragraph (in search order) that uses a broken one, looked for only then.
std::optional<Broken> styleBroken(const Model& m, const Document& d) {
    for (uint32_t s = 0; s < d.styles.size(); ++s) {
        const CharProps& p = d.styles[s];
        const char* rule = !fontWeight(p.weight) ? "fontWeight"
                           : !fontSize(p.size)   ? "fontSize"
                           : !italic(p.italic)   ? "italic"
                                                 : nullptr;
        if (!rule) continue;
        const std::vector<VsObjectId>& order = m.searchOrder(d);
        for (size_t i = 0; i < order.size(); ++i) {
            const Paragraph* pgf = m.pgf(order[i]);
            for (size_t k = 0; pgf && k < pgf->pos.size(); ++k)
                if (pgf->pos.style(k) == s)
                    return Broken{rule, "paragraph " + std::to_string(i) +
                                            " (in search order), offset " + std::to_string(k)};
        }
    }
    return std::nullopt;
}

std::optional<Broken> tableBroken(const Model& m, const Document& d) {
    // A table is named by its place among the document's tables: "table N", from 0.
    size_t n = 0;
    for (VsObjectId id : d.tables) {
        const Table* t = m.get<Table>(id, Kind::Table);
        if (!t) continue;
        auto w = [&] { return "table " + std::to_string(n); };
        for (size_t i = 0; i < t->widths.size(); ++i)
            if (!columnWidth(t->widths[i])) return Broken{"columnWidth", at(w() + ": widths", i)};
        if (!rowParts(t->headingRows, t->footingRows, static_cast<int64_t>(t->rows.size())))
            return Broken{"rowParts", w() + ": headingRows, footingRows"};
        const Paragraph* anchor = m.pgf(t->anchorPgf);
        if (anchor && anchor->container && !tableNesting(1 + depthOf(m, *anchor)))
            return Broken{"tableNesting", w()};
        ++n;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Broken> firstBroken(const Model& m, const Document& d) {
    size_t i = 0;
    for (VsObjectId id : d.colors) {
        const Color* c = m.get<Color>(id, Kind::Color);
        if (!c) continue;
        for (size_t k = 0; k < 4; ++k)
            if (!colorPercent(c->cmyk[k]))
                return Broken{"colorPercent", at(at("/colors", i) + "/cmyk", k)};
        ++i;
    }
    if (auto b = formatBroken(m, d.pgfFmts, "paragraphFormats")) return b;
    if (auto b = formatBroken(m, d.charFmts, "characterFormats")) return b;
    if (auto b = styleBroken(m, d)) return b;
    if (auto b = tableBroken(m, d)) return b;
    const VsTextRange& s = d.selection;
    if (!s.beg.obj && !s.end.obj) return std::nullopt;
    if (!inText(m, d, s.beg)) return Broken{"inText", "/selection/from"};
    if (!inText(m, d, s.end)) return Broken{"inText", "/selection/to"};
    if (!runsForwards(m, d, s.beg.obj, s.beg.offset, s.end.obj, s.end.offset))
        return Broken{"runsForwards", "/selection"};
    return std::nullopt;
}

}  // namespace hostsim::rules
