// Text services: locations, text items, insertion and deletion, text properties, anchored
// variables. Offsets count Unicode characters; every anchored object occupies one position.
#include <algorithm>

#include "hostsim/model/rules.h"
#include "hostsim/services/services.h"

namespace hostsim::svc {
namespace {

// The count is an int because offsets are signed throughout, and it covers anchors as well as
// characters, since both are entries of pos.
int length(const Paragraph& p) {
    return static_cast<int>(p.pos.size());
}

int32_t docOf(Host& h, VsObjectId doc, Document** d) {
    h.ensureLoaded(doc);
    *d = h.model().doc(doc);
    return *d ? 0 : err::kInvalidDoc;
}

// The positions [from, to) of each paragraph that a range covers, in search order.
struct Span {
    Paragraph* pgf;
    int from, to;
};

// Turns a range into one span per paragraph and appends only after both ends and their order are
// checked, so a failure leaves the list as it was. With paragraphs of 5, 3 and 4 positions, a
// range from offset 2 of the first to offset 1 of the third gives [2,5), [0,3) and [0,1). Equal
// ends give one empty span, which is not an error.
int32_t spans(Host& h, Document& d, const VsTextRange& r, std::vector<Span>* out) {
    Place b, e;
    if (int32_t x = resolve(h, d, r.beg, &b)) return x;
    if (int32_t x = resolve(h, d, r.end, &e)) return x;
    if (b.pgf == e.pgf) {
        if (b.offset > e.offset) return err::kBadRange;
        out->push_back({b.pgf, b.offset, e.offset});
        return 0;
    }
    // Across paragraphs, order is judged by the search order: a negative index or an end that
    // comes before the beginning is a bad range. The covered paragraphs may have different
    // containers, which is why deleteText makes its own check.
    const Model& m = h.model();
    long bi = m.searchIndex(d, b.pgf->id), ei = m.searchIndex(d, e.pgf->id);
    if (bi < 0 || ei < 0 || bi > ei) return err::kBadRange;
    const std::vector<VsObjectId>& order = m.searchOrder(d);
    for (long i = bi; i <= ei; ++i) {
        Paragraph* p = m.pgf(order[i]);
        int from = i == bi ? b.offset : 0;
        int to = i == ei ? e.offset : length(*p);
        out->push_back({p, from, to});
    }
    return 0;
}

// Container 0 means the main text. A container that is neither 0 nor a cell, such as the table
// that owns a title paragraph, yields null, and deleteText then refuses to join paragraphs there.
IdList* containerList(Model& m, Document& d, const Paragraph& p) {
    if (p.container == 0) return &d.body;
    if (Cell* c = m.get<Cell>(p.container, Kind::Cell)) return &c->pgfs;
    return nullptr;
}

// New text continues the style of the position before it; only at the start of a paragraph does it
// take the style of what follows, and an empty paragraph gives style 0. With two positions of
// styles 3 and 7, offsets 0 and 1 give 3 and offset 2 gives 7.
uint32_t styleForInsert(const Paragraph& p, int offset) {
    if (offset > 0 && offset <= length(p)) return p.pos[offset - 1].style;
    if (offset < length(p)) return p.pos[offset].style;
    return 0;
}

// An insertion joins a ranged object only when the positions on both sides carry the same id. At
// either edge of such a stretch, or at either end of the paragraph, the new text stays outside it.
VsObjectId rangedForInsert(const Paragraph& p, int offset) {
    if (offset <= 0 || offset >= length(p)) return 0;
    VsObjectId r = p.pos[offset - 1].ranged;
    return r && p.pos[offset].ranged == r ? r : 0;
}

// Appends to items and texts in step, one text per item and an empty one for an anchor, so that
// the two lists can be matched by index. The base is added to item offsets only; from and to stay
// positions within this paragraph.
void textItems(const Model& m, const Paragraph& p, int from, int to, int base, int32_t mask,
               std::vector<VsTextItem>* items, std::vector<std::string>* texts) {
    // The stretches of characters between the anchors, and the anchors, in order.
    auto characters = [&](int i, int e) {
        if (e <= i || !(mask & VS_TI_STRING)) return;
        items->push_back({base + i, VS_TI_STRING, nullptr, 0});
        texts->push_back(paragraphText(p, i, e));
    };
    const Positions::AnchorList& anchors = p.pos.anchors();
    // The binary search relies on the anchors being sorted by position. Clamping from to 0 matters
    // because a negative value cast to unsigned would skip every anchor.
    auto a = std::lower_bound(anchors.begin(), anchors.end(), static_cast<uint32_t>(std::max(from, 0)),
                              [](const Positions::Anchor& x, uint32_t at) { return x.at < at; });
    int i = from;
    for (; a != anchors.end() && static_cast<int>(a->at) < to; ++a) {
        const int at = static_cast<int>(a->at);
        characters(i, at);
        // Kind 0 matches no mask, so an anchor of another kind, such as a variable, or one whose
        // object is not found gives no item.
        int32_t kind = 0;
        if (Object* o = m.find(a->id)) {
            switch (o->kind) {
                case Kind::Frame:
                    kind = VS_TI_FRAME_ANCHOR;
                    break;
                case Kind::Footnote:
                    kind = VS_TI_FN_ANCHOR;
                    break;
                case Kind::Table:
                    kind = VS_TI_TBL_ANCHOR;
                    break;
                case Kind::Marker:
                    kind = VS_TI_MARKER_ANCHOR;
                    break;
                default:
                    break;
            }
        }
        if (kind & mask) {
            items->push_back({base + at, kind, nullptr, a->id});
            texts->emplace_back();
        }
        // The anchor's own position is stepped over whether or not it was reported, so it still
        // splits the text. With an anchor at 2 in a span [0,5), the string items cover [0,2) and
        // [3,5).
        i = at + 1;
    }
    characters(i, to);
}

// A text property read from a PropVal, checked against its code.
int32_t checkTextProp(const Model& m, const Document& d, const VsPropVal& v) {
    switch (v.prop) {
        case code::kCharTag:
        case code::kFontFamily:
            return v.value.kind == VS_VAL_STRING && v.value.sval ? 0 : err::kBadParam;
        case code::kColor751:
            if (v.value.kind != VS_VAL_ID) return err::kBadParam;
            // Id 0 is accepted without a lookup; any other id must name a color of this same
            // document.
            if (v.value.idval == 0) return 0;
            if (!m.get<Color>(v.value.idval, Kind::Color) || m.find(v.value.idval)->doc != d.id)
                return err::kBadParam;
            return 0;
        case code::kFontSize:
        case code::kFontWeight:
        case code::kItalic:
            return v.value.kind == VS_VAL_INT && rules::textProperty(v.prop, v.value.ival)
                       ? 0
                       : err::kBadParam;
    }
    return err::kPropMissing;
}

// Checks nothing itself: the value must have passed checkTextProp, which guarantees the right kind
// and a string that is not null.
void applyTextProp(CharProps& cp, const VsPropVal& v) {
    switch (v.prop) {
        case code::kCharTag:
            cp.tag = v.value.sval;
            break;
        case code::kFontFamily:
            cp.font = v.value.sval;
            break;
        case code::kColor751:
            cp.color = v.value.idval;
            break;
        case code::kFontSize:
            cp.size = v.value.ival;
            break;
        case code::kFontWeight:
            cp.weight = v.value.ival;
            break;
        case code::kItalic:
            cp.italic = v.value.ival;
            break;
    }
}

// Checks the document, then every value, then the range, and only then changes text, so one bad
// entry in a list means that none of the list is applied.
int32_t applyToRange(Host& h, VsObjectId doc, const VsTextRange& r, const VsPropVal* vals,
                     size_t count) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    for (size_t i = 0; i < count; ++i)
        if (int32_t e = checkTextProp(h.model(), *d, vals[i])) return e;
    std::vector<Span> ss;
    if (int32_t e = spans(h, *d, r, &ss)) return e;
    // A stretch of positions of one style takes one new style: its properties are worked out
    // once, and the stretch is set at once.
    for (const Span& s : ss) {
        Positions& pos = s.pgf->pos;
        // With styles 4 4 4 9 9 and a span [1,5), the stretches are [1,3) and [3,5), and each gets
        // its own new style.
        for (int i = s.from; i < s.to;) {
            uint32_t old = pos.style(i);
            int end = i + 1;
            while (end < s.to && pos.style(end) == old) ++end;
            // This has to be a copy: the entry in styles is shared by other positions with the
            // same number, and editing it in place would restyle them too. Values are applied in
            // list order, so the last of two entries for one property wins.
            CharProps cp = d->styles[old];
            for (size_t k = 0; k < count; ++k) applyTextProp(cp, vals[k]);
            pos.setStyles(i, end, d->intern(cp));
            i = end;
        }
    }
    d->markChanged();
    return 0;
}

// Both the set of codes getTextPropVal accepts and the order of the entries in the list
// getTextProps returns.
const int32_t kTextPropCodes[] = {code::kCharTag,  code::kColor751,   code::kFontFamily,
                                  code::kFontSize, code::kFontWeight, code::kItalic};

// Strings are copied through newString so that the plug-in receives tracked blocks it can release.
// The default branch reports any unlisted code as italic, so callers must pass only codes from
// kTextPropCodes.
void fillTextProp(Host& h, const Document& d, const Paragraph& p, int offset, int32_t prop,
                  VsPropVal* v) {
    const Model& m = h.model();
    CharProps cp = m.propsAt(d, p, offset);
    v->prop = prop;
    switch (prop) {
        case code::kCharTag:
            v->value.kind = VS_VAL_STRING;
            v->value.sval = newString(h, cp.tag);
            break;
        case code::kFontFamily:
            v->value.kind = VS_VAL_STRING;
            v->value.sval = newString(h, cp.font);
            break;
        case code::kColor751:
            v->value.kind = VS_VAL_ID;
            // The color comes from effectiveColor and not from cp.color, the field that
            // applyTextProp sets.
            v->value.idval = m.effectiveColor(d, p, offset);
            break;
        default:
            v->value.kind = VS_VAL_INT;
            v->value.ival = prop == code::kFontSize     ? cp.size
                            : prop == code::kFontWeight ? cp.weight
                                                        : cp.italic;
    }
}

}  // namespace

