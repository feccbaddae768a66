// Reading .hdoc and .hbook files. Every problem becomes one LoadError with the JSON pointer of
// the offending value; the half-built object is removed again.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "hostsim/io/files.h"
#include "hostsim/io/json_error.h"

namespace hostsim {
namespace {

using nlohmann::json;

struct LoadError {
    std::string where, what;
};

std::string lineColumn(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string escapePointerToken(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw LoadError{where.empty() ? "/" : where, what};
}

std::string at(const std::string& where, const std::string& key) {
    return where + "/" + escapePointerToken(key);
}
std::string at(const std::string& where, size_t index) {
    return where + "/" + std::to_string(index);
}

const json& object(const json& j, const std::string& where, std::set<std::string> allowed) {
    if (!j.is_object()) fail(where, "expected an object");
    for (auto& [key, value] : j.items())
        if (!allowed.count(key)) fail(at(where, key), "unknown key \"" + key + "\"");
    return j;
}

std::string str(const json& j, const std::string& where) {
    if (!j.is_string()) fail(where, "expected a string");
    std::string s = j.get<std::string>();
    std::u32string check;
    if (!decodeUtf8(s, &check)) fail(where, "not UTF-8");
    return s;
}

int32_t integer(const json& j, const std::string& where) {
    if (!j.is_number_integer()) fail(where, "expected an integer");
    auto v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) fail(where, "integer out of range");
    return static_cast<int32_t>(v);
}

// Points (or percentages) written as numbers; held as 16.16 metrics.
int32_t metric(const json& j, const std::string& where) {
    if (!j.is_number()) fail(where, "expected a number");
    double v = j.get<double>() * 65536.0;
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) fail(where, "number out of range");
    return static_cast<int32_t>(std::lround(v));
}

bool boolean(const json& j, const std::string& where) {
    if (!j.is_boolean()) fail(where, "expected true or false");
    return j.get<bool>();
}

const json& array(const json& j, const std::string& where) {
    if (!j.is_array()) fail(where, "expected an array");
    return j;
}

StoredProps storedProps(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "expected an object");
    StoredProps out;
    for (auto& [key, value] : j.items()) {
        std::string w = at(where, key);
        char* end = nullptr;
        long codeValue = std::strtol(key.c_str(), &end, 10);
        if (key.empty() || *end != 0 || codeValue <= 0 || codeValue > INT32_MAX)
            fail(w, "a property key is a positive code number");
        if (value.is_string())
            out[static_cast<int32_t>(codeValue)] = str(value, w);
        else
            out[static_cast<int32_t>(codeValue)] = integer(value, w);
    }
    return out;
}

class DocLoader {
  public:
    DocLoader(Model& m, Document& d) : m_(m), d_(d) {}

    void load(const json& root) {
        object(root, "",
               {"hdoc", "page", "props", "colors", "paragraphFormats", "characterFormats",
                "variableFormats", "files", "text", "selection"});
        if (!root.contains("hdoc")) fail("", "missing \"hdoc\": 1 (not a hostsim document)");
        if (integer(root["hdoc"], "/hdoc") != 1) fail("/hdoc", "unknown document version");
        if (root.contains("page")) loadPage(root["page"]);
        if (root.contains("props")) d_.stored = storedProps(root["props"], "/props");
        if (root.contains("colors")) loadColors(root["colors"]);
        if (root.contains("paragraphFormats"))
            loadFormats(root["paragraphFormats"], "/paragraphFormats", Kind::PgfFmt, d_.pgfFmts);
        if (root.contains("characterFormats"))
            loadFormats(root["characterFormats"], "/characterFormats", Kind::CharFmt, d_.charFmts);
        if (root.contains("variableFormats")) loadVarFmts(root["variableFormats"]);
        if (root.contains("files")) loadFiles(root["files"]);
        if (root.contains("text")) {
            const json& text = array(root["text"], "/text");
            for (size_t i = 0; i < text.size(); ++i)
                d_.body.push_back(paragraph(text[i], at("/text", i), 0));
        }
        loadSelection(root.contains("selection") ? &root["selection"] : nullptr);
    }

  private:
    void loadPage(const json& j) {
        array(j, "/page");
        if (j.size() != 10)
            fail("/page",
                 "expected 10 numbers: width, height, columns, gap, top, bottom, "
                 "left, right, sidedness, visible");
        for (size_t i = 0; i < 10; ++i) d_.page[i] = integer(j[i], at("/page", i));
        d_.hasPage = true;
    }

