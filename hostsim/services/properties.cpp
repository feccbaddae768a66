// The property table: what each kind of object answers for each code, and what it accepts.
#include <algorithm>
#include <utility>

#include "hostsim/model/rules.h"
#include "hostsim/services/services.h"

namespace hostsim::svc {
namespace {

// A value read is written into the fresh Value the caller holds: its type and that type's
// member, nothing else made or moved (a read is the most frequent host call there is).
template <class T, class V>
void put(Value* out, Value::Type type, T Value::*member, V&& v) {
    // The setters below each pair a type with its member. The other members keep what they held,
    // so the reader of a Value must look only at the one that its type names.
    out->type = type;
    out->*member = std::forward<V>(v);
}
void setInt(Value* out, int32_t i) {
    put(out, Value::Int, &Value::i, i);
}
void setId(Value* out, VsObjectId id) {
    put(out, Value::Id, &Value::id, id);
}
void setString(Value* out, const std::string& s) {
    put(out, Value::String, &Value::s, s);
}
void setRange(Value* out, VsTextRange r) {
    put(out, Value::Range, &Value::range, r);
}
void setLoc(Value* out, VsTextLoc l) {
    put(out, Value::Loc, &Value::loc, l);
}

// A client walks a list by reading a "first" code from the owner and then a "next" code from each
// object it gets; firstIn and nextIn stand behind these codes.
VsObjectId nextIn(const IdList& list, VsObjectId id) {
    return list.next(id);
}
VsObjectId firstIn(const IdList& list) {
    return list.front();
}

// Codes that a kind of object only keeps, with their value type and default.
struct Kept {
    Kind kind;
    int32_t code;
    // If set, the code holds a string that reads as "" until it is written; otherwise an integer
    // that reads as 0.
    bool isString;
};
// A row here makes its code readable and writable at once, because Reader and Writer look in this
// table before their own switches. A case for the same kind and code in those switches is then no
// longer reached.
constexpr Kept kKept[] = {
    {Kind::Document, 32, false}, {Kind::Document, 388, false}, {Kind::Book, 32, false},
    {Kind::Table, 1315, false},  {Kind::Table, 1317, false},   {Kind::Table, 1318, false},
    {Kind::Color, 1462, false},  {Kind::Color, 1465, true},    {Kind::Color, 1468, false},
};

// The kinds that keep any code, one bit each.
constexpr uint32_t keptKinds() {
    uint32_t bits = 0;
    // The kind's number is the place of its bit: number 3 sets 1 << 3 = 8. Several rows of one
    // kind set the same bit again.
    for (const Kept& e : kKept) bits |= uint32_t{1} << static_cast<unsigned>(e.kind);
    return bits;
}
constexpr uint32_t kKeptKinds = keptKinds();
// A shift by 32 or more is undefined for a 32-bit value. The test names DialogItem, so a kind
// numbered above it is not covered until it is named here instead.
static_assert(static_cast<unsigned>(Kind::DialogItem) < 32, "a bit for every kind");

// Null tells the caller to go on to its own cases for the kind.
const Kept* kept(Kind k, int32_t prop) {
    // Most reads are of kinds that keep nothing (variables, formats, rows, cells): one test.
    if (!(kKeptKinds >> static_cast<unsigned>(k) & 1)) return nullptr;
    // The bit says only that the kind keeps something. A Book with code 388 passes that test, but
    // its one row is for code 32, so the result is null.
    for (const Kept& e : kKept)
        if (e.kind == k && e.code == prop) return &e;
    return nullptr;
}

// Finds where obj stands in paragraph pgf. With ranged false it takes a single position, so an
// object at 7 gives 7 to 8; with ranged true the runs are searched. If the paragraph does not
// exist or does not hold obj, the range comes back empty, not as an error.
VsTextRange rangeOf(const Model& m, VsObjectId pgf, VsObjectId obj, bool ranged) {
    const Paragraph* p = m.pgf(pgf);
    if (!p) return {};
    // An anchored object's one position, or the stretch a cross-reference's runs cover.
    if (!ranged) {
        int at = obj ? m.positionOf(*p, obj) : -1;
        if (at < 0) return {};
        return {{pgf, at}, {pgf, at + 1}};
    }
    const auto& runs = p->pos.rangedRuns();
    size_t first = 0, end = 0;
    bool found = false;
    for (size_t k = 0; k < runs.size(); ++k) {
        // A run lasts until the next one starts, and the last until the paragraph ends. With runs
        // starting at 0, 4 and 9 in 12 positions and obj in the middle one, the range is 4 to 9.
        // If several runs hold obj, the range goes from the start of the first to the end of the
        // last, including what lies between. Runs without length are skipped.
        size_t to = k + 1 < runs.size() ? runs[k + 1].start : p->pos.size();
        if (runs[k].value != obj || to <= runs[k].start) continue;
        if (!found) first = runs[k].start;
        found = true;
        end = to;
    }
    if (!found) return {};
    return {{pgf, static_cast<int>(first)}, {pgf, static_cast<int>(end)}};
}

class Reader {
  public:
    Reader(Host& h) : h_(h), m_(h.model()) {}

