#include "hostsim/model/positions.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "hostsim/hash.h"

namespace hostsim {

// ---- Runs ----

size_t Runs::runsUpTo(size_t i) const {
    // Most paragraphs have a run or two: a short walk beats the search.
    if (runs_.size() <= 4) {
        size_t k = 0;
        while (k < runs_.size() && runs_[k].start <= i) ++k;
        return k;
    }
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                               [](size_t pos, const Run& r) { return pos < r.start; });
    return static_cast<size_t>(it - runs_.begin());
}

// A value holds from its run's start until the next run begins, and positions before the first run
// read as 0. With runs {3:7} and {6:5}, at(4) is 7 and at(2) is 0.
uint32_t Runs::at(size_t i) const {
    size_t k = runsUpTo(i);
    return k ? runs_[k - 1].value : 0;
}

void Runs::put(List& out, size_t start, uint32_t value) {
    while (!out.empty() && out.back().start >= start) out.pop_back();
    // A run that repeats the value before it, or a leading 0, is not stored, so neighbouring runs
    // always differ after a rebuild.
    if ((out.empty() ? 0 : out.back().value) != value)
        out.push_back({static_cast<uint32_t>(start), value});
}

void Runs::assign(size_t from, size_t to, uint32_t value, size_t n) {
    if (from >= to) return;
    if (to == from + 1 && at(from) == value) return;
    uint32_t after = to < n ? at(to) : 0;
    // In place: the runs that start in [from, to] give way to at most two (value from `from`,
    // what followed from `to`), and the run after them goes when it holds what comes before it.
    // Only the runs from the edit on move, so that edits going along a paragraph, as a
    // marking's do, cost the same at its end as at its start.
    size_t lo = from ? runsUpTo(from - 1) : 0, hi = runsUpTo(to);
    uint32_t before = lo ? runs_[lo - 1].value : 0;
    Run put[2];
    size_t count = 0;
    if (before != value) put[count++] = {static_cast<uint32_t>(from), value};
    if (to < n && after != value) put[count++] = {static_cast<uint32_t>(to), after};
    uint32_t last = count ? put[count - 1].value : before;
    if (hi < runs_.size() && runs_[hi].value == last) ++hi;
    size_t removed = hi - lo, kept = std::min(count, removed);
    std::copy(put, put + kept, runs_.data() + lo);
    if (removed > count)
        runs_.erase(runs_.begin() + lo + count, runs_.begin() + hi);
    else if (count > removed)
        runs_.insert(runs_.begin() + lo + removed, put + removed, put + count);
}

// Only makes room: the opened positions read as the run before them, or 0, until assign() gives
// them values.
void Runs::open(size_t at, size_t count) {
    for (Run& r : runs_)
        if (r.start >= at) r.start += static_cast<uint32_t>(count);
}

// Here n is the count before the removal. From {0:5}, {3:7}, {6:5}, remove(3, 6, 10) finds after =
// 5, which put() merges into the first run, leaving {0:5}.
void Runs::remove(size_t from, size_t to, size_t n) {
    if (from >= to) return;
    uint32_t after = to < n ? at(to) : 0;
    List out;
    out.reserve(runs_.size() + 1);
    size_t k = 0;
    for (; k < runs_.size() && runs_[k].start < from; ++k) out.push_back(runs_[k]);
    if (to < n) put(out, from, after);
    for (; k < runs_.size(); ++k)
        if (runs_[k].start > to) put(out, runs_[k].start - (to - from), runs_[k].value);
    runs_ = std::move(out);
}

// ---- Positions ----

VsObjectId Positions::anchor(size_t i) const {
    if (anchors_.size() <= 8) {  // a short walk beats the search
        for (const Anchor& a : anchors_) {
            if (a.at == i) return a.id;
            if (a.at > i) break;
        }
        return 0;
    }
    auto it = std::lower_bound(anchors_.begin(), anchors_.end(), i,
                               [](const Anchor& a, size_t pos) { return a.at < pos; });
    return it != anchors_.end() && it->at == i ? it->id : 0;
}

