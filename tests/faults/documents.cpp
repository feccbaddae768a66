#include "tests/faults/documents.h"

#include <nlohmann/json.hpp>

#include "hostsim/io/files.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/model/model.h"

namespace faultsweep {
namespace {

using hostsim::Kind;

// Joins adjacent plain text into one piece, which variablesOnlyDiffer needs because it pairs
// pieces by index. "a", "b", a variable, "c" gives three pieces: "ab", the variable, "c".
void addText(std::vector<TextPiece>& pieces, const std::string& text) {
    if (text.empty()) return;
    if (!pieces.empty() && !pieces.back().variable)
        pieces.back().text += text;
    else
        pieces.push_back({false, text});
}

// What an anchored object shows in the text: a variable its format, a footnote its text; the
// invisible anchors a mark of their kind, so that one lost or added is seen too.
void addAnchor(const hostsim::Model& m, VsObjectId anchor, std::vector<TextPiece>& pieces) {
    const hostsim::Object* o = m.find(anchor);
    if (!o) return;
    switch (o->kind) {
        case Kind::Var: {
            const auto* v = static_cast<const hostsim::Anchored*>(o);
            const auto* f = m.get<hostsim::VarFmt>(v->format, Kind::VarFmt);
            // A variable whose format is not found still gets a piece, with an empty name, so it
            // is not lost from the count.
            pieces.push_back({true, f ? f->name : std::string()});
            return;
        }
        case Kind::Footnote:
            return addText(pieces,
                           "[footnote " + static_cast<const hostsim::Anchored*>(o)->text + "]");
        case Kind::Marker:
            return addText(pieces, "[marker]");
        case Kind::Frame:
            return addText(pieces, "[frame]");
        case Kind::Table:
            return addText(pieces, "[table]");
        default:
            return;
    }
}

// The file's JSON without the document's properties 32 and 388.
std::string stateOf(const std::string& text) {
    // With exceptions off, a failed parse gives a discarded value, and the text is then compared
    // as it stands.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return text;
    if (j.is_object() && j.contains("props") && j["props"].is_object()) {
        j["props"].erase("32");
        j["props"].erase("388");
        // Without this, a document that held only property 32 would differ from one with no props
        // at all.
        if (j["props"].empty()) j.erase("props");
    }
    return j.dump();
}

}  // namespace

std::string DocumentState::visibleText() const {
    std::string text;
    for (const TextPiece& p : pieces) {
        if (!p.variable) {
            text += p.text;
            continue;
        }
        auto it = definitions.find(p.text);
        text += it == definitions.end() ? "[no format " + p.text + "]" : it->second;
    }
    return text;
}

std::optional<DocumentState> readDocument(const std::string& path, std::string* error) {
    DocumentState s;
    hostsim::Model m;
    VsObjectId id = hostsim::odf::loadAnyFile(m, path, nullptr, error);
    if (!id) return std::nullopt;
    // In the host's own form, so that a file written by hand compares with one the host wrote.
    s.state = stateOf(hostsim::serialize(m, id));
    const hostsim::Document* d = m.doc(id);
    s.isDocument = d != nullptr;
    if (!d) return s;
    for (VsObjectId f : d->varFmts)
        if (const auto* vf = m.get<hostsim::VarFmt>(f, Kind::VarFmt))
            s.definitions[vf->name] = vf->definition;
    for (VsObjectId pid : m.searchOrder(*d)) {
        const hostsim::Paragraph* p = m.pgf(pid);
        if (!p) continue;
        for (const hostsim::Pos& pos : p->pos) {
            if (pos.anchor)
                addAnchor(m, pos.anchor, s.pieces);
            else
                addText(s.pieces, hostsim::encodeUtf8(pos.ch));
        }
        addText(s.pieces, "\n");
    }
    return s;
}

std::string variablesOnlyDiffer(const DocumentState& before, const DocumentState& after,
                                const DocumentState& allowed) {
    // Equal sizes also make the shared index below valid for both lists.
    if (before.pieces.size() != after.pieces.size()) return "the text around the variables";
    // A missing format gives nullopt, which stays distinct from an empty definition.
    auto definition = [](const DocumentState& d, const std::string& format) {
        auto it = d.definitions.find(format);
        return it == d.definitions.end() ? std::optional<std::string>() : it->second;
    };
    for (size_t i = 0; i < after.pieces.size(); ++i) {
        const TextPiece& a = after.pieces[i];
        const TextPiece& b = before.pieces[i];
        if (a.variable != b.variable || (!a.variable && a.text != b.text))
            return "the text around the variables";
        if (!a.variable) continue;
        // If x is "1" in before and "2" in allowed, either passes and "3" is reported. A format
        // missing from after is reported even if before lacked it too.
        std::optional<std::string> reads = definition(after, a.text);
        // A variable may also have been set to another format with a definition it could read.
        if (reads && (reads == definition(before, b.text) || reads == definition(allowed, a.text)))
            continue;
        return "variable " + a.text + " reads \"" + reads.value_or("(no format)") + "\"";
    }
    return "";
}

}  // namespace faultsweep
