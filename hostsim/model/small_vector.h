// A vector of plain values that holds its first N in place. Most paragraphs have an anchor or
// two and a style run or two: kept in the paragraph itself, they cost no allocation of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace hostsim {

template <class T, size_t N>
class SmallVector {
    static_assert(std::is_trivially_copyable_v<T> && N > 0);

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() = default;
    SmallVector(const SmallVector& o) { append(o.data(), o.size_); }
    SmallVector(SmallVector&& o) noexcept { take(o); }
    SmallVector& operator=(const SmallVector& o) {
        if (this != &o) {
            size_ = 0;
            append(o.data(), o.size_);
        }
        return *this;
    }
    SmallVector& operator=(SmallVector&& o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~SmallVector() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return cap_; }
    // Whether the values are held in place (no allocation of their own).
    bool inPlace() const { return cap_ == N; }
    T* data() { return inPlace() ? local() : heap_; }
    const T* data() const { return inPlace() ? local() : heap_; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size_ - 1]; }
    const T& back() const { return data()[size_ - 1]; }

    void push_back(const T& v) {
        if (size_ == cap_) {
            T copy = v;  // v may lie in the room about to move
            grow(size_ + 1);
            data()[size_++] = copy;
            return;
        }
        data()[size_++] = v;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    void reserve(size_t n) {
        if (n > cap_) grow(n);
    }
    // Back in place when the values fit, else an allocation of exactly their size.
    void shrink_to_fit() {
        if (inPlace() || size_ == cap_) return;
        SmallVector fitted;
        if (size_ > N) fitted.reallocate(size_);
        fitted.append(data(), size_);
        *this = std::move(fitted);
    }
    iterator insert(const_iterator at, const T& v) { return insert(at, &v, &v + 1); }
    // Values [first, last) before at; they may lie in this vector.
    iterator insert(const_iterator at, const T* first, const T* last) {
        size_t i = static_cast<size_t>(at - data());
        size_t count = static_cast<size_t>(last - first);
        if (count == 0) return data() + i;
        if (first < end() && last > begin()) {
            SmallVector copy;
            copy.append(first, count);
            return insert(data() + i, copy.begin(), copy.end());
        }
        reserve(size_ + count);
        T* d = data();
        std::memmove(static_cast<void*>(d + i + count), d + i, (size_ - i) * sizeof(T));
        std::memcpy(static_cast<void*>(d + i), first, count * sizeof(T));
        size_ += static_cast<uint32_t>(count);
        return d + i;
    }
    iterator erase(const_iterator first, const_iterator last) {
        T* d = data();
        size_t i = static_cast<size_t>(first - d), e = static_cast<size_t>(last - d);
        std::memmove(static_cast<void*>(d + i), d + e, (size_ - e) * sizeof(T));
        size_ -= static_cast<uint32_t>(e - i);
        return d + i;
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    void swap(SmallVector& o) noexcept {
        SmallVector t(std::move(o));
        o = std::move(*this);
        *this = std::move(t);
    }
    bool operator==(const SmallVector& o) const {
        return size_ == o.size_ && std::equal(begin(), end(), o.begin());
    }

  private:
    T* local() { return reinterpret_cast<T*>(local_); }
    const T* local() const { return reinterpret_cast<const T*>(local_); }
    void append(const T* from, size_t count) {
        reserve(size_ + count);
        if (count) std::memcpy(static_cast<void*>(data() + size_), from, count * sizeof(T));
        size_ += static_cast<uint32_t>(count);
    }
    void grow(size_t atLeast) { reallocate(std::max<size_t>(atLeast, size_t{cap_} * 2)); }
    // Onto the heap, with room for capacity (more than N) values.
    void reallocate(size_t capacity) {
        T* room = std::allocator<T>().allocate(capacity);
        if (size_) std::memcpy(static_cast<void*>(room), data(), size_ * sizeof(T));
        release();
        heap_ = room;
        cap_ = static_cast<uint32_t>(capacity);
    }
    void release() {
        if (!inPlace()) std::allocator<T>().deallocate(heap_, cap_);
        cap_ = N;
    }
    // A moved-from vector is empty and in place.
    void take(SmallVector& o) {
        if (o.inPlace()) {
            std::memcpy(static_cast<void*>(local()), o.local(), o.size_ * sizeof(T));
        } else {
            heap_ = o.heap_;
            cap_ = o.cap_;
            o.cap_ = N;
        }
        size_ = o.size_;
        o.size_ = 0;
    }

    // In place (cap_ == N) the values fill the room; on the heap it holds where they are.
    union {
        alignas(T) unsigned char local_[N * sizeof(T)];
        T* heap_;
    };
    uint32_t size_ = 0, cap_ = N;
};

}  // namespace hostsim