// The width must already fit c, as a larger value is cut to its low bytes; callers widen with
// reshape() first.
void Positions::putChar(size_t i, char32_t c) {
    uint8_t* at = chars_.data() + (i << shift_);
    if (shift_ == 0) {
        *at = static_cast<uint8_t>(c);
    } else if (shift_ == 1) {
        uint16_t narrow = static_cast<uint16_t>(c);
        std::memcpy(at, &narrow, 2);
    } else {
        std::memcpy(at, &c, 4);
    }
}

void Positions::reshape(unsigned shift) {
    size_t n = size();
    CharStore was(chars_.pool());
    was.resize(n << shift);
    // From here was holds the old bytes, still laid out at the old width, which is kept in from
    // for reading them back.
    was.swap(chars_);
    unsigned from = shift_;
    shift_ = static_cast<uint8_t>(shift);
    for (size_t i = 0; i < n; ++i) putChar(i, charAt(was.data(), from, i));
}

// Answers the index of the first match in [from, to), or to, cut down to size(), when there is
// none.
size_t Positions::findChar(char32_t c, size_t from, size_t to) const {
    to = std::min(to, size());
    if (from >= to) return to;
    if (shift_ == 0) {
        // memchr compares only the low byte, so without this test a search for 0x141 would stop at
        // 0x41.
        if (c >= 0x100) return to;
        const uint8_t* at = chars_.data();
        const void* hit = std::memchr(at + from, static_cast<int>(c), to - from);
        return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - at) : to;
    }
    for (size_t i = from; i < to; ++i)
        if (charAt(chars_.data(), shift_, i) == c) return i;
    return to;
}

void Positions::narrow() {
    unsigned need = 0;
    // Stops at the first character that needs the present width, since nothing can be gained after
    // that.
    for (size_t i = 0, n = size(); i < n && need < shift_; ++i)
        need = std::max(need, shiftFor(ch(i)));
    if (need < shift_) reshape(need);
}

void Positions::pushAny(const Pos& p) {
    size_t i = size();
    if (shiftFor(p.ch) > shift_) reshape(shiftFor(p.ch));
    if (shift_ == 0) {
        chars_.push_back(static_cast<uint8_t>(p.ch));
    } else {
        chars_.resize(chars_.size() + (size_t{1} << shift_));
        putChar(i, p.ch);
    }
    // The new index is above all earlier ones, so appending keeps the anchors sorted.
    if (p.anchor) anchors_.push_back({static_cast<uint32_t>(i), p.anchor});
    styles_.append(i, p.style);
    ranged_.append(i, p.ranged);
}

uint64_t Positions::freshObject() {
    // Each thread takes its numbers from the process-wide counter a block at a time: a load
    // copies thousands of positions, and an atomic step for each costs more than the copy.
    static std::atomic<uint64_t> next{1};
    constexpr uint64_t kBlock = 4096;
    thread_local uint64_t at = 0, end = 0;
    // Both start at 0, so a thread's first call fetches a block: the first thread gets 1 to 4096,
    // the next block begins at 4097. Zero is never given out and marks contents without a number.
    // Relaxed order is enough because only uniqueness matters.
    if (at == end) {
        at = next.fetch_add(kBlock, std::memory_order_relaxed);
        end = at + kBlock;
    }
    return at++;
}

// The copy can change apart from its source, so it must not share the source's number; a source
// without one passes on 0.
Positions::Positions(const Positions& o)
    : chars_(o.chars_), anchors_(o.anchors_), styles_(o.styles_), ranged_(o.ranged_),
      shift_(o.shift_), object_(o.object_ ? freshObject() : 0) {}

Positions::Positions(Positions&& o) noexcept
    : chars_(std::move(o.chars_)), anchors_(std::move(o.anchors_)),
      styles_(std::move(o.styles_)), ranged_(std::move(o.ranged_)), shift_(o.shift_),
      object_(o.object_), version_(o.version_) {
    // The number and version now belong to the new object. The source must drop them, or two
    // objects would answer to the same pair.
    o.forget();
}

