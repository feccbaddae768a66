// Reading OpenDocument text and master documents into the model. Every problem becomes one
// ReadError naming the entry and the line and column; the half-built object is removed again.
#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <array>
#include <sstream>
#include <string_view>

#include "hostsim/io/files.h"
#include "hostsim/io/json_error.h"
#include "hostsim/io/odf/limits.h"
#include "hostsim/io/odf/package.h"
#include "hostsim/io/odf/source.h"
#include "hostsim/utf8.h"

namespace hostsim::odf {
namespace {

constexpr const char* kTextMime = "application/vnd.oasis.opendocument.text";
constexpr const char* kMasterMime = "application/vnd.oasis.opendocument.text-master";
struct ReadError {
    std::string where, what;
};

// User field declarations further on than the declarations before the text: the document is
// read again, looking at every element of the text for them.
struct LateDeclarations {};

std::string where(const Part& part, ptrdiff_t offset) {
    std::string lc = jsonLineColumn(part.original, offset < 0 ? 0 : static_cast<size_t>(offset));
    return part.entry.empty() ? lc : part.entry + ":" + lc;
}

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string joinPath(const std::string& folder, const std::string& rel) {
    if (folder.empty() || std::filesystem::path(rel).is_absolute()) return rel;
    return (std::filesystem::path(folder) / rel).lexically_normal().string();
}

// Where a stretch of plain text from s ends, read eight bytes at a time: what appendChars
// takes in at once (ASCII that is no control character, spaces one at a time). It stops at the
// first byte of a word that is none of that, or that is a space after a space; the rest, and
// the bytes of the last word short of end, are read one by one. *space: the byte before s was
// a space, on return the byte before the answer.
const unsigned char* plainWords(const unsigned char* s, const unsigned char* end, bool* space) {
    if constexpr (std::endian::native != std::endian::little) return s;
    constexpr uint64_t kHigh = 0x8080808080808080ull, kLow = 0x7f7f7f7f7f7f7f7full;
    bool before = *space;
    for (; end - s >= 8; s += 8) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        // Each a bit 7 per byte, exactly (no carry reaches the next byte): bytes below 0x20;
        // spaces; spaces after a space; bytes from 0x80.
        uint64_t control = ~(((w & kLow) + 0x6060606060606060ull) | w) & kHigh;
        uint64_t x = w ^ 0x2020202020202020ull;
        uint64_t spaces = ~(((x & kLow) + kLow) | x) & kHigh;
        uint64_t twice = spaces & ((spaces << 8) | (before ? 0x80u : 0u));
        if (uint64_t stop = (w & kHigh) | control | twice) {
            int k = std::countr_zero(stop) / 8;
            if (k > 0) before = (spaces >> (8 * k - 1)) & 1;
            *space = before;
            return s + k;
        }
        before = spaces >> 63;
    }
    *space = before;
    return s;
}

// A character reference at b[at] ("&#...;") to what no text holds: U+0000 (pugixml would end
// the string there, and the text would be saved short), a surrogate or a value beyond U+10FFFF
// (handed on as bytes that are no UTF-8).
void checkReference(const Part& part, const std::string& b, size_t at) {
    size_t i = at + 2;
    bool hex = i < b.size() && b[i] == 'x';
    if (hex) ++i;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < b.size(); ++i, ++digits) {
        char c = b[i];
        int d = c >= '0' && c <= '9'                ? c - '0'
                : hex && c >= 'a' && c <= 'f'       ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                                    : -1;
        if (d < 0) break;
        value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(d), 0x110000);
    }
    if (digits == 0 || i >= b.size() || b[i] != ';') return;  // no reference: pugixml tells
    if (value == 0)
        throw ReadError{where(part, static_cast<ptrdiff_t>(at)), "a character reference to U+0000 (NUL), which no text holds"};
    if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        throw ReadError{where(part, static_cast<ptrdiff_t>(at)), "a character reference to no character"};
}

// Every byte of a part is well-formed UTF-8, in names and attributes as in the text, and no
// character reference stands for what no text holds: anything else rejects the file. Thirty-two,
// then eight bytes at a time while they are ASCII without '&'.
void checkText(const Part& part) {
    const std::string& b = part.original;
    constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
    // Bit 7 is set in each of the eight bytes at `at` that is no ASCII or is '&' (and may be in
    // others, which are then read one by one).
    auto special = [&](size_t at) {
        uint64_t w;
        std::memcpy(&w, b.data() + at, 8);
        uint64_t amp = w ^ (kOnes * '&');
        return w | ((amp - kOnes) & ~amp);
    };
    for (size_t i = 0; i < b.size();) {
        if (b.size() - i >= 32 &&
            !((special(i) | special(i + 8) | special(i + 16) | special(i + 24)) & kHigh)) {
            i += 32;
            continue;
        }
        if (b.size() - i >= 8 && !(special(i) & kHigh)) {
            i += 8;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            if (c == '&' && i + 1 < b.size() && b[i + 1] == '#') checkReference(part, b, i);
            ++i;
            continue;
        }
        size_t n = utf8Length(b, i);
        if (n == 0) throw ReadError{where(part, static_cast<ptrdiff_t>(i)), "not UTF-8"};
        i += n;
    }
}

void parsePart(Part& part, const std::string& file) {
    (void)file;
    checkText(part);
    // Keep everything: declaration, comments, processing instructions, blank text.
    unsigned flags = pugi::parse_full | pugi::parse_ws_pcdata;
    pugi::xml_parse_result r =
        part.xml.load_buffer(part.original.data(), part.original.size(), flags, pugi::encoding_utf8);
    if (!r) throw ReadError{where(part, r.offset), std::string("malformed XML: ") + r.description()};
    if (!part.xml.document_element())
        throw ReadError{where(part, 0), "malformed XML: no root element"};
    part.present = true;
}

class Reader {
  public:
    // everyDeclaration: look for user field declarations among every element of the text, not
    // only among those before its content.
    Reader(Model& m, Document& d, Source& s, bool everyDeclaration)
        : m_(m), d_(d), s_(s), everyDeclaration_(everyDeclaration) {}

    void load() {
        // Room for the objects a text of this size holds, so the maps grow once.
        size_t size = s_.content.original.size();
        spacesLeft_ = spacesAllowed(size);
        paragraphsLeft_ = paragraphsAllowed(size);
        s_.nodes.reserve(size / 40);
        m_.reserve(size / 40);
        s_.paragraphs.reserve(size / 40);
        // Generous room in the long lists: one that outgrows its room rehashes all it holds.
        d_.body.reserve(size / 200);
        d_.vars.reserve(size / 100);
        readColorList();
        if (s_.officeStyles) readStyles(s_.officeStyles);
        if (s_.contentAutoStyles) readAutoStyles(s_.contentAutoStyles, s_.textStyles);
        readVarFmts();
        readDeletions();
        blocks(s_.officeText, 0, d_.body, 0);
        deleting_.clear();  // a deletion whose end the main text does not hold ends with it
        readOutside();
        dropUnusedColours();
        if (d_.body.empty()) {
            // A document without a paragraph still has a place for the text selection.
            Paragraph& p = m_.make<Paragraph>(d_.id);
            d_.body.push_back(p.id);
            s_.synthetic.insert(p.id);
            Model::dropSearchOrder(d_);  // the variables' order may have made one without it
        }
        // The first paragraph in search order is the first of the main text.
        d_.selection = {{d_.body[0], 0}, {d_.body[0], 0}};
        for (VsObjectId id : d_.pgfFmts) s_.formats[id] = formatState(m_, *m_.get<Format>(id, Kind::PgfFmt));
        for (VsObjectId id : d_.charFmts)
            s_.formats[id] = formatState(m_, *m_.get<Format>(id, Kind::CharFmt));
        s_.colorsSignature = colorsSignature(m_, d_);
        s_.varFmts = varFmtStates(m_, d_);
        s_.charProps = d_.styles;
    }

