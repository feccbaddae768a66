// A hash map from texts to values, for the ids and names of a large list or file: entries in one
// vector in the order they came, found through a table of slots (open addressing, linear
// probing), so that an entry costs no allocation of its own and a key is never copied.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace hostsim::xliff {

// The texts a key views must outlive the map.
template <class V>
class ViewMap {
  public:
    // Room for n entries before the table grows.
    void reserve(size_t n) {
        if (n * 2 > slots_.size()) rehash(n * 2);
        entries_.reserve(n);
    }

    // The entry of key, made with `value` when there is none; second: whether it was made.
    std::pair<V*, bool> emplace(std::string_view key, V value) {
        if ((entries_.size() + 1) * 2 > slots_.size()) rehash((entries_.size() + 1) * 2);
        uint64_t hash = std::hash<std::string_view>()(key);
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            uint64_t slot = slots_[i];
            if (slot == 0) {
                entries_.emplace_back(key, std::move(value));
                slots_[i] = tagOf(hash) | entries_.size();
                return {&entries_.back().second, true};
            }
            if ((slot & kTagMask) == tagOf(hash)) {
                auto& entry = entries_[(slot & kIndexMask) - 1];
                if (entry.first == key) return {&entry.second, false};
            }
        }
    }

    // The value of key; nullptr when the map has none.
    const V* find(std::string_view key) const {
        if (entries_.empty()) return nullptr;
        uint64_t hash = std::hash<std::string_view>()(key);
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            uint64_t slot = slots_[i];
            if (slot == 0) return nullptr;
            if ((slot & kTagMask) == tagOf(hash)) {
                const auto& entry = entries_[(slot & kIndexMask) - 1];
                if (entry.first == key) return &entry.second;
            }
        }
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

  private:
    // A slot: 0 when free, else the entry's index + 1 in its low 32 bits and the high 32 bits of
    // the key's hash above them, so that most keys that only share a slot are told apart
    // without reading the entry.
    static constexpr uint64_t kIndexMask = 0xffffffffu;
    static constexpr uint64_t kTagMask = ~kIndexMask;
    static uint64_t tagOf(uint64_t hash) { return hash & kTagMask; }

    // A table of at least `least` slots (a power of two), the entries entered again.
    void rehash(size_t least) {
        size_t size = 16;
        while (size < least) size *= 2;
        slots_.assign(size, 0);
        size_t mask = size - 1;
        for (size_t e = 0; e < entries_.size(); ++e) {
            uint64_t hash = std::hash<std::string_view>()(entries_[e].first);
            size_t i = hash & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = tagOf(hash) | (e + 1);
        }
    }

    std::vector<uint64_t> slots_;
    std::vector<std::pair<std::string_view, V>> entries_;
};

}  // namespace hostsim::xliff