    void loadColors(const json& j) {
        array(j, "/colors");
        for (size_t i = 0; i < j.size(); ++i) {
            std::string w = at("/colors", i);
            object(j[i], w, {"name", "cmyk", "props"});
            Color& c = m_.make<Color>(d_.id);
            c.name = requiredName(j[i], w, code::kColor);
            Model::addName(d_, code::kColor, c.name, c.id);
            if (j[i].contains("cmyk")) {
                const json& v = array(j[i]["cmyk"], at(w, "cmyk"));
                if (v.size() != 4) fail(at(w, "cmyk"), "expected 4 percentages");
                for (size_t k = 0; k < 4; ++k) c.cmyk[k] = metric(v[k], at(at(w, "cmyk"), k));
            }
            if (j[i].contains("props")) c.stored = storedProps(j[i]["props"], at(w, "props"));
            d_.colors.push_back(c.id);
        }
    }

    std::string requiredName(const json& j, const std::string& w, int type) {
        if (!j.contains("name")) fail(w, "missing \"name\"");
        std::string name = str(j["name"], at(w, "name"));
        if (name.empty()) fail(at(w, "name"), "empty name");
        if (m_.namedObject(d_, type, name)) fail(at(w, "name"), "\"" + name + "\" exists twice");
        return name;
    }

    VsObjectId colorNamed(const json& j, const std::string& w) {
        std::string name = str(j, w);
        VsObjectId id = m_.namedObject(d_, code::kColor, name);
        if (!id) fail(w, "unknown colour \"" + name + "\"");
        return id;
    }

    void loadFormats(const json& j, const std::string& where, Kind kind, IdList& list) {
        array(j, where);
        int type = kind == Kind::PgfFmt ? code::kPgfFmt : code::kCharFmt;
        for (size_t i = 0; i < j.size(); ++i) {
            std::string w = at(where, i);
            object(j[i], w, {"name", "color", "font", "size", "weight", "italic"});
            Format& f = m_.make<Format>(d_.id, kind);
            f.name = requiredName(j[i], w, type);
            Model::addName(d_, type, f.name, f.id);
            if (j[i].contains("color")) f.color = colorNamed(j[i]["color"], at(w, "color"));
            if (j[i].contains("font")) f.font = str(j[i]["font"], at(w, "font"));
            if (j[i].contains("size")) f.size = metric(j[i]["size"], at(w, "size"));
            if (j[i].contains("weight")) f.weight = integer(j[i]["weight"], at(w, "weight"));
            if (j[i].contains("italic")) f.italic = boolean(j[i]["italic"], at(w, "italic"));
            list.push_back(f.id);
        }
    }

    void loadVarFmts(const json& j) {
        array(j, "/variableFormats");
        for (size_t i = 0; i < j.size(); ++i) {
            std::string w = at("/variableFormats", i);
            object(j[i], w, {"name", "definition", "system"});
            VarFmt& f = m_.make<VarFmt>(d_.id);
            f.name = requiredName(j[i], w, code::kVarFmt);
            Model::addName(d_, code::kVarFmt, f.name, f.id);
            if (j[i].contains("definition"))
                f.definition = str(j[i]["definition"], at(w, "definition"));
            if (j[i].contains("system")) f.system = boolean(j[i]["system"], at(w, "system"));
            d_.varFmts.push_back(f.id);
        }
    }

    void loadFiles(const json& j) {
        array(j, "/files");
        for (size_t i = 0; i < j.size(); ++i) {
            std::string w = at("/files", i);
            object(j[i], w, {"graphic", "text"});
            if (j[i].size() != 1) fail(w, "expected one of \"graphic\" or \"text\" with a path");
            auto it = j[i].begin();
            d_.files.push_back({it.key(), str(*it, at(w, it.key()))});
        }
    }

    CharProps props(const json& j, const std::string& w, const CharProps& base) {
        CharProps p = base;
        if (j.contains("tag")) p.tag = str(j["tag"], at(w, "tag"));
        if (j.contains("color")) p.color = colorNamed(j["color"], at(w, "color"));
        if (j.contains("font")) p.font = str(j["font"], at(w, "font"));
        if (j.contains("size")) p.size = metric(j["size"], at(w, "size"));
        if (j.contains("weight")) p.weight = integer(j["weight"], at(w, "weight"));
        if (j.contains("italic")) p.italic = boolean(j["italic"], at(w, "italic"));
        return p;
    }