    // The first document at or after id in open order, books passed over; 0 when there is none.
    VsObjectId openDocumentFrom(VsObjectId id) const {
        while (id != 0 && !m_.doc(id)) id = m_.openOrder.next(id);
        return id;
    }

    int32_t application(int32_t prop, Value* out) {
        switch (prop) {
            case code::kActiveDocument:
                setId(out, m_.activeDocument());
                return 0;
            case code::kActiveBook:
                setId(out, m_.activeBook());
                return 0;
            case code::kFirstOpenDoc:
                setId(out, openDocumentFrom(m_.openOrder.front()));
                return 0;
            case code::kDisplaying:
                setInt(out, m_.displaying);
                return 0;
        }
        return err::kPropMissing;
    }

    // d is null when the owner is a book or a dialog. The cases for tables, variable formats,
    // anchored objects and cross-references dereference it, so objects of these kinds need a
    // document as owner.
    int32_t object(Document* d, Object& o, int32_t prop, Value* out) {
        if (const Kept* k = kept(o.kind, prop)) {
            // No entry means that the code was never written, and the default is answered.
            // std::get would throw on a value of the other type; Writer prevents that by checking
            // each value against isString before it stores it.
            auto it = o.stored.find(prop);
            if (k->isString)
                setString(out, it == o.stored.end() ? "" : std::get<std::string>(it->second));
            else
                setInt(out, it == o.stored.end() ? 0 : std::get<int32_t>(it->second));
            return 0;
        }
        switch (o.kind) {
            case Kind::Document:
                return document(static_cast<Document&>(o), prop, out);
            case Kind::Book:
                return book(static_cast<Book&>(o), prop, out);
            case Kind::Component:
                return component(static_cast<Component&>(o), prop, out);
            case Kind::Paragraph:
                if (prop != code::kName) break;
                // A paragraph has no name of its own and answers with its format; a menu, further
                // down, answers with its label.
                setString(out, static_cast<Paragraph&>(o).format);
                return 0;
            case Kind::Table:
                return table(*d, static_cast<Table&>(o), prop, out);
            case Kind::Row:
                return row(static_cast<Row&>(o), prop, out);
            case Kind::Cell:
                return cell(static_cast<Cell&>(o), prop, out);
            case Kind::VarFmt:
                return varFmt(*d, static_cast<VarFmt&>(o), prop, out);
            case Kind::Var:
            case Kind::Marker:
            case Kind::Footnote:
            case Kind::Frame:
                return anchored(*d, static_cast<Anchored&>(o), prop, out);
            case Kind::XRef:
                return xref(*d, static_cast<XRef&>(o), prop, out);
            case Kind::PgfFmt:
            case Kind::CharFmt:
                return format(static_cast<Format&>(o), prop, out);
            case Kind::Color:
                return color(static_cast<Color&>(o), prop, out);
            case Kind::Menu:
                if (prop != code::kName) break;
                setString(out, static_cast<Menu&>(o).label);
                return 0;
            case Kind::DialogItem:
                return item(static_cast<DialogItemObj&>(o), prop, out);
            default:
                break;
        }
        return err::kPropMissing;
    }

