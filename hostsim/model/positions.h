// The positions of a paragraph, held compactly: each position is a character or an anchored
// object, with the cross-reference whose range covers it and its style.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "client/host/abi.h"
#include "hostsim/model/char_store.h"
#include "hostsim/model/small_vector.h"

namespace hostsim {

// One position of a paragraph: a character, or an anchored object (variable, marker, footnote,
// frame, table), each occupying exactly one position.
struct Pos {
    char32_t ch = 0;
    VsObjectId anchor = 0;
    VsObjectId ranged = 0;  // the cross-reference whose range covers this character
    uint32_t style = 0;     // index into Document::styles
    bool operator==(const Pos&) const = default;
};

// A value for each position, kept as runs: a run holds from its start to the next run's start.
// Positions before the first run hold 0; no two neighbouring runs hold the same value.
class Runs {
  public:
    struct Run {
        uint32_t start = 0, value = 0;
        bool operator==(const Run&) const = default;
    };
    uint32_t at(size_t i) const;
    // Whether position n (the next to come) would go on the last run.
    bool continues(uint32_t value) const {
        return (runs_.empty() ? 0 : runs_.back().value) == value;
    }
    // The number of runs that start at or before position i.
    size_t runsUpTo(size_t i) const;
    // Held in place up to this many (most paragraphs have a run or two).
    static constexpr size_t kInPlace = 2;
    using List = SmallVector<Run, kInPlace>;
    const List& runs() const { return runs_; }
    // Position n (the last of n + 1) holds value.
    void append(size_t n, uint32_t value) {
        if ((runs_.empty() ? 0 : runs_.back().value) != value)
            runs_.push_back({static_cast<uint32_t>(n), value});
    }
    // Positions [from, to) of n hold value.
    void assign(size_t from, size_t to, uint32_t value, size_t n);
    // Room for count positions at `at`, holding what the position before holds (0 at the front).
    void open(size_t at, size_t count);
    // Positions [from, to) of n go.
    void remove(size_t from, size_t to, size_t n);
    void clear() { runs_.clear(); }
    void shrink_to_fit() { runs_.shrink_to_fit(); }
    bool operator==(const Runs&) const = default;

  private:
    static void put(List& out, size_t start, uint32_t value);
    List runs_;
};

// Reads like a vector of Pos: size(), [i], range-for, insert, erase and push_back. Elements are
// answered by value; a position is changed with set (or setStyle, setRanged). Characters take
// one byte each while all are below U+0100, two below U+10000, else four; anchors are kept beside
// them as (position, object) pairs, cross-reference ranges and styles as runs.
class Positions {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Pos;
        using difference_type = std::ptrdiff_t;
        using pointer = const Pos*;
        using reference = Pos;
        const_iterator() = default;
        const_iterator(const Positions* p, size_t i) : p_(p) { seek(i); }
        Pos operator*() const {
            const auto& styles = p_->styles_.runs();
            const auto& ranged = p_->ranged_.runs();
            const auto& anchors = p_->anchors_;
            return {p_->ch(i_),
                    anchor_ < anchors.size() && anchors[anchor_].at == i_ ? anchors[anchor_].id : 0,
                    ranged_ ? ranged[ranged_ - 1].value : 0, style_ ? styles[style_ - 1].value : 0};
        }
        Pos operator[](difference_type k) const { return (*p_)[i_ + k]; }
        size_t index() const { return i_; }
        // The first position after this one at which an anchor stands or a style or range run
        // begins (size() when none): the positions before it are characters of this one's style
        // and range.
        size_t sameUntil() const {
            const auto& styles = p_->styles_.runs();
            const auto& ranged = p_->ranged_.runs();
            const auto& anchors = p_->anchors_;
            size_t until = p_->size();
            if (style_ < styles.size()) until = std::min<size_t>(until, styles[style_].start);
            if (ranged_ < ranged.size()) until = std::min<size_t>(until, ranged[ranged_].start);
            size_t a = anchor_ < anchors.size() && anchors[anchor_].at <= i_ ? anchor_ + 1 : anchor_;
            if (a < anchors.size()) until = std::min<size_t>(until, anchors[a].at);
            return until;
        }
        const_iterator& operator++() {
            ++i_;
            const auto& styles = p_->styles_.runs();
            const auto& ranged = p_->ranged_.runs();
            const auto& anchors = p_->anchors_;
            while (style_ < styles.size() && styles[style_].start <= i_) ++style_;
            while (ranged_ < ranged.size() && ranged[ranged_].start <= i_) ++ranged_;
            while (anchor_ < anchors.size() && anchors[anchor_].at < i_) ++anchor_;
            return *this;
        }
        const_iterator& operator--();
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --*this;
            return was;
        }
        const_iterator& operator+=(difference_type k) {
            seek(i_ + k);
            return *this;
        }
        const_iterator& operator-=(difference_type k) { return *this += -k; }
        const_iterator operator+(difference_type k) const { return {p_, i_ + k}; }
        const_iterator operator-(difference_type k) const { return {p_, i_ - k}; }
        friend const_iterator operator+(difference_type k, const const_iterator& it) {
            return it + k;
        }
        difference_type operator-(const const_iterator& o) const {
            return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        auto operator<=>(const const_iterator& o) const { return i_ <=> o.i_; }

      private:
        void seek(size_t i);
        const Positions* p_ = nullptr;
        size_t i_ = 0;
        // Where position i_ stands among the style runs, the range runs and the anchors: the
        // number of runs starting at or before it, and the number of anchors before it.
        size_t style_ = 0, ranged_ = 0, anchor_ = 0;
    };
    using iterator = const_iterator;
    using value_type = Pos;

