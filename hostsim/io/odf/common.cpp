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
    auto dot = path.rfind('.');
    return dot != std::string::npos && path.substr(dot) == ".odm";
}

bool isOdfPath(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot);
    return ext == ".odt" || ext == ".fodt" || ext == ".odm";
}

namespace {

void addProps(const Model& m, const CharProps& cp, std::string& out) {
    const Color* c = m.get<Color>(cp.color, Kind::Color);
    out += cp.tag + '\x1f' + (c ? c->name : "") + '\x1f' + cp.font + '\x1f' +
           std::to_string(cp.size) + '\x1f' + std::to_string(cp.weight) + '\x1f' +
           std::to_string(cp.italic);
}

}  // namespace

std::string paragraphSignature(const Model& m, const Document& d, const Paragraph& p) {
    std::string out = p.format + '\x1e';
    uint32_t lastStyle = UINT32_MAX;
    VsObjectId lastRanged = 0;
    for (const Pos& pos : p.pos) {
        if (pos.style != lastStyle && pos.style < d.styles.size()) {
            out += '\x1d';
            addProps(m, d.styles[pos.style], out);
            out += '\x1d';
            lastStyle = pos.style;
        }
        if (pos.ranged != lastRanged) {
            out += "\x1cr" + std::to_string(pos.ranged);
            if (const XRef* x = m.get<XRef>(pos.ranged, Kind::XRef)) out += x->name;
            out += '\x1c';
            lastRanged = pos.ranged;
        }
        if (!pos.anchor) {
            out += encodeUtf8(pos.ch);
            continue;
        }
        out += "\x1c" + std::to_string(pos.anchor);
        if (const Object* o = m.find(pos.anchor)) {
            if (auto* a = dynamic_cast<const Anchored*>(o)) {
                out += a->name + '\x1f' + a->text;
                if (const VarFmt* f = m.get<VarFmt>(a->format, Kind::VarFmt))
                    out += '\x1f' + f->name + '\x1f' + f->definition;
            }
        }
        out += '\x1c';
    }
    return out;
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
