// The one CMYK-to-RGB conversion that pages and OpenDocument files share, against colours
// written as their RGB values.
#include "hostsim/colour.h"

#include <gtest/gtest.h>

namespace hostsim {
namespace {

TEST(Colour, KnownColoursAndInkBeyondTheEnds) {
    constexpr int32_t kPercent = 65536;
    struct Case {
        int32_t cmyk[4];  // whole percentages
        const char* rgb;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "#ffffff"},
        {{0, 0, 0, 100}, "#000000"},
        {{0, 100, 100, 0}, "#ff0000"},
        {{100, 0, 100, 0}, "#00ff00"},
        {{100, 100, 0, 0}, "#0000ff"},
        {{100, 50, 0, 0}, "#0080ff"},
        {{0, 0, 0, 50}, "#808080"},
        {{0, 100, 0, 50}, "#800080"},
        {{20, 0, 0, 0}, "#ccffff"},
        // Outside 0 to 100 %: the nearer end.
        {{150, 0, 0, 0}, "#00ffff"},
        {{-10, 0, 0, 0}, "#ffffff"},
        {{200, 0, 0, 200}, "#000000"},
        {{50, 0, 0, -50}, "#80ffff"},
    };
    for (const Case& c : cases) {
        int32_t metric[4];
        for (int i = 0; i < 4; ++i) metric[i] = c.cmyk[i] * kPercent;
        EXPECT_EQ(rgbOfCmyk(metric), c.rgb)
            << c.cmyk[0] << "/" << c.cmyk[1] << "/" << c.cmyk[2] << "/" << c.cmyk[3];
    }
}

}  // namespace
}  // namespace hostsim