  private:
    int32_t document(Document& d, int32_t prop, Value* out) {
        switch (prop) {
            case code::kName:
                setString(out, d.name);
                return 0;
            case code::kDocPath:
                setString(out, d.path);
                return 0;
            case code::kNextOpenDoc:
                setId(out, openDocumentFrom(m_.openOrder.next(d.id)));
                return 0;
            case code::kTextSelection:
                setRange(out, d.selection);
                return 0;
            case code::kFirstPgf:
                setId(out, firstIn(d.body));
                return 0;
            case code::kFirstVar:
                setId(out, firstIn(d.vars));
                return 0;
            case code::kFirstVarFmt:
                setId(out, firstIn(d.varFmts));
                return 0;
            case code::kFirstRangedObject:
                setId(out, firstIn(d.ranged));
                return 0;
            case code::kFirstTbl:
                setId(out, firstIn(d.tables));
                return 0;
        }
        return err::kPropMissing;
    }

    int32_t book(Book& b, int32_t prop, Value* out) {
        switch (prop) {
            case code::kName:
                setString(out, b.name);
                return 0;
            case code::kDocPath:
                setString(out, b.path);
                return 0;
            case code::kFirstComponent:
                setId(out, firstIn(b.components));
                return 0;
        }
        return err::kPropMissing;
    }

    int32_t component(Component& c, int32_t prop, Value* out) {
        // The doc field holds the owner's id, which for a component is a book. If that book is not
        // found, the next component reads as 0.
        Book* b = m_.book(c.doc);
        switch (prop) {
            case code::kName:
                setString(out, c.resolved);
                return 0;
            case code::kNextComponent:
                setId(out, b ? nextIn(b->components, c.id) : 0);
                return 0;
        }
        return err::kPropMissing;
    }

    int32_t table(Document& d, Table& t, int32_t prop, Value* out) {
        switch (prop) {
            case code::kTblTitle:
                setId(out, t.title);
                return 0;
            case code::kNextTbl:
                setId(out, nextIn(d.tables, t.id));
                return 0;
            case code::kFirstRow:
                setId(out, firstIn(t.rows));
                return 0;
            case code::kLastRow:
                setId(out, t.rows.back());
                return 0;
            case code::kColumnWidths:
                out->type = Value::Ints;
                out->is = t.widths;
                return 0;
            case code::kAnchorLocation: {
                Paragraph* p = m_.pgf(t.anchorPgf);
                // A table without an anchor paragraph answers as if the code did not exist. The
                // other anchored objects differ: in anchored() the same code succeeds with an
                // empty location.
                if (!p) return err::kPropMissing;
                setLoc(out, {p->id, m_.positionOf(*p, t.id)});
                return 0;
            }
        }
        return err::kPropMissing;
    }

    int32_t row(Row& r, int32_t prop, Value* out) {
        // If the table is not found, the next row reads as 0, while the first cell can still be
        // read, since it comes from the row itself.
        Table* t = m_.get<Table>(r.table, Kind::Table);
        switch (prop) {
            case code::kNextRow:
                setId(out, t ? nextIn(t->rows, r.id) : 0);
                return 0;
            case code::kFirstCell:
                setId(out, firstIn(r.cells));
                return 0;
        }
        return err::kPropMissing;
    }

    int32_t cell(Cell& c, int32_t prop, Value* out) {
        Row* r = m_.get<Row>(c.row, Kind::Row);
        if (prop != code::kNextCell) return err::kPropMissing;
        setId(out, r ? nextIn(r->cells, c.id) : 0);
        return 0;
    }

    int32_t varFmt(Document& d, VarFmt& f, int32_t prop, Value* out) {
        switch (prop) {
            case code::kName:
                setString(out, f.name);
                return 0;
            case code::kIsSystemFmt:
                setInt(out, f.system ? 1 : 0);
                return 0;
            case code::kDefinition:
                setString(out, f.definition);
                return 0;
            case code::kNextVarFmt:
                setId(out, nextIn(d.varFmts, f.id));
                return 0;
        }
        return err::kPropMissing;
    }