  private:
    [[noreturn]] void fail(pugi::xml_node n, const std::string& what) {
        const Part& part = partOf(n);
        throw ReadError{where(part, n.offset_debug()), what};
    }

    const Part& partOf(pugi::xml_node n) const {
        pugi::xml_node root = n.root();
        if (s_.styles.present && root == s_.styles.xml) return s_.styles;
        if (s_.meta.present && root == s_.meta.xml) return s_.meta;
        return s_.content;
    }

    // ---- colours ----
    void readColorList() {
        if (!s_.metaRoot) return;
        for (pugi::xml_node u : s_.metaRoot.children("meta:user-defined")) {
            if (std::string(u.attribute("meta:name").value()) != "Colors") continue;
            std::string list = u.text().get();
            size_t at = 0;
            while (at < list.size()) {
                size_t end = list.find(';', at);
                if (end == std::string::npos) end = list.size();
                std::string item = list.substr(at, end - at);
                at = end + 1;
                auto eq = item.rfind('=');
                if (eq == std::string::npos || eq == 0) continue;
                std::string name = item.substr(0, eq);
                int32_t cmyk[4];
                double v[4];
                if (std::sscanf(item.c_str() + eq + 1, "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2],
                                &v[3]) != 4)
                    fail(u, "the colour \"" + name + "\" needs four percentages");
                for (int i = 0; i < 4; ++i) {
                    if (!(v[i] >= 0 && v[i] <= 100)) fail(u, "a colour percentage is 0 to 100");
                    cmyk[i] = static_cast<int32_t>(v[i] * 65536.0);
                }
                if (m_.namedObject(d_, code::kColor, name)) continue;
                // The exact value after the percentages, where the list has it.
                std::string rgb = item.substr(eq + 1);
                rgb = rgb.substr(std::min(rgb.size(), rgb.rfind(',') + 1));
                bool exact = rgb.size() == 7 && rgb[0] == '#' &&
                             rgb.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
                addColor(name, cmyk, exact ? rgb : "");
            }
        }
    }

    // A colour of the document; rgb, its exact value where the file gives one ("" the
    // percentages' value). It is found by that value.
    VsObjectId addColor(const std::string& name, const int32_t cmyk[4], const std::string& rgb = "") {
        Color& c = m_.make<Color>(d_.id);
        c.name = name;
        std::copy(cmyk, cmyk + 4, c.cmyk);
        c.rgb = rgb;
        Model::addName(d_, code::kColor, c.name, c.id);
        d_.colors.push_back(c.id);
        colorsByRgb_.emplace(rgbOf(c), c.id);  // the first of a value stays
        // A variable of the marks' red in value is marked, whatever colour comes first (markOf).
        if (c.name == "red") markRed_ = c.id;
        return c.id;
    }

