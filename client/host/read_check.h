// Whether the host answered the calls made while a check lives. A getter answers 0 or an empty
// value both when the thing is absent and when the call failed; where a command would write,
// delete or replace something on the strength of that value, it must know which of the two it got.
#pragma once

#include <cstdint>

#include "client/host/services.h"

// The host's answer for a name that no object of the type carries.
inline constexpr int32_t kHostNameNotFound = -20;

class HostReadCheck {
  public:
    HostReadCheck() : saved_(HostErrorNumber) { HostErrorNumber = 0; }
    // The error of a failed call stays the last error number; otherwise the earlier one is back.
    ~HostReadCheck() {
        if (HostErrorNumber == 0) HostErrorNumber = saved_;
    }
    HostReadCheck(const HostReadCheck&) = delete;
    HostReadCheck& operator=(const HostReadCheck&) = delete;

    // A call since the check began (or since the last clear) failed.
    bool failed() const { return HostErrorNumber != 0; }
    // As failed(), but a named look-up that found no such name is an answer, not a failure.
    bool failedLookUp() const { return failed() && HostErrorNumber != kHostNameNotFound; }
    void clear() { HostErrorNumber = 0; }

  private:
    int32_t saved_;
};
