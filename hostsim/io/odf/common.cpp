// What the reader and the writer share: signatures of model objects, colours, style names,
// lengths and the built-in fields.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "hostsim/colour.h"
#include "hostsim/io/odf/source.h"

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
// positions are read as plain words, two positions at a time in four lanes (a 128-bit product
// folded, as in wyhash), so that no lane waits on another; the strings of the objects anchored
// there go into a chain of their own, eight bytes at a time.
static_assert(sizeof(Pos) == 16 && std::is_trivially_copyable_v<Pos>, "a position is four words");

constexpr uint64_t kSeed[4] = {0xa0761d6478bd642full, 0xe7037ed1a0b428dbull, 0x8ebc6af09c88c6e3ull,
                               0x589965cc75374cc3ull};

inline uint64_t mum(uint64_t a, uint64_t b) {
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

struct Strings {
    uint64_t h = kSeed[3];
    void add(const std::string& s) {
        const char* at = s.data();
        size_t n = s.size();
        for (; n >= 8; at += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, at, 8);
            h = mum(h ^ w ^ kSeed[0], kSeed[1]);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, at, n);
        h = mum(h ^ tail ^ kSeed[2], kSeed[1] ^ (s.size() << 1 | 1));
    }
};

// What the objects anchored at position i hold, and the cross-reference a range starts with.
void addObjects(const Model& m, const Pos* pos, size_t i, Strings& h) {
    if (pos[i].ranged && (i == 0 || pos[i - 1].ranged != pos[i].ranged))
        if (const XRef* x = m.get<XRef>(pos[i].ranged, Kind::XRef)) h.add(x->name);
    if (!pos[i].anchor) return;
    if (auto* a = dynamic_cast<const Anchored*>(m.find(pos[i].anchor))) {
        h.add(a->name);
        h.add(a->text);
        if (const VarFmt* f = m.get<VarFmt>(a->format, Kind::VarFmt)) {
            h.add(f->name);
            h.add(f->definition);
        }
    }
}

uint64_t paragraphHash(const Model& m, const Paragraph& p) {
    const Pos* pos = p.pos.data();
    size_t n = p.pos.size();
    uint64_t lane[4] = {kSeed[0], kSeed[1], kSeed[2], kSeed[3]};
    Strings strings;
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t w[4];
        std::memcpy(w, pos + i, sizeof w);
        for (int k = 0; k < 4; ++k) lane[k] = mum(lane[k] ^ w[k], kSeed[(k + 1) & 3] | 1);
        // Words 0 and 2 hold a character and an anchor, 1 and 3 a range and a style.
        if ((w[0] >> 32) | (w[2] >> 32) | static_cast<uint32_t>(w[1]) |
            static_cast<uint32_t>(w[3])) {
            addObjects(m, pos, i, strings);
            addObjects(m, pos, i + 1, strings);
        }
    }
    if (i < n) {
        uint64_t w[2];
        std::memcpy(w, pos + i, sizeof w);
        lane[0] = mum(lane[0] ^ w[0] ^ kSeed[2], kSeed[1]);
        lane[1] = mum(lane[1] ^ w[1] ^ kSeed[3], kSeed[0]);
        addObjects(m, pos, i, strings);
    }
    uint64_t a = mum(lane[0] ^ kSeed[1], lane[1] ^ kSeed[2] ^ n);
    uint64_t b = mum(lane[2] ^ kSeed[3], lane[3] ^ kSeed[0]);
    return mum(a ^ strings.h, b ^ kSeed[1]);
}

}  // namespace

void remember(const Model& m, const Paragraph& p, ParagraphState& st) {
    st.known = true;
    st.format = p.format;
    st.length = p.pos.size();
    st.hash = paragraphHash(m, p);
    if (!st.kept.empty() || !st.wrappers.empty()) st.positions = p.pos;
}

