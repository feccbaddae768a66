// Asking for memory before it is read. A walk over many objects that lie all over memory waits
// for each first read in turn; asked for a few steps ahead, the reads overlap. A prefetch never
// faults and changes nothing, so any address may be given (null is passed over).
#pragma once

namespace hostsim {

inline void prefetch(const void* at) {
    if (at) __builtin_prefetch(at);
}

// The first `lines` cache lines from `at` (64 bytes each).
inline void prefetchLines(const void* at, int lines) {
    if (!at) return;
    for (int line = 0; line < lines; ++line) __builtin_prefetch(static_cast<const char*>(at) + 64 * line);
}

// Both cache lines of the start of an object, where its members lie.
inline void prefetchObject(const void* object) {
    prefetchLines(object, 2);
}

}  // namespace hostsim
