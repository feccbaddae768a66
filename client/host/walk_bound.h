// A bound on every walk over the host's linked objects (first, then next, until 0).
//
// A host that links its objects in a cycle, or hands out new ids for ever, would keep such a walk
// going without end. A walk asks more(id) before each object it visits: the answer is false at
// 0 (the walk is complete) and also when the walk is back at an object it has been at, or has
// taken kHostWalkBound steps. Then stopped() is true and the walk ends as on a failed host call:
// the stop counts as the plug-in's own failure (clientRefuses), so a HostReadCheck around the walk
// sees it, while HostErrorNumber keeps what the host said.
//
// A return is seen by keeping one object of the walk and moving the kept one on at steps 1, 2,
// 4, 8, ...: a cycle is met within about three times its length plus the part before it, and
// one that does not close keeps no more than one id. Where the host behaves, the walk makes the
// same calls in the same order as without the bound.
//
// Typical use:
//   HostWalk walk;
//   for (ObjectId v = hostGetId(0, doc, HP_FirstVar); walk.more(v); v = hostGetId(doc, v, HP_NextVar))
//       ...;
//   if (walk.stopped()) return fail("No variable! ");
#pragma once

#include <cstdint>

#include "client/host/services.h"

// The most steps one walk takes. A host's ids are 32-bit, but no document comes near this many
// objects of one kind (a table of the host simulator holds at most 4,000,000 cells); 2^24 host calls
// still end in seconds when a host hands out new ids for ever. Cycles end long before it.
inline constexpr uint32_t kHostWalkBound = uint32_t{1} << 24;

// The number of a walk that does not end: the host linked to an object id that is not one of the
// list's.
inline constexpr int32_t kHostBadLink = -3;

class HostWalk {
  public:
    // True when the walk visits `id`: it is not 0, the walk has not come back to an object seen
    // before, and it has taken fewer than kHostWalkBound steps.
    bool more(ObjectId id) { return id != 0 && visit(id); }
    // The same for a walk over places in a text (a search's hits): one with an object of 0 ends it.
    bool more(const TextLocation& at) {
        return at.obj != 0 &&
               visit(uint64_t{at.obj} << 32 | static_cast<uint32_t>(at.offset));
    }
    // For a walk that goes back over objects on purpose (after deleting one, say): forgets the
    // objects seen; the steps taken so far still count towards the bound.
    void restart() {
        kept_ = 0;
        span_ = 1;
        sinceKept_ = 0;
    }
    // The walk ended without reaching 0.
    bool stopped() const { return stopped_; }

  private:
    bool visit(uint64_t key) {
        if (stopped_) return false;
        if (key == kept_ || steps_ == kHostWalkBound) return stop();
        ++steps_;
        if (++sinceKept_ == span_) {
            kept_ = key;
            span_ *= 2;
            sinceKept_ = 0;
        }
        return true;
    }
    bool stop() {
        stopped_ = true;
        clientRefuses(kHostBadLink);
        return false;
    }

    uint64_t kept_ = 0;  // 0: none kept
    uint32_t steps_ = 0;
    uint32_t span_ = 1;
    uint32_t sinceKept_ = 0;
    bool stopped_ = false;
};