// Walks the paragraphs, taking each one's length plus one off the offset until it fits. In a cell
// with paragraphs of 3 and 5 positions, offset 3 is the end of the first, 4 the start of the
// second, 9 the end of the second, and 10 is kBadOffset.
int32_t resolve(Host& h, Document& d, const VsTextLoc& loc, Place* out) {
    Model& m = h.model();
    Object* o = m.inDoc(d.id, loc.obj);
    if (!o) return err::kInvalidObj;
    if (o->kind != Kind::Paragraph && o->kind != Kind::Cell) return err::kNotTextObject;
    // A paragraph is its own text; a cell's text runs through its paragraphs, each paragraph
    // end taking one position.
    const IdList* cellPgfs = o->kind == Kind::Cell ? &static_cast<Cell*>(o)->pgfs : nullptr;
    size_t count = cellPgfs ? cellPgfs->size() : 1;
    if (count == 0) return err::kNotTextObject;
    int offset = loc.offset;
    if (offset < 0) return err::kBadOffset;
    VsObjectId pid = cellPgfs ? cellPgfs->front() : loc.obj;
    for (size_t i = 0; i < count; ++i, pid = cellPgfs ? cellPgfs->next(pid) : 0) {
        Paragraph* p = m.pgf(pid);
        bool last = i + 1 == count;
        // The test reads loc.offset because the working offset shrinks with each paragraph passed.
        // VS_OFFSET_END therefore skips every paragraph but the last.
        if (loc.offset == VS_OFFSET_END && last) {
            *out = {p, length(*p)};
            return 0;
        }
        // The comparison includes the length itself, so the place after the last character belongs
        // to this paragraph and not to the next one.
        if (loc.offset != VS_OFFSET_END && offset <= length(*p)) {
            *out = {p, offset};
            return 0;
        }
        offset -= length(*p) + 1;
    }
    return err::kBadOffset;
}