    int32_t anchored(Document& d, Anchored& a, int32_t prop, Value* out) {
        // These three codes are for variables alone. For other codes a variable goes on to the
        // tests below, so it answers kAnchorLocation as well: with its anchor at 7, kTextRange
        // gives 7 to 8 and kAnchorLocation gives 7.
        if (a.kind == Kind::Var) {
            switch (prop) {
                case code::kNextVar:
                    setId(out, nextIn(d.vars, a.id));
                    return 0;
                case code::kVarFmtOfVar:
                    setId(out, a.format);
                    return 0;
                case code::kTextRange:
                    setRange(out, rangeOf(m_, a.pgf, a.id, false));
                    return 0;
            }
        }
        // Of the anchored kinds only a marker answers with a name; variables, footnotes and frames
        // end at kPropMissing.
        if (prop == code::kName && a.kind == Kind::Marker) {
            setString(out, a.name);
            return 0;
        }
        if (prop == code::kAnchorLocation) {
            setLoc(out, rangeOf(m_, a.pgf, a.id, false).beg);
            return 0;
        }
        return err::kPropMissing;
    }

    int32_t xref(Document& d, XRef& x, int32_t prop, Value* out) {
        switch (prop) {
            case code::kName:
                setString(out, x.name);
                return 0;
            case code::kTextRange:
                // A cross-reference covers a stretch of text instead of sitting at one position,
                // hence the search through the runs.
                setRange(out, rangeOf(m_, x.pgf, x.id, true));
                return 0;
            case code::kNextRangedObject:
                setId(out, nextIn(d.ranged, x.id));
                return 0;
        }
        return err::kPropMissing;
    }

    int32_t format(Format& f, int32_t prop, Value* out) {
        switch (prop) {
            case code::kName:
                setString(out, f.name);
                return 0;
            case code::kColor751:
                setId(out, f.color);
                return 0;
            case code::kFontFamily:
                setString(out, f.font);
                return 0;
            case code::kFontSize:
                setInt(out, f.size);
                return 0;
            case code::kFontWeight:
                setInt(out, f.weight);
                return 0;
            case code::kItalic:
                setInt(out, f.italic);
                return 0;
        }
        return err::kPropMissing;
    }

    int32_t color(Color& c, int32_t prop, Value* out) {
        if (prop == code::kName) {
            setString(out, c.name);
            return 0;
        }
        // The distance from kCyan is the index into cmyk: kCyan itself gives 0 and kCyan + 2 gives
        // 2. The codes from kCyan to kBlack must therefore stay consecutive and in the order of
        // the array.
        if (prop >= code::kCyan && prop <= code::kBlack) {
            setInt(out, c.cmyk[prop - code::kCyan]);
            return 0;
        }
        return err::kPropMissing;
    }

    int32_t item(DialogItemObj& it, int32_t prop, Value* out) {
        // The item object carries only a number. Its text, state and labels live in the owning
        // dialog, the same data that modalDialog hands to the runtime, so the item is looked up
        // there on each access.
        auto* dlg = m_.get<DialogObj>(it.doc, Kind::Dialog);
        const DialogItem* item = dlg ? dlg->dialog.item(it.number) : nullptr;
        if (!item) return err::kInvalidObj;
        switch (prop) {
            case code::kItemText:
                setString(out, item->text);
                return 0;
            case code::kItemState:
                setInt(out, item->state);
                return 0;
            case code::kItemLabels:
                out->type = Value::Strings;
                out->ss = item->labels;
                return 0;
        }
        return err::kPropMissing;
    }

    Host& h_;
    Model& m_;
};

// Switching a radio button on switches the others of its group off, as a click would.
void switchRadioGroup(Dialog& d, int number) {
    // The button itself is passed over, or it would go off again. In a group of 3, 4 and 5,
    // switching 4 on sets 3 and 5 to 0.
    for (int other : d.radioGroup(number))
        if (other != number)
            if (DialogItem* it = d.item(other)) it->state = 0;
}

class Writer {
  public:
    Writer(Host& h) : h_(h), m_(h.model()) {}

