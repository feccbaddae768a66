// The bytes of a paragraph's characters, held like a std::vector<uint8_t>, but taken from an
// ObjectPool where the store was given one. A document's paragraphs take theirs from the model's
// pool: loading one then costs no trip to the heap for each paragraph, its characters lie one
// after the other in memory, and they go when the model goes without being given back one by one.
//
// A buffer goes back where it came from, whichever store holds it by then: a move or a swap
// takes the pool along with the bytes. A copy comes from the heap unless it is assigned to a
// store that has a pool. A store given a pool may not outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "hostsim/model/pool.h"

namespace hostsim {

class CharStore {
  public:
    CharStore() = default;
    explicit CharStore(ObjectPool* pool) : pool_(pool) {}
    CharStore(const CharStore& o) { append(o.data_, o.size_); }
    CharStore(CharStore&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
          cap_(std::exchange(o.cap_, 0)), pool_(o.pool_) {}
    CharStore& operator=(const CharStore& o) {
        if (this != &o) {
            size_ = 0;
            append(o.data_, o.size_);
        }
        return *this;
    }
    CharStore& operator=(CharStore&& o) noexcept {
        if (this != &o) {
            free();
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            cap_ = std::exchange(o.cap_, 0);
            pool_ = o.pool_;
        }
        return *this;
    }
    ~CharStore() { free(); }

    // From now on the bytes come from this pool (those held already move there).
    void usePool(ObjectPool* pool) {
        if (pool == pool_) return;
        if (!data_) {
            pool_ = pool;
            return;
        }
        CharStore moved(pool);
        moved.append(data_, size_);
        swap(moved);
    }
    ObjectPool* pool() const { return pool_; }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return cap_; }

    void clear() { size_ = 0; }
    void reserve(size_t n) {
        if (n > cap_) regrow(n);
    }
    void push_back(uint8_t b) {
        if (size_ == cap_) grow(size_ + 1);
        data_[size_++] = b;
    }
    void append(const uint8_t* bytes, size_t n) {
        if (n == 0) return;
        if (size_ + n > cap_) grow(size_ + n);
        std::memcpy(data_ + size_, bytes, n);
        size_ += static_cast<uint32_t>(n);
    }
    void append(const char* bytes, size_t n) { append(reinterpret_cast<const uint8_t*>(bytes), n); }
    // n bytes; those added are 0.
    void resize(size_t n) {
        if (n > cap_) grow(n);
        if (n > size_) std::memset(data_ + size_, 0, n - size_);
        size_ = static_cast<uint32_t>(n);
    }
    // n bytes of 0 at `at`.
    void insertZeros(size_t at, size_t n) {
        if (n == 0) return;
        if (size_ + n > cap_) grow(size_ + n);
        std::memmove(data_ + at + n, data_ + at, size_ - at);
        std::memset(data_ + at, 0, n);
        size_ += static_cast<uint32_t>(n);
    }
    // Bytes [from, to) go.
    void erase(size_t from, size_t to) {
        std::memmove(data_ + from, data_ + to, size_ - to);
        size_ -= static_cast<uint32_t>(to - from);
    }
    void shrink_to_fit() {
        if (size_ == 0) {
            free();
        } else if (size_ < cap_ && ObjectPool::slotBytes(size_) < cap_) {
            regrow(size_);
        }
    }
    void swap(CharStore& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
        std::swap(pool_, o.pool_);
    }
    bool operator==(const CharStore& o) const {
        return size_ == o.size_ && (size_ == 0 || std::memcmp(data_, o.data_, size_) == 0);
    }

  private:
    void grow(size_t need) {
        size_t twice = size_t{cap_} * 2;
        regrow(need > twice ? need : twice);
    }
    // Room for at least n bytes, keeping those held.
    void regrow(size_t n) {
        size_t bytes = ObjectPool::slotBytes(n);  // the whole slot the pool hands out
        auto* fresh = static_cast<uint8_t*>(pool_ ? pool_->allocate(bytes) : ::operator new(bytes));
        if (size_) std::memcpy(fresh, data_, size_);
        free();
        data_ = fresh;
        cap_ = static_cast<uint32_t>(bytes);
    }
    void free() {
        if (!data_) return;
        if (pool_)
            pool_->release(data_, cap_);
        else
            ::operator delete(data_);
        data_ = nullptr;
        cap_ = 0;
    }
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0, cap_ = 0;  // a paragraph holds far fewer than 4 GB of characters
    ObjectPool* pool_ = nullptr;   // where data_ came from and more comes from; none: the heap
};

}  // namespace hostsim
