// The one check of well-formed UTF-8 that the services and the pages share: it accepts exactly
// what the model's decoder decodes, at every boundary of the encoding.
#include "hostsim/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "hostsim/model/model.h"

namespace hostsim {
namespace {

bool decodes(const std::string& text) {
    std::u32string chars;
    return decodeUtf8(text, &chars);
}

TEST(Utf8, TheEdgesOfEachLengthAndWhatLiesBeyond) {
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"last of one byte", "\x7f", true},
        {"first of two bytes", "\xc2\x80", true},
        {"last of two bytes", "\xdf\xbf", true},
        {"first of three bytes", "\xe0\xa0\x80", true},
        {"before the surrogates", "\xed\x9f\xbf", true},
        {"after the surrogates", "\xee\x80\x80", true},
        {"first of four bytes", "\xf0\x90\x80\x80", true},
        {"the last code point", "\xf4\x8f\xbf\xbf", true},
        {"a mixed text", "Ger\xc3\xa4t \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"overlong two bytes", "\xc1\xbf", false},
        {"overlong three bytes", "\xe0\x9f\xbf", false},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
        {"first surrogate", "\xed\xa0\x80", false},
        {"last surrogate", "\xed\xbf\xbf", false},
        {"beyond the last code point", "\xf4\x90\x80\x80", false},
        {"a lead byte of five", "\xf8\x88\x80\x80\x80", false},
        {"a byte never used", "a\xff", false},
        {"a stray continuation", "a\x80", false},
        {"a cut sequence at the end", "ab\xe2\x82", false},
        {"a continuation missing inside", "\xe2\x41\xac", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUtf8(c.text), c.valid) << c.what;
        EXPECT_EQ(decodes(c.text), c.valid) << c.what << " (the model's decoder)";
    }
}

// Every pair of bytes, and every code point as the model encodes it.
TEST(Utf8, AgreesWithTheModelsDecoder) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            std::string text{static_cast<char>(a), static_cast<char>(b)};
            if (a == 0 || b == 0) continue;  // a C string from the plug-in ends at a NUL
            ASSERT_EQ(isUtf8(text), decodes(text)) << a << " " << b;
        }
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string text = encodeUtf8(cp);
        ASSERT_EQ(utf8Length(text, 0), text.size()) << static_cast<uint32_t>(cp);
    }
}

}  // namespace
}  // namespace hostsim