Positions& Positions::operator=(const Positions& o) {
    if (this != &o) {
        chars_ = o.chars_;
        anchors_ = o.anchors_;
        styles_ = o.styles_;
        ranged_ = o.ranged_;
        shift_ = o.shift_;
        // The old number stood for the contents just replaced, so the version can start again from
        // 0 under a new one.
        object_ = freshObject();
        version_ = 0;
    }
    return *this;
}

Positions& Positions::operator=(Positions&& o) noexcept {
    if (this != &o) {
        chars_ = std::move(o.chars_);
        anchors_ = std::move(o.anchors_);
        styles_ = std::move(o.styles_);
        ranged_ = std::move(o.ranged_);
        shift_ = o.shift_;
        object_ = o.object_;
        version_ = o.version_;
        o.forget();
    }
    return *this;
}

void Positions::forget() {
    chars_.clear();
    anchors_.clear();
    styles_.clear();
    ranged_.clear();
    shift_ = 0;
    object_ = 0;
    version_ = 0;
}

// Appends count one-byte characters that share one style and one ranged value and have no anchors.
// A run lasts until the next begins, so a single append at n covers them all.
void Positions::appendNarrow(const char* chars, size_t count, uint32_t style, VsObjectId ranged) {
    touch();
    if (count == 0) return;
    size_t n = size();
    if (shift_ == 0) {
        chars_.append(chars, count);
    } else {
        chars_.resize((n + count) << shift_);
        // Through unsigned char, because a signed char 0xE9 would be sign-extended and stored as
        // 0xFFE9 at two bytes.
        for (size_t k = 0; k < count; ++k) putChar(n + k, static_cast<unsigned char>(chars[k]));
    }
    styles_.append(n, style);
    ranged_.append(n, ranged);
}

void Positions::set(size_t i, const Pos& p) {
    touch();
    // Asked before the overwrite: only replacing a character that needed the full width can let
    // the whole store narrow, so other writes are spared the scan.
    bool wasWide = shiftFor(ch(i)) == shift_ && shift_ > 0;
    if (shiftFor(p.ch) > shift_) reshape(shiftFor(p.ch));
    putChar(i, p.ch);
    if (wasWide && shiftFor(p.ch) < shift_) narrow();
    // The list holds no entry for a position without an anchor, so setting 0 erases an existing
    // entry, and a new anchor goes in at its sorted place.
    auto it = std::lower_bound(anchors_.begin(), anchors_.end(), i,
                               [](const Anchor& a, size_t pos) { return a.at < pos; });
    bool there = it != anchors_.end() && it->at == i;
    if (p.anchor && there)
        it->id = p.anchor;
    else if (p.anchor)
        anchors_.insert(it, {static_cast<uint32_t>(i), p.anchor});
    else if (there)
        anchors_.erase(it);
    setStyle(i, p.style);
    setRanged(i, p.ranged);
}

