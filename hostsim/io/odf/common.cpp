// What the reader and the writer share: signatures of model objects, colours, style names,
// lengths and the built-in fields.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A 64-bit hash, a word at a time, in two lanes: a changed paragraph is told from an unchanged
// one by it.
struct Hash {
    uint64_t a = 1469598103934665603ull, b = 0x9e3779b97f4a7c15ull;
    void word(uint64_t w) { a = (a ^ w) * 0xff51afd7ed558ccdull; }
    void word2(uint64_t w) { b = (b ^ w) * 0xc4ceb9fe1a85ec53ull; }
    void add(const std::string& s) {
        for (unsigned char c : s) word2(c);
        word2(0x1f1f);
    }
    uint64_t value() const { return a ^ (b * 31); }
};

uint64_t paragraphHash(const Model& m, const Paragraph& p) {
    Hash h;
    for (const Pos& pos : p.pos) {
        h.word(static_cast<uint64_t>(pos.ch) << 32 | pos.anchor);
        h.word2(static_cast<uint64_t>(pos.ranged) << 32 | pos.style);
        if (pos.ranged && (&pos == p.pos.data() || (&pos)[-1].ranged != pos.ranged))
            if (const XRef* x = m.get<XRef>(pos.ranged, Kind::XRef)) h.add(x->name);
        if (!pos.anchor) continue;
        if (auto* a = dynamic_cast<const Anchored*>(m.find(pos.anchor))) {
            h.add(a->name);
            h.add(a->text);
            if (const VarFmt* f = m.get<VarFmt>(a->format, Kind::VarFmt)) {
                h.add(f->name);
                h.add(f->definition);
            }
        }
    }
    return h.value();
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
    auto channel = [&](int i) {
        double v = 255.0 * (1.0 - c.cmyk[i] / 6553600.0) * (1.0 - c.cmyk[3] / 6553600.0);
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(0), channel(1), channel(2));
    return buf;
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