    Positions() = default;
    // A copy has a stamp of its own; a move takes the stamp with the positions.
    Positions(const Positions& o);
    Positions(Positions&& o) noexcept;
    Positions& operator=(const Positions& o);
    Positions& operator=(Positions&& o) noexcept;
    Positions(std::initializer_list<Pos> list) { insert(end(), list.begin(), list.end()); }
    template <class It>
    Positions(It first, It last) {
        insert(end(), first, last);
    }

    size_t size() const { return chars_.size() >> shift_; }
    bool empty() const { return chars_.empty(); }
    Pos operator[](size_t i) const { return {ch(i), anchor(i), ranged(i), style(i)}; }
    Pos front() const { return (*this)[0]; }
    Pos back() const { return (*this)[size() - 1]; }
    char32_t ch(size_t i) const { return charAt(chars_.data(), shift_, i); }
    // The first position in [from, to) that holds the character c; `to` when none does.
    size_t findChar(char32_t c, size_t from, size_t to) const;
    VsObjectId anchor(size_t i) const;
    VsObjectId ranged(size_t i) const { return ranged_.at(i); }
    uint32_t style(size_t i) const { return styles_.at(i); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void set(size_t i, const Pos& p);
    void setStyle(size_t i, uint32_t style) { setStyles(i, i + 1, style); }
    // Positions [from, to) take the style.
    void setStyles(size_t from, size_t to, uint32_t style) {
        touch();
        styles_.assign(from, to, style, size());
    }
    void setRanged(size_t i, VsObjectId ranged) {
        touch();
        ranged_.assign(i, i + 1, ranged, size());
    }
    void push_back(const Pos& p) {
        touch();
        // Most positions are one more character like the one before.
        if (shift_ == 0 && p.ch < 0x100 && !p.anchor && styles_.continues(p.style) &&
            ranged_.continues(p.ranged))
            chars_.push_back(static_cast<uint8_t>(p.ch));
        else
            pushAny(p);
    }
    // Characters below U+0100 at the end, one a byte, all in that style and range.
    void appendNarrow(const char* chars, size_t count, uint32_t style, VsObjectId ranged);
    const_iterator insert(const_iterator at, const Pos& p) { return insert(at, &p, &p + 1); }
    template <class It>
    const_iterator insert(const_iterator at, It first, It last) {
        touch();
        size_t where = at.index();
        if (where == size()) {
            // At the end: read one by one (the source may be these positions themselves).
            size_t n = static_cast<size_t>(std::distance(first, last));
            for (size_t k = 0; k < n; ++k, ++first) push_back(*first);
        } else {
            std::vector<Pos> added(first, last);
            insertAt(where, added.data(), added.size());
        }
        return {this, where};
    }
    const_iterator erase(const_iterator first, const_iterator last);
    const_iterator erase(const_iterator at) { return erase(at, at + 1); }
    void clear();
    // Where the characters lie, for a reader that asks for them early (prefetch).
    const void* charData() const { return chars_.data(); }
    // Room for n characters (of the width the positions have now).
    void reserve(size_t n) {
        touch();
        chars_.reserve(n << shift_);
    }
    void shrink_to_fit();
    // The characters' bytes come from this pool from now on (a paragraph's, from its model's).
    void usePool(ObjectPool* pool) { chars_.usePool(pool); }
    void swap(Positions& o) noexcept;
    bool operator==(const Positions& o) const;

    // The anchored objects, by position.
    struct Anchor {
        uint32_t at = 0;
        VsObjectId id = 0;
        bool operator==(const Anchor&) const = default;
    };
    using AnchorList = SmallVector<Anchor, 2>;  // most paragraphs have an anchor or two
    const AnchorList& anchors() const { return anchors_; }
    const Runs::List& rangedRuns() const { return ranged_.runs(); }
    // Whether any position has a style that pred takes.
    template <class Pred>
    bool anyStyle(Pred pred) const {
        const auto& runs = styles_.runs();
        if (!empty() && (runs.empty() || runs.front().start > 0) && pred(uint32_t{0})) return true;
        for (const Runs::Run& r : runs)
            if (pred(r.value)) return true;
        return false;
    }
    // A 64-bit hash of the positions: equal positions hash alike, whatever was done to them.
    uint64_t hash() const;
    // Tells these positions as they are now from what they were before any change: every
    // method that changes them (and a copy) gives them a stamp no positions in the process had,
    // a move or a swap takes it along with them. Equal stamps are equal positions; equal
    // positions may have different stamps (hash them then).
    struct Stamp {
        uint64_t object = 0, version = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const { return {object_, version_}; }

  private:
    friend class const_iterator;
    void insertAt(size_t where, const Pos* added, size_t count);
    static char32_t charAt(const uint8_t* chars, unsigned shift, size_t i) {
        const uint8_t* at = chars + (i << shift);
        if (shift == 0) return *at;
        if (shift == 1) {
            uint16_t c;
            std::memcpy(&c, at, 2);
            return c;
        }
        char32_t c;
        std::memcpy(&c, at, 4);
        return c;
    }
    void pushAny(const Pos& p);
    // Characters of 1 << shift bytes from now on.
    void reshape(unsigned shift);
    // The fewest bytes a character again, after some went.
    void narrow();
    void putChar(size_t i, char32_t c);
    static unsigned shiftFor(char32_t c) { return c < 0x100 ? 0 : c < 0x10000 ? 1 : 2; }

    // 1 << shift_ bytes a character, in the machine's order; always the fewest that hold them
    // all, so that equal positions are equal bytes.
    CharStore chars_;
    AnchorList anchors_;  // by position
    Runs styles_, ranged_;
    uint8_t shift_ = 0;
    // The stamp: a number from a process-wide counter, taken by the first change (0 for
    // positions empty since made or moved from, which need none) and by a copy; and the changes
    // made since, counted by every changing method.
    static uint64_t freshObject();
    // Empty, as made (what a move leaves behind).
    void forget();
    void touch() {
        if (!object_) object_ = freshObject();
        ++version_;
    }
    uint64_t object_ = 0, version_ = 0;
};

}  // namespace hostsim
