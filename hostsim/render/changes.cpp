/*
 * Finds what differs between two versions of a document and marks it on both sides. Each version
 * becomes a Side, which turns every paragraph into comparable strings, one per position and one
 * for the whole. compareDocuments matches the whole-paragraph strings first, then pairs the
 * paragraphs left between matches and compares those position by position with the same matcher.
 * Named variable formats and colours are compared separately, by name. Everything rests on string
 * equality, so a property that positionKey leaves out cannot show up as a position change.
 */
#include "hostsim/render/changes.h"

#include <algorithm>
#include <map>

namespace hostsim::render {
namespace {

using Matches = std::vector<std::pair<size_t, size_t>>;

// Middles larger than this (cells of the comparison table) are taken as changed as a whole.
constexpr size_t kLargestTable = 4'000'000;

// The pairs of equal elements of a and b, in order: the common prefix and suffix, and between
// them a longest common subsequence.
Matches matchSequences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Pairs come out ascending in both indexes, and compareDocuments relies on that to walk the
    // gaps. For a = x p q y and b = x q r y the result is (0,0), (2,1), (3,3).
    Matches out;
    size_t pre = 0;
    while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) out.push_back({pre, pre}), ++pre;
    size_t suf = 0;
    // Stopping short of the prefix keeps an element from being paired twice: with a = x and b = x
    // x, the prefix takes the only x of a and the suffix stays 0.
    while (suf < a.size() - pre && suf < b.size() - pre &&
           a[a.size() - 1 - suf] == b[b.size() - 1 - suf])
        ++suf;
    size_t n = a.size() - pre - suf, m = b.size() - pre - suf;
    // Beyond the limit no pair from the middle is reported, not even for equal elements; the
    // prefix and suffix still count. A middle of 2000 by 2000 just fits and needs about 16 MB for
    // the table.
    if (n && m && n * m <= kLargestTable) {
        // Cell (i, j) holds the length of the longest common subsequence of the middles from i and
        // j onward. The extra last row and column stay zero, so the recurrence needs no edge case.
        std::vector<uint32_t> len((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return len[i * (m + 1) + j]; };
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                at(i, j) = a[pre + i] == b[pre + j] ? at(i + 1, j + 1) + 1
                                                    : std::max(at(i + 1, j), at(i, j + 1));
        // Walks forward from the top corner, taking equal elements and otherwise stepping towards
        // the larger remaining length. On a tie a advances first, which makes the result
        // repeatable.
        for (size_t i = 0, j = 0; i < n && j < m;) {
            if (a[pre + i] == b[pre + j]) {
                out.push_back({pre + i++, pre + j++});
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    // The suffix was counted from the end, so it is emitted from its farthest element to keep the
    // pairs ascending.
    for (size_t k = suf; k > 0; --k) out.push_back({a.size() - k, b.size() - k});
    return out;
}

// The values are part of the key, so a colour that keeps its name but gets other CMYK values makes
// every position shown in it differ.
std::string colourKey(const Model& model, VsObjectId id) {
    const Color* c = model.get<Color>(id, Kind::Color);
    if (!c) return "none";
    return c->name + "(" + std::to_string(c->cmyk[0]) + "/" + std::to_string(c->cmyk[1]) + "/" +
           std::to_string(c->cmyk[2]) + "/" + std::to_string(c->cmyk[3]) + ")";
}

// A table yields the same key whatever it contains, so a change inside a table does not mark the
// position that anchors it.
std::string anchorKey(const Model& model, VsObjectId anchor) {
    const Object* o = model.find(anchor);
    if (!o) return "?";
    if (o->kind == Kind::Table) return "table";
    // The kind has to be checked before the cast below, which is only valid for objects that
    // really are Anchored.
    if (o->kind != Kind::Var && o->kind != Kind::Marker && o->kind != Kind::Footnote &&
        o->kind != Kind::Frame)
        return "?";
    auto* a = static_cast<const Anchored*>(o);
    if (o->kind == Kind::Var) {
        const VarFmt* f = model.get<VarFmt>(a->format, Kind::VarFmt);
        return "var " + (f ? f->name + "=" + f->definition : std::string("?"));
    }
    return std::string(kindName(o->kind)) + " " + a->name + "\x1f" + a->text;
}

// One version prepared for comparison. order, keys and whole run in parallel: index i means the
// same paragraph in all three. The model, document and marks are borrowed and must outlive the
// Side.
struct Side {
    const Model& model;
    const Document& doc;
    std::vector<VsObjectId> order;               // paragraphs in search order
    std::vector<std::vector<std::string>> keys;  // per paragraph, per position
    std::vector<std::string> whole;              // per paragraph: format and every position
    ChangeMarks* marks;

    Side(const Model& m, const Document& d, ChangeMarks* out) : model(m), doc(d), marks(out) {
        order = model.searchOrder(doc);
        for (VsObjectId pid : order) {
            const Paragraph* p = model.pgf(pid);
            std::vector<std::string> k;
            // A paragraph the model cannot find still gets an entry, with an empty string and no
            // keys, so that the indexes stay aligned.
            std::string all = p ? p->format : "";
            if (p)
                for (size_t i = 0; i < p->pos.size(); ++i) {
                    k.push_back(positionKey(model, doc, *p, i));
                    // This separator differs from the one between the fields of a key, which keeps
                    // position boundaries distinct from field boundaries.
                    all += '\x1e' + k.back();
                }
            keys.push_back(std::move(k));
            whole.push_back(std::move(all));
        }
    }

    void markWhole(size_t index) { marks->paragraphs.insert(order[index]); }

    void markPositions(size_t index, const std::vector<bool>& matched) {
        std::vector<bool> changed(matched.size());
        bool any = false;
        for (size_t i = 0; i < matched.size(); ++i) any |= changed[i] = !matched[i];
        // Stored only when some position differs, so that ChangeMarks::empty() stays true for
        // equal versions.
        if (any) marks->positions[order[index]] = std::move(changed);
    }
};

// Two paragraphs that stand in each other's place: the positions that differ.
void compareParagraphs(Side& a, size_t i, Side& b, size_t j) {
    const Paragraph* pa = a.model.pgf(a.order[i]);
    const Paragraph* pb = b.model.pgf(b.order[j]);
    // A paragraph without positions has nothing to flag individually, so a change between empty
    // and filled has to be marked on the paragraph itself.
    if (!pa || !pb || pa->format != pb->format || (pa->pos.empty() != pb->pos.empty())) {
        a.markWhole(i);
        b.markWhole(j);
    }
    std::vector<bool> inA(a.keys[i].size(), false), inB(b.keys[j].size(), false);
    for (auto [x, y] : matchSequences(a.keys[i], b.keys[j])) inA[x] = inB[y] = true;
    a.markPositions(i, inA);
    b.markPositions(j, inB);
}

// The paragraphs between two matched ones: paired in order, the rest new or gone as a whole.
void compareStretch(Side& a, size_t i0, size_t i1, Side& b, size_t j0, size_t j1) {
    // The ranges are half-open. With 2..5 against 2..3 one pair is compared, and paragraphs 3 and
    // 4 of a are marked whole.
    size_t paired = std::min(i1 - i0, j1 - j0);
    for (size_t k = 0; k < paired; ++k) compareParagraphs(a, i0 + k, b, j0 + k);
    for (size_t i = i0 + paired; i < i1; ++i) a.markWhole(i);
    for (size_t j = j0 + paired; j < j1; ++j) b.markWhole(j);
}

// Names whose value differs between the two versions (or that only one has), into each side's set.
void compareNamed(const std::map<std::string, std::string>& a,
                  const std::map<std::string, std::string>& b, std::set<std::string>* inA,
                  std::set<std::string>* inB) {
    // Looks in one direction only, hence the two calls. With X=1, Y=2 against Y=3, the first set
    // gets X and Y, the second only Y.
    auto differ = [](const auto& from, const auto& to, std::set<std::string>* out) {
        for (const auto& [name, value] : from) {
            auto it = to.find(name);
            if (it == to.end() || it->second != value) out->insert(name);
        }
    };
    differ(a, b, inA);
    differ(b, a, inB);
}

// The variable formats' definitions and the colours' values, by name.
void compareDefinitions(const Side& a, const Side& b) {
    // Ids that do not resolve to a variable format are skipped; if two share a name, the later one
    // in the document's list counts.
    auto definitions = [](const Side& s) {
        std::map<std::string, std::string> out;
        for (VsObjectId id : s.doc.varFmts)
            if (const VarFmt* f = s.model.get<VarFmt>(id, Kind::VarFmt))
                out[f->name] = f->definition;
        return out;
    };
    auto colours = [](const Side& s) {
        std::map<std::string, std::string> out;
        for (VsObjectId id : s.doc.colors)
            if (const Color* c = s.model.get<Color>(id, Kind::Color))
                out[c->name] = colourKey(s.model, id);
        return out;
    };
    compareNamed(definitions(a), definitions(b), &a.marks->variableFormats,
                 &b.marks->variableFormats);
    compareNamed(colours(a), colours(b), &a.marks->colours, &b.marks->colours);
}

}  // namespace

// A marked paragraph answers true for any position. Paragraphs without flags and positions past
// the end of the flags count as unchanged.
bool ChangeMarks::changedAt(VsObjectId paragraph, size_t position) const {
    if (paragraphs.count(paragraph)) return true;
    auto it = positions.find(paragraph);
    return it != positions.end() && position < it->second.size() && it->second[position];
}

// The caller must pass an i below p.pos.size(); it is not checked here.
std::string positionKey(const Model& model, const Document& doc, const Paragraph& p, size_t i) {
    const Pos& ps = p.pos[i];
    // The leading "c" keeps characters apart from anchors: a typed question mark gives "c?", an
    // unresolved anchor "?".
    std::string key = ps.anchor ? anchorKey(model, ps.anchor) : "c" + encodeUtf8(ps.ch);
    // A style index outside the document's table falls back to default properties instead of
    // reading past its end.
    const CharProps cp = ps.style < doc.styles.size() ? doc.styles[ps.style] : CharProps{};
    key += "\x1f" + cp.tag;
    key += "\x1f" + colourKey(model, model.effectiveColor(doc, p, static_cast<int>(i)));
    key += "\x1f" + cp.font + "\x1f" + std::to_string(cp.size) + "\x1f" +
           std::to_string(cp.weight) + "\x1f" + std::to_string(cp.italic);
    if (const XRef* x = model.get<XRef>(ps.ranged, Kind::XRef)) key += "\x1fxref " + x->name;
    return key;
}

DocumentChanges compareDocuments(const Model& beforeModel, const Document& before,
                                 const Model& afterModel, const Document& after) {
    DocumentChanges changes;
    Side a(beforeModel, before, &changes.before);
    Side b(afterModel, after, &changes.after);
    size_t i = 0, j = 0;
    for (auto [x, y] : matchSequences(a.whole, b.whole)) {
        // Handles the gap before each match. After (0,0), a match (3,2) leaves paragraphs 1..3
        // against 1..2: the two at index 1 are compared, and paragraph 2 of the earlier version is
        // marked whole.
        compareStretch(a, i, x, b, j, y);
        i = x + 1;
        j = y + 1;
    }
    // The paragraphs after the last match; with no match at all, this covers both documents
    // entirely.
    compareStretch(a, i, a.order.size(), b, j, b.order.size());
    compareDefinitions(a, b);
    return changes;
}

}  // namespace hostsim::render