    VsObjectId colorOf(const char* rgbText) {
        std::string rgb = rgbText;
        for (char& c : rgb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (rgb.size() != 7 || rgb[0] != '#') return 0;
        if (auto it = colorsByRgb_.find(rgb); it != colorsByRgb_.end()) return it->second;
        std::string name = nameOfRgb(rgb);
        if (m_.namedObject(d_, code::kColor, name)) name = rgb;
        if (m_.namedObject(d_, code::kColor, name)) return 0;
        int32_t cmyk[4];
        cmykOf(rgb, cmyk);
        VsObjectId made = addColor(name, cmyk, rgb);
        madeByValue_.push_back(made);
        return made;
    }

    // ---- styles ----
    void textProps(pugi::xml_node style, Format* f, CharProps* cp) {
        pugi::xml_node tp = style.child("style:text-properties");
        if (!tp) return;
        VsObjectId color = 0;
        if (auto a = tp.attribute("fo:color")) color = colorOf(a.value());
        std::string font = tp.attribute("style:font-name").value();
        if (font.empty()) font = tp.attribute("fo:font-family").value();
        int32_t size = lengthMetric(tp.attribute("fo:font-size").value());
        std::string w = tp.attribute("fo:font-weight").value();
        int32_t weight = w == "bold" ? 700 : w == "normal" ? 400 : std::atoi(w.c_str());
        if (weight < 100 || weight > 900) weight = 0;
        int32_t italic = std::string(tp.attribute("fo:font-style").value()) == "italic";
        if (f) {
            f->color = color;
            f->font = font;
            f->size = size;
            f->weight = weight;
            f->italic = italic;
        }
        if (cp) {
            if (color) cp->color = color;
            if (!font.empty()) cp->font = font;
            if (size) cp->size = size;
            if (weight) cp->weight = weight;
            if (italic) cp->italic = italic;
        }
    }

    std::string displayName(pugi::xml_node style) {
        const char* display = style.attribute("style:display-name").value();
        return *display ? display : decodeStyleName(style.attribute("style:name").value());
    }

    void readStyles(pugi::xml_node styles) {
        for (pugi::xml_node st : styles.children("style:style")) {
            std::string family = st.attribute("style:family").value();
            if (family != "paragraph" && family != "text") continue;
            Kind kind = family == "paragraph" ? Kind::PgfFmt : Kind::CharFmt;
            int type = kind == Kind::PgfFmt ? code::kPgfFmt : code::kCharFmt;
            std::string name = displayName(st);
            if (name.empty() || m_.namedObject(d_, type, name)) continue;
            Format& f = m_.make<Format>(d_.id, kind);
            VsObjectId id = f.id;
            f.name = name;
            Model::addName(d_, type, name, id);
            (kind == Kind::PgfFmt ? d_.pgfFmts : d_.charFmts).push_back(id);
            textProps(st, m_.get<Format>(id, kind), nullptr);
            s_.nodes.set(id, st);
            s_.styleNames[family + ":" + name] = st.attribute("style:name").value();
            styleDisplay_[family + ":" + std::string(st.attribute("style:name").value())] = name;
        }
    }

    void readAutoStyles(pugi::xml_node styles, std::map<CharProps, std::string>& textStyles) {
        for (pugi::xml_node st : styles.children("style:style")) {
            std::string family = st.attribute("style:family").value();
            std::string name = st.attribute("style:name").value();
            std::string parent = st.attribute("style:parent-style-name").value();
            if (family == "paragraph") {
                autoParagraph_[name] = parent;
            } else if (family == "text") {
                CharProps cp;
                if (!parent.empty()) cp.tag = styleName("text", parent);
                textProps(st, nullptr, &cp);
                if (holdsMore(st)) cp.extra = name;
                autoText_[name] = cp;
                textStyles.emplace(cp, name);
            } else if (family == "table-column") {
                pugi::xml_node p = st.child("style:table-column-properties");
                columnWidth_[name] = lengthMetric(p.attribute("style:column-width").value());
            }
        }
    }

    std::string styleName(const std::string& family, const std::string& name) {
        auto it = styleDisplay_.find(family + ":" + name);
        return it != styleDisplay_.end() ? it->second : decodeStyleName(name);
    }

    // A paragraph's format by its style's name; the text holds the same few names again and
    // again, so each is worked out once.
    const std::string& paragraphFormat(pugi::xml_node p) {
        static const std::string heading = "Heading", standard = "Standard";
        const char* attr = attributeValue(p, "text:style-name");
        if (!*attr) return is(p, "text:h") ? heading : standard;
        auto [format, fresh] = formatOf_.get(attr);
        if (fresh) {
            std::string name = attr;
            auto it = autoParagraph_.find(name);
            if (it != autoParagraph_.end()) name = it->second.empty() ? "Standard" : it->second;
            format = styleName("paragraph", name);
        }
        return format;
    }

    CharProps spanProps(pugi::xml_node span, CharProps cp) {
        const char* attr = attributeValue(span, "text:style-name");
        if (!*attr) return cp;
        auto [style, fresh] = spanStyles_.get(attr);
        if (fresh) {
            std::string name = attr;
            auto it = autoText_.find(name);
            style.automatic = it != autoText_.end();
            if (style.automatic)
                style.props = it->second;
            else
                style.props.tag = styleName("text", name);
        }
        const CharProps& a = style.props;
        if (!style.automatic) {
            cp.tag = a.tag;
            return cp;
        }
        if (!a.tag.empty()) cp.tag = a.tag;
        if (a.color) cp.color = a.color;
        if (!a.font.empty()) cp.font = a.font;
        if (a.size) cp.size = a.size;
        if (a.weight) cp.weight = a.weight;
        if (a.italic) cp.italic = a.italic;
        // A span inside another keeps the inner one's style where both hold more.
        if (!a.extra.empty()) cp.extra = a.extra;
        return cp;
    }

    // Whether an automatic text style holds more than the properties the model has.
    static bool holdsMore(pugi::xml_node style) {
        for (pugi::xml_node c : style.children()) {
            if (c.type() != pugi::node_element) continue;
            if (!is(c, "style:text-properties")) return true;
            for (pugi::xml_attribute a : c.attributes())
                if (!isModelledTextProperty(a.name())) return true;
        }
        return false;
    }

    // ---- variable formats ----
    // The declarations stand before the text's content, and the text may have thousands of
    // elements: only those before the content are looked at, and blocks() tells of any others.
    void readVarFmts() {
        std::vector<pugi::xml_node> lists;
        if (everyDeclaration_) {
            lists = childElements(s_.officeText, "text:user-field-decls");
        } else if (pugi::xml_node last = startOf(s_.officeText)) {
            for (pugi::xml_node c = s_.officeText.first_child();; c = c.next_sibling()) {
                if (is(c, "text:user-field-decls")) lists.push_back(c);
                if (c == last) break;
            }
            readDeclarations_ = lists;
        }
        for (pugi::xml_node decls : lists) {
            for (pugi::xml_node decl : decls.children("text:user-field-decl")) {
                std::string name = decl.attribute("text:name").value();
                if (name.empty()) fail(decl, "a user field declaration without a name");
                if (m_.namedObject(d_, code::kVarFmt, name))
                    fail(decl, "the user field \"" + name + "\" is declared twice");
                std::string type = decl.attribute("office:value-type").value();
                const char* value = type == "string" || type.empty()
                                        ? decl.attribute("office:string-value").value()
                                        : decl.attribute("office:value").value();
                addVarFmt(name, value, false, decl);
            }
        }
        for (const SystemField& f : systemFields())
            if (!m_.namedObject(d_, code::kVarFmt, f.format))
                addVarFmt(f.format, f.definition, true, {});
    }

    void addVarFmt(const std::string& name, const std::string& definition, bool system,
                   pugi::xml_node node) {
        if (!isUtf8(name) || !isUtf8(definition))
            fail(node ? node : s_.officeText, "not UTF-8");
        VarFmt& f = m_.make<VarFmt>(d_.id);
        f.name = name;
        f.definition = definition;
        f.system = system;
        Model::addName(d_, code::kVarFmt, name, f.id);
        d_.varFmts.push_back(f.id);
        if (!system) userFields_.add(f.name, f.id);
        if (node) s_.nodes.set(f.id, node);
    }

    // ---- the texts outside the main text ----
    // Notes and frames met in a text are read after it, in the order met (those in them after
    // them), then the page styles' headers and footers with the automatic styles of their
    // part; last the variables are put in the document's order (orderVariables).
    void readOutside() {
        readQueued();
        pugi::xml_node masters =
            (s_.flat ? s_.content : s_.styles).xml.document_element().child("office:master-styles");
        if (masters && !s_.flat && s_.stylesAutoStyles) {
            // What the names of styles.xml stand for, in place of those of content.xml.
            autoText_.clear();
            autoParagraph_.clear();
            spanStyles_ = {};
            formatOf_ = {};
            readAutoStyles(s_.stylesAutoStyles, s_.stylesTextStyles);
        }
        for (pugi::xml_node page : masters.children("style:master-page"))
            for (pugi::xml_node c : page.children())
                if (is(c, "style:header") || is(c, "style:header-left") || is(c, "style:header-first") ||
                    is(c, "style:footer") || is(c, "style:footer-left") || is(c, "style:footer-first"))
                    outsideText(c, d_.id);
        readQueued();
        orderVariables();
    }

    // A colour made from a style's value that no text and no format uses is none of the
    // document's: an automatic style that no span names any more (a command took its colour
    // off) stays in the file, and the next open would find a colour the document did not have.
    void dropUnusedColours() {
        if (madeByValue_.empty()) return;
        std::unordered_set<VsObjectId> used;
        for (const CharProps& cp : d_.styles)
            if (cp.color) used.insert(cp.color);
        for (VsObjectId f : d_.pgfFmts)
            if (const Format* fm = m_.get<Format>(f, Kind::PgfFmt)) used.insert(fm->color);
        for (VsObjectId f : d_.charFmts)
            if (const Format* fm = m_.get<Format>(f, Kind::CharFmt)) used.insert(fm->color);
        for (VsObjectId c : madeByValue_) {
            if (used.count(c)) continue;
            const Color* colour = m_.get<Color>(c, Kind::Color);
            if (!colour) continue;
            colorsByRgb_.erase(rgbOf(*colour));
            Model::dropName(d_, code::kColor, colour->name);
            Model::removeFrom(d_.colors, c);
            m_.erase(c);
        }
        madeByValue_.clear();
    }

    void readQueued() {
        for (size_t i = 0; i < queued_.size(); ++i) outsideText(queued_[i].second, queued_[i].first);
        queued_.clear();
    }

    void outsideText(pugi::xml_node text, VsObjectId owner) {
        // The objects made for the text: those made for the document since (in the order they
        // were made, whatever their ids: a document read back may take ids of its own).
        const std::vector<VsObjectId>* made = m_.madeFor(d_.id);
        size_t first = made ? made->size() : 0;
        IdList list;
        deleting_.clear();
        blocks(text, owner, list, 1);
        deleting_.clear();
        s_.textOwners.insert(owner);
        for (VsObjectId pid : list) {
            d_.outside.push_back(pid);
            s_.texts[pid] = text;
        }
        if (!made) made = m_.madeFor(d_.id);
        for (size_t i = first; made && i < made->size(); ++i)
            if (VsObjectId id = (*made)[i]; m_.find(id)) s_.ownerOf[id] = owner;
    }

    // The document's variables in the order the host lists them: those of the main text in
    // search order, the variables of a note or frame where it is anchored, then those of the
    // headers and footers in the order of their page styles.
    void orderVariables() {
        if (d_.outside.empty()) return;
        std::unordered_map<VsObjectId, std::vector<VsObjectId>> textOf;
        std::vector<VsObjectId> pages;
        for (VsObjectId pid : d_.outside) {
            VsObjectId owner = m_.pgf(pid)->container;
            (owner == d_.id ? pages : textOf[owner]).push_back(pid);
        }
        std::vector<VsObjectId> order;
        order.reserve(d_.vars.size());
        std::function<void(const std::vector<VsObjectId>&, int)> walk =
            [&](const std::vector<VsObjectId>& pgfs, int depth) {
                if (depth > kMaxDepth) return;
                for (VsObjectId pid : pgfs) {
                    const Paragraph* p = m_.pgf(pid);
                    if (!p) continue;
                    for (const Positions::Anchor& a : p->pos.anchors()) {
                        const Object* o = m_.find(a.id);
                        if (!o) continue;
                        if (o->kind == Kind::Var) {
                            order.push_back(a.id);
                        } else if (o->kind == Kind::Footnote || o->kind == Kind::Frame) {
                            if (auto it = textOf.find(a.id); it != textOf.end()) walk(withTables(it->second), depth + 1);
                        }
                    }
                }
            };
        walk(m_.searchOrder(d_), 0);
        walk(withTables(pages), 0);
        if (order.size() == d_.vars.size()) d_.vars = order;
    }

    // A text's paragraphs with those of the tables anchored in them, in search order.
    std::vector<VsObjectId> withTables(const std::vector<VsObjectId>& pgfs) {
        std::vector<VsObjectId> out;
        for (VsObjectId pid : pgfs) {
            out.push_back(pid);
            for (const Positions::Anchor& a : m_.pgf(pid)->pos.anchors())
                if (const Table* t = m_.get<Table>(a.id, Kind::Table)) m_.appendTableParagraphs(*t, &out);
        }
        return out;
    }

    // ---- the text ----

    // The tracked deletions. A deletion's text is either in its changed region, where the text
    // has a text:change for it (and so none of it is read), or, as LibreOffice writes a
    // document that shows its changes (a .fodt, say), in the text between a text:change-start
    // and a text:change-end of that change: that text is deleted text too, kept as it is and
    // not read into the model. A start or end inside a span or hyperlink is put between two
    // halves of it first, so that the deleted text keeps its span where a paragraph is written
    // again.
    void readDeletions() {
        for (pugi::xml_node list : childElements(s_.officeText, "text:tracked-changes"))
            for (pugi::xml_node region : list.children("text:changed-region")) {
                pugi::xml_node deletion = region.child("text:deletion");
                bool held = false;  // the region holds the deleted text
                for (pugi::xml_node c : deletion.children())
                    held = held || (c.type() == pugi::node_element && !is(c, "office:change-info"));
                if (!deletion || held) continue;
                for (const char* id : {"text:id", "xml:id"})
                    if (*region.attribute(id).value()) deletions_.insert(region.attribute(id).value());
            }
        if (deletions_.empty()) return;
        std::vector<pugi::xml_node> marks;
        for (Part* part : {&s_.content, &s_.styles}) {
            if (!part->present) continue;
            forEachNode(part->xml.document_element(), [&](pugi::xml_node n) {
                if ((is(n, "text:change-start") || is(n, "text:change-end")) &&
                    deletions_.count(attributeValue(n, "text:change-id")))
                    marks.push_back(n);
            });
        }
        for (pugi::xml_node mark : marks)
            for (int depth = 0; depth < kMaxDepth && (is(mark.parent(), "text:span") || is(mark.parent(), "text:a"));
                 ++depth) {
                pugi::xml_node half = mark.parent(), grand = half.parent();
                pugi::xml_node rest = grand.insert_child_after(half.name(), half);
                for (pugi::xml_attribute a : half.attributes()) rest.append_attribute(a.name()) = a.value();
                while (mark.next_sibling()) rest.append_move(mark.next_sibling());
                grand.insert_move_after(mark, half);
                if (!half.first_child()) grand.remove_child(half);
                if (!rest.first_child()) grand.remove_child(rest);
            }
    }

    // Whether an element holds the end of the deletion being read.
    bool holdsDeletionEnd(pugi::xml_node n) const {
        return n.find_node([&](pugi::xml_node c) {
            return is(c, "text:change-end") && deleting_ == attributeValue(c, "text:change-id");
        });
    }
    void blocks(pugi::xml_node parent, VsObjectId container, IdList& list, int depth) {
        if (depth > kMaxDepth) fail(parent, "elements nested too deeply");
        pugi::xml_node caption;
        // A paragraph is read when the next element shows whether it is the caption of a
        // table, before that element: few paragraphs come before a table.
        pugi::xml_node pending;
        bool isPending = false;
        VsObjectId unremembered = 0;  // a paragraph given tables since it was last remembered
        // Each child's type and name asked for once: pugixml answers each in a call (the type
        // tells the end as well).
        for (pugi::xml_node n = parent.first_child();; n = n.next_sibling()) {
            pugi::xml_node_type type = n.type();
            if (type == pugi::node_null) break;
            if (type != pugi::node_element) continue;
            const char* name = n.name();
            auto named = [name](const char* what) { return sameName(name, what); };
            if (isPending) {
                isPending = false;
                if (named("table:table") && paragraphFormat(pending) == "Table") {
                    caption = pending;
                } else {
                    prefetchNodes(n);  // read next
                    list.push_back(paragraph(pending, container, false));
                }
            }
            if (named("text:p") || named("text:h")) {
                pending = n;
                isPending = true;
            } else if (named("table:table")) {
                VsObjectId anchor = list.empty() ? 0 : list.back();
                if (!anchor) {
                    // A table first in its text is anchored in a paragraph of its own, which
                    // is written only if it gets text.
                    Paragraph& p = m_.make<Paragraph>(d_.id);
                    p.container = container;
                    anchor = p.id;
                    list.push_back(anchor);
                    s_.synthetic.insert(anchor);
                }
                VsObjectId t = table(n, caption, anchor, depth + 1);
                m_.pgf(anchor)->pos.push_back(Pos{0, t, 0, d_.intern(CharProps{})});
                // The anchor has one more position now; a paragraph the reader made of its
                // own (not read from an element) is not remembered. Remembered once when its
                // tables are all read: each time would hash its anchors again for every table,
                // and tables may follow one paragraph by the thousand.
                if (unremembered != anchor) rememberAnchor(unremembered);
                if (!s_.synthetic.count(anchor)) unremembered = anchor;
                caption = {};
            } else if (named("text:section")) {
                if (pugi::xml_node src = n.child("text:section-source")) {
                    std::string href = src.attribute("xlink:href").value();
                    if (std::optional<std::string> file = linkedFile(s_, href)) d_.files.push_back({"text", *file});
                }
                blocks(n, container, list, depth + 1);
            } else if (named("text:list")) {
                for (pugi::xml_node item : n.children())
                    if (is(item, "text:list-item") || is(item, "text:list-header"))
                        blocks(item, container, list, depth + 1);
            } else if (depth == 0 && !everyDeclaration_ && named("text:user-field-decls") &&
                       std::find(readDeclarations_.begin(), readDeclarations_.end(), n) ==
                           readDeclarations_.end()) {
                throw LateDeclarations{};
            }
        }
        if (isPending) list.push_back(paragraph(pending, container, false));
        rememberAnchor(unremembered);
    }

    void rememberAnchor(VsObjectId& anchor) {
        if (!anchor) return;
        remember(m_, *m_.pgf(anchor), s_.paragraphs[anchor]);
        anchor = 0;
    }

    VsObjectId paragraph(pugi::xml_node node, VsObjectId container, bool title) {
        if (paragraphsLeft_-- == 0) fail(node, "more paragraphs than a file of its size holds");
        Paragraph& p = m_.make<Paragraph>(d_.id);
        VsObjectId id = p.id;
        p.container = container;
        p.format = paragraphFormat(node);
        s_.nodes.set(id, node, true);
        // Read into a buffer that keeps its room from paragraph to paragraph; the paragraph
        // gets a copy at their size.
        spare_.clear();
        ParagraphState& st = s_.paragraphs[id];
        pugi::xml_node from = node.first_child();
        size_t skip = 0;
        if (title) {
            // A caption's label and number ("Table 1: ") stay as they are, before the title.
            for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                if (!is(c, "text:sequence")) continue;
                for (pugi::xml_node l = node.first_child(); l != c.next_sibling(); l = l.next_sibling())
                    st.more().label.push_back(l);
                from = c.next_sibling();
                if (from && from.type() == pugi::node_pcdata) {
                    std::string text = from.value();
                    while (skip < text.size() && (text[skip] == ':' || text[skip] == ' ')) ++skip;
                    st.more().separator = text.substr(0, skip);
                }
                break;
            }
        }
        space_ = true;
        eachChild(from, [&](pugi::xml_node c, pugi::xml_node_type type) {
            inlineNode(id, c, type, CharProps{}, 0, skip, 0);
            skip = 0;
        });
        p.pos = spare_;
        // Remembered while its positions are at hand (a table anchored later adds one).
        remember(m_, p, st);
        return id;
    }