    void appendText(Paragraph& p, const std::string& text, const std::string& w,
                    const CharProps& cp, VsObjectId ranged) {
        std::u32string chars;
        if (!decodeUtf8(text, &chars)) fail(w, "not UTF-8");
        uint32_t style = d_.intern(cp);
        for (char32_t c : chars) p.pos.push_back(Pos{c, 0, ranged, style});
    }

    VsObjectId paragraph(const json& j, const std::string& w, VsObjectId container) {
        Paragraph& p = m_.make<Paragraph>(d_.id);
        p.container = container;
        VsObjectId id = p.id;
        if (j.is_string()) {
            appendText(p, str(j, w), w, CharProps{}, 0);
            return id;
        }
        object(j, w, {"format", "content"});
        if (j.contains("format")) p.format = str(j["format"], at(w, "format"));
        if (j.contains("content")) {
            const json& content = array(j["content"], at(w, "content"));
            for (size_t i = 0; i < content.size(); ++i)
                item(*m_.pgf(id), content[i], at(at(w, "content"), i));
        }
        return id;
    }

    void item(Paragraph& p, const json& j, const std::string& w) {
        if (j.is_string()) return appendText(p, str(j, w), w, CharProps{}, 0);
        if (!j.is_object()) fail(w, "expected a string or an object");
        static const std::set<std::string> propKeys = {"tag",  "color",  "font",
                                                       "size", "weight", "italic"};
        std::set<std::string> keys = propKeys;
        const char* kinds[] = {"var", "marker", "footnote", "frame", "table", "xref"};
        std::string kind;
        for (const char* k : kinds)
            if (j.contains(k)) {
                if (!kind.empty())
                    fail(w, "one item holds both \"" + kind + "\" and \"" + k + "\"");
                kind = k;
            }
        if (kind.empty() && j.contains("text")) kind = "text";
        if (kind.empty())
            fail(w, "expected one of text, var, marker, footnote, frame, table, xref");
        keys.insert(kind);
        if (kind == "marker") keys.insert("text");
        if (kind == "xref") keys.insert("content");
        object(j, w, keys);
        CharProps cp = props(j, w, CharProps{});
        if (kind == "text") return appendText(p, str(j["text"], at(w, "text")), w, cp, 0);
        if (kind == "xref") return xref(p, j, w, cp);
        VsObjectId anchor = 0;
        if (kind == "var") {
            std::string name = str(j["var"], at(w, "var"));
            VsObjectId fmt = m_.namedObject(d_, code::kVarFmt, name);
            if (!fmt) fail(at(w, "var"), "unknown variable format \"" + name + "\"");
            Anchored& v = m_.make<Anchored>(d_.id, Kind::Var);
            v.format = fmt;
            anchor = v.id;
            d_.vars.push_back(v.id);
        } else if (kind == "marker") {
            Anchored& a = m_.make<Anchored>(d_.id, Kind::Marker);
            a.name = str(j["marker"], at(w, "marker"));
            if (j.contains("text")) a.text = str(j["text"], at(w, "text"));
            anchor = a.id;
        } else if (kind == "footnote") {
            Anchored& a = m_.make<Anchored>(d_.id, Kind::Footnote);
            a.text = str(j["footnote"], at(w, "footnote"));
            anchor = a.id;
        } else if (kind == "frame") {
            Anchored& a = m_.make<Anchored>(d_.id, Kind::Frame);
            a.name = str(j["frame"], at(w, "frame"));
            anchor = a.id;
        } else {
            VsObjectId pid = p.id;
            anchor = table(j["table"], at(w, "table"), pid);
        }
        if (Anchored* a = dynamic_cast<Anchored*>(m_.find(anchor))) a->pgf = p.id;
        Paragraph& again = *m_.pgf(p.id);
        again.pos.push_back(Pos{0, anchor, 0, d_.intern(cp)});
    }

    void xref(Paragraph& p, const json& j, const std::string& w, const CharProps& cp) {
        XRef& x = m_.make<XRef>(d_.id);
        x.name = str(j["xref"], at(w, "xref"));
        x.pgf = p.id;
        d_.ranged.push_back(x.id);
        if (!j.contains("content")) fail(w, "a cross-reference needs its \"content\"");
        const json& content = array(j["content"], at(w, "content"));
        if (content.empty()) fail(at(w, "content"), "a cross-reference covers some text");
        for (size_t i = 0; i < content.size(); ++i) {
            std::string wi = at(at(w, "content"), i);
            if (content[i].is_string()) {
                appendText(p, str(content[i], wi), wi, cp, x.id);
                continue;
            }
            object(content[i], wi, {"text", "tag", "color", "font", "size", "weight", "italic"});
            if (!content[i].contains("text")) fail(wi, "missing \"text\"");
            appendText(p, str(content[i]["text"], at(wi, "text")), wi, props(content[i], wi, cp),
                       x.id);
        }
    }