int32_t getText(Host& h, VsObjectId doc, VsObjectId obj, int32_t mask, VsTextItemList** out) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    Object* o = h.model().inDoc(doc, obj);
    if (!o) return err::kInvalidObj;
    std::vector<VsObjectId> pgfs = h.model().textParagraphs(*d, obj);
    if (pgfs.empty()) return err::kNotTextObject;
    std::vector<VsTextItem> items;
    std::vector<std::string> texts;
    int base = 0;
    for (VsObjectId pid : pgfs) {
        Paragraph* p = h.model().pgf(pid);
        textItems(h.model(), *p, 0, length(*p), base, mask, &items, &texts);
        // Offsets run on through all paragraphs, with one position for each paragraph end, as
        // resolve counts them in a cell: after a paragraph of 3 positions the next one starts at
        // 4.
        base += length(*p) + 1;
    }
    *out = newTextItems(h, items, texts);
    return 0;
}

int32_t getTextForRange(Host& h, VsObjectId doc, const VsTextRange& r, int32_t mask,
                        VsTextItemList** out) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    std::vector<Span> ss;
    if (int32_t e = spans(h, *d, r, &ss)) return e;
    std::vector<VsTextItem> items;
    std::vector<std::string> texts;
    // The base is 0 for each span, so item offsets count from the start of their own paragraph,
    // unlike those of getText.
    for (const Span& s : ss) textItems(h.model(), *s.pgf, s.from, s.to, 0, mask, &items, &texts);
    *out = newTextItems(h, items, texts);
    return 0;
}