    void appendChars(VsObjectId pid, const char* text, size_t skip, const CharProps& cp,
                     VsObjectId ranged, pugi::xml_node at) {
        (void)pid;
        uint32_t style = intern(cp);
        Positions& pos = spare_;
        // UTF-8 decoded as it is read; anything but well-formed UTF-8 rejects the file.
        static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        const auto* end = reinterpret_cast<const unsigned char*>(text + skip + std::strlen(text + skip));
        for (auto* s = reinterpret_cast<const unsigned char*>(text + skip); *s;) {
            // A stretch of plain ASCII that white space does not collapse goes in at once.
            const unsigned char* run = s;
            bool space = space_;
            s = plainWords(s, end, &space);
            for (; *s && *s < 0x80; ++s) {
                if (*s == ' ') {
                    if (space) break;
                    space = true;
                } else if (*s == '\t' || *s == '\n' || *s == '\r') {
                    break;
                } else {
                    space = false;
                }
            }
            if (s != run) {
                pos.appendNarrow(reinterpret_cast<const char*>(run), static_cast<size_t>(s - run),
                                 style, ranged);
                space_ = space;
                if (!*s) break;
            }
            char32_t c = *s;
            if (c < 0x80) {
                ++s;
            } else {
                int len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
                if (len == 0) fail(at, "not UTF-8");
                c &= len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07;
                // A continuation byte is never 0: the text's end fails here too.
                for (int k = 1; k < len; ++k) {
                    if ((s[k] >> 6) != 2) fail(at, "not UTF-8");
                    c = (c << 6) | (s[k] & 0x3f);
                }
                if (c < minimum[len] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                    fail(at, "not UTF-8");
                s += len;
            }
            // White space in a paragraph collapses to one space; text:s holds more.
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (space_) continue;
                c = ' ';
                space_ = true;
            } else {
                space_ = false;
            }
            pos.push_back(Pos{c, 0, ranged, style});
        }
    }

