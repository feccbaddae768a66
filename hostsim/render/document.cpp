/*
 * Writes documents and books as HTML strings from the model. A writer first numbers the paragraphs
 * and counts variable uses, then walks the body: each paragraph is cut into runs of like
 * characters and single anchors, and tables anchored in it follow it, their cells going through
 * the same paragraph code. Footnotes pile up during that walk, so their list and the legend come
 * after the text. A book is a table of contents followed by its chapters, each written as a
 * document under an id prefix of its own so that links stay unique in the page.
 */
#include "hostsim/render/document.h"

#include <cctype>
#include <map>

#include "hostsim/io/files.h"
#include "hostsim/render/html.h"

namespace hostsim::render {

// The pre-wrap on .pgf keeps repeated blanks and tabs that HTML would otherwise collapse, and its
// min-height keeps an empty paragraph visible as a line.
const char* const kDocumentCss = R"css(
.doc { display: grid; grid-template-columns: minmax(0, 1fr) 250px; gap: 8px 20px;
       border: 1px solid #ccc; border-radius: 4px; padding: 10px 14px; margin: 10px 0;
       background: #fff; }
.doc > header { grid-column: 1 / -1; border-bottom: 1px solid #eee; padding-bottom: 4px; }
.doc > header h2, .doc > header h3 { margin: 0; }
.text { font-size: 12pt; min-width: 0; }
.pgf { margin: 0 0 6px; white-space: pre-wrap; overflow-wrap: anywhere; min-height: 1.2em; }
.var { border-bottom: 2px solid currentColor; background: #f2f2f2; border-radius: 2px;
       padding: 0 1px; }
.var.system { border-bottom-style: dotted; }
.xref { border-bottom: 3px double currentColor; }
.tag { border-bottom: 1px dashed currentColor; }
.anchor { font-size: 0.75em; padding: 0 1px; text-decoration: none; }
.pgf.changed, .pgf.removed { outline-offset: 1px; }
.changed { background: #fff1a8; outline: 1px solid #d9a400; }
.removed { background: #ffd9d9; outline: 1px solid #c44; text-decoration: line-through; }
table.tbl { border-collapse: collapse; margin: 4px 0 12px; font-size: 11pt; }
table.tbl td, table.tbl th { border: 1px solid #999; padding: 2px 6px; vertical-align: top;
                             text-align: left; }
table.tbl th { background: #f0f0f0; }
table.tbl caption { caption-side: top; text-align: left; font-weight: bold; padding: 2px 0; }
table.tbl caption .pgf { margin: 0; }
.footnotes { font-size: 10pt; border-top: 1px solid #ddd; margin-top: 8px; padding-top: 4px; }
.legend { font-size: 12px; border-left: 1px solid #ddd; padding-left: 12px; min-width: 0; }
.legend h4 { margin: 4px 0 2px; font-size: 12px; }
.legend ul { list-style: none; margin: 0 0 6px; padding: 0; }
.legend li { margin: 1px 0; overflow-wrap: anywhere; }
.legend .name { font-weight: bold; }
.swatch { display: inline-block; width: 10px; height: 10px; border: 1px solid #888;
          vertical-align: middle; }
.book > nav { border: 1px solid #ccc; border-radius: 4px; padding: 6px 14px; background: #fafafa; }
.chapter { margin-top: 16px; }
.chapter > .error { border: 1px solid #c44; padding: 6px 10px; }
)css";

namespace {

// A name used inside CSS (a font family): only letters, digits, blanks, - and _ and non-ASCII,
// so that nothing a document holds can end the value.
std::string cssName(const std::string& name) {
    // Works byte by byte: the bytes of a multi-byte UTF-8 character are all 0x80 or above and pass
    // unchanged. A name such as Arial";x comes out as Arialx. The loop variable is unsigned
    // because isalnum is undefined for negative values.
    std::string out;
    for (unsigned char c : name)
        if (std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c >= 0x80) out += c;
    return out;
}

// How characters look: what a format or the text itself sets (0 and "" leave it to the next).
struct Look {
    // The size is a metric (65536 = 1 point), the weight a CSS number, and italic a flag where any
    // nonzero value means italic.
    std::string font;
    int32_t size = 0, weight = 0, italic = 0;
};

// Fills just the fields still unset, so callers add the strongest source first. With size 0,
// adding 786432 sets 12 points, and a later source with 655360 changes nothing. Since 0 means
// unset, a source cannot use it to switch off italic or weight from a later one.
void addLook(Look& look, const std::string& font, int32_t size, int32_t weight, int32_t italic) {
    if (look.font.empty()) look.font = font;
    if (!look.size) look.size = size;
    if (!look.weight) look.weight = weight;
    if (!look.italic) look.italic = italic;
}

// Gives declarations for what is set and an empty string if nothing is, which callers take as a
// sign to leave out the style attribute. Size 786432 with weight 700 gives
// font-size:12pt;font-weight:700; and no more.
std::string lookCss(const Look& look) {
    std::string css;
    // The filtered name is tested, not the raw one, so a name with no permitted character gives no
    // declaration instead of an empty family. The quotes written here are escaped later by
    // attribute().
    if (!cssName(look.font).empty())
        css += "font-family:\"" + cssName(look.font) + "\", sans-serif;";
    if (look.size > 0) css += "font-size:" + points(look.size) + ";";
    if (look.weight) css += "font-weight:" + std::to_string(look.weight) + ";";
    if (look.italic) css += "font-style:italic;";
    return css;
}

// Serves for one call of html(): the footnotes gathered would carry over into a second one. It
// keeps references to the view, its model and its document, which must outlive it.
class DocumentWriter {
  public:
    explicit DocumentWriter(const DocumentView& v) : v_(v), m_(v.model), d_(v.doc) {
        // A paragraph's place in the model's search order becomes its data-pgf value, read back
        // through indexOf().
        std::vector<VsObjectId> order = m_.searchOrder(d_);
        for (size_t i = 0; i < order.size(); ++i) index_[order[i]] = static_cast<int>(i);
        // Counts variables by their format's id for the legend. Ids that do not lead to a variable
        // are passed over.
        for (VsObjectId id : d_.vars)
            if (auto* var = m_.get<Anchored>(id, Kind::Var)) ++uses_[var->format];
    }

    std::string html() {
        std::string out = "<article class=\"doc\"" + attribute("id", v_.id) +
                          attribute("data-doc", v_.label) + ">\n<header><h3>" + escape(v_.label) +
                          "</h3>";
        if (d_.changed) out += "<span class=\"note\">changed, not saved</span>";
        out += "</header>\n<div class=\"text\">\n";
        // Must run before footnotes_ is tested, as the anchors met here fill it, those inside
        // table cells included.
        for (VsObjectId pid : d_.body) out += paragraphWithTables(pid, "p");
        if (!footnotes_.empty()) {
            out += "<ol class=\"footnotes\">\n";
            for (const auto& f : footnotes_) out += f;
            out += "</ol>\n";
        }
        out += "</div>\n" + legend() + "</article>\n";
        return out;
    }

  private:
    // Null if the id does not lead to a colour; callers test for that and then write no colour.
    const Color* colour(VsObjectId id) const { return m_.get<Color>(id, Kind::Color); }

    // Without marks nothing counts as changed, which is how a plain document is drawn without
    // highlights.
    bool changed(const Paragraph& p, size_t i) const {
        return v_.marks && v_.marks->changedAt(p.id, i);
    }

    // Goes on the paragraph element itself, so the runs inside inherit it and need to state just
    // their own deviations. An unknown format leaves the look empty.
    Look paragraphLook(const Paragraph& p) const {
        Look look;
        if (const Format* f = m_.pgfFormat(d_, p.format))
            addLook(look, f->font, f->size, f->weight, f->italic);
        return look;
    }

    // What the text itself and its character format set, over the paragraph's format.
    Look characterLook(const CharProps& cp) const {
        // The text's own settings go in first and therefore win over the character format. Text
        // set to 14 points with a format of 12 points bold shows as 14 points bold.
        Look look;
        addLook(look, cp.font, cp.size, cp.weight, cp.italic);
        if (const Format* f = m_.charFormat(d_, cp.tag))
            addLook(look, f->font, f->size, f->weight, f->italic);
        return look;
    }

    // The style and the hover text of a position: its colour and what the characters set.
    void styleOf(const Paragraph& p, size_t i, std::string* css, std::string* title) const {
        // The position's style is an index into the document's style table and is used unchecked,
        // so it must be in range.
        const CharProps& cp = d_.styles[p.pos[i].style];
        *css = lookCss(characterLook(cp));
        // The model settles which colour shows; the hover text adds "(set on the text)" when the
        // character properties name a colour themselves.
        if (const Color* c = colour(m_.effectiveColor(d_, p, static_cast<int>(i)))) {
            *css = "color:" + cssColour(c->cmyk) + ";" + *css;
            addTitle(title, "colour " + c->name + (cp.color ? " (set on the text)" : ""));
        }
        if (!cp.tag.empty()) addTitle(title, "character format " + cp.tag);
    }

    // Joins parts with a middle dot, as in "colour Red · character format Numeric". The text is
    // still raw here and gets escaped by attribute().
    static void addTitle(std::string* title, const std::string& part) {
        *title += (title->empty() ? "" : " \xC2\xB7 ") + part;
    }

    // Appends the view's mark class to the base class, for example "pgf removed" in the older of
    // two versions.
    std::string classes(const char* base, bool isChanged) const {
        return std::string(base) + (isChanged ? " " + v_.markClass : "");
    }

    // Writes positions from (included) to (excluded) as one span. Style, cross-reference, colour
    // and change state are read from the first position alone, which holds for the rest because
    // sameRun() let them in.
    std::string run(const Paragraph& p, size_t from, size_t to) const {
        const Pos& ps = p.pos[from];
        const CharProps& cp = d_.styles[ps.style];
        std::string css, title, cls = "run";
        styleOf(p, from, &css, &title);
        std::string data;
        if (!cp.tag.empty()) cls += " tag", data += attribute("data-tag", cp.tag);
        // A range id that does not lead to a cross-reference adds nothing here, though it still
        // separates runs.
        if (const XRef* x = m_.get<XRef>(ps.ranged, Kind::XRef)) {
            cls += " xref";
            data += attribute("data-xref", x->name);
            addTitle(&title, "cross-reference to " + x->name);
        }
        // The style holds the colour as converted for the screen; this attribute keeps its name in
        // the document.
        if (const Color* c = colour(m_.effectiveColor(d_, p, static_cast<int>(from))))
            data += attribute("data-colour", c->name);
        return "<span" + attribute("class", classes(cls.c_str(), changed(p, from))) + data +
               (css.empty() ? "" : attribute("style", css)) +
               (title.empty() ? "" : attribute("title", title)) + ">" +
               escape(paragraphText(p, static_cast<int>(from), static_cast<int>(to))) + "</span>";
    }

    // Has side effects: a table is added to the caller's list and a footnote to footnotes_. It
    // must therefore be called once per anchor and in reading order, or numbers and tables come
    // out in the wrong order.
    std::string anchor(const Paragraph& p, size_t i, std::vector<const Table*>* tables) {
        const Pos& ps = p.pos[i];
        const Object* o = m_.find(ps.anchor);
        std::string css, title;
        styleOf(p, i, &css, &title);
        std::string style = css.empty() ? "" : attribute("style", css);
        bool isChanged = changed(p, i);
        // An anchor whose object is not in the model leaves no trace in the text.
        if (!o) return "";
        if (o->kind == Kind::Table) {
            tables->push_back(static_cast<const Table*>(o));
            // Must be built just as table() builds its element id, or the link leads nowhere. For
            // view id change-1-after and table 42 both give change-1-after-t42.
            std::string target = v_.id + "-t" + std::to_string(tables->back()->id);
            return "<a" + attribute("class", classes("anchor table-anchor", isChanged)) +
                   attribute("href", "#" + target) + attribute("title", "table below") +
                   ">\xE2\x96\xA6</a>";
        }
        // Whatever is not a table is taken to be an Anchored object without a check of its kind,
        // so a new kind of anchor with another type needs its own branch before this cast.
        auto* a = static_cast<const Anchored*>(o);
        std::string colourData;
        if (const Color* c = colour(m_.effectiveColor(d_, p, static_cast<int>(i))))
            colourData = attribute("data-colour", c->name);
        switch (o->kind) {
            case Kind::Var: {
                const VarFmt* f = m_.get<VarFmt>(a->format, Kind::VarFmt);
                // A variable whose format is not found is named "?" and shows no text, but keeps
                // its span.
                std::string name = f ? f->name : "?", definition = f ? f->definition : "";
                std::string hover = "variable " + name + " = " + definition;
                if (!title.empty()) hover += " \xC2\xB7 " + title;
                bool system = f && f->system;
                return "<span" +
                       attribute("class", classes(system ? "var system" : "var", isChanged)) +
                       attribute("data-var", name) + colourData + style +
                       attribute("title", hover) + ">" + escape(definition) + "</span>";
            }
            case Kind::Marker:
                return "<span" + attribute("class", classes("anchor marker", isChanged)) +
                       attribute("data-marker", a->name) + colourData + style +
                       attribute("title", "marker " + a->name + ": " + a->text) +
                       ">\xE2\x9A\x91</span>";
            case Kind::Footnote: {
                // The number is the count so far plus one and matches the one the ordered list
                // shows by itself. With two notes held, the next is 3 and its entry's id ends in
                // -fn3.
                std::string n = std::to_string(footnotes_.size() + 1);
                footnotes_.push_back("<li" + attribute("id", v_.id + "-fn" + n) + ">" +
                                     escape(a->text) + "</li>\n");
                return "<sup" + attribute("class", classes("anchor footnote", isChanged)) +
                       colourData + style + attribute("title", "footnote: " + a->text) + ">" + n +
                       "</sup>";
            }
            // Kinds without a case of their own are drawn as frames.
            default:
                return "<span" + attribute("class", classes("anchor frame", isChanged)) +
                       attribute("data-frame", a->name) + colourData + style +
                       attribute("title", "frame " + a->name) + ">\xE2\x96\xA3</span>";
        }
    }

    // Whether position i continues the run that starts at `from`.
    bool sameRun(const Paragraph& p, size_t from, size_t i) const {
        // The caller has already made sure that the first position is no anchor. Comparing the
        // range id keeps two adjoining cross-references apart even if they look alike, and
        // comparing the change state ends a highlight exactly where the change ends.
        const Pos& a = p.pos[from];
        const Pos& b = p.pos[i];
        return !b.anchor && b.style == a.style && b.ranged == a.ranged &&
               changed(p, i) == changed(p, from);
    }

    // One paragraph as an element of this tag, and the tables anchored in it after it.
    std::string paragraphWithTables(VsObjectId pid, const char* tag) {
        const Paragraph* p = m_.pgf(pid);
        // A paragraph id that the model does not know gives no element at all.
        if (!p) return "";
        std::string css = lookCss(paragraphLook(*p));
        // Marks a paragraph that changed as a whole; changes to single positions are marked on the
        // runs and anchors instead.
        bool whole = v_.marks && v_.marks->paragraphs.count(pid);
        std::string out = std::string("<") + tag + attribute("class", classes("pgf", whole)) +
                          attribute("data-pgf", std::to_string(indexOf(pid))) +
                          attribute("data-format", p->format) +
                          (css.empty() ? "" : attribute("style", css)) +
                          attribute("title", "paragraph format " + p->format) + ">";
        // Tables wait until the paragraph is closed, because an HTML parser ends a <p> as soon as
        // a table starts. The list is local, so a table nested in a cell stays in that cell.
        std::vector<const Table*> tables;
        // Positions a, b, anchor, c, d give run(0, 2), anchor(2) and run(3, 5).
        for (size_t i = 0; i < p->pos.size();) {
            if (p->pos[i].anchor) {
                // The index moves on even when anchor() returns nothing, so an unknown object
                // cannot stall the loop.
                out += anchor(*p, i++, &tables);
                continue;
            }
            // A run holds at least its first position, which guarantees progress.
            size_t e = i + 1;
            while (e < p->pos.size() && sameRun(*p, i, e)) ++e;
            out += run(*p, i, e);
            i = e;
        }
        out += std::string("</") + tag + ">\n";
        for (const Table* t : tables) out += table(*t);
        return out;
    }

    // -1 stands for a paragraph that the search order does not hold.
    int indexOf(VsObjectId pid) const {
        auto it = index_.find(pid);
        return it == index_.end() ? -1 : it->second;
    }

    // Row and column are indexes into the whole table, heading and footing rows included, not into
    // one section. A cell's paragraphs may hold tables again, so this recurses through
    // paragraphWithTables().
    std::string cell(const Cell& c, const char* tag, size_t row, size_t column) {
        std::string out = std::string("<") + tag + attribute("data-row", std::to_string(row)) +
                          attribute("data-column", std::to_string(column)) + ">";
        for (VsObjectId pid : c.pgfs) out += paragraphWithTables(pid, "p");
        return out + "</" + tag + ">";
    }

    // Sections come in the order heading, body, footing, matching the order of the rows in the
    // model.
    std::string table(const Table& t) {
        std::string out =
            "<table class=\"tbl\"" + attribute("id", v_.id + "-t" + std::to_string(t.id)) +
            attribute("data-table", std::to_string(t.id)) +
            (t.format.empty() ? "" : attribute("data-table-format", t.format)) + ">\n";
        if (t.title) out += "<caption>" + paragraphWithTables(t.title, "div") + "</caption>\n";
        out += "<colgroup>";
        // Column widths are metrics like font sizes and become points.
        for (int32_t w : t.widths) out += "<col" + attribute("style", "width:" + points(w)) + ">";
        out += "</colgroup>\n";
        size_t rows = t.rows.size();
        // Both counts are clamped so that the sections never overlap and the subtraction cannot
        // wrap below zero; the heading takes its rows first. With 3 rows, 2 heading and 2 footing
        // rows, the heading gets 2, the footing 1 and the body none.
        size_t heading = std::min<size_t>(std::max(t.headingRows, 0), rows);
        size_t footing = std::min<size_t>(std::max(t.footingRows, 0), rows - heading);
        auto part = [&](const char* element, const char* cellTag, size_t from, size_t to) {
            // An empty section writes no element.
            if (from >= to) return;
            out += std::string("<") + element + ">\n";
            for (size_t r = from; r < to; ++r) {
                const Row* row = m_.get<Row>(t.rows[r], Kind::Row);
                // A row that cannot be found is skipped without renumbering, so data-row stays the
                // index in the model.
                if (!row) continue;
                out += "<tr>";
                for (size_t c = 0; c < row->cells.size(); ++c)
                    if (const Cell* cl = m_.get<Cell>(row->cells[c], Kind::Cell))
                        out += cell(*cl, cellTag, r, c);
                out += "</tr>\n";
            }
            out += std::string("</") + element + ">\n";
        };
        part("thead", "th", 0, heading);
        part("tbody", "td", heading, rows - footing);
        part("tfoot", "td", rows - footing, rows);
        return out + "</table>\n";
    }

    // Lists the document's variable formats and colours whether or not the text uses them. It
    // reads the counts made in the constructor and changes nothing.
    std::string legend() const {
        std::string out =
            "<aside class=\"legend\">\n<h4>Variables</h4>\n<ul class=\"variables\">\n";
        if (d_.varFmts.empty()) out += "<li class=\"note\">none</li>\n";
        for (VsObjectId id : d_.varFmts) {
            const VarFmt* f = m_.get<VarFmt>(id, Kind::VarFmt);
            if (!f) continue;
            // Marks are looked up by name, not by id, here and for colours below.
            bool isChanged = v_.marks && v_.marks->variableFormats.count(f->name);
            // A format without an entry has no variable and is shown as used 0×.
            auto used = uses_.find(id);
            int count = used == uses_.end() ? 0 : used->second;
            out += "<li" + attribute("class", classes("format", isChanged)) +
                   attribute("data-format", f->name) + "><span class=\"name\">" + escape(f->name) +
                   "</span> = <span class=\"definition\">" + escape(f->definition) +
                   "</span> <span class=\"note\">" + (f->system ? "system, " : "") + "used " +
                   std::to_string(count) + "\xC3\x97</span></li>\n";
        }
        out += "</ul>\n<h4>Colours</h4>\n<ul class=\"colours\">\n";
        for (VsObjectId id : d_.colors) {
            const Color* c = colour(id);
            if (!c) continue;
            bool isChanged = v_.marks && v_.marks->colours.count(c->name);
            out += "<li" + (isChanged ? attribute("class", v_.markClass) : "") +
                   attribute("data-colour", c->name) + "><span class=\"swatch\"" +
                   attribute("style", "background:" + cssColour(c->cmyk)) + "></span> " +
                   escape(c->name) + "</li>\n";
        }
        out += "</ul>\n";
        if (!d_.files.empty()) {
            out += "<h4>Files</h4>\n<ul class=\"files\">\n";
            for (const FileRef& f : d_.files)
                out +=
                    "<li>" + escape(f.kind + " " + f.path) +
                    (referencedFileMissing(d_, f) ? " <span class=\"error\">missing</span>" : "") +
                    "</li>\n";
            out += "</ul>\n";
        }
        // Fixed markup, so it is not escaped. The samples carry the same classes as real text and
        // thus follow any change to its CSS.
        out +=
            "<h4>Key</h4>\n<ul class=\"key\">\n"
            "<li><span class=\"var\">Text</span> a variable (hover: its format)</li>\n"
            "<li><span class=\"xref\">Text</span> a cross-reference</li>\n"
            "<li><span class=\"tag\">Text</span> a character format (\"Numeric\", ...)</li>\n"
            "<li>\xE2\x9A\x91 marker, <sup>1</sup> footnote, \xE2\x96\xA3 frame, "
            "\xE2\x96\xA6 table</li>\n</ul>\n</aside>\n";
        return out;
    }

    const DocumentView& v_;
    const Model& m_;
    const Document& d_;
    // Paragraph id to its place in the search order.
    std::map<VsObjectId, int> index_;
    std::map<VsObjectId, int> uses_;  // variable format -> variables using it
    // Finished list items in reading order; the size also gives the next note's number.
    std::vector<std::string> footnotes_;
};

// The first paragraph's text, variables as their definitions: what a table of contents shows.
std::string chapterTitle(const Model& model, const Document& doc) {
    // An empty result, whether from an empty body or a paragraph without text, makes bookHtml()
    // fall back on the chapter's label.
    if (doc.body.empty()) return "";
    const Paragraph* p = model.pgf(doc.body.front());
    if (!p) return "";
    std::string out;
    for (const Pos& ps : p->pos) {
        // The text "Chapter " followed by a variable defined as 3 gives "Chapter 3"; other anchors
        // add nothing. The result is raw text that the caller must escape.
        if (!ps.anchor) {
            out += encodeUtf8(ps.ch);
        } else if (auto* v = model.get<Anchored>(ps.anchor, Kind::Var)) {
            if (const VarFmt* f = model.get<VarFmt>(v->format, Kind::VarFmt)) out += f->definition;
        }
    }
    return out;
}

}  // namespace

// A fresh writer for each call keeps footnote numbers from running on between documents.
std::string documentHtml(const DocumentView& view) {
    return DocumentWriter(view).html();
}

std::string bookHtml(const Model& model, const std::string& label,
                     const std::vector<Chapter>& chapters, const std::string& id) {
    std::string out = "<section class=\"book\"" + attribute("id", id) +
                      attribute("data-book", label) + ">\n<h2>" + escape(label) +
                      "</h2>\n<nav class=\"toc\"><h3>Contents</h3>\n<ol>\n";
    if (chapters.empty()) out += "<li class=\"note\">no chapters</li>\n";
    // Both loops derive a chapter's id from the book's id and the chapter's number from 1, and
    // must agree for the links to work. For the id book, the second chapter is book-c2 and its
    // document book-c2-doc.
    for (size_t i = 0; i < chapters.size(); ++i) {
        const Chapter& c = chapters[i];
        // A chapter without a document still gets its entry, linked to the section that gives the
        // error.
        std::string title = c.doc ? chapterTitle(model, *c.doc) : "";
        out += "<li><a" + attribute("href", "#" + id + "-c" + std::to_string(i + 1)) + ">" +
               escape(title.empty() ? c.label : title) + "</a> <span class=\"note\">" +
               escape(c.label) + "</span>" +
               (c.doc ? "" : " <span class=\"error\">cannot be shown</span>") + "</li>\n";
    }
    out += "</ol>\n</nav>\n";
    for (size_t i = 0; i < chapters.size(); ++i) {
        const Chapter& c = chapters[i];
        std::string cid = id + "-c" + std::to_string(i + 1);
        out += "<section class=\"chapter\"" + attribute("id", cid) + ">\n";
        if (c.doc) {
            // No marks are passed, so chapters are drawn without highlights.
            out += documentHtml({model, *c.doc, cid + "-doc", c.label});
        } else {
            out += "<div class=\"error\">" + escape(c.label) + ": " + escape(c.error) + "</div>\n";
        }
        out += "</section>\n";
    }
    return out + "</section>\n";
}

}  // namespace hostsim::render
