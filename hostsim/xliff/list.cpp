// The list side of the translators' round trip: the units of a "Variable list" table, the
// language tags of its headings, and the translations written into its language column.
#include <algorithm>
#include <cctype>

#include "hostsim/xliff/view_map.h"
#include "hostsim/xliff/xliff.h"
#include "varlist/format.h"

namespace hostsim::xliff {
namespace {

// The headings the language dialog offers, as list writers name them, and their tags. A heading
// not here needs --source-language / --target-language.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"English", "en-US"},   {"German", "de-DE"},    {"French", "fr-FR"},
    {"Spanish", "es-ES"},   {"Italian", "it-IT"},   {"Portuguese", "pt-PT"},
    {"Dutch", "nl-NL"},     {"Danish", "da-DK"},    {"Swedish", "sv-SE"},
    {"Norwegian", "nb-NO"}, {"Finnish", "fi-FI"},   {"Polish", "pl-PL"},
    {"Czech", "cs-CZ"},     {"Hungarian", "hu-HU"}, {"Russian", "ru-RU"},
    {"Turkish", "tr-TR"},   {"Greek", "el-GR"},     {"Japanese", "ja-JP"},
    {"Chinese", "zh-CN"},   {"Korean", "ko-KR"},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The text of a cell as the plug-in reads it: its paragraphs' characters run together. A
// paragraph without anchored objects, as nearly every cell's is, is read character by
// character without looking for anchors.
std::string cellText(const Model& m, VsObjectId cellId) {
    std::string out;
    const Cell* cell = m.get<Cell>(cellId, Kind::Cell);
    if (!cell) return out;
    for (VsObjectId pid : cell->pgfs) {
        const Paragraph* p = m.pgf(pid);
        if (!p) continue;
        if (!p->pos.anchors().empty()) {
            out += paragraphText(*p);
            continue;
        }
        for (size_t i = 0, n = p->pos.size(); i < n; ++i) {
            char32_t c = p->pos.ch(i);
            if (c < 0x80)
                out += static_cast<char>(c);
            else
                out += encodeUtf8(c);
        }
    }
    return out;
}

// The first character of the text that XML 1.0 cannot carry (C0 controls but tab, line feed
// and carriage return); -1 when there is none. Every other character of well-formed UTF-8 goes.
long unsayable(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return static_cast<long>(c);
    }
    return -1;
}

// A name as an id: '%' and '#' (which the ids of later rows use) and the controls XML
// attributes do not keep are written %XX, so that ids stay unique and survive every tool.
std::string idOfName(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string id;
    id.reserve(name.size());
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '%' || c == '#' || c < 0x20 || c == 0x7f) {
            id += '%';
            id += kHex[c >> 4];
            id += kHex[c & 15];
        } else {
            id += ch;
        }
    }
    return id;
}

std::string controlName(long c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04lX", c);
    return buf;
}

}  // namespace

std::string languageTag(std::string_view heading) {
    for (const auto& [name, tag] : kLanguages)
        if (equalsIgnoringCase(name, heading)) return std::string(tag);
    return "";
}

bool sameLanguage(std::string_view a, std::string_view b) {
    return equalsIgnoringCase(a, b);
}

bool readList(const Model& model, const Document& doc, const std::string& language,
              ListUnits* list, std::string* error) {
    const Table* table = nullptr;
    for (VsObjectId tid : doc.tables) {
        const Table* t = model.get<Table>(tid, Kind::Table);
        if (!t) continue;
        const Paragraph* title = model.pgf(t->title);
        if (!title) {
            *error = "an untitled table comes before the \"Variable list\" table (commands 7 and "
                     "12 stop there)";
            return false;
        }
        if (paragraphText(*title) == kTranTitle) {
            table = t;
            break;
        }
    }
    if (!table) {
        *error = "no table titled \"Variable list\" (a \"No trans\" list is not translated)";
        return false;
    }
    if (table->rows.size() < 2 || table->columns <= kEnglishColumn) {
        *error = "the \"Variable list\" table has no data rows or no English column";
        return false;
    }
    ListUnits out;
    out.table = table->id;
    const Row* heading = model.get<Row>(table->rows.front(), Kind::Row);
    std::vector<VsObjectId> headingCells = heading->cells.toVector();
    out.sourceHeading = cellText(model, headingCells[kEnglishColumn]);
    for (size_t c = kEnglishColumn + 1; c < headingCells.size(); ++c) {
        if (cellText(model, headingCells[c]) == language) {
            out.targetColumn = static_cast<int>(c);
            break;
        }
    }
    // Each name's rows are counted over the whole table, marked or not, so that marking or
    // unmarking a row leaves the ids of the others as they were.
    // The names are kept for the table of them: a vector that never grows, so that each
    // name stays where the table sees it.
    std::vector<std::string> names;
    names.reserve(table->rows.size());
    ViewMap<size_t> seen;  // a name, and how many rows have it so far
    seen.reserve(table->rows.size());
    out.rows.reserve(table->rows.size());
    size_t index = 0;
    for (VsObjectId rid : table->rows) {
        if (index++ == 0) continue;
        const Row* row = model.get<Row>(rid, Kind::Row);
        if (!row) continue;
        auto cell = [&](int column) {
            VsObjectId cid = column >= 0 && static_cast<size_t>(column) < row->cells.size()
                                 ? row->cells[static_cast<size_t>(column)]
                                 : 0;
            return cid ? cellText(model, cid) : std::string();
        };
        ListRow r;
        r.row = rid;
        r.index = index - 1;
        const std::string& name = names.emplace_back(cell(kNameColumn));
        size_t nth = ++*seen.emplace(name, 0).first;
        r.name = name;
        if (cell(kMarkColumn) != kRowMark) continue;
        auto where = [&] { return "row " + std::to_string(r.index); };
        if (r.name.empty()) {
            out.skipped.push_back(where() + ": no variable name, not exported");
            continue;
        }
        r.english = cell(kEnglishColumn);
        if (r.english.empty()) {
            out.skipped.push_back(where() + " (" + r.name + "): no English text, not exported");
            continue;
        }
        if (out.targetColumn != kCommentColumn) r.comment = cell(kCommentColumn);
        r.target = cell(out.targetColumn);
        for (const std::string* text : {&r.name, &r.english, &r.comment, &r.target}) {
            if (long c = unsayable(*text); c >= 0) {
                *error = where() + " (" + idOfName(r.name) + ") holds the character " +
                         controlName(c) + ", which XML 1.0 cannot carry";
                return false;
            }
        }
        r.id = idOfName(r.name);
        if (nth > 1) r.id += "#" + std::to_string(nth);
        out.rows.push_back(std::move(r));
    }
    *list = std::move(out);
    return true;
}

