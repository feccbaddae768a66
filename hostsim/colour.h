// A colour as a page or an OpenDocument file writes it: "#rrggbb" of the CMYK percentages the
// host holds (6553600 = 100 %). Each ink takes away from the white that black leaves; a value
// outside 0 to 100 % counts as the nearer end.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace hostsim {

inline std::string rgbOfCmyk(const int32_t cmyk[4]) {
    auto fraction = [](int32_t metric) {
        return std::clamp(static_cast<double>(metric) / 6553600.0, 0.0, 1.0);
    };
    double k = fraction(cmyk[3]);
    auto channel = [&](int32_t ink) {
        return static_cast<int>(std::lround(255.0 * (1.0 - fraction(ink)) * (1.0 - k)));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(cmyk[0]), channel(cmyk[1]),
                  channel(cmyk[2]));
    return buf;
}

}  // namespace hostsim
