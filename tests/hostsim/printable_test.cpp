// Strings from files in what hostsim prints: every line stays one line, and nothing of a file
// reaches the terminal as a control sequence.
#include <gtest/gtest.h>

#include <sstream>

#include "hostsim/printable.h"
#include "hostsim/program/program.h"
#include "hostsim/ui/transcript.h"
#include "tests/hostsim/fixture.h"
#if HOSTSIM_ODF
#include "hostsim/io/odf/package.h"
#endif

namespace hostsim::test {
namespace {

TEST(Printable, EscapesControlsAndBytesThatAreNoText) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text, \"quoted\" and \\ kept", "plain text, \"quoted\" and \\ kept"},
        {"K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x98\x80", "K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b" "2J", "c1 \\xc2\\x9b2J"},  // the one-byte CSI, as UTF-8
        {"\xc2\xa0 stays", "\xc2\xa0 stays"},      // no control: a no-break space
        {"bad \xff\xc3", "bad \\xff\\xc3"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

// A line of the transcript holds one line, whatever a file named: no forged step or verdict.
TEST(Printable, ATranscriptLineIsOneLine) {
    Transcript t;
    std::ostringstream echo;
    t.echoTo(&echo);
    t.step("open chapter.hdoc\n> quit\nhostsim: scenario passed");
    t.note("\x1b]0;title\x07");
    EXPECT_EQ(t.text(), "> open chapter.hdoc\\n> quit\\nhostsim: scenario passed\n\\x1b]0;title\\x07\n");
    EXPECT_EQ(echo.str(), t.text());
}

#if HOSTSIM_ODF
// The error of a file whose mimetype colours the terminal and ends in a line feed: one line.
TEST(Printable, AnErrorNamingWhatAFileHoldsIsOneLine) {
    std::string bytes, error;
    ASSERT_TRUE(odf::writePackage(nullptr, {{"mimetype", "\x1b[31mapplication/x\n> quit\n"}}, &bytes, &error)) << error;
    std::string path = testsupport::writeFile(testsupport::testFolder("printable-") / "m.odt", bytes);
    std::ostringstream out, err;
    EXPECT_NE(showFile(path, out, err), kExitOk);
    EXPECT_EQ(err.str(), "hostsim: " + path +
                             ": mimetype: not an OpenDocument text (\"\\x1b[31mapplication/x\\n> quit\\n\")\n");
}
#endif

}  // namespace
}  // namespace hostsim::test