void Positions::insertAt(size_t where, const Pos* added, size_t count) {
    touch();
    if (count == 0) return;
    unsigned shift = shift_;
    // The widest added character decides the width up front, so the store is reshaped at most once
    // and before any offset is computed.
    for (size_t k = 0; k < count; ++k) shift = std::max(shift, shiftFor(added[k].ch));
    if (shift > shift_) reshape(shift);
    size_t n = size();
    chars_.insertZeros(where << shift_, count << shift_);
    for (size_t k = 0; k < count; ++k) putChar(where + k, added[k].ch);
    auto it = std::lower_bound(anchors_.begin(), anchors_.end(), where,
                               [](const Anchor& a, size_t pos) { return a.at < pos; });
    // Anchors at or past where move up first, then the new ones fit in the gap. With anchors at 2
    // and 5, inserting three positions at 5 gives 2 and 8, with 5 to 7 free for the new ones.
    for (auto later = it; later != anchors_.end(); ++later)
        later->at += static_cast<uint32_t>(count);
    AnchorList fresh;
    for (size_t k = 0; k < count; ++k)
        if (added[k].anchor) fresh.push_back({static_cast<uint32_t>(where + k), added[k].anchor});
    anchors_.insert(it, fresh.begin(), fresh.end());
    styles_.open(where, count);
    ranged_.open(where, count);
    // assign() compares against the count after the insertion; with the old count, a stretch
    // ending near the end could lose the value that follows it.
    n += count;
    // Each stretch of equal values goes in at once.
    for (size_t k = 0; k < count;) {
        size_t e = k + 1;
        while (e < count && added[e].style == added[k].style) ++e;
        styles_.assign(where + k, where + e, added[k].style, n);
        k = e;
    }
    for (size_t k = 0; k < count;) {
        size_t e = k + 1;
        while (e < count && added[e].ranged == added[k].ranged) ++e;
        ranged_.assign(where + k, where + e, added[k].ranged, n);
        k = e;
    }
}

// An end past the last position is cut back, and an empty range changes no column. Anchors inside
// the range go and later ones move down: erasing [3, 6) takes an anchor from 8 to 5.
Positions::const_iterator Positions::erase(const_iterator first, const_iterator last) {
    touch();
    size_t from = first.index(), to = std::min(last.index(), size());
    if (from >= to) return {this, from};
    // Taken before the characters go, since Runs::remove() needs the old count.
    size_t n = size();
    chars_.erase(from << shift_, to << shift_);
    anchors_.erase(std::remove_if(anchors_.begin(), anchors_.end(),
                                  [&](const Anchor& a) { return a.at >= from && a.at < to; }),
                   anchors_.end());
    for (Anchor& a : anchors_)
        if (a.at >= to) a.at -= static_cast<uint32_t>(to - from);
    styles_.remove(from, to, n);
    ranged_.remove(from, to, n);
    if (shift_) narrow();
    return {this, from};
}

// Empties the contents in place, so object_ and version_ are not zeroed here as they are in
// forget().
void Positions::clear() {
    touch();
    chars_.clear();
    anchors_.clear();
    styles_.clear();
    ranged_.clear();
    shift_ = 0;
}

void Positions::shrink_to_fit() {
    touch();
    chars_.shrink_to_fit();
    anchors_.shrink_to_fit();
    styles_.shrink_to_fit();
    ranged_.shrink_to_fit();
}

// Each number and version follows its contents to the other side, so both pairs still describe
// what they did before.
void Positions::swap(Positions& o) noexcept {
    chars_.swap(o.chars_);
    anchors_.swap(o.anchors_);
    std::swap(styles_, o.styles_);
    std::swap(ranged_, o.ranged_);
    std::swap(shift_, o.shift_);
    std::swap(object_, o.object_);
    std::swap(version_, o.version_);
}

// Compares the columns directly, without decoding positions. object_ and version_ are left out, so
// a copy equals its source.
bool Positions::operator==(const Positions& o) const {
    return shift_ == o.shift_ && chars_ == o.chars_ && anchors_ == o.anchors_ &&
           styles_ == o.styles_ && ranged_ == o.ranged_;
}

// Hashed as bytes: no padding inside.
static_assert(sizeof(Positions::Anchor) == 8 && sizeof(Runs::Run) == 8);
// On 64-bit machines two anchors or runs in place take the room of a std::vector: a paragraph is
// no larger for them.
static_assert(sizeof(void*) < 8 ||
              (sizeof(Positions::AnchorList) <= sizeof(std::vector<Positions::Anchor>) &&
               sizeof(Runs) <= sizeof(std::vector<Runs::Run>)));