    int32_t application(int32_t prop, const Value& v) {
        if (prop == code::kActiveDocument || prop == code::kActiveBook ||
            prop == code::kFirstOpenDoc)
            return -6;
        if (prop != code::kDisplaying) return err::kPropMissing;
        if (v.type != Value::Int) return err::kWrongFunction;
        m_.displaying = v.i;
        return 0;
    }

    int32_t object(Document* d, Object& o, int32_t prop, const Value& v) {
        if (const Kept* k = kept(o.kind, prop)) {
            // Refuses a string for an integer code and anything but a string for a string code. An
            // id or a range offered to an integer code passes this test and is refused by the last
            // else below.
            if (k->isString != (v.type == Value::String)) return err::kWrongFunction;
            if (k->isString)
                o.stored[prop] = v.s;
            else if (v.type == Value::Int)
                o.stored[prop] = v.i;
            else
                return err::kWrongFunction;
            bool window = o.kind == Kind::Document || o.kind == Kind::Book;
            // Only the value 1 moves the window; any other integer is stored and nothing else
            // happens.
            if (prop == code::kFront && v.i == 1 && window) m_.bringToFront(o.id);
            // The kept codes of documents and books do not count as edits. Those of tables and
            // colors do, and mark the document.
            if (!window) changed(d);
            return 0;
        }
        switch (o.kind) {
            case Kind::Document:
                return document(static_cast<Document&>(o), prop, v);
            case Kind::Paragraph:
                if (prop != code::kName) break;
                if (v.type != Value::String) return err::kWrongFunction;
                static_cast<Paragraph&>(o).format = v.s;
                return changed(d);
            case Kind::Table:
                return table(*d, static_cast<Table&>(o), prop, v);
            case Kind::VarFmt:
                return varFmt(*d, static_cast<VarFmt&>(o), prop, v);
            case Kind::Var:
                if (prop != code::kVarFmtOfVar) break;
                if (v.type != Value::Id) return err::kWrongFunction;
                // The format must exist and belong to the same document as the variable, or the
                // variable would refer to a format of another document.
                if (!m_.get<VarFmt>(v.id, Kind::VarFmt) || m_.find(v.id)->doc != d->id)
                    return err::kBadParam;
                m_.setVariableFormat(*d, static_cast<Anchored&>(o), v.id);
                return changed(d);
            case Kind::PgfFmt:
            case Kind::CharFmt:
                return format(*d, static_cast<Format&>(o), prop, v);
            case Kind::Color:
                return color(*d, static_cast<Color&>(o), prop, v);
            case Kind::DialogItem:
                return item(static_cast<DialogItemObj&>(o), prop, v);
            default:
                break;
        }
        // A trial read tells a read-only code from an unknown one, so no second list of codes is
        // needed: if Reader answers, the code exists. Rows, cells and other kinds without a case
        // above end here, as do paragraphs and variables with a code they do not accept. The value
        // read is thrown away.
        bool known = false;
        Value ignored;
        if (Reader(h_).object(d, o, prop, &ignored) == 0) known = true;
        return known ? -6 : err::kPropMissing;  // -6: read-only
    }

  private:
    int32_t changed(Document* d) {
        // d is null for objects owned by a book or a dialog, and then there is nothing to mark.
        // The result is 0 in both cases, so a write can end with this call.
        if (d && d->kind == Kind::Document) d->markChanged();
        return 0;
    }

