// Asking for memory before it is read. A walk over many objects that lie all over memory waits
// for each first read in turn; asked for a few steps ahead, the reads overlap. A prefetch never
// faults and changes nothing, so any address may be given, null as well.
//
// None of them tests its address first: GCC drops a prefetch behind a test of its own inside a
// loop that holds nothing else (a loop over a row's cells, a paragraph's anchors), and the loop
// with it, so that nothing was asked for at all.
#pragma once

#include <cstdint>

namespace hostsim {

inline void prefetch(const void* at) {
    __builtin_prefetch(at);
}

// The first `lines` cache lines from `at` (64 bytes each). The addresses are reckoned as
// numbers: `at` may be null.
inline void prefetchLines(const void* at, int lines) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(at);
    for (int line = 0; line < lines; ++line)
        __builtin_prefetch(
            reinterpret_cast<const void*>(first + uintptr_t{64} * static_cast<unsigned>(line)));
}

// Both cache lines of the start of an object, where its members lie.
inline void prefetchObject(const void* object) {
    prefetchLines(object, 2);
}

}  // namespace hostsim
