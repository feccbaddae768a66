// Searching a document in search order: plain text (parameter 1, wrapping with 15 = 1) and runs
// of character tags (parameter 13). Text never matches across a variable, whose text is shown in
// the document; the invisible anchors of markers, footnotes, frames and tables inside a hit are
// passed over, so that the hit's range holds them. A hit always begins and ends at a character.
#include <algorithm>
#include <set>

#include "hostsim/services/services.h"

namespace hostsim::svc {
namespace {

struct Query {
    std::u32string text;
    std::set<std::string> tags;
    bool byTags = false;
    bool wrap = false;
};

int32_t parse(const VsPropertyList* params, Query* q) {
    if (!params || (params->len && !params->val)) return err::kBadParam;
    bool haveText = false;
    for (uint32_t i = 0; i < params->len; ++i) {
        const VsPropVal& v = params->val[i];
        if (v.prop == 1) {
            if (v.value.kind != VS_VAL_STRING || !v.value.sval) return err::kBadParam;
            if (!decodeUtf8(v.value.sval, &q->text) || q->text.empty()) return err::kBadParam;
            haveText = true;
        } else if (v.prop == 15) {
            if (v.value.kind != VS_VAL_INT) return err::kBadParam;
            q->wrap = v.value.ival == 1;
        } else if (v.prop == 13) {
            if (v.value.kind != VS_VAL_STRINGS) return err::kBadParam;
            for (uint32_t k = 0; k < v.value.ssval.len; ++k)
                if (v.value.ssval.val && v.value.ssval.val[k]) q->tags.insert(v.value.ssval.val[k]);
            q->byTags = true;
        }
    }
    if (haveText == q->byTags) return err::kBadParam;  // exactly one kind of search
    return 0;
}

// An anchor that the text search passes over inside a hit: every anchored object but a variable.
bool invisibleAnchor(const Model& m, VsObjectId anchor) {
    if (!anchor) return false;
    const Object* o = m.find(anchor);
    return o && o->kind != Kind::Var;
}

// The first hit in p that begins at or after `from` (and before `before`); -1 none. The anchors
// are read in order beside the characters, a cursor for the start and one for the match.
int textHit(const Model& m, const Paragraph& p, const std::u32string& text, int from, int before,
            int* end) {
    int n = static_cast<int>(p.pos.size()), len = static_cast<int>(text.size());
    const Positions::AnchorList& anchors = p.pos.anchors();
    auto anchorAt = [&](size_t& cursor, int at) -> VsObjectId {
        while (cursor < anchors.size() && anchors[cursor].at < static_cast<uint32_t>(at)) ++cursor;
        return cursor < anchors.size() && anchors[cursor].at == static_cast<uint32_t>(at)
                   ? anchors[cursor].id
                   : 0;
    };
    const int first = std::max(from, 0);
    size_t startCursor = static_cast<size_t>(
        std::lower_bound(anchors.begin(), anchors.end(), static_cast<uint32_t>(first),
                         [](const Positions::Anchor& a, uint32_t at) { return a.at < at; }) -
        anchors.begin());
    const int limit = std::min(n, before);
    for (int i = first; i < limit; ++i) {
        // A hit begins at its first character: the positions before the next one are no start.
        i = static_cast<int>(
            p.pos.findChar(text[0], static_cast<size_t>(i), static_cast<size_t>(limit)));
        if (i >= limit) break;
        int k = 0, at = i;
        anchorAt(startCursor, i);
        size_t cursor = startCursor;
        while (k < len && at < n) {
            VsObjectId a = anchorAt(cursor, at);
            if (k > 0 && invisibleAnchor(m, a)) {
                ++at;
                continue;
            }
            if (a || p.pos.ch(at) != text[k]) break;
            ++k;
            ++at;
        }
        if (k == len) {
            *end = at;
            return i;
        }
    }
    return -1;
}

// tagged[s]: whether style s of the document has one of the tags sought.
int tagHit(const Paragraph& p, const std::vector<bool>& tagged, int from, int before, int* end) {
    const int n = static_cast<int>(p.pos.size());
    // A paragraph none of whose styles has a tag sought (most) has no hit: its positions need
    // no look.
    if (!p.pos.anyStyle([&](uint32_t style) { return style < tagged.size() && tagged[style]; })) return -1;
    auto carries = [&](const Pos& pos) { return !pos.anchor && tagged[pos.style]; };
    // One pass over the positions: a run that began before the start is not a new hit.
    auto at = p.pos.begin();
    for (int i = 0; i < n && i < before;) {
        if (!carries(*at)) {
            ++i;
            ++at;
            continue;
        }
        const int start = i;
        for (; i < n && carries(*at); ++i) ++at;
        if (start >= from) {
            *end = i;
            return start;
        }
    }
    return -1;
}

}  // namespace

int32_t find(Host& h, VsObjectId doc, const VsTextLoc& start, const VsPropertyList* params,
             VsTextRange* out) {
    h.ensureLoaded(doc);
    Document* d = h.model().doc(doc);
    if (!d) return err::kInvalidDoc;
    Query q;
    if (int32_t e = parse(params, &q)) return e;
    Place at;
    if (int32_t e = resolve(h, *d, start, &at)) return e;
    // The search order is kept with the document; the search begins at its start paragraph.
    long index = h.model().searchIndex(*d, at.pgf->id);
    if (index < 0) return err::kInvalidObj;
    const std::vector<VsObjectId>& order = h.model().searchOrder(*d);
    // The tags are looked up once for each style, not at each position.
    std::vector<bool> tagged;
    if (q.byTags)
        for (const CharProps& style : d->styles) tagged.push_back(q.tags.count(style.tag) > 0);
    size_t first = static_cast<size_t>(index);
    auto hitIn = [&](size_t index, int from, int before, VsTextRange* r) {
        const Paragraph* p = h.model().pgf(order[index]);
        int end = 0;
        int b = q.byTags ? tagHit(*p, tagged, from, before, &end)
                         : textHit(h.model(), *p, q.text, from, before, &end);
        if (b < 0) return false;
        *r = {{p->id, b}, {p->id, end}};
        return true;
    };
    VsTextRange r{};
    for (size_t i = first; i < order.size(); ++i)
        if (hitIn(i, i == first ? at.offset : 0, INT32_MAX, &r)) {
            *out = r;
            return 0;
        }
    if (q.wrap)
        for (size_t i = 0; i <= first; ++i)
            if (hitIn(i, 0, i == first ? at.offset : INT32_MAX, &r)) {
                *out = r;
                return 0;
            }
    *out = VsTextRange{};
    return err::kNotFound;
}

}  // namespace hostsim::svc