    int32_t document(Document& d, int32_t prop, const Value& v) {
        // Besides the kept codes, which object() has dealt with before, the selection is all that
        // can be written on a document.
        if (prop != code::kTextSelection) {
            Value ignored;
            return Reader(h_).object(&d, d, prop, &ignored) == 0 ? -6 : err::kPropMissing;
        }
        if (v.type != Value::Range) return err::kWrongFunction;
        Place b, e;
        // Whatever error resolve gives for either end, the caller gets kBadRange.
        if (resolve(h_, d, v.range.beg, &b) || resolve(h_, d, v.range.end, &e))
            return err::kBadRange;
        // The order is tested on the resolved places, which are also what is stored. A range that
        // runs backwards is refused, not turned round.
        if (!rules::runsForwards(m_, d, b.pgf->id, b.offset, e.pgf->id, e.offset))
            return err::kBadRange;
        d.selection = {{b.pgf->id, b.offset}, {e.pgf->id, e.offset}};
        // A text selection replaces a table selection, so that the two are not both set after this
        // write.
        d.tableSelection = {};
        return 0;
    }

    int32_t table(Document& d, Table& t, int32_t prop, const Value& v) {
        if (prop != code::kColumnWidths) return err::kPropMissing;
        if (v.type != Value::Ints) return err::kWrongFunction;
        // Writing widths cannot add or remove columns: a table of 3 columns takes exactly 3
        // values. All are tested before the assignment, so one bad width leaves the old ones in
        // place.
        if (static_cast<int>(v.is.size()) != t.columns) return err::kBadParam;
        for (int32_t w : v.is)
            if (!rules::columnWidth(w)) return err::kBadParam;
        t.widths = v.is;
        return changed(&d);
    }

    int32_t varFmt(Document& d, VarFmt& f, int32_t prop, const Value& v) {
        switch (prop) {
            case code::kName: {
                if (v.type != Value::String) return err::kWrongFunction;
                if (v.s.empty()) return -33;
                VsObjectId other = m_.namedObject(d, code::kVarFmt, v.s);
                if (other && other != f.id) return err::kSameName;
                Model::dropName(d, code::kVarFmt, f.name);
                f.name = v.s;
                Model::addName(d, code::kVarFmt, f.name, f.id);
                return changed(&d);
            }
            case code::kDefinition:
                if (v.type != Value::String) return err::kWrongFunction;
                f.definition = v.s;
                h_.fieldValueChanged(d.id, f.id);
                return changed(&d);
            case code::kIsSystemFmt:
                return -6;
            case code::kNextVarFmt:
                return -6;
        }
        return err::kPropMissing;
    }

    int32_t format(Document& d, Format& f, int32_t prop, const Value& v) {
        switch (prop) {
            case code::kColor751:
                if (v.type != Value::Id) return err::kWrongFunction;
                // Id 0 is accepted without a lookup and leaves the format with no color; any other
                // id must be that of a color.
                if (v.id && !m_.get<Color>(v.id, Kind::Color)) return err::kBadParam;
                f.color = v.id;
                return changed(&d);
            case code::kFontFamily:
                if (v.type != Value::String) return err::kWrongFunction;
                f.font = v.s;
                return changed(&d);
            case code::kFontSize:
            case code::kFontWeight:
            case code::kItalic:
                if (v.type != Value::Int) return err::kWrongFunction;
                // One rule tests all three codes, so it is given the code too. The conditional
                // below yields the field itself, and the value is assigned to that field. Its last
                // branch can be taken for italic alone because the case labels let no other code
                // in.
                if (!rules::textProperty(prop, v.i)) return err::kBadParam;
                (prop == code::kFontSize     ? f.size
                 : prop == code::kFontWeight ? f.weight
                                             : f.italic) = v.i;
                return changed(&d);
            // Unlike a variable format, a paragraph or character format cannot be renamed here.
            case code::kName:
                return -6;
        }
        return err::kPropMissing;
    }

    int32_t color(Document& d, Color& c, int32_t prop, const Value& v) {
        if (prop >= code::kCyan && prop <= code::kBlack) {
            if (v.type != Value::Int) return err::kWrongFunction;
            // Here and in item(), -7 answers an integer of the right type that is out of range.
            if (!rules::colorPercent(v.i)) return -7;
            c.cmyk[prop - code::kCyan] = v.i;
            return changed(&d);
        }
        return prop == code::kName ? -6 : err::kPropMissing;
    }

