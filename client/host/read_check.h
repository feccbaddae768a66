// Whether the host answered the calls made while a check lives. A getter answers 0 or an empty
// value both when the thing is absent and when the call failed; where a command would write,
// delete or replace something on the strength of that value, it must know which of the two it got.
#pragma once

#include <cstdint>
#include <optional>

#include "client/host/services.h"

// The host's answer for a name that no object of the type carries.
inline constexpr int32_t kHostNameNotFound = -20;
// The host's answer for a search that found nothing.
inline constexpr int32_t kHostNothingFound = -95;

class HostReadCheck {
  public:
    HostReadCheck() : saved_(HostErrorNumber), ownSeen_(ClientFailureCount) { HostErrorNumber = 0; }
    // The error of a failed call stays the last error number; otherwise the earlier one is back.
    ~HostReadCheck() {
        if (HostErrorNumber == 0) HostErrorNumber = saved_;
    }
    HostReadCheck(const HostReadCheck&) = delete;
    HostReadCheck& operator=(const HostReadCheck&) = delete;

    // A call since the check began (or since the last clear) failed, at the host or in the
    // plug-in's own checks of what the host answered.
    bool failed() const { return HostErrorNumber != 0 || ownFailed(); }
    // As failed(), but a named look-up that found no such name is an answer, not a failure.
    bool failedLookUp() const {
        return ownFailed() || (HostErrorNumber != 0 && HostErrorNumber != kHostNameNotFound);
    }
    // As failed(), but a search that found nothing is an answer, not a failure.
    bool failedSearch() const {
        return ownFailed() || (HostErrorNumber != 0 && HostErrorNumber != kHostNothingFound);
    }
    // Starts over; a failure seen so far stays the one to restore as the last error number.
    void clear() {
        if (HostErrorNumber != 0) saved_ = HostErrorNumber;
        HostErrorNumber = 0;
        ownSeen_ = ClientFailureCount;
    }

  private:
    bool ownFailed() const { return ClientFailureCount != ownSeen_; }
    int32_t saved_;
    uint32_t ownSeen_;
};

// An object id read so that a failed read is told apart from the answer 0 (none).
inline std::optional<ObjectId> hostReadId(ObjectId doc, ObjectId obj, int32_t prop) {
    HostReadCheck check;
    ObjectId id = hostGetId(doc, obj, prop);
    if (check.failed()) return std::nullopt;
    return id;
}

// An integer read so that a failed read is told apart from the answer 0 (a button that is off,
// the first entry of a list chosen).
inline std::optional<int32_t> hostReadInt(ObjectId doc, ObjectId obj, int32_t prop) {
    HostReadCheck check;
    int32_t value = hostGetInt(doc, obj, prop);
    if (check.failed()) return std::nullopt;
    return value;
}
