// What the reader and the writer share: signatures of model objects, colours, style names,
// lengths and the built-in fields.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>

#include "hostsim/colour.h"
#include "hostsim/hash.h"
#include "hostsim/io/odf/source.h"
#include "hostsim/io/odf/limits.h"

namespace hostsim::odf {

void SourceDeleter::operator()(Source* s) const {
    delete s;
}

bool isMasterPath(const std::string& path) {
    return endsWith(path, ".odm");
}

bool isOdfPath(const std::string& path) {
    return endsWith(path, ".odt") || endsWith(path, ".fodt") || isMasterPath(path);
}

namespace {

// A 64-bit hash of a paragraph: a changed paragraph is told from an unchanged one by it. The
// positions hash themselves; the strings of the objects anchored there and the names the ranges
// refer to go into a chain of their own (a 128-bit product folded, as in wyhash), eight bytes at
// a time.
using hash::kSeed;
using hash::mum;

// The result depends on the order of the add calls as well as on their content, so the same
// objects must be fed in the same order for two hashes to be comparable.
struct Strings {
    uint64_t h = kSeed[3];
    void add(const std::string& s) {
        const char* at = s.data();
        size_t n = s.size();
        // Whole words are taken through memcpy because the string's data need not be aligned for a
        // uint64_t. A string of 11 bytes takes one turn here and leaves 3 bytes for the tail.
        for (; n >= 8; at += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, at, 8);
            h = mum(h ^ w ^ kSeed[0], kSeed[1]);
        }
        // The tail step runs even when no bytes are left, so an empty string also moves the chain
        // on. The zero padding alone would make "ab" and "ab" plus a null byte equal; the length
        // mixed in below tells them apart.
        uint64_t tail = 0;
        std::memcpy(&tail, at, n);
        h = mum(h ^ tail ^ kSeed[2], kSeed[1] ^ (s.size() << 1 | 1));
    }
    void add(uint64_t v) { h = mum(h ^ v ^ kSeed[3], kSeed[0]); }
};

bool isAnchoredKind(Kind k) {
    return k == Kind::Var || k == Kind::Marker || k == Kind::Footnote || k == Kind::Frame;
}

// What an anchored object holds. A variable is its format; what the format holds is told apart
// by changedVarFmts. *others: set where the anchor is no variable, marker, footnote or frame (a
// table, say).
void addObject(const Model& m, VsObjectId anchor, Strings& h, bool* others) {
    const Object* o = m.find(anchor);
    // An id that finds no object is treated like a table. Nothing enters the hash for either, so
    // the flag is the only trace of them. It is only ever set here, so the caller must start it at
    // false.
    if (!o || !isAnchoredKind(o->kind)) {
        *others = true;
        return;
    }
    const auto* a = static_cast<const Anchored*>(o);
    // Only the format's id counts for a variable; its name and text are left out of the hash.
    if (a->kind == Kind::Var) {
        h.add(a->format);
        return;
    }
    h.add(a->name);
    h.add(a->text);
}

// positionsHash: p.pos.hash(), given by the caller where it is known; anchors: the ids of the
// objects anchored there, in their order (idOf tells an element's id).
template <class Anchors, class IdOf>
uint64_t paragraphHash(const Model& m, const Paragraph& p, uint64_t positionsHash,
                       const Anchors& anchors, IdOf idOf, bool* others) {
    Strings strings;
    for (const auto& a : anchors) addObject(m, idOf(a), strings, others);
    // A ranged run holds just the id of its cross-reference, so a rename would leave the positions
    // hash as it was. Adding the name here makes it show.
    for (const Runs::Run& r : p.pos.rangedRuns())
        if (const XRef* x = m.get<XRef>(r.value, Kind::XRef)) strings.add(x->name);
    return mum(positionsHash ^ strings.h, kSeed[1] ^ p.pos.size());
}

VsObjectId anchorId(const Positions::Anchor& a) {
    return a.id;
}

VsObjectId sameId(VsObjectId id) {
    return id;
}

}  // namespace