namespace {

// Words folded through a 128-bit product, as in wyhash.
using hash::kSeed;
using hash::mum;

// Takes 32 bytes a round, then 16, then a tail of 0 to 15. For 90 bytes that is two rounds of 32,
// one of 16, and a tail of 10, split as 8 in a and 2 in b. Words are read in the machine's byte
// order, so the result depends on it.
uint64_t mix(uint64_t h, const void* data, size_t bytes) {
    const auto* at = static_cast<const uint8_t*>(data);
    size_t left = bytes;
    if (left >= 32) {
        // Two chains side by side, each a product's wait shorter (the characters of a long
        // paragraph are hashed as each is read).
        uint64_t other = h ^ kSeed[2];
        for (; left >= 32; at += 32, left -= 32) {
            uint64_t a, b, c, d;
            std::memcpy(&a, at, 8);
            std::memcpy(&b, at + 8, 8);
            std::memcpy(&c, at + 16, 8);
            std::memcpy(&d, at + 24, 8);
            h = mum(h ^ a ^ kSeed[0], b ^ kSeed[1]);
            other = mum(other ^ c ^ kSeed[0], d ^ kSeed[1]);
        }
        h = mum(h ^ kSeed[2], other ^ kSeed[0]);
    }
    for (; left >= 16; at += 16, left -= 16) {
        uint64_t a, b;
        std::memcpy(&a, at, 8);
        std::memcpy(&b, at + 8, 8);
        h = mum(h ^ a ^ kSeed[0], b ^ kSeed[1]);
    }
    uint64_t a = 0, b = 0;
    // An empty column may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (left) std::memcpy(&a, at, std::min<size_t>(left, 8));
    if (left > 8) std::memcpy(&b, at + 8, left - 8);
    // The tail is padded with zeros, so the length is folded in to tell three zero bytes from
    // four.
    return mum(h ^ a ^ kSeed[2], b ^ kSeed[1] ^ (bytes << 1 | 1));
}

}  // namespace

uint64_t Positions::hash() const {
    // Each column's hash seeds the next. The width goes in first because the same bytes mean
    // different text at different widths: 41 42 is two characters at one byte each, but one at two
    // bytes.
    uint64_t h = mix(kSeed[0] ^ shift_, chars_.data(), chars_.size());
    h = mix(h, anchors_.data(), anchors_.size() * sizeof(Anchor));
    h = mix(h, styles_.runs().data(), styles_.runs().size() * sizeof(Runs::Run));
    return mix(h, ranged_.runs().data(), ranged_.runs().size() * sizeof(Runs::Run));
}

// ---- const_iterator ----

void Positions::const_iterator::seek(size_t i) {
    i_ = i;
    if (!p_) return;
    if (i >= p_->size()) {  // the end: every run and anchor lies before it
        style_ = p_->styles_.runs().size();
        ranged_ = p_->ranged_.runs().size();
        anchor_ = p_->anchors_.size();
        return;
    }
    // style_ and ranged_ count the runs starting at or before i, so the current run is the one
    // before the cursor. anchor_ is the index of the first anchor at or past i.
    style_ = p_->styles_.runsUpTo(i);
    ranged_ = p_->ranged_.runsUpTo(i);
    const auto& anchors = p_->anchors_;
    anchor_ = static_cast<size_t>(
        std::lower_bound(anchors.begin(), anchors.end(), i,
                         [](const Anchor& a, size_t pos) { return a.at < pos; }) -
        anchors.begin());
}

// Steps the cursors back to what seek() would give for the new index, without searching. Stepping
// from 5 to 4 with an anchor at 4 moves anchor_ back onto it. The iterator must belong to a
// sequence and not stand at 0, where i_ would wrap.
Positions::const_iterator& Positions::const_iterator::operator--() {
    --i_;
    const auto& styles = p_->styles_.runs();
    const auto& ranged = p_->ranged_.runs();
    const auto& anchors = p_->anchors_;
    while (style_ > 0 && styles[style_ - 1].start > i_) --style_;
    while (ranged_ > 0 && ranged[ranged_ - 1].start > i_) --ranged_;
    while (anchor_ > 0 && anchors[anchor_ - 1].at >= i_) --anchor_;
    return *this;
}

}  // namespace hostsim