    int32_t item(DialogItemObj& it, int32_t prop, const Value& v) {
        auto* dlg = m_.get<DialogObj>(it.doc, Kind::Dialog);
        DialogItem* item = dlg ? dlg->dialog.item(it.number) : nullptr;
        if (!item) return err::kInvalidObj;
        switch (prop) {
            case code::kItemText:
                if (v.type != Value::String) return err::kWrongFunction;
                item->text = v.s;
                return 0;
            case code::kItemState:
                if (v.type != Value::Int) return err::kWrongFunction;
                // The state of a scroll list is the index of a label, or -1 for none: with 3
                // labels, -1 to 2 are accepted and 3 is refused. The cast to int matters, because
                // compared as unsigned -1 would become a huge number and be refused. For other
                // kinds of item the state is not limited here.
                if (item->kind == kItemScrollList &&
                    (v.i < -1 || v.i >= static_cast<int>(item->labels.size())))
                    return -7;
                item->state = v.i;
                // Writing 0 leaves the rest of the group alone, so a group may end up with no
                // button on.
                if (item->kind == kItemRadioButton && v.i == 1)
                    switchRadioGroup(dlg->dialog, item->number);
                return 0;
            case code::kItemLabels:
                if (v.type != Value::Strings) return err::kWrongFunction;
                item->labels = v.ss;
                // A state past the end of the new labels is reset: state 5 with 3 labels becomes
                // -1. State 2 stays, although it may now mean another label.
                if (item->state >= static_cast<int>(item->labels.size())) item->state = -1;
                return 0;
        }
        return err::kPropMissing;
    }

    Host& h_;
    Model& m_;
};

// Finds what (doc, obj) addresses: the application, a document or book itself, or an object
// inside one (a dialog counts as the document of its items).
int32_t address(Model& m, VsObjectId doc, VsObjectId obj, Document** d, Object** o) {
    *d = nullptr;
    *o = nullptr;
    if (doc == 0) {
        // Success with *o still null is how readProp and writeProp recognise the application.
        if (obj == 0) return 0;
        Object* x = m.find(obj);
        if (!x) return err::kInvalidObj;
        // Without an owner, only objects that stand by themselves can be named. The id of a
        // paragraph or a table is refused here even if it exists, and needs its document's id
        // beside it.
        if (x->kind != Kind::Document && x->kind != Kind::Book && x->kind != Kind::Menu)
            return err::kInvalidObj;
        *o = x;
        *d = m.doc(obj);
        return 0;
    }
    Object* owner = m.find(doc);
    if (!owner ||
        (owner->kind != Kind::Document && owner->kind != Kind::Book && owner->kind != Kind::Dialog))
        return err::kInvalidDoc;
    *d = owner->kind == Kind::Document ? static_cast<Document*>(owner) : nullptr;
    // A document named as its own owner gives the same object as owner 0 with the document's id.
    if (obj == doc) {
        *o = owner;
        return 0;
    }
    // The object is looked for under this owner, so the owner and the object must belong together.
    Object* x = m.inDoc(doc, obj);
    if (!x) return err::kInvalidObj;
    *o = x;
    return 0;
}

}  // namespace

int32_t readProp(Host& h, VsObjectId doc, VsObjectId obj, int32_t prop, Value* out) {
    Document* d;
    Object* o;
    h.ensureLoaded(doc ? doc : obj);  // a document's own properties: its objects too
    if (int32_t e = address(h.model(), doc, obj, &d, &o)) return e;
    Reader r(h);
    if (!o) return r.application(prop, out);
    return r.object(d, *o, prop, out);
}

int32_t writeProp(Host& h, VsObjectId doc, VsObjectId obj, int32_t prop, const Value& v) {
    Document* d;
    Object* o;
    h.ensureLoaded(doc ? doc : obj);  // a document's own properties: its objects too
    if (int32_t e = address(h.model(), doc, obj, &d, &o)) return e;
    Writer w(h);
    if (!o) return w.application(prop, v);
    return w.object(d, *o, prop, v);
}

}  // namespace hostsim::svc