void remember(const Model& m, const Paragraph& p, ParagraphState& st) {
    st.known = true;
    st.format = p.format;
    st.length = p.pos.size();
    // Cleared first, because paragraphHash sets the flag but never resets it.
    st.othersAnchored = false;
    st.positionsHash = p.pos.hash();
    st.stamp = p.pos.stamp();
    const auto& anchors = p.pos.anchors();
    st.hash = paragraphHash(m, p, st.positionsHash, anchors, anchorId, &st.othersAnchored);
    // With more than kFewAnchors anchors no ids are stored and the count becomes the marker
    // kManyAnchors, which sends changedSince back to the paragraph's own anchors.
    bool few = anchors.size() <= ParagraphState::kFewAnchors;
    st.anchorCount = few ? static_cast<uint8_t>(anchors.size()) : ParagraphState::kManyAnchors;
    for (size_t i = 0; few && i < anchors.size(); ++i) st.anchors[i] = anchors[i].id;
    if (st.extras && (!st.extras->kept.empty() || !st.extras->wrappers.empty()))
        st.extras->positions = p.pos;
}

bool changedSince(const Model& m, const Paragraph& p, const ParagraphState& st,
                  const Changes& changes) {
    // A paragraph never remembered counts as changed. The cheap comparisons come first, so hashing
    // is left for paragraphs that pass them all.
    if (!st.known || st.format != p.format || st.length != p.pos.size()) return true;
    // The hash sees which styles are used, not what they contain, so a redefined style has to be
    // looked up separately. An id past the end of the vector counts as unchanged.
    if (changes.anyStyle && p.pos.anyStyle([&](uint32_t style) {
            return style < changes.styles.size() && changes.styles[style];
        }))
        return true;
    if (changes.anyVarFmt)
        for (const Positions::Anchor& a : p.pos.anchors()) {
            const Anchored* v = m.get<Anchored>(a.id, Kind::Var);
            if (v && v->format < changes.varFmts.size() && changes.varFmts[v->format]) return true;
        }
    // Positions not changed since need no hashing again, and their anchors are the ones
    // remembered; what their objects hold is looked at again.
    bool others = false;
    if (p.pos.stamp() == st.stamp) {
        if (st.anchorCount != ParagraphState::kManyAnchors) {
            std::span<const VsObjectId> anchors(st.anchors.data(), st.anchorCount);
            return paragraphHash(m, p, st.positionsHash, anchors, sameId, &others) != st.hash;
        }
        return paragraphHash(m, p, st.positionsHash, p.pos.anchors(), anchorId, &others) != st.hash;
    }
    // A different stamp alone does not prove a change: if the positions hash and the anchored
    // objects come out as before, the paragraph is still reported as unchanged.
    return paragraphHash(m, p, p.pos.hash(), p.pos.anchors(), anchorId, &others) != st.hash;
}

bool leadsContent(pugi::xml_node n) {
    static const char* const leading[] = {
        "office:forms",         "text:tracked-changes",   "text:variable-decls",
        "text:sequence-decls",  "text:user-field-decls",  "text:dde-connection-decls",
        "table:table-source",   "table:title",            "table:desc",
        "table:table-columns",  "table:table-column",     "table:table-header-columns",
        "table:table-header-rows", "office:dde-source"};
    for (const char* l : leading)
        if (is(n, l)) return true;
    return false;
}

// Returns the last element of the unbroken leading run, or an empty node if the first element is
// already content. Given text:variable-decls, text:p, text:sequence-decls it returns the first,
// since the search ends at text:p. Text and comments between elements are passed over.
pugi::xml_node startOf(pugi::xml_node container) {
    pugi::xml_node last;
    for (pugi::xml_node c : container.children()) {
        if (c.type() != pugi::node_element) continue;
        if (!leadsContent(c)) break;
        last = c;
    }
    return last;
}