    VsObjectId table(const json& j, const std::string& w, VsObjectId anchorPgf) {
        // Tables in cells of tables: deep enough for any document, shallow enough for the stack.
        if (++tableDepth_ > kMaxTableDepth) fail(w, "tables nested too deeply");
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{tableDepth_};
        object(j, w,
               {"title", "format", "columns", "widths", "headingRows", "footingRows", "rows",
                "props"});
        Table& t = m_.make<Table>(d_.id);
        VsObjectId tid = t.id;
        t.anchorPgf = anchorPgf;
        d_.tables.push_back(tid);
        if (j.contains("format")) t.format = str(j["format"], at(w, "format"));
        if (j.contains("props")) t.stored = storedProps(j["props"], at(w, "props"));
        if (j.contains("title") && !j["title"].is_null()) {
            VsObjectId title = paragraph(j["title"], at(w, "title"), tid);
            m_.get<Table>(tid, Kind::Table)->title = title;
        }
        int columns = 0;
        const json* rows = nullptr;
        if (j.contains("rows")) {
            rows = &array(j["rows"], at(w, "rows"));
            if (!rows->empty())
                columns = static_cast<int>(array((*rows)[0], at(at(w, "rows"), 0)).size());
        }
        if (j.contains("columns")) {
            int given = integer(j["columns"], at(w, "columns"));
            if (rows && !rows->empty() && given != columns)
                fail(at(w, "columns"), "the rows have " + std::to_string(columns) + " cells");
            columns = given;
        }
        if (columns < 1) fail(w, "a table has at least one column");
        std::vector<int32_t> widths(columns, kDefaultColumnWidth);
        if (j.contains("widths")) {
            const json& wj = array(j["widths"], at(w, "widths"));
            if (static_cast<int>(wj.size()) != columns)
                fail(at(w, "widths"), "expected " + std::to_string(columns) + " widths");
            for (size_t i = 0; i < wj.size(); ++i)
                widths[i] = metric(wj[i], at(at(w, "widths"), i));
        }
        std::vector<VsObjectId> rowIds;
        if (rows) {
            for (size_t r = 0; r < rows->size(); ++r) {
                std::string wr = at(at(w, "rows"), r);
                const json& cells = array((*rows)[r], wr);
                if (static_cast<int>(cells.size()) != columns)
                    fail(wr, "expected " + std::to_string(columns) + " cells");
                Row& row = m_.make<Row>(d_.id);
                row.table = tid;
                VsObjectId rid = row.id;
                rowIds.push_back(rid);
                for (size_t c = 0; c < cells.size(); ++c) {
                    Cell& cell = m_.make<Cell>(d_.id);
                    cell.row = rid;
                    VsObjectId cid = cell.id;
                    m_.get<Row>(rid, Kind::Row)->cells.push_back(cid);
                    std::vector<VsObjectId> pgfs;
                    std::string wc = at(wr, c);
                    if (cells[c].is_string()) {
                        pgfs.push_back(paragraph(cells[c], wc, cid));
                    } else {
                        const json& ps = array(cells[c], wc);
                        if (ps.empty()) fail(wc, "a cell holds at least one paragraph");
                        for (size_t k = 0; k < ps.size(); ++k)
                            pgfs.push_back(paragraph(ps[k], at(wc, k), cid));
                    }
                    m_.get<Cell>(cid, Kind::Cell)->pgfs = pgfs;
                }
            }
        }
        Table& again = *m_.get<Table>(tid, Kind::Table);
        again.columns = columns;
        again.widths = widths;
        again.rows = rowIds;
        if (j.contains("headingRows"))
            again.headingRows = integer(j["headingRows"], at(w, "headingRows"));
        if (j.contains("footingRows"))
            again.footingRows = integer(j["footingRows"], at(w, "footingRows"));
        if (again.headingRows < 0 || again.footingRows < 0 ||
            again.headingRows + again.footingRows > static_cast<int>(rowIds.size()))
            fail(w, "heading and footing rows exceed the rows of the table");
        return tid;
    }