    void appendLiteral(VsObjectId pid, char32_t c, unsigned count, const CharProps& cp,
                       VsObjectId ranged) {
        (void)pid;
        uint32_t style = intern(cp);
        for (unsigned i = 0; i < count; ++i) spare_.push_back(Pos{c, 0, ranged, style});
        space_ = false;
    }

    void anchor(VsObjectId pid, VsObjectId obj, const CharProps& cp, pugi::xml_node node) {
        // Only variables, markers, footnotes and frames come here.
        Object* o = m_.find(obj);
        if (o && (o->kind == Kind::Var || o->kind == Kind::Marker || o->kind == Kind::Footnote ||
                  o->kind == Kind::Frame))
            static_cast<Anchored*>(o)->pgf = pid;
        spare_.push_back(Pos{0, obj, 0, intern(cp)});
        s_.nodes.set(obj, node);
        space_ = false;
    }

    Anchored& anchored(Kind k) { return m_.make<Anchored>(d_.id, k); }

    // The document's index of these properties; runs of text mostly repeat one of the last few
    // (a paragraph's own and a span's).
    uint32_t intern(const CharProps& cp) {
        for (const Recent& r : recentStyles_)
            if (r.index != kNoStyle && r.props == cp) return r.index;
        Recent& r = recentStyles_[nextRecent_];
        nextRecent_ = (nextRecent_ + 1) % recentStyles_.size();
        r.index = d_.intern(cp);
        r.props = cp;
        return r.index;
    }

    // The elements of a paragraph's content the model holds, told apart by their names.
    enum class Inline {
        Span,
        Link,
        Space,
        Tab,
        LineBreak,
        UserField,
        SystemField,
        Bookmark,
        IndexMark,
        TocMark,
        Note,
        Frame,
        Reference,
        Other
    };

    // The kind of an element by its name, looked at once: the names of the text's namespace
    // are told apart by their first letter after "text:", so that an element is compared with
    // a name or two, not with each of them in turn. *system: the built-in field it is.
    static Inline inlineKind(const char* name, const SystemField** system) {
        if (sameName(name, "draw:frame")) return Inline::Frame;
        const char* local = name;
        for (const char* prefix = "text:"; *prefix; ++prefix, ++local)
            if (*local != *prefix) return Inline::Other;
        auto named = [local](const char* what) { return sameName(local, what); };
        switch (local[0]) {
            case 's':
                if (named("span")) return Inline::Span;
                if (named("s")) return Inline::Space;
                break;
            case 'a':
                if (named("a")) return Inline::Link;
                if (named("alphabetical-index-mark")) return Inline::IndexMark;
                break;
            case 't':
                if (named("tab")) return Inline::Tab;
                if (named("toc-mark")) return Inline::TocMark;
                break;
            case 'l':
                if (named("line-break")) return Inline::LineBreak;
                break;
            case 'u':
                if (named("user-field-get")) return Inline::UserField;
                break;
            case 'b':
                if (named("bookmark") || named("bookmark-start")) return Inline::Bookmark;
                if (named("bookmark-ref")) return Inline::Reference;
                break;
            case 'r':
                if (named("reference-ref")) return Inline::Reference;
                break;
            case 'n':
                if (named("note")) return Inline::Note;
                break;
        }
        for (const SystemField& sf : systemFields())
            if (sameName(name, sf.element)) {
                *system = &sf;
                return Inline::SystemField;
            }
        return Inline::Other;
    }

    // f(node, its type) for a node and the siblings after it. The type tells the end as well
    // (no node has none), so that each node costs two of pugixml's calls: its type and the next.
    template <class F>
    static void eachChild(pugi::xml_node first, F f) {
        for (pugi::xml_node c = first;; c = c.next_sibling()) {
            pugi::xml_node_type type = c.type();
            if (type == pugi::node_null) return;
            f(c, type);
        }
    }