bool changedSince(const Model& m, const Paragraph& p, const ParagraphState& st,
                  const std::vector<bool>& changedStyles) {
    if (!st.known || st.format != p.format || st.length != p.pos.size()) return true;
    if (std::find(changedStyles.begin(), changedStyles.end(), true) != changedStyles.end())
        for (const Pos& pos : p.pos)
            if (pos.style < changedStyles.size() && changedStyles[pos.style]) return true;
    return paragraphHash(m, p) != st.hash;
}

std::string colorsSignature(const Model& m, const Document& d) {
    std::string out;
    for (VsObjectId id : d.colors)
        if (const Color* c = m.get<Color>(id, Kind::Color))
            out += c->name + '=' + std::to_string(c->cmyk[0]) + ',' + std::to_string(c->cmyk[1]) +
                   ',' + std::to_string(c->cmyk[2]) + ',' + std::to_string(c->cmyk[3]) + ';';
    return out;
}

std::string varFmtsSignature(const Model& m, const Document& d) {
    std::string out;
    for (VsObjectId id : d.varFmts)
        if (const VarFmt* f = m.get<VarFmt>(id, Kind::VarFmt))
            out += std::to_string(id) + '\x1f' + f->name + '\x1f' + f->definition + '\x1e';
    return out;
}

FormatState formatState(const Model& m, const Format& f) {
    const Color* c = m.get<Color>(f.color, Kind::Color);
    return {f.name, c ? c->name : "", f.font, f.size, f.weight, f.italic};
}

std::string rgbOf(const Color& c) {
    return rgbOfCmyk(c.cmyk);
}

void cmykOf(const std::string& rgb, int32_t cmyk[4]) {
    unsigned long v = rgb.size() == 7 ? std::strtoul(rgb.c_str() + 1, nullptr, 16) : 0;
    double r = ((v >> 16) & 255) / 255.0, g = ((v >> 8) & 255) / 255.0, b = (v & 255) / 255.0;
    double k = 1.0 - std::max({r, g, b});
    double c = k < 1.0 ? (1.0 - r - k) / (1.0 - k) : 0.0;
    double mg = k < 1.0 ? (1.0 - g - k) / (1.0 - k) : 0.0;
    double y = k < 1.0 ? (1.0 - b - k) / (1.0 - k) : 0.0;
    // Whole percentages: what a person would type, and what converts back to the same value.
    double parts[4] = {c, mg, y, k};
    for (int i = 0; i < 4; ++i) cmyk[i] = static_cast<int32_t>(std::lround(parts[i] * 100)) * 65536;
}

std::string nameOfRgb(const std::string& rgb) {
    static const char* const names[][2] = {
        {"#000000", "Black"}, {"#ffffff", "White"}, {"#ff0000", "red"},     {"#00ff00", "green"},
        {"#0000ff", "blue"},  {"#00ffff", "cyan"},  {"#ff00ff", "magenta"}, {"#ffff00", "yellow"}};
    for (auto& n : names)
        if (rgb == n[0]) return n[1];
    return rgb;
}

std::string encodeStyleName(const std::string& display) {
    std::string out;
    for (size_t i = 0; i < display.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(display[i]);
        bool ok = std::isalnum(c) || c >= 0x80 || c == '-' || c == '.';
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
            if (end != std::string::npos && end > i + 1 && end - i <= 5) {
                std::string hex = name.substr(i + 1, end - i - 1);
                char* stop = nullptr;
                unsigned long v = std::strtoul(hex.c_str(), &stop, 16);
                if (*stop == 0 && v > 0 && v < 0x80) {
                    out += static_cast<char>(v);
                    i = end;
                    continue;
                }
            }
        }
        out += name[i];
    }
    return out;
}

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
        if (std::fabs(points) > 2147483647.0) return 0;
        return static_cast<int32_t>(std::lround(points));
    }
    return 0;
}

std::string metricLength(int32_t metric) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4gpt", metric / 65536.0);
    return buf;
}

const std::vector<SystemField>& systemFields() {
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