    void loadSelection(const json* j) {
        std::vector<VsObjectId> order = m_.searchOrder(d_);
        if (!j) {
            if (!order.empty()) d_.selection = {{order[0], 0}, {order[0], 0}};
            return;
        }
        object(*j, "/selection", {"paragraph", "from", "toParagraph", "to"});
        if (!j->contains("paragraph")) fail("/selection", "missing \"paragraph\"");
        auto pick = [&](const char* key) {
            int i = integer((*j)[key], at("/selection", key));
            if (i < 0 || i >= static_cast<int>(order.size()))
                fail(at("/selection", key), "no paragraph " + std::to_string(i));
            return order[i];
        };
        VsObjectId beg = pick("paragraph");
        VsObjectId end = j->contains("toParagraph") ? pick("toParagraph") : beg;
        auto offset = [&](const char* key, VsObjectId pid) {
            int v = j->contains(key) ? integer((*j)[key], at("/selection", key)) : 0;
            if (v < 0 || v > static_cast<int>(m_.pgf(pid)->pos.size()))
                fail(at("/selection", key), "offset beyond the paragraph");
            return v;
        };
        int from = offset("from", beg);
        int to = j->contains("to") ? offset("to", end) : from;
        d_.selection = {{beg, from}, {end, to}};
    }

    static constexpr int32_t kDefaultColumnWidth = 72 * 65536;
    static constexpr int kMaxTableDepth = 16;
    int tableDepth_ = 0;
    Model& m_;
    Document& d_;
};

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string joinPath(const std::string& folder, const std::string& rel) {
    if (folder.empty() || std::filesystem::path(rel).is_absolute()) return rel;
    return (std::filesystem::path(folder) / rel).lexically_normal().string();
}

void loadBook(Model& m, Book& b, const json& root) {
    object(root, "", {"hbook", "components", "props"});
    if (!root.contains("hbook")) fail("", "missing \"hbook\": 1 (not a hostsim book)");
    if (integer(root["hbook"], "/hbook") != 1) fail("/hbook", "unknown book version");
    if (root.contains("props")) b.stored = storedProps(root["props"], "/props");
    if (!root.contains("components")) return;
    const json& comps = array(root["components"], "/components");
    std::error_code ec;
    auto self = std::filesystem::weakly_canonical(b.path, ec);
    for (size_t i = 0; i < comps.size(); ++i) {
        std::string w = at("/components", i);
        Component& c = m.make<Component>(b.id);
        c.path = str(comps[i], w);
        c.resolved = joinPath(folderOf(b.path), c.path);
        if (std::filesystem::weakly_canonical(c.resolved, ec) == self)
            fail(w, "the book names itself as a component");
        if (std::filesystem::path(c.path).extension() != ".hdoc")
            fail(w, "a component is a .hdoc document");
        b.components.push_back(c.id);
    }
}

std::string fileName(const std::string& path) {
    return path.empty() ? "(text)" : path;
}

}  // namespace

VsObjectId loadDocumentText(Model& model, const std::string& text, const std::string& path,
                            std::string* error) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        auto cut = what.find(": ");
        what = cut == std::string::npos ? what : what.substr(what.find(": ", cut + 2) + 2);
        if (error)
            *error =
                fileName(path) + ": " + lineColumn(text, e.byte ? e.byte - 1 : 0) + ": " + what;
        return 0;
    } catch (const json::out_of_range&) {
        // A number too large for any number type: the parser names no place, so look for it.
        size_t byte = jsonErrorByte(text);
        if (error)
            *error = fileName(path) + ": " + lineColumn(text, byte ? byte - 1 : 0) +
                     ": a number out of range";
        return 0;
    }
    bool isBook = std::filesystem::path(path).extension() == ".hbook";
    VsObjectId id = 0;
    try {
        if (isBook) {
            Book& b = model.make<Book>(0);
            b.doc = b.id;
            id = b.id;
            b.path = b.name = path;
            loadBook(model, b, root);
        } else {
            Document& d = model.newDocument();
            id = d.id;
            d.path = d.name = path;
            DocLoader(model, d).load(root);
        }
    } catch (const LoadError& e) {
        if (id) model.eraseOwner(id);
        if (error) *error = fileName(path) + ": " + e.where + ": " + e.what;
        return 0;
    }
    return id;
}

VsObjectId loadFile(Model& model, const std::string& path, std::string* error) {
    auto ext = std::filesystem::path(path).extension();
    if (ext != ".hdoc" && ext != ".hbook") {
        if (error) *error = path + ": not a .hdoc document or .hbook book";
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return 0;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return loadDocumentText(model, text.str(), path, error);
}

bool referencedFileMissing(const Document& d, const FileRef& ref) {
    std::error_code ec;
    return !std::filesystem::exists(joinPath(folderOf(d.path), ref.path), ec);
}

}  // namespace hostsim