int32_t addText(Host& h, VsObjectId doc, const VsTextLoc& loc, const char* text, VsTextLoc* after) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    if (!text) return err::kBadParam;
    // Most text is ASCII: a character a byte, nothing to decode.
    size_t bytes = 0;
    bool ascii = true;
    for (; text[bytes]; ++bytes) ascii = ascii && static_cast<unsigned char>(text[bytes]) < 0x80;
    std::u32string chars;
    if (!ascii && !decodeUtf8(text, &chars)) return err::kBadParam;
    Place at;
    if (int32_t e = resolve(h, *d, loc, &at)) return e;
    uint32_t style = styleForInsert(*at.pgf, at.offset);
    VsObjectId ranged = rangedForInsert(*at.pgf, at.offset);
    Positions& pos = at.pgf->pos;
    if (ascii && at.offset == length(*at.pgf)) {
        pos.appendNarrow(text, bytes, style, ranged);
    } else {
        if (ascii) chars.assign(text, text + bytes);
        std::vector<Pos> inserted;
        inserted.reserve(chars.size());
        for (char32_t c : chars) inserted.push_back(Pos{c, 0, ranged, style});
        pos.insert(pos.begin() + at.offset, inserted.begin(), inserted.end());
    }
    d->markChanged();
    const int n = static_cast<int>(ascii ? bytes : chars.size());
    Model::textInserted(*d, at.pgf->id, at.offset, n);
    if (after)
        *after = loc.offset == VS_OFFSET_END ? VsTextLoc{at.pgf->id, at.offset + n}
                                             : VsTextLoc{loc.obj, loc.offset + n};
    return 0;
}

int32_t deleteText(Host& h, VsObjectId doc, const VsTextRange& r) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    std::vector<Span> ss;
    if (int32_t e = spans(h, *d, r, &ss)) return e;
    Model& m = h.model();
    if (ss.size() > 1) {
        // The paragraphs must share one text (main text, or one cell) to be joined.
        for (const Span& s : ss)
            if (s.pgf->container != ss[0].pgf->container) return err::kBadRange;
        IdList* list = containerList(m, *d, *ss[0].pgf);
        if (!list) return err::kBadRange;
        Paragraph& first = *ss.front().pgf;
        Paragraph& last = *ss.back().pgf;
        m.deletePositions(*d, last, 0, ss.back().to);
        m.deletePositions(*d, first, ss.front().from, length(first));
        const VsTextLoc joint{first.id, length(first)};
        for (size_t i = 1; i + 1 < ss.size(); ++i) {
            m.deletePositions(*d, *ss[i].pgf, 0, length(*ss[i].pgf));
            Model::paragraphGone(*d, ss[i].pgf->id, joint);
            Model::removeFrom(*list, ss[i].pgf->id);
            m.erase(ss[i].pgf->id);
        }
        for (const Pos& ps : last.pos) {
            if (auto* a = dynamic_cast<Anchored*>(m.find(ps.anchor))) a->pgf = first.id;
            if (auto* t = m.get<Table>(ps.anchor, Kind::Table)) t->anchorPgf = first.id;
            if (auto* x = m.get<XRef>(ps.ranged, Kind::XRef)) x->pgf = first.id;
        }
        Model::textJoined(*d, last.id, first.id, joint.offset);
        first.pos.insert(first.pos.end(), last.pos.begin(), last.pos.end());
        Model::removeFrom(*list, last.id);
        m.erase(last.id);
        Model::dropSearchOrder(*d);
    } else {
        m.deletePositions(*d, *ss[0].pgf, ss[0].from, ss[0].to);
    }
    d->markChanged();
    repairSelection(m, *d);
    return 0;
}

