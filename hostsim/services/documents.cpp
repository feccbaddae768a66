// Documents, books and named objects: open, status, new documents, close, lookup, deletion.
#include <algorithm>

#include "hostsim/services/services.h"

namespace hostsim::svc {
namespace {

// One row of the defaults: the property code, whether the entry is a string or an int, and the int
// value. The string rows carry 0 as their value.
struct Default {
    int32_t code;
    bool isString;
    int32_t value;
};
// The open parameters, in the host's order.
const Default kOpenDefaults[43] = {
    {1, false, 0},   {5, false, 1},   {7, false, 0},  {8, false, 0},   {33, false, 0},
    {43, false, 0},  {9, false, 0},   {10, false, 0}, {11, false, 0},  {13, false, 0},
    {2, false, 0},   {14, false, 0},  {15, false, 0}, {16, false, 12}, {17, false, 5},
    {18, false, 0},  {19, false, 0},  {20, false, 0}, {21, false, 5},  {22, false, 0},
    {23, false, 0},  {28, false, 0},  {24, false, 0}, {25, false, 0},  {32, false, 0},
    {26, false, 1},  {27, false, 0},  {29, false, 0}, {6, false, 0},   {30, false, 0},
    {42, false, 0},  {4, false, 0},   {3, false, 0},  {12, false, 0},  {31, true, 0},
    {36, false, 12}, {35, false, 12}, {34, true, 0},  {37, false, 0},  {38, true, 0},
    {39, true, 0},   {40, false, 0},  {41, false, 0},
};

// Status bits travel in two int entries: code 1 holds bits 0-31, code 2 bits 32-63.
VsPropertyList* statusList(Host& h, const std::vector<int>& bits) {
    // Bit 37 lands in the second entry (37 / 32 = 1, code 2) as 1 << 5 = 32. checkStatus reads the
    // same layout back, so the two must change together. The or-ing relies on fresh entries
    // starting at 0.
    VsPropertyList* l = newPropertyList(h, 2);
    for (int k = 0; k < 2; ++k) {
        l->val[k].prop = k + 1;
        l->val[k].value.kind = VS_VAL_INT;
    }
    // Bits outside 0 to 63 are dropped, and a repeated bit changes nothing. The shift is unsigned
    // because bit 31 does not fit a signed 1.
    for (int b : bits)
        if (b >= 0 && b < 64) l->val[b / 32].value.ival |= static_cast<int32_t>(1u << (b % 32));
    return l;
}

// Takes a colour out of use before deleteObject erases it: character styles and formats that name
// it fall back to colour 0, so none keeps the id of an erased object.
void dropColor(Model& m, Document& d, VsObjectId colour) {
    for (CharProps& cp : d.styles)
        if (cp.color == colour) cp.color = 0;
    // The index is keyed by the style's content, which has just changed, so it is rebuilt. Styles
    // keep their places in d.styles; if two have become equal, emplace keeps the entry of the
    // first.
    d.styleIndex.clear();
    for (size_t i = 0; i < d.styles.size(); ++i) d.styleIndex.emplace(d.styles[i], i);
    for (auto* list : {&d.pgfFmts, &d.charFmts})
        for (VsObjectId id : *list)
            if (auto* f = dynamic_cast<Format*>(m.find(id)); f && f->color == colour) f->color = 0;
}

}  // namespace

int32_t getOpenDefaults(Host& h, VsPropertyList** out) {
    VsPropertyList* l = newPropertyList(h, 43);
    // The 43 here, in the list's size and in the table's bound belong together; a new default
    // changes all three.
    for (size_t i = 0; i < 43; ++i) {
        l->val[i].prop = kOpenDefaults[i].code;
        l->val[i].value.kind = kOpenDefaults[i].isString ? VS_VAL_STRING : VS_VAL_INT;
        l->val[i].value.ival = kOpenDefaults[i].value;
    }
    *out = l;
    return 0;
}

int32_t open(Host& h, const char* path, const VsPropertyList* params, VsPropertyList** ret,
             VsObjectId* out) {
    if (!path || (params && params->len && !params->val)) return err::kBadParam;
    std::vector<int> status;
    std::string error;
    VsObjectId id = h.openFile(path, &status, &error);
    if (!id) {
        h.setLastError(error);
        return err::kSystemError;
    }
    h.reportComponent(path, id);
    if (ret) *ret = statusList(h, status);
    *out = id;
    return 0;
}

int32_t checkStatus(Host&, const VsPropertyList* ret, int32_t bit, int32_t* out) {
    if (!ret || (ret->len && !ret->val) || bit < 0 || bit >= 64) return err::kBadParam;
    int32_t set = 0;
    // For bit 37 this looks for an int entry with code 2 and shifts it right by 5. Without such an
    // entry the answer is 0; if there are several, the last one counts.
    for (uint32_t i = 0; i < ret->len; ++i)
        if (ret->val[i].prop == bit / 32 + 1 && ret->val[i].value.kind == VS_VAL_INT)
            set = (static_cast<uint32_t>(ret->val[i].value.ival) >> (bit % 32)) & 1u;
    *out = set;
    return 0;
}

int32_t newCustomDocument(Host& h, const int32_t page[10], VsObjectId* out) {
    // Checked before anything is made, so a refused page leaves no half-built document in the
    // model.
    if (page[0] <= 0 || page[1] <= 0 || page[2] < 1) return err::kBadParam;
    Model& m = h.model();
    Document& d = m.newDocument();
    // The counter only goes up here, so closing an untitled document does not free its number for
    // the next one.
    d.name = "Untitled" + std::to_string(++m.untitled);
    std::copy(page, page + 10, d.page);
    d.hasPage = true;
    Color& black = m.make<Color>(d.id);
    black.name = "Black";
    Model::addName(d, code::kColor, black.name, black.id);
    // 100 as a fixed-point number with 16 fraction bits, in the fourth (black) part of CMYK. White
    // keeps the values a new Color starts with.
    black.cmyk[3] = 100 * 65536;
    d.colors.push_back(black.id);
    Color& white = m.make<Color>(d.id);
    white.name = "White";
    Model::addName(d, code::kColor, white.name, white.id);
    d.colors.push_back(white.id);
    Format& body = m.make<Format>(d.id, Kind::PgfFmt);
    body.name = "Body";
    Model::addName(d, code::kPgfFmt, body.name, body.id);
    body.color = black.id;
    d.pgfFmts.push_back(body.id);
    const char* system[][2] = {{"Page Count", "<$lastpagenum>"},
                               {"Current Page #", "<$curpagenum>"},
                               {"Current Date (Short)", "<$monthnum>/<$daynum>/<$shortyear>"}};
    for (auto& s : system) {
        VarFmt& f = m.make<VarFmt>(d.id);
        f.name = s[0];
        Model::addName(d, code::kVarFmt, f.name, f.id);
        f.definition = s[1];
        f.system = true;
        d.varFmts.push_back(f.id);
    }
    // The text starts as one empty paragraph, which gives the selection a place to stand: both
    // ends at offset 0 in it.
    Paragraph& p = m.make<Paragraph>(d.id);
    d.body.push_back(p.id);
    d.selection = {{p.id, 0}, {p.id, 0}};
    d.intern(CharProps{});
    d.markChanged();
    m.openOrder.push_back(d.id);
    m.bringToFront(d.id);
    *out = d.id;
    return 0;
}

// Closes dialogs, documents and books; other kinds are refused with kInvalidObj. Only documents
// and books are asked about unsaved changes.
int32_t close(Host& h, VsObjectId obj, int32_t flags) {
    Model& m = h.model();
    Object* o = m.find(obj);
    if (!o) return err::kInvalidObj;
    if (o->kind == Kind::Dialog) {
        h.openDialogs.erase(obj);
        // The user is told while the object still exists, since the call passes its dialog by
        // reference.
        h.user().dialogRemoved(static_cast<DialogObj*>(o)->dialog);
        // A dialog listed as modal is still in use further up the call stack, so its object stays
        // and its id is only noted in closedWhileModal. Erasing it here would pull it away from
        // under that caller.
        if (std::find(h.modalDialogs.begin(), h.modalDialogs.end(), obj) != h.modalDialogs.end()) {
            h.closedWhileModal.push_back(obj);
            return 0;
        }
        m.eraseOwner(obj);
        return 0;
    }
    if (o->kind != Kind::Document && o->kind != Kind::Book) return err::kInvalidObj;
    bool changed = o->kind == Kind::Document ? static_cast<Document*>(o)->changed
                                             : static_cast<Book*>(o)->changed;
    // Bit 0 of flags closes in spite of changes. With flags 0 a changed document answers kModified
    // and stays open.
    if (changed && !(flags & 1)) return err::kModified;
    m.forget(obj);
    m.eraseOwner(obj);
    return 0;
}

int32_t getNamedObject(Host& h, VsObjectId doc, int32_t type, const char* name, VsObjectId* out) {
    h.ensureLoaded(doc);
    if (!name) return err::kBadParam;
    Model& m = h.model();
    if (type == code::kMenu) {
        VsObjectId id = m.menuNamed(name);
        MenuEvent lookUp;
        lookUp.name = name;
        lookUp.result = id ? 0 : err::kNameNotFound;
        h.user().menuEvent(lookUp);
        if (!id) return err::kNameNotFound;
        *out = id;
        return 0;
    }
    Document* d = m.doc(doc);
    if (!d) return err::kInvalidDoc;
    if (type != code::kVarFmt && type != code::kPgfFmt && type != code::kCharFmt &&
        type != code::kColor)
        return -19;
    VsObjectId id = m.namedObject(*d, type, name);
    if (!id) return err::kNameNotFound;
    *out = id;
    return 0;
}

int32_t newNamedObject(Host& h, VsObjectId doc, int32_t type, const char* name, VsObjectId* out) {
    h.ensureLoaded(doc);
    Model& m = h.model();
    Document* d = m.doc(doc);
    if (!d) return err::kInvalidDoc;
    if (!name || !*name) return -33;
    if (m.namedObject(*d, type, name)) return err::kSameName;
    VsObjectId id = 0;
    switch (type) {
        case code::kVarFmt: {
            VarFmt& f = m.make<VarFmt>(d->id);
            f.name = name;
            d->varFmts.push_back(id = f.id);
            break;
        }
        case code::kPgfFmt:
        case code::kCharFmt: {
            Format& f = m.make<Format>(d->id, type == code::kPgfFmt ? Kind::PgfFmt : Kind::CharFmt);
            f.name = name;
            (type == code::kPgfFmt ? d->pgfFmts : d->charFmts).push_back(id = f.id);
            break;
        }
        case code::kColor: {
            Color& c = m.make<Color>(d->id);
            c.name = name;
            d->colors.push_back(id = c.id);
            break;
        }
        default:
            return -23;
    }
    Model::addName(*d, type, name, id);
    d->markChanged();
    *out = id;
    return 0;
}

namespace {

// Where the text of a row that goes stood once it has gone: the start of the next row, else the
// end of the row before it.
VsTextLoc placeAfterRow(const Model& m, const Table& t, VsObjectId row) {
    auto cellPgf = [&](VsObjectId rowId, bool first) -> VsObjectId {
        const Row* r = m.get<Row>(rowId, Kind::Row);
        const Cell* c =
            r ? m.get<Cell>(first ? r->cells.front() : r->cells.back(), Kind::Cell) : nullptr;
        return c ? (first ? c->pgfs.front() : c->pgfs.back()) : 0;
    };
    if (VsObjectId p = cellPgf(t.rows.next(row), true)) return {p, 0};
    VsObjectId p = cellPgf(t.rows.previous(row), false);
    const Paragraph* pgf = m.pgf(p);
    return pgf ? VsTextLoc{p, static_cast<int>(pgf->pos.size())} : VsTextLoc{};
}

}  // namespace

int32_t deleteObject(Host& h, VsObjectId doc, VsObjectId obj) {
    h.ensureLoaded(doc);
    Model& m = h.model();
    Document* d = m.doc(doc);
    if (!d) return err::kInvalidDoc;
    Object* o = m.inDoc(doc, obj);
    if (!o || o == d) return err::kInvalidObj;
    switch (o->kind) {
        case Kind::Var:
        case Kind::Marker:
        case Kind::Footnote:
        case Kind::Frame:
        case Kind::Table: {
            VsObjectId pid = o->kind == Kind::Table ? static_cast<Table*>(o)->anchorPgf
                                                    : static_cast<Anchored*>(o)->pgf;
            Paragraph* p = m.pgf(pid);
            int at = p ? m.positionOf(*p, obj) : -1;
            if (at < 0) {
                m.deleteAnchored(*d, obj);
            } else {
                m.deletePositions(*d, *p, at, at + 1);
            }
            break;
        }
        case Kind::XRef:
            for (VsObjectId pid : m.searchOrder(*d)) {
                Positions& pos = m.pgf(pid)->pos;
                for (size_t i = 0; i < pos.size(); ++i)
                    if (pos.ranged(i) == obj) pos.setRanged(i, 0);
            }
            Model::removeFrom(d->ranged, obj);
            m.erase(obj);
            break;
        case Kind::VarFmt:
            if (m.usesOfFormat(*d, obj) > 0) return err::kCantDelete;
            Model::removeFrom(d->varFmts, obj);
            Model::dropName(*d, code::kVarFmt, static_cast<VarFmt*>(o)->name);
            m.erase(obj);
            break;
        case Kind::Color:
            dropColor(m, *d, obj);
            Model::removeFrom(d->colors, obj);
            Model::dropName(*d, code::kColor, static_cast<Color*>(o)->name);
            m.erase(obj);
            break;
        case Kind::PgfFmt:
        case Kind::CharFmt:
            Model::removeFrom(o->kind == Kind::PgfFmt ? d->pgfFmts : d->charFmts, obj);
            Model::dropName(*d, o->kind == Kind::PgfFmt ? code::kPgfFmt : code::kCharFmt,
                            static_cast<Format*>(o)->name);
            m.erase(obj);
            break;
        case Kind::Row: {
            Table* t = m.get<Table>(static_cast<Row*>(o)->table, Kind::Table);
            if (!t || t->rows.size() < 2) return err::kCantDelete;
            RowPart part = rowPart(*t, obj);
            if (part == RowPart::Heading)
                --t->headingRows;
            else if (part == RowPart::Footing)
                --t->footingRows;
            const VsTextLoc after = placeAfterRow(m, *t, obj);
            for (VsObjectId cid : static_cast<Row*>(o)->cells) {
                for (VsObjectId pid : m.get<Cell>(cid, Kind::Cell)->pgfs) {
                    Paragraph* p = m.pgf(pid);
                    m.deletePositions(*d, *p, 0, static_cast<int>(p->pos.size()));
                    Model::paragraphGone(*d, pid, after);
                    m.erase(pid);
                }
                m.erase(cid);
            }
            Model::removeFrom(t->rows, obj);
            m.erase(obj);
            Model::dropSearchOrder(*d);
            break;
        }
        default:
            return err::kCantDelete;
    }
    d->markChanged();
    repairSelection(m, *d);
    return 0;
}

}  // namespace hostsim::svc