// Follows the order of the document's list, so reordering colours changes the signature too.
// Components are written as raw 16.16 percentages: full black alone gives "Black=0,0,0,6553600;".
std::string colorsSignature(const Model& m, const Document& d) {
    std::string out;
    for (VsObjectId id : d.colors)
        if (const Color* c = m.get<Color>(id, Kind::Color))
            out += c->name + '=' + std::to_string(c->cmyk[0]) + ',' + std::to_string(c->cmyk[1]) +
                   ',' + std::to_string(c->cmyk[2]) + ',' + std::to_string(c->cmyk[3]) + ';';
    return out;
}

std::vector<VarFmtState> varFmtStates(const Model& m, const Document& d) {
    std::vector<VarFmtState> out;
    out.reserve(d.varFmts.size());
    for (VsObjectId id : d.varFmts)
        if (const VarFmt* f = m.get<VarFmt>(id, Kind::VarFmt))
            out.push_back({id, f->name, f->definition, f->system});
    return out;
}

// A format that has since disappeared counts as changed; one added since is not reported. The
// vector is indexed by object id, as changedSince reads it, and grows on demand: id 7 makes it 8
// long. Entries already set are kept.
bool changedVarFmts(const Model& m, const std::vector<VarFmtState>& then,
                    std::vector<bool>* changed) {
    bool any = false;
    for (const VarFmtState& was : then) {
        const VarFmt* f = m.get<VarFmt>(was.id, Kind::VarFmt);
        if (f && f->name == was.name && f->definition == was.definition && f->system == was.system)
            continue;
        if (changed->size() <= was.id) changed->resize(was.id + 1, false);
        (*changed)[was.id] = true;
        any = true;
    }
    return any;
}

// The colour is recorded by name, so a change to its CMYK values alone does not show here;
// colorsSignature catches that.
FormatState formatState(const Model& m, const Format& f) {
    const Color* c = m.get<Color>(f.color, Kind::Color);
    return {f.name, c ? c->name : "", f.font, f.size, f.weight, f.italic};
}

std::string rgbOf(const Color& c) {
    if (!c.rgb.empty()) {
        int32_t read[4];
        cmykOf(c.rgb, read);
        if (std::equal(read, read + 4, c.cmyk)) return c.rgb;
    }
    return rgbOfCmyk(c.cmyk);
}

void cmykOf(const std::string& rgb, int32_t cmyk[4]) {
    // Anything that is not seven characters long becomes black.
    unsigned long v = rgb.size() == 7 ? std::strtoul(rgb.c_str() + 1, nullptr, 16) : 0;
    double r = ((v >> 16) & 255) / 255.0, g = ((v >> 8) & 255) / 255.0, b = (v & 255) / 255.0;
    double k = 1.0 - std::max({r, g, b});
    // For pure black k is 1 and the division would be by zero, so the other inks are set to 0.
    // "#ff8000" gives k 0, c 0, magenta 0.498 and yellow 1, stored as 0, 50, 100 and 0 percent,
    // each times 65536.
    double c = k < 1.0 ? (1.0 - r - k) / (1.0 - k) : 0.0;
    double mg = k < 1.0 ? (1.0 - g - k) / (1.0 - k) : 0.0;
    double y = k < 1.0 ? (1.0 - b - k) / (1.0 - k) : 0.0;
    // Whole percentages: what a person would type, and what converts back to the same value.
    double parts[4] = {c, mg, y, k};
    for (int i = 0; i < 4; ++i) cmyk[i] = static_cast<int32_t>(std::lround(parts[i] * 100)) * 65536;
}