    // A node of a paragraph's content, of that type.
    void inlineNode(VsObjectId pid, pugi::xml_node n, pugi::xml_node_type type, const CharProps& cp,
                    VsObjectId ranged, size_t skip, int depth) {
        if (depth > kMaxDepth) fail(n, "elements nested too deeply");
        if ((type == pugi::node_pcdata || type == pugi::node_cdata) && deleting_.empty())
            return appendChars(pid, n.value(), skip, cp, ranged, n);
        if (type != pugi::node_element && deleting_.empty()) return;
        int before = static_cast<int>(spare_.size());
        if (!deleting_.empty()) {
            // Deleted text: kept as it is, but for a span or link that holds the deletion's end,
            // whose content after the end is read.
            bool end = type == pugi::node_element &&
                       ((is(n, "text:change-end") && deleting_ == attributeValue(n, "text:change-id")) ||
                        holdsDeletionEnd(n));
            if (!end || is(n, "text:change-end") || !(is(n, "text:span") || is(n, "text:a"))) {
                if (type == pugi::node_pcdata || type == pugi::node_cdata || type == pugi::node_element)
                    s_.paragraphs[pid].more().kept.push_back({n, before});
                if (end) deleting_.clear();
                return;
            }
        }
        const SystemField* system = nullptr;
        Inline kind = inlineKind(n.name(), &system);
        switch (kind) {
            case Inline::Span: {
                CharProps inner = spanProps(n, cp);
                eachChild(n.first_child(), [&](pugi::xml_node c, pugi::xml_node_type t) {
                    inlineNode(pid, c, t, inner, ranged, 0, depth + 1);
                });
                return;
            }
            case Inline::Link:
                if (ranged) break;
                // A hyperlink's text is text of the paragraph; the link goes around it again.
                eachChild(n.first_child(), [&](pugi::xml_node c, pugi::xml_node_type t) {
                    inlineNode(pid, c, t, cp, ranged, 0, depth + 1);
                });
                s_.paragraphs[pid].more().wrappers.push_back(
                    {n, before, static_cast<int>(spare_.size())});
                return;
            case Inline::Space: {
                unsigned count = 1;
                if (auto a = n.attribute("text:c")) {
                    long long v = std::atoll(a.value());
                    if (v < 1 || v > kMaxSpaces) fail(n, "text:c is not a count of spaces");
                    count = static_cast<unsigned>(v);
                }
                if (count > spacesLeft_) fail(n, "more spaces than a file of its size holds");
                spacesLeft_ -= count;
                return appendLiteral(pid, ' ', count, cp, ranged);
            }
            case Inline::Tab:
                return appendLiteral(pid, '\t', 1, cp, ranged);
            case Inline::LineBreak:
                return appendLiteral(pid, '\n', 1, cp, ranged);
            case Inline::UserField:
                if (VsObjectId f = userFields_.find(attributeValue(n, "text:name")))
                    return variable(pid, f, cp, n);
                break;
            case Inline::SystemField:
                return variable(pid, m_.namedObject(d_, code::kVarFmt, system->format), cp, n);
            case Inline::Bookmark: {
                Anchored& a = anchored(Kind::Marker);
                a.name = "Bookmark";
                a.text = n.attribute("text:name").value();
                return anchor(pid, a.id, cp, n);
            }
            case Inline::IndexMark:
            case Inline::TocMark: {
                Anchored& a = anchored(Kind::Marker);
                a.name = kind == Inline::TocMark ? "Toc" : "Index";
                a.text = n.attribute("text:string-value").value();
                return anchor(pid, a.id, cp, n);
            }
            case Inline::Note: {
                Anchored& a = anchored(Kind::Footnote);
                VsObjectId id = a.id;
                NoteTextLimits limits{&spacesLeft_, {}};
                std::optional<std::string> text = noteText(n.child("text:note-body"), &limits);
                if (!text) fail(n, limits.refusal);
                m_.get<Anchored>(id, Kind::Footnote)->text = std::move(*text);
                if (pugi::xml_node body = n.child("text:note-body")) queued_.push_back({id, body});
                return anchor(pid, id, cp, n);
            }
            case Inline::Frame: {
                Anchored& a = anchored(Kind::Frame);
                VsObjectId id = a.id;
                std::string href = n.child("draw:image").attribute("xlink:href").value();
                std::string file = href.empty() ? n.attribute("draw:name").value() : href;
                if (std::optional<std::string> linked = linkedFile(s_, href)) {
                    file = *linked;
                    d_.files.push_back({"graphic", file});
                }
                m_.get<Anchored>(id, Kind::Frame)->name = file;
                if (pugi::xml_node box = n.child("draw:text-box")) queued_.push_back({id, box});
                return anchor(pid, id, cp, n);
            }
            case Inline::Reference: {
                if (ranged) break;
                XRef& x = m_.make<XRef>(d_.id);
                VsObjectId id = x.id;
                x.name = n.attribute("text:ref-name").value();
                x.pgf = pid;
                d_.ranged.push_back(id);
                s_.nodes.set(id, n);
                eachChild(n.first_child(), [&](pugi::xml_node c, pugi::xml_node_type t) {
                    inlineNode(pid, c, t, cp, id, 0, depth + 1);
                });
                if (static_cast<int>(spare_.size()) == before) {
                    // A reference showing nothing has no range in the model: keep it as it is.
                    Model::removeFrom(d_.ranged, id);
                    s_.nodes.erase(id);
                    m_.erase(id);
                    s_.paragraphs[pid].more().kept.push_back({n, before});
                }
                return;
            }
            case Inline::Other:
                if (!deletions_.empty() && is(n, "text:change-start") &&
                    deletions_.count(attributeValue(n, "text:change-id")))
                    deleting_ = attributeValue(n, "text:change-id");
                break;
        }
        // Anything else is kept as it is, at its place among the positions.
        s_.paragraphs[pid].more().kept.push_back({n, before});
    }

    void variable(VsObjectId pid, VsObjectId fmt, const CharProps& cp, pugi::xml_node n) {
        Anchored& v = anchored(Kind::Var);
        v.format = fmt;
        d_.vars.push_back(v.id);
        anchor(pid, v.id, markOf(cp), n);
    }

    // A variable in the value of the marks' red, where the colour list has that red (a command
    // made it), is marked: the commands mark variables only.
    CharProps markOf(const CharProps& cp) const {
        if (!markRed_ || !cp.color || cp.color == markRed_) return cp;
        const Color* red = m_.get<Color>(markRed_, Kind::Color);
        const Color* own = m_.get<Color>(cp.color, Kind::Color);
        if (!red || !own || rgbOf(*own) != rgbOf(*red)) return cp;
        CharProps marked = cp;
        marked.color = markRed_;
        return marked;
    }

    VsObjectId table(pugi::xml_node node, pugi::xml_node caption, VsObjectId anchorPgf, int depth) {
        if (depth > kMaxDepth) fail(node, "tables nested too deeply");
        Table& t = m_.make<Table>(d_.id);
        VsObjectId tid = t.id;
        t.anchorPgf = anchorPgf;
        d_.tables.push_back(tid);
        s_.nodes.set(tid, node, true);
        if (caption) {
            VsObjectId title = paragraph(caption, tid, true);
            m_.get<Table>(tid, Kind::Table)->title = title;
            s_.captions[tid] = caption;
        }
        std::vector<int32_t> widths;
        std::vector<VsObjectId> rows;
        int heading = 0;
        columnsOf(node, widths, 0);
        rowsOf(node, tid, rows, &heading, depth);
        int columns = static_cast<int>(widths.size());
        for (VsObjectId r : rows) {
            Row* row = m_.get<Row>(r, Kind::Row);
            int n = static_cast<int>(row->cells.size());
            if (columns == 0) columns = n;
            if (n != columns)
                fail(s_.nodes.get(r), "a row of " + std::to_string(n) + " cells in a table of " +
                                          std::to_string(columns) + " columns");
        }
        if (columns < 1) fail(node, "a table without columns");
        widths.resize(columns, 72 * 65536);
        Table& again = *m_.get<Table>(tid, Kind::Table);
        again.columns = columns;
        again.widths = widths;
        again.rows = rows;
        again.headingRows = heading;
        return tid;
    }

