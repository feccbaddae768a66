// Memory for the model's objects. A document holds tens of thousands of small objects that live
// and die together; taking each from the general heap made loading and freeing a large document
// mostly allocator work. The pool carves slots out of large blocks, one free list per size class,
// and gives the blocks back only when it goes.
//
// Under AddressSanitizer every object gets an allocation of its own instead, so that the
// sanitizer still sees each object's bounds and every use after free.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define HOSTSIM_POOL_EACH_ON_ITS_OWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTSIM_POOL_EACH_ON_ITS_OWN 1
#endif
#endif

namespace hostsim {

class ObjectPool {
  public:
    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool();

    // Room for an object of that many bytes, aligned as the heap aligns (std::max_align_t).
    void* allocate(size_t bytes);
    // Gives back what allocate(bytes) answered; the same bytes as asked then.
    void release(void* p, size_t bytes);
    // Everything it holds goes with the pool soon: what is given back from now on is not kept
    // for reuse (the slots go with their blocks).
    void closing() { closing_ = true; }

#ifdef HOSTSIM_POOL_EACH_ON_ITS_OWN
    static constexpr bool kPooled = false;
#else
    static constexpr bool kPooled = true;
#endif
    // Slots are multiples of this; larger objects come from the heap.
    static constexpr size_t kGranule = 16, kLargest = 512;
    // What allocate(bytes) answers room for: the whole slot (the bytes as asked from the heap).
    static constexpr size_t slotBytes(size_t bytes) {
        return bytes == 0 || bytes > kLargest ? bytes : (classOf(bytes) + 1) * kGranule;
    }
    // What the pool holds, for tests: the blocks taken, and the slots ready for reuse.
    size_t blocks() const { return blocks_.size(); }
    size_t freeSlots(size_t bytes) const;
    // Whether p lies in one of the pool's blocks.
    bool owns(const void* p) const;

  private:
    static constexpr size_t kBlockBytes = 64 * 1024;
    static constexpr size_t kClasses = kLargest / kGranule;
    static constexpr size_t classOf(size_t bytes) { return (bytes + kGranule - 1) / kGranule - 1; }
    struct FreeSlot {
        FreeSlot* next;
    };
    FreeSlot* free_[kClasses] = {};
    std::byte* at_ = nullptr;  // the unused rest of the newest block
    std::byte* end_ = nullptr;
    bool closing_ = false;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace hostsim
