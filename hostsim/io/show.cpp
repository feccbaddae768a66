// The readable dump of a document or book: what `hostsim show` prints.
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hostsim/io/files.h"

namespace hostsim {
namespace {

// Turns a document into indented text by walking its model, and a book into a plain list of its
// component paths. showObject picks between the two; for a document, a Shower writes colours,
// formats, variable formats, files, text and selection into one stream, in that order. Paragraphs
// are labelled with numbers from a table filled before the text is walked. Building a paragraph's
// line also collects the tables anchored in it, which are printed beneath it, recursively. Quoted
// names and text are JSON strings, in which invalid UTF-8 is replaced rather than raising an
// exception.
std::string jsonQuoted(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reads v as 16.16 fixed point: 65536 gives 1, 32768 gives 0.5 and 6553600 gives 100. No percent
// sign is added, so sizes and column widths can use it too. The stream's default precision keeps
// six significant digits.
std::string percent(int32_t v) {
    std::ostringstream o;
    o << v / 65536.0;
    return o.str();
}

// Holds references to the model and the document, so both must outlive it. One Shower makes one
// dump: out_ is not reset, and a second show() would append to the first.
class Shower {
  public:
    Shower(const Model& m, const Document& d) : m_(m), d_(d) {}

    std::string show() {
        out_ << "document " << (d_.path.empty() ? d_.name : d_.path) << "\n";
        colours();
        formats("paragraph formats", d_.pgfFmts);
        formats("character formats", d_.charFmts);
        varFmts();
        for (auto& f : d_.files)
            out_ << "file: " << f.kind << " " << f.path
                 << (referencedFileMissing(d_, f) ? " (missing)" : "") << "\n";
        out_ << "text:\n";
        std::vector<VsObjectId> order = m_.searchOrder(d_);
        // Has to be filled before paragraph() and selection() run, since both look numbers up
        // through indexOf(). Numbers start at 0 and follow the search order.
        for (size_t i = 0; i < order.size(); ++i) index_[order[i]] = static_cast<int>(i);
        for (VsObjectId pid : d_.body) paragraph(pid, 2);
        selection();
        return out_.str();
    }

  private:
    std::string colorName(VsObjectId id) const {
        auto* c = m_.get<Color>(id, Kind::Color);
        return c ? c->name : "?";
    }

    void colours() {
        out_ << "colours:";
        if (d_.colors.empty()) out_ << " none";
        for (VsObjectId id : d_.colors) {
            auto* c = m_.get<Color>(id, Kind::Color);
            out_ << " " << jsonQuoted(c->name) << " (" << percent(c->cmyk[0]) << "/"
                 << percent(c->cmyk[1]) << "/" << percent(c->cmyk[2]) << "/" << percent(c->cmyk[3])
                 << ")";
        }
        out_ << "\n";
    }

    void formats(const char* title, const IdList& ids) {
        out_ << title << ":";
        if (ids.empty()) out_ << " none";
        for (VsObjectId id : ids) {
            auto* f = dynamic_cast<const Format*>(m_.find(id));
            out_ << " " << jsonQuoted(f->name);
            if (f->color) out_ << " (colour " << colorName(f->color) << ")";
        }
        out_ << "\n";
    }

    void varFmts() {
        out_ << "variable formats:";
        if (d_.varFmts.empty()) out_ << " none";
        out_ << "\n";
        for (VsObjectId id : d_.varFmts) {
            auto* f = m_.get<VarFmt>(id, Kind::VarFmt);
            out_ << "  " << jsonQuoted(f->name) << " = " << jsonQuoted(f->definition)
                 << (f->system ? " (system)" : "") << "\n";
        }
    }

    // Properties of a run. The colour shows whenever it differs from the paragraph's own;
    // "direct" marks a colour set on the text rather than given by a format.
    std::string props(const Paragraph& p, size_t i, VsObjectId pgfColour) const {
        const CharProps& cp = d_.styles[p.pos[i].style];
        std::string s;
        if (!cp.tag.empty()) s += "tag " + cp.tag + ", ";
        VsObjectId colour = m_.effectiveColor(d_, p, static_cast<int>(i));
        // A direct colour is reported even when it equals the paragraph's. Otherwise a run whose
        // effective colour is 0 inside a coloured paragraph prints "colour none", as silence would
        // read as the paragraph's colour.
        if (cp.color)
            s += "colour " + colorName(cp.color) + " direct, ";
        else if (colour != pgfColour)
            s += "colour " + (colour ? colorName(colour) : std::string("none")) + ", ";
        if (!cp.font.empty()) s += "font " + cp.font + ", ";
        if (cp.size) s += "size " + percent(cp.size) + ", ";
        if (cp.weight) s += "weight " + std::to_string(cp.weight) + ", ";
        if (cp.italic) s += "italic, ";
        if (s.empty()) return "";
        // Each part ends in a comma and a space, so the last two characters are cut: "tag
        // Emphasis, italic, " becomes "{tag Emphasis, italic}".
        return "{" + s.substr(0, s.size() - 2) + "}";
    }

    // -1 marks a paragraph that is not in the search order.
    int indexOf(VsObjectId pid) const {
        auto it = index_.find(pid);
        return it == index_.end() ? -1 : it->second;
    }

    // 0 means no colour, either because the format was not found or because it sets none.
    VsObjectId paragraphColour(const Paragraph& p) const {
        Format* f = m_.pgfFormat(d_, p.format);
        return f ? f->color : 0;
    }

    // "[index] Format (colour): runs" with the tables anchored here listed below it.
    std::string header(const Paragraph& p) const {
        std::string h = "[" + std::to_string(indexOf(p.id)) + "] " + p.format;
        if (VsObjectId c = paragraphColour(p)) h += " (" + colorName(c) + ")";
        return h + ":";
    }

    // An anchor is a piece of its own; neighbours with the same style and ranged value form one
    // quoted string. With styles 1, 1, 2, 2 and neither anchors nor ranges, i goes 0, 2, 4 and two
    // strings come out.
    std::string runs(const Paragraph& p, std::vector<const Table*>* tables) const {
        std::string out;
        VsObjectId base = paragraphColour(p);
        for (size_t i = 0; i < p.pos.size();) {
            const Pos& ps = p.pos[i];
            if (ps.anchor) {
                out += " " + props(p, i, base) + anchor(ps, tables);
                ++i;
                continue;
            }
            size_t e = i;
            // At e == i the test holds, as this position has no anchor and matches itself, so e
            // ends at i + 1 or later and the outer loop advances.
            while (e < p.pos.size() && !p.pos[e].anchor && p.pos[e].style == ps.style &&
                   p.pos[e].ranged == ps.ranged)
                ++e;
            std::string text =
                jsonQuoted(paragraphText(p, static_cast<int>(i), static_cast<int>(e)));
            if (ps.ranged) {
                // An unresolved cross-reference gets an empty name, so its text still appears.
                auto* x = m_.get<XRef>(ps.ranged, Kind::XRef);
                text = "<xref " + jsonQuoted(x ? x->name : "") + " " + text + ">";
            }
            out += " " + props(p, i, base) + text;
            i = e;
        }
        return out;
    }

    void paragraph(VsObjectId pid, int indent) {
        const Paragraph* p = m_.pgf(pid);
        if (!p) return;
        std::vector<const Table*> tables;
        out_ << std::string(indent, ' ') << header(*p) << runs(*p, &tables) << "\n";
        for (const Table* t : tables) table(*t, indent + 2);
    }

    std::string anchor(const Pos& ps, std::vector<const Table*>* tables) const {
        Object* o = m_.find(ps.anchor);
        if (!o) return "<?>";
        if (o->kind == Kind::Table) {
            // Noted rather than printed, because the paragraph's line is still being built; the id
            // in the tag leads the reader to the listing below.
            tables->push_back(static_cast<Table*>(o));
            return "<table " + std::to_string(o->id) + ">";
        }
        // Tables have been dealt with above, so this cast must fit the other kinds that can be
        // anchored.
        auto* a = static_cast<Anchored*>(o);
        switch (o->kind) {
            case Kind::Var: {
                auto* f = m_.get<VarFmt>(a->format, Kind::VarFmt);
                return "<var " + jsonQuoted(f ? f->name : "") + " = " +
                       jsonQuoted(f ? f->definition : "") + ">";
            }
            case Kind::Marker:
                return "<marker " + jsonQuoted(a->name) + " " + jsonQuoted(a->text) + ">";
            case Kind::Footnote:
                return "<footnote " + jsonQuoted(a->text) + ">";
            default:
                return "<frame " + jsonQuoted(a->name) + ">";
        }
    }

    void table(const Table& t, int indent) {
        std::string pad(indent, ' ');
        out_ << pad << "table " << t.id << ": " << t.columns << " columns (widths";
        for (int32_t w : t.widths) out_ << " " << percent(w);
        out_ << ")";
        if (!t.format.empty()) out_ << ", format " << jsonQuoted(t.format);
        if (t.headingRows) out_ << ", " << t.headingRows << " heading rows";
        if (t.footingRows) out_ << ", " << t.footingRows << " footing rows";
        out_ << "\n";
        // Tables nested in the title or the cells gather here and are printed after the last row,
        // so that each row stays on one line.
        std::vector<const Table*> inner;
        if (t.title) {
            const Paragraph* p = m_.pgf(t.title);
            out_ << pad << "  title " << header(*p) << runs(*p, &inner) << "\n";
        } else {
            out_ << pad << "  no title\n";
        }
        for (size_t r = 0; r < t.rows.size(); ++r) {
            auto* row = m_.get<Row>(t.rows[r], Kind::Row);
            out_ << pad << "  row " << r << ":";
            for (size_t c = 0; c < row->cells.size(); ++c) {
                auto* cell = m_.get<Cell>(row->cells[c], Kind::Cell);
                // A bar parts cells and a slash parts paragraphs within a cell, with none before
                // the first: two Body paragraphs and then a one-paragraph cell give [3] "a" / [4]
                // "b" | [5] "c".
                out_ << (c ? " |" : "");
                for (size_t k = 0; k < cell->pgfs.size(); ++k) {
                    const Paragraph* p = m_.pgf(cell->pgfs[k]);
                    out_ << (k ? " /" : "") << " [" << indexOf(p->id) << "]"
                         << (p->format == "Body" ? "" : " " + p->format) << runs(*p, &inner);
                }
            }
            out_ << "\n";
        }
        for (const Table* x : inner) table(*x, indent + 2);
    }

    void selection() {
        const VsTextRange& s = d_.selection;
        // A start object of 0 means there is no selection; the end is not consulted.
        if (!s.beg.obj) {
            out_ << "selection: none\n";
            return;
        }
        out_ << "selection: [" << indexOf(s.beg.obj) << "] " << s.beg.offset << " to ["
             << indexOf(s.end.obj) << "] " << s.end.offset << "\n";
    }

    const Model& m_;
    const Document& d_;
    std::map<VsObjectId, int> index_;
    std::ostringstream out_;
};

}  // namespace

// An id that is neither a document nor a book gives an empty string, which differs from any dump
// because those begin with a heading line.
std::string showObject(const Model& model, VsObjectId id) {
    if (const Document* d = model.doc(id)) return Shower(model, *d).show();
    const Book* b = model.book(id);
    if (!b) return "";
    std::string out = "book " + b->path + "\n";
    // Tests the list itself; entries that yield no Component are skipped below without a line.
    if (b->components.empty()) out += "  no components\n";
    for (VsObjectId cid : b->components)
        if (auto* c = model.get<Component>(cid, Kind::Component))
            out += "  component " + c->resolved + "\n";
    return out;
}

}  // namespace hostsim