    void columnsOf(pugi::xml_node parent, std::vector<int32_t>& widths, int depth) {
        if (depth > kMaxDepth) fail(parent, "elements nested too deeply");
        for (pugi::xml_node c : parent.children()) {
            if (is(c, "table:table-columns") || is(c, "table:table-header-columns")) {
                columnsOf(c, widths, depth + 1);
            } else if (is(c, "table:table-column")) {
                long long repeat = 1;
                if (auto a = c.attribute("table:number-columns-repeated")) repeat = std::atoll(a.value());
                if (repeat < 1 || repeat + static_cast<long long>(widths.size()) > 1024)
                    fail(c, "more table columns than a text table holds");
                auto it = columnWidth_.find(c.attribute("table:style-name").value());
                int32_t w = it != columnWidth_.end() && it->second > 0 ? it->second : 72 * 65536;
                widths.insert(widths.end(), static_cast<size_t>(repeat), w);
            }
        }
    }

    void rowsOf(pugi::xml_node parent, VsObjectId tid, std::vector<VsObjectId>& rows, int* heading,
                int depth) {
        if (depth > kMaxDepth) fail(parent, "elements nested too deeply");
        for (pugi::xml_node r : parent.children()) {
            if (is(r, "table:table-header-rows")) {
                rowsOf(r, tid, rows, nullptr, depth + 1);
                if (heading) *heading = static_cast<int>(rows.size());
            } else if (is(r, "table:table-rows")) {
                rowsOf(r, tid, rows, nullptr, depth + 1);
            } else if (is(r, "table:table-row")) {
                if (auto a = r.attribute("table:number-rows-repeated"); a && a.as_llong() != 1)
                    fail(r, "repeated table rows are not read");
                Row& row = m_.make<Row>(d_.id);
                VsObjectId rid = row.id;
                row.table = tid;
                rows.push_back(rid);
                s_.nodes.set(rid, r, true);
                for (pugi::xml_node c : r.children()) {
                    if (!is(c, "table:table-cell") && !is(c, "table:covered-table-cell")) continue;
                    if (auto a = c.attribute("table:number-columns-repeated"); a && a.as_llong() != 1)
                        fail(c, "repeated table cells are not read");
                    // A cell, and the paragraph an empty one gets, from the same budget.
                    if (paragraphsLeft_ < 2) fail(c, "more table cells than a file of its size holds");
                    paragraphsLeft_ -= 2;
                    Cell& cell = m_.make<Cell>(d_.id);
                    VsObjectId cid = cell.id;
                    cell.row = rid;
                    m_.get<Row>(rid, Kind::Row)->cells.push_back(cid);
                    s_.nodes.set(cid, c, true);
                    // Straight into the cell's list (objects stay where they are made).
                    IdList& pgfs = cell.pgfs;
                    blocks(c, cid, pgfs, depth + 1);
                    if (pgfs.empty()) {
                        Paragraph& p = m_.make<Paragraph>(d_.id);
                        p.container = cid;
                        pgfs.push_back(p.id);
                        s_.synthetic.insert(p.id);
                    }
                }
            }
        }
    }

    // The document's colours by value, so that a colour is found in one look-up however many
    // the document has.
    std::unordered_map<std::string, VsObjectId> colorsByRgb_;
    VsObjectId markRed_ = 0;
    std::unordered_set<std::string> deletions_;  // the ids of the tracked deletions
    std::string deleting_;                       // the deletion whose text is being read
    std::vector<VsObjectId> madeByValue_;  // colours made from a text style's value  // the colour list's "red"
    uint64_t spacesLeft_ = 0, paragraphsLeft_ = 0;  // what the file may still add
    bool space_ = true;
    Positions spare_;  // the room the positions of the paragraph being read are read into
    // Properties interned lately, the oldest at nextRecent_ (index kNoStyle: none yet).
    static constexpr uint32_t kNoStyle = UINT32_MAX;
    struct Recent {
        CharProps props;
        uint32_t index = kNoStyle;
    };
    std::array<Recent, 4> recentStyles_;
    size_t nextRecent_ = 0;
    std::map<std::string, std::string> autoParagraph_, styleDisplay_;
    std::map<std::string, CharProps> autoText_;
    // What a span's style name gives: an automatic style's properties, or a character format.
    struct SpanStyle {
        bool automatic = false;
        CharProps props;
    };
    // What each style name met in the text gives, worked out when it is first met. Runs of the
    // text mostly ask for the name asked last: that one is answered without a look-up.
    template <class V>
    class ByStyleName {
      public:
        // The name's entry, and whether it is new (to be filled in).
        std::pair<V&, bool> get(const char* name) {
            if (last_ && sameName(name, last_->first.c_str())) return {last_->second, false};
            auto [at, fresh] = map_.try_emplace(name);
            last_ = &*at;
            return {at->second, fresh};
        }

      private:
        std::unordered_map<std::string, V> map_;
        std::pair<const std::string, V>* last_ = nullptr;
    };
    ByStyleName<SpanStyle> spanStyles_;
    ByStyleName<std::string> formatOf_;
    // The document's user fields by name (the names stay where they are while the file loads),
    // in a table of open addressing: looked up once a field shown, with the name as the
    // attribute holds it, measured while it is hashed.
    class FieldsByName {
      public:
        // The first of a name stays.
        void add(std::string_view name, VsObjectId id) {
            if ((count_ + 1) * 2 > slots_.size()) {
                std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
                old.swap(slots_);
                for (const Slot& s : old)
                    if (s.id) slots_[indexOf(s.name, s.hash)] = s;
            }
            uint64_t h = hashOf(name.data(), name.size());
            Slot& s = slots_[indexOf(name, h)];
            if (s.id) return;
            s = {name, h, id};
            ++count_;
        }
        // 0: none of that name.
        VsObjectId find(const char* name) const {
            if (slots_.empty()) return 0;
            uint64_t h = kBasis;
            size_t n = 0;
            for (; name[n]; ++n) h = step(h, name[n]);
            return slots_[indexOf({name, n}, h)].id;
        }

      private:
        struct Slot {
            std::string_view name;
            uint64_t hash = 0;
            VsObjectId id = 0;  // 0: empty
        };
        // FNV-1a.
        static constexpr uint64_t kBasis = 0xcbf29ce484222325ull;
        static uint64_t step(uint64_t h, char c) {
            return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        }
        static uint64_t hashOf(const char* at, size_t n) {
            uint64_t h = kBasis;
            for (size_t i = 0; i < n; ++i) h = step(h, at[i]);
            return h;
        }
        // The slot holding the name, or the empty one where it would go.
        size_t indexOf(std::string_view name, uint64_t h) const {
            size_t mask = slots_.size() - 1;
            for (size_t i = h & mask;; i = (i + 1) & mask) {
                const Slot& s = slots_[i];
                if (!s.id || (s.hash == h && s.name == name)) return i;
            }
        }
        std::vector<Slot> slots_;  // a power of two of them, at most half full
        size_t count_ = 0;
    };
    FieldsByName userFields_;
    std::map<std::string, int32_t> columnWidth_;
    Model& m_;
    Document& d_;
    Source& s_;
    bool everyDeclaration_;
    std::vector<pugi::xml_node> readDeclarations_;  // the lists read before the content
    // Notes and frames whose text is still to be read: the object and its text's element.
    std::vector<std::pair<VsObjectId, pugi::xml_node>> queued_;
};