void repairSelection(Model& m, Document& d) {
    // The edits move the selection with its text (Model::textInserted and the deletions); what is
    // left for here is an end in a paragraph that went by a way that moves no location (a table
    // deleted whose anchor was not found). A selection that lost an end cannot be kept: it goes to
    // the start of the text, whole, so that it still runs forwards.
    if (m.get<Table>(d.tableSelection.table, Kind::Table) == nullptr) d.tableSelection = {};
    if (!d.selection.beg.obj) return;
    auto gone = [&](const VsTextLoc& l) {
        const Paragraph* p = m.pgf(l.obj);
        return !p || p->doc != d.id;
    };
    if (gone(d.selection.beg) || gone(d.selection.end)) {
        VsTextLoc start = d.body.empty() ? VsTextLoc{0, 0} : VsTextLoc{d.body.front(), 0};
        d.selection = {start, start};
        return;
    }
    for (VsTextLoc* l : d.keptLocations())
        l->offset = std::clamp(l->offset, 0, length(*m.pgf(l->obj)));
}

int32_t getTextPropVal(Host& h, VsObjectId doc, const VsTextLoc& loc, int32_t prop,
                       VsPropVal** out) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    Place at;
    if (int32_t e = resolve(h, *d, loc, &at)) return e;
    if (std::find(std::begin(kTextPropCodes), std::end(kTextPropCodes), prop) ==
        std::end(kTextPropCodes))
        return err::kPropMissing;
    // The block is allocated only after the last check, so no error return leaves one behind.
    VsPropVal* v = newPropVal(h);
    fillTextProp(h, *d, *at.pgf, at.offset, prop, v);
    *out = v;
    return 0;
}

int32_t getTextProps(Host& h, VsObjectId doc, const VsTextLoc& loc, VsPropertyList** out) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    Place at;
    if (int32_t e = resolve(h, *d, loc, &at)) return e;
    // The list has one entry per code in kTextPropCodes, and the loop fills them all.
    VsPropertyList* l = newPropertyList(h, std::size(kTextPropCodes));
    for (size_t i = 0; i < std::size(kTextPropCodes); ++i)
        fillTextProp(h, *d, *at.pgf, at.offset, kTextPropCodes[i], &l->val[i]);
    *out = l;
    return 0;
}

int32_t setTextPropVal(Host& h, VsObjectId doc, const VsTextRange& r, const VsPropVal& v) {
    // The single value is passed as an array of one, so it gets the same checks and style handling
    // as a list.
    return applyToRange(h, doc, r, &v, 1);
}

int32_t setTextProps(Host& h, VsObjectId doc, const VsTextRange& r, const VsPropertyList& l) {
    // A null array is accepted only with length 0; the call then changes no style but still checks
    // the range and marks the document changed.
    if (l.len && !l.val) return err::kBadParam;
    return applyToRange(h, doc, r, l.val, l.len);
}

int32_t newAnchoredObject(Host& h, VsObjectId doc, int32_t type, const char* format,
                          const VsTextLoc& loc, VsObjectId* out) {
    Document* d;
    if (int32_t e = docOf(h, doc, &d)) return e;
    if (type != code::kVar) return err::kBadParam;
    if (!format) return err::kBadParam;
    Model& m = h.model();
    VsObjectId fmt = m.namedObject(*d, code::kVarFmt, format);
    if (!fmt) return err::kNameNotFound;
    Place at;
    if (int32_t e = resolve(h, *d, loc, &at)) return e;
    Anchored& v = m.make<Anchored>(d->id, Kind::Var);
    v.format = fmt;
    v.pgf = at.pgf->id;
    uint32_t style = styleForInsert(*at.pgf, at.offset);
    at.pgf->pos.insert(at.pgf->pos.begin() + at.offset, Pos{0, v.id, 0, style});
    Model::textInserted(*d, at.pgf->id, at.offset, 1);
    m.addVariable(*d, v);
    d->markChanged();
    *out = v.id;
    return 0;
}

}  // namespace hostsim::svc