std::string decodeIri(const std::string& href) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(href.size());
    for (size_t i = 0; i < href.size(); ++i) {
        int hi, lo;
        if (href[i] == '%' && i + 2 < href.size() && (hi = hex(href[i + 1])) >= 0 &&
            (lo = hex(href[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += href[i];
        }
    }
    return out;
}

bool isAbsoluteIri(const std::string& link) {
    // A scheme: a letter, then letters, digits, "+", "-" or "."; one letter alone before ":" is
    // a drive ("C:/Daten").
    if (link.size() < 3 || !std::isalpha(static_cast<unsigned char>(link[0]))) return false;
    for (size_t i = 1; i < link.size(); ++i) {
        auto c = static_cast<unsigned char>(link[i]);
        if (c == ':') return i > 1;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::optional<std::string> linkedFile(const Source& s, const std::string& href) {
    if (href.empty() || isAbsoluteIri(href)) return std::nullopt;
    std::string named = href.substr(0, href.find_first_of("?#"));
    std::string path = decodeIri(named);
    if (path.empty()) return std::nullopt;  // a place in the file itself
    if (s.flat) return path;
    if (path.rfind("../", 0) == 0) return path.substr(3);
    // What the package holds is its own, and so is a name from "./" (a document inside it,
    // "./Object 1"); another name is taken from its folder too.
    if (path.rfind("./", 0) == 0 || s.package.has(href) || s.package.has(named) || s.package.has(path))
        return std::nullopt;
    return path;
}

std::string encodeIri(const std::string& path) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        bool keep = c >= 0x80 || std::isalnum(c) || std::strchr("-._~/!$&'()*+,;=:@", c);
        if (keep && c != 0) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

namespace {
// False when the limits refuse the text (limits->refusal says why).
using FieldValues = std::unordered_map<std::string, std::string>;

bool appendText(pugi::xml_node n, std::string& out, int depth, NoteTextLimits* limits,
                const FieldValues* values) {
    if (depth > kMaxDepth) {
        if (!limits) return true;
        limits->refusal = "elements nested too deeply";
        return false;
    }
    for (pugi::xml_node c : n.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out += c.value();
        } else if (is(c, "text:s")) {
            long long count = c.attribute("text:c") ? c.attribute("text:c").as_llong() : 1;
            uint64_t spaces = static_cast<uint64_t>(std::clamp(count, 1LL, static_cast<long long>(kMaxSpaces)));
            if (limits && limits->spacesLeft) {
                if (spaces > *limits->spacesLeft) {
                    limits->refusal = "more spaces than a file of its size holds";
                    return false;
                }
                *limits->spacesLeft -= spaces;
            }
            out.append(static_cast<size_t>(spaces), ' ');
        } else if (is(c, "text:tab")) {
            out += '\t';
        } else if (is(c, "text:line-break")) {
            out += ' ';
        } else if (values && is(c, "text:user-field-get") &&
                   values->count(attributeValue(c, "text:name"))) {
            out += values->at(attributeValue(c, "text:name"));
        } else if (c.type() == pugi::node_element && !is(c, "text:note")) {
            if (!appendText(c, out, depth + 1, limits, values)) return false;
        }
    }
    return true;
}

bool appendNoteBody(pugi::xml_node n, std::string& out, bool& first, int depth,
                    NoteTextLimits* limits, const FieldValues* values) {
    for (pugi::xml_node p : n.children()) {
        if (is(p, "text:p") || is(p, "text:h")) {
            if (!first) out += '\n';
            first = false;
            if (!appendText(p, out, depth + 1, limits, values)) return false;
        } else if (p.type() == pugi::node_element) {
            if (depth + 1 > kMaxDepth) {
                if (!limits) continue;
                limits->refusal = "elements nested too deeply";
                return false;
            }
            if (!appendNoteBody(p, out, first, depth + 1, limits, values)) return false;
        }
    }
    return true;
}
}  // namespace

std::optional<std::string> noteText(pugi::xml_node body, NoteTextLimits* limits) {
    std::string out;
    bool first = true;
    if (!appendNoteBody(body, out, first, 0, limits, nullptr)) return std::nullopt;
    return out;
}

std::string noteText(pugi::xml_node body) { return noteText(body, nullptr).value_or(""); }

std::string noteText(pugi::xml_node body, const FieldValues& values) {
    std::string out;
    bool first = true;
    appendNoteBody(body, out, first, 0, nullptr, &values);
    return out;
}

bool isModelledTextProperty(const char* attribute) {
    for (const char* name : {"fo:color", "style:font-name", "fo:font-family", "fo:font-size",
                             "fo:font-weight", "fo:font-style"})
        if (sameName(attribute, name)) return true;
    return false;
}

std::string nameOfRgb(const std::string& rgb) {
    // Not "red", "green" and "blue": those are the marks' colours, which only the colour list
    // gives (a writer's own #ff0000 is no mark).
    static const char* const names[][2] = {{"#000000", "Black"}, {"#ffffff", "White"},
                                           {"#00ffff", "cyan"},  {"#ff00ff", "magenta"},
                                           {"#ffff00", "yellow"}};
    for (auto& n : names)
        if (rgb == n[0]) return n[1];
    return rgb;
}

std::string encodeStyleName(const std::string& display) {
    std::string out;
    for (size_t i = 0; i < display.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(display[i]);
        // The underscore is not in this list, so it is itself escaped as "_5f_" and
        // decodeStyleName can tell it from an escape. Bytes from 0x80 up pass through, which keeps
        // UTF-8 sequences whole.
        bool ok = std::isalnum(c) || c >= 0x80 || c == '-' || c == '.';
        // A digit, hyphen or dot is escaped only in first place: "1 Head" becomes "_31__20_Head".
        if (ok && !(i == 0 && (std::isdigit(c) || c == '-' || c == '.'))) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_%x_", c);
            out += buf;
        }
    }
    return out;
}

std::string decodeStyleName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '_') {
            size_t end = name.find('_', i + 1);
            // Takes one to four characters between the underscores. If they are no valid escape,
            // only the first underscore is copied and the second may still open one: "my_x_20_y"
            // becomes "my_x y".
            if (end != std::string::npos && end > i + 1 && end - i <= 5) {
                std::string hex = name.substr(i + 1, end - i - 1);
                char* stop = nullptr;
                unsigned long v = std::strtoul(hex.c_str(), &stop, 16);
                if (*stop == 0 && v > 0 && v < 0x80) {
                    out += static_cast<char>(v);
                    // The loop's own increment then steps past the closing underscore.
                    i = end;
                    continue;
                }
            }
        }
        out += name[i];
    }
    return out;
}