void readBook(Model& m, Book& b, Source& s) {
    std::error_code ec;
    auto self = std::filesystem::weakly_canonical(b.path, ec);
    std::vector<pugi::xml_node> stack{s.officeText};
    std::vector<pugi::xml_node> sections;
    // Sections in document order, nested ones included.
    std::function<void(pugi::xml_node, int)> walk = [&](pugi::xml_node n, int depth) {
        if (depth > kMaxDepth) throw ReadError{where(s.content, n.offset_debug()), "elements nested too deeply"};
        for (pugi::xml_node c : n.children()) {
            if (is(c, "text:section")) {
                if (c.child("text:section-source")) sections.push_back(c);
                else walk(c, depth + 1);
            }
        }
    };
    walk(s.officeText, 0);
    for (pugi::xml_node sec : sections) {
        pugi::xml_node src = sec.child("text:section-source");
        std::string href = src.attribute("xlink:href").value();
        auto at = [&] { return where(s.content, src.offset_debug()); };
        std::optional<std::string> file = linkedFile(s, href);
        if (!file) throw ReadError{at(), "a section links no chapter file"};
        Component& c = m.make<Component>(b.id);
        c.path = *file;
        c.resolved = joinPath(folderOf(b.path), c.path);
        if (std::filesystem::weakly_canonical(c.resolved, ec) == self)
            throw ReadError{at(), "the master document links itself"};
        std::string ext = std::filesystem::path(c.path).extension().string();
        if (ext == ".odm" || ext == ".hbook")
            throw ReadError{at(), "a chapter is a document, not another book (\"" + c.path + "\")"};
        if (ext != ".odt" && ext != ".fodt" && ext != ".hdoc")
            throw ReadError{at(), "a chapter is a .odt, .fodt or .hdoc document (\"" + c.path + "\")"};
        b.components.push_back(c.id);
    }
}

// A document saved with a password holds its XML encrypted, which the manifest tells: it cannot
// be read, and saying so is better than the XML error its bytes would give.
void refuseEncrypted(const Package& package) {
    const char* manifest = "META-INF/manifest.xml";
    if (!package.has(manifest)) return;
    std::string error;
    auto text = package.read(manifest, &error);
    pugi::xml_document xml;
    if (!text || !xml.load_buffer(text->data(), text->size())) return;
    for (const char* part : {"content.xml", "styles.xml", "meta.xml"})
        for (pugi::xml_node e : xml.document_element().children("manifest:file-entry"))
            if (std::strcmp(e.attribute("manifest:full-path").value(), part) == 0 &&
                e.child("manifest:encryption-data"))
                throw ReadError{part, "the document is encrypted (saved with a password) and cannot be opened"};
}

// Fills the parts of the source from the file's bytes.
void readParts(Source& s, const std::string& bytes, const std::string& path) {
    s.flat = endsWith(path, ".fodt");
    s.master = endsWith(path, ".odm");
    if (s.flat) {
        s.content.original = bytes;
        parsePart(s.content, path);
        pugi::xml_node root = s.content.xml.document_element();
        if (!is(root, "office:document"))
            throw ReadError{where(s.content, root.offset_debug()), "not a flat OpenDocument (no office:document)"};
        std::string mime = root.attribute("office:mimetype").value();
        if (mime != kTextMime)
            throw ReadError{where(s.content, root.offset_debug()), "not an OpenDocument text (\"" + mime + "\")"};
        s.officeStyles = root.child("office:styles");
        s.metaRoot = root.child("office:meta");
    } else {
        std::string error;
        if (!s.package.open(bytes, &error)) throw ReadError{"", error};
        if (!s.package.has("mimetype")) throw ReadError{"", "not an OpenDocument file (no mimetype)"};
        auto mime = s.package.read("mimetype", &error);
        if (!mime) throw ReadError{"mimetype", error};
        const char* want = s.master ? kMasterMime : kTextMime;
        if (*mime != want)
            throw ReadError{"mimetype", "not an OpenDocument " + std::string(s.master ? "master document" : "text") +
                                            " (\"" + mime->substr(0, 80) + "\")"};
        refuseEncrypted(s.package);
        struct {
            Part* part;
            const char* entry;
            bool required;
        } parts[] = {{&s.content, "content.xml", true}, {&s.styles, "styles.xml", false},
                     {&s.meta, "meta.xml", false}};
        // The parts together within what a package inflates to at most.
        uint64_t left = kMaxInflated;
        for (auto& p : parts) {
            p.part->entry = p.entry;
            if (!s.package.has(p.entry)) {
                if (p.required) throw ReadError{p.entry, "missing"};
                continue;
            }
            auto text = s.package.read(p.entry, &error, left);
            if (!text && left < kMaxInflated && error.find("more than a document holds") != std::string::npos)
                error = "the entry inflates to more than a document holds beside the entries before it";
            if (text) left -= text->size();
            if (!text) throw ReadError{p.entry, error};
            p.part->original = std::move(*text);
            parsePart(*p.part, path);
        }
        if (!is(s.content.xml.document_element(), "office:document-content"))
            throw ReadError{where(s.content, 0), "no office:document-content"};
        if (s.styles.present) {
            s.officeStyles = s.styles.xml.document_element().child("office:styles");
            s.stylesAutoStyles = s.styles.xml.document_element().child("office:automatic-styles");
        }
        if (s.meta.present) s.metaRoot = s.meta.xml.document_element().child("office:meta");
    }
    pugi::xml_node root = s.content.xml.document_element();
    s.contentAutoStyles = root.child("office:automatic-styles");
    s.officeText = root.child("office:body").child("office:text");
    if (!s.officeText) throw ReadError{where(s.content, root.offset_debug()), "no office:body with office:text"};
}

VsObjectId load(Model& model, const std::string& bytes, const std::string& path, SourcePtr* source,
                std::string* error, bool everyDeclaration) {
    SourcePtr s(new Source);
    VsObjectId id = 0;
    try {
        readParts(*s, bytes, path);
        if (s->master) {
            Book& b = model.make<Book>(0);
            b.doc = b.id;
            id = b.id;
            b.path = b.name = path;
            readBook(model, b, *s);
        } else {
            Document& d = model.newDocument();
            id = d.id;
            d.path = d.name = path;
            Reader r(model, d, *s, everyDeclaration);
            r.load();
            s->inLineAt = d.revision;
        }
    } catch (const ReadError& e) {
        if (id) model.eraseOwner(id);
        if (error) *error = path + ": " + (e.where.empty() ? "" : e.where + ": ") + e.what;
        return 0;
    } catch (const LateDeclarations&) {
        model.eraseOwner(id);
        return load(model, bytes, path, source, error, true);
    }
    if (!s->flat)
        for (Part* part : {&s->content, &s->styles, &s->meta}) {
            part->originalSize = part->original.size();
            std::string().swap(part->original);
        }
    if (source) *source = std::move(s);
    return id;
}

}  // namespace

VsObjectId loadBytes(Model& model, const std::string& bytes, const std::string& path,
                     SourcePtr* source, std::string* error) {
    return load(model, bytes, path, source, error, false);
}

const std::string& packageBytes(const Source& source) {
    static const std::string none;
    return source.flat || source.master ? none : source.package.bytes();
}

VsObjectId loadFile(Model& model, const std::string& path, SourcePtr* source, std::string* error) {
    // Regular files only, within the size any file may have: a FIFO or a device is refused, not
    // waited on.
    std::string bytes;
    if (!readRegularFile(path, LoadOptions{}.fileBytes, &bytes, error)) return 0;
    return loadBytes(model, bytes, path, source, error);
}

}  // namespace hostsim::odf
