/*
 * Serves small requests from 16-byte-multiple slots cut out of 64 KiB blocks. allocate() tries a
 * released slot of the same size class, then the unused rest of the newest block, then a new
 * block; release() puts the slot at the head of its class's list. Sizes of zero or above 512 use
 * the heap in both directions, so release() must get the size allocate() was given.
 */
#include "hostsim/model/pool.h"

#include <new>

namespace hostsim {

ObjectPool::~ObjectPool() = default;

void* ObjectPool::allocate(size_t bytes) {
#ifdef HOSTSIM_POOL_EACH_ON_ITS_OWN
    return ::operator new(bytes);
#else
    if (bytes == 0 || bytes > kLargest) return ::operator new(bytes);
    // 40 bytes fall in class 2, a 48-byte slot. Zero would wrap classOf() round, hence the test
    // above.
    size_t c = classOf(bytes);
    if (FreeSlot* slot = free_[c]) {
        free_[c] = slot->next;
        return slot;
    }
    size_t size = slotBytes(bytes);
    if (static_cast<size_t>(end_ - at_) < size) {
        // The rest of the old block (less than one slot of this class) stays unused.
        blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[kBlockBytes]));
        at_ = blocks_.back().get();
        end_ = at_ + kBlockBytes;
    }
    void* p = at_;
    at_ += size;
    return p;
#endif
}

void ObjectPool::release(void* p, size_t bytes) {
    if (!p) return;
#ifdef HOSTSIM_POOL_EACH_ON_ITS_OWN
    (void)bytes;
    ::operator delete(p);
#else
    if (bytes == 0 || bytes > kLargest) return ::operator delete(p);
    // Heap memory has to be freed even when closing, as no block holds it.
    if (closing_) return;
    size_t c = classOf(bytes);
    auto* slot = static_cast<FreeSlot*>(p);
    slot->next = free_[c];
    free_[c] = slot;
#endif
}

size_t ObjectPool::freeSlots(size_t bytes) const {
    if (bytes == 0 || bytes > kLargest) return 0;
    size_t n = 0;
    for (const FreeSlot* s = free_[classOf(bytes)]; s; s = s->next) ++n;
    return n;
}

bool ObjectPool::owns(const void* p) const {
    const auto* at = static_cast<const std::byte*>(p);
    for (const auto& b : blocks_)
        if (at >= b.get() && at < b.get() + kBlockBytes) return true;
    return false;
}

}  // namespace hostsim