// The result is in points as 16.16 fixed point: "1in" gives 72 * 65536 = 4718592. Zero also stands
// for failure, so a missing, unitless or percentage value cannot be told from a real zero length.
int32_t lengthMetric(const char* text) {
    if (!text || !*text) return 0;
    char* unit = nullptr;
    double v = std::strtod(text, &unit);
    if (unit == text || !std::isfinite(v)) return 0;
    static const std::pair<const char*, double> units[] = {
        {"pt", 1.0}, {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"pc", 12.0},
        {"px", 0.75}};
    for (auto& [name, factor] : units) {
        if (std::strcmp(unit, name) != 0) continue;
        double points = v * factor * 65536.0;
        // Lengths of about 32768pt or more do not fit an int32_t and give 0 before the cast could
        // overflow.
        if (std::fabs(points) > 2147483647.0) return 0;
        return static_cast<int32_t>(std::lround(points));
    }
    return 0;
}

std::string metricLength(int32_t metric) {
    // Six decimals, so that the length reads back as the very metric it was (a metric is
    // 1/65536 point), and never in an exponent's form, which no length may take.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", metric / 65536.0);
    std::string out = buf;
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
    return out + "pt";
}

const std::vector<SystemField>& systemFields() {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const std::vector<SystemField> fields = {
        {"text:page-count", "Page Count", "<$lastpagenum>"},
        {"text:page-number", "Current Page #", "<$curpagenum>"},
        {"text:date", "Current Date (Short)", "<$monthnum>/<$daynum>/<$shortyear>"},
        {"text:time", "Current Time", "<$hour>:<$minute00>"},
        {"text:file-name", "Filename (Long)", "<$fullfilename>"},
    };
    return fields;
}

}  // namespace hostsim::odf
