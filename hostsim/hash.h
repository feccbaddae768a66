// The folding step of hostsim's 64-bit hashes (a paragraph's positions, what its anchored
// objects hold): a 128-bit product folded to 64 bits, as in wyhash, with its seeds.
#pragma once

#include <cstdint>

namespace hostsim::hash {

inline constexpr uint64_t kSeed[4] = {0xa0761d6478bd642full, 0xe7037ed1a0b428dbull,
                                      0x8ebc6af09c88c6e3ull, 0x589965cc75374cc3ull};

inline uint64_t mum(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
#else
    // The 128-bit product from four 64-bit ones (32-bit targets have no 128-bit integers).
    uint64_t ha = a >> 32, la = static_cast<uint32_t>(a), hb = b >> 32,
             lb = static_cast<uint32_t>(b);
    uint64_t high = ha * hb, mid0 = ha * lb, mid1 = la * hb, low = la * lb;
    uint64_t t = low + (mid0 << 32), carry = t < low;
    uint64_t lo = t + (mid1 << 32);
    carry += lo < t;
    uint64_t hi = high + (mid0 >> 32) + (mid1 >> 32) + carry;
    return lo ^ hi;
#endif
}

}  // namespace hostsim::hash