namespace {

// The characters of text at the end of the paragraph, in one style: its ASCII start at once,
// the rest decoded.
void appendText(Paragraph& p, std::string_view text, uint32_t style) {
    size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    p.pos.appendNarrow(text.data(), ascii, style, 0);
    if (ascii == text.size()) return;
    std::u32string chars;
    decodeUtf8(std::string(text.substr(ascii)), &chars);
    for (char32_t c : chars) p.pos.push_back(Pos{c, 0, 0, style});
}

// The cell's text becomes `text`, in its first paragraph and the style of its first character.
// Only characters go: a variable or another object anchored in the cell stays (after the new
// text), and a further paragraph goes only when nothing is anchored in it.
void setCellText(Model& m, Document& d, Cell& cell, std::string_view text) {
    Paragraph* first = m.pgf(cell.pgfs.front());
    if (!first) {
        first = &m.make<Paragraph>(d.id);
        first->container = cell.id;
        cell.pgfs.push_front(first->id);
        Model::dropSearchOrder(d);
    }
    uint32_t style = first->pos.empty() ? 0 : first->pos[0].style;
    std::vector<VsObjectId> emptied;
    for (VsObjectId pid : cell.pgfs) {
        Paragraph* p = m.pgf(pid);
        if (!p) continue;
        // Runs of characters, from the end so that earlier positions stay where they are.
        for (size_t end = p->pos.size(); end > 0;) {
            if (p->pos[end - 1].anchor) {
                --end;
                continue;
            }
            size_t begin = end;
            while (begin > 0 && !p->pos[begin - 1].anchor) --begin;
            m.deletePositions(d, *p, static_cast<int>(begin), static_cast<int>(end));
            end = begin;
        }
        if (p != first && p->pos.empty()) emptied.push_back(pid);
    }
    for (VsObjectId pid : emptied) {
        cell.pgfs.erase(pid);
        m.erase(pid);
    }
    if (!emptied.empty()) Model::dropSearchOrder(d);
    if (first->pos.empty()) {
        appendText(*first, text, style);  // the usual case, and the cheap one
    } else {
        std::u32string chars;
        decodeUtf8(std::string(text), &chars);
        std::vector<Pos> inserted;
        inserted.reserve(chars.size());
        for (char32_t c : chars) inserted.push_back(Pos{c, 0, 0, style});
        first->pos.insert(first->pos.begin(), inserted.begin(), inserted.end());
    }
    d.markChanged();
}

// A new last column: a cell of one paragraph in every row, in the paragraph format of the
// row's last cell, the heading cell holding the language's name and the others the texts by
// the rows' places (texts[i] for the table's row i; "" leaves a cell empty).
int addColumn(Model& m, Document& d, Table& t, const std::string& heading,
              const std::vector<std::string_view>& texts) {
    int column = t.columns;
    size_t index = 0;
    bool first = true;
    for (VsObjectId rid : t.rows) {
        size_t i = index++;
        Row* row = m.get<Row>(rid, Kind::Row);
        if (!row) continue;
        std::string format = "Body";
        if (const Cell* last = m.get<Cell>(row->cells.back(), Kind::Cell))
            if (const Paragraph* p = m.pgf(last->pgfs.front())) format = p->format;
        Cell& cell = m.make<Cell>(d.id);
        cell.row = rid;
        Paragraph& p = m.make<Paragraph>(d.id);
        p.container = cell.id;
        p.format = std::move(format);
        cell.pgfs.push_back(p.id);
        row->cells.push_back(cell.id);
        appendText(p, first ? std::string_view(heading) : texts[i], 0);
        first = false;
    }
    t.columns = column + 1;
    t.widths.push_back(t.widths.empty() ? 72 * 65536 : t.widths.back());
    Model::dropSearchOrder(d);
    d.markChanged();
    return column;
}

}  // namespace

void applyTranslations(Model& model, Document& doc, ListUnits& list, const std::string& language,
                       const std::vector<Translation>& translations) {
    if (translations.empty()) return;
    Table* table = model.get<Table>(list.table, Kind::Table);
    if (list.targetColumn < 0) {
        // The column is made with its texts, in one pass over the rows.
        std::vector<std::string_view> texts(table->rows.size());
        for (const Translation& t : translations) texts[t.row->index] = t.text;
        list.targetColumn = addColumn(model, doc, *table, language, texts);
        return;
    }
    for (const Translation& t : translations) {
        const Row* row = model.get<Row>(t.row->row, Kind::Row);
        Cell* cell = model.get<Cell>(row->cells[static_cast<size_t>(list.targetColumn)], Kind::Cell);
        setCellText(model, doc, *cell, t.text);
    }
}

}  // namespace hostsim::xliff
