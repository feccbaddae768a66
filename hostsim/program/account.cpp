#include "hostsim/program/account.h"

#include "hostsim/ui/transcript.h"

namespace hostsim {
namespace {

// How many entries of one kind an account line names before it counts the rest.
constexpr size_t kNamed = 4;

std::string countOf(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "Product 2, Company 1": a count per name.
std::string counted(const std::vector<std::pair<std::string, size_t>>& entries) {
    std::vector<std::string> parts;
    for (const auto& [name, n] : entries) parts.push_back(name + " " + std::to_string(n));
    return shortList(parts, kNamed);
}

}  // namespace

std::string shortList(const std::vector<std::string>& names, size_t keep) {
    std::string out;
    size_t shown = names.size() <= keep + 1 ? names.size() : keep;
    for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + names[i];
    if (shown < names.size()) out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

DocumentSummary summarize(const Model& model, const Document& doc) {
    DocumentSummary s;
    for (VsObjectId id : doc.varFmts)
        if (const auto* f = model.get<VarFmt>(id, Kind::VarFmt); f && !f->system)
            s.definitions[f->name] = f->definition;
    for (VsObjectId id : doc.vars)
        if (const auto* v = model.get<Anchored>(id, Kind::Var))
            if (const auto* f = model.get<VarFmt>(v->format, Kind::VarFmt)) ++s.variables[f->name];
    std::map<VsObjectId, size_t> byColour;
    for (VsObjectId pid : model.searchOrder(doc)) {
        const Paragraph* p = model.pgf(pid);
        if (!p) continue;
        for (Pos pos : p->pos)
            if (pos.style < doc.styles.size() && doc.styles[pos.style].color)
                ++byColour[doc.styles[pos.style].color];
    }
    for (const auto& [colour, n] : byColour) {
        const auto* c = model.get<Color>(colour, Kind::Color);
        s.marks[c ? c->name : "(a deleted colour)"] += n;
    }
    return s;
}

std::vector<std::string> accountLines(const DocumentSummary& before, const DocumentSummary& after) {
    std::vector<std::string> lines;
    std::vector<std::string> changed, created, deleted;
    for (const auto& [name, definition] : after.definitions) {
        auto was = before.definitions.find(name);
        if (was == before.definitions.end())
            created.push_back(name);
        else if (was->second != definition)
            changed.push_back(name + " " + Transcript::quote(was->second) + " → " +
                              Transcript::quote(definition));
    }
    for (const auto& [name, definition] : before.definitions)
        if (!after.definitions.count(name)) deleted.push_back(name);
    if (!changed.empty())
        lines.push_back(countOf(changed.size(), "definition", "definitions") + ": " +
                        shortList(changed, kNamed));
    if (!created.empty())
        lines.push_back(countOf(created.size(), "format created", "formats created") + ": " +
                        shortList(created, kNamed));
    if (!deleted.empty())
        lines.push_back(countOf(deleted.size(), "format deleted", "formats deleted") + ": " +
                        shortList(deleted, kNamed));

    // Variables gained and lost, by format: text turned into variables and back.
    std::vector<std::pair<std::string, size_t>> gained, lost;
    size_t gainedAll = 0, lostAll = 0;
    auto countIn = [](const std::map<std::string, size_t>& m, const std::string& name) {
        auto it = m.find(name);
        return it == m.end() ? size_t{0} : it->second;
    };
    std::map<std::string, bool> names;
    for (const auto& [name, n] : before.variables) names[name];
    for (const auto& [name, n] : after.variables) names[name];
    for (const auto& [name, unused] : names) {
        size_t was = countIn(before.variables, name), now = countIn(after.variables, name);
        if (now > was) gained.push_back({name, now - was}), gainedAll += now - was;
        if (was > now) lost.push_back({name, was - now}), lostAll += was - now;
    }
    if (gainedAll)
        lines.push_back(
            countOf(gainedAll, "text turned into a variable", "texts turned into variables") +
            ": " + counted(gained));
    if (lostAll)
        lines.push_back(
            countOf(lostAll, "variable turned into text", "variables turned into text") + ": " +
            counted(lost));

    std::map<std::string, bool> colours;
    for (const auto& [name, n] : before.marks) colours[name];
    for (const auto& [name, n] : after.marks) colours[name];
    std::vector<std::string> set, off;
    for (const auto& [name, unused] : colours) {
        size_t was = countIn(before.marks, name), now = countIn(after.marks, name);
        if (now > was) set.push_back(name + " " + std::to_string(now - was));
        if (was > now) off.push_back(name + " " + std::to_string(was - now));
    }
    if (!set.empty()) lines.push_back("marks set (positions): " + shortList(set, kNamed));
    if (!off.empty()) lines.push_back("marks taken off (positions): " + shortList(off, kNamed));
    return lines;
}

std::vector<std::string> newDocumentLines(const DocumentSummary& after) {
    std::vector<std::string> names;
    for (const auto& [name, definition] : after.definitions) names.push_back(name);
    size_t variables = 0;
    for (const auto& [name, n] : after.variables) variables += n;
    std::string line =
        "a new document: " + countOf(names.size(), "variable format", "variable formats") +
        (names.empty() ? "" : " (" + shortList(names, kNamed) + ")");
    if (variables) line += ", " + countOf(variables, "variable", "variables");
    return {line};
}

}  // namespace hostsim
