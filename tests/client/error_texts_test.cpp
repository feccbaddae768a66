// The host's error texts and their printer.
#include "client/host/error_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "client/host/services.h"
#include "fake_host.h"

namespace {

// The numbers in -101..0 that the host does not describe.
const std::set<int32_t> kWithoutText = {-96, -94, -93, -64, -63, -62, -61, -31};

// HostErrorNumber and the host connection are global and outlast a test, so both are set afresh
// before each one. The HostErrorTexts tests above and below look up texts alone and need no
// connection.
class PrintHostErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostErrorNumber = 0;  // as when the plug-in has just been loaded
        hostConnect(host.services());
    }
    // This runs before the fixture's destructor destroys host, so the connection is dropped while
    // the services table still exists.
    void TearDown() override { hostConnect(nullptr); }
    fake::Host host;
};

TEST(HostErrorTexts, EveryNumberFromMinus101ToZeroButEight) {
    // The range -101..0 holds 102 numbers; without the eight in kWithoutText, 94 remain.
    EXPECT_EQ(hostErrorTextCount(), 94u);
    for (int32_t n = -101; n <= 0; ++n) {
        const char* text = hostErrorText(n);
        if (kWithoutText.count(n)) {
            EXPECT_EQ(text, nullptr) << n;
            continue;
        }
        ASSERT_NE(text, nullptr) << n;
        EXPECT_GT(std::strlen(text), 0u) << n;
        EXPECT_EQ(std::strchr(text, '%'), nullptr) << n << ": the text is its own format";
    }
    // -102 and 1 lie just outside the range. 5 and 88 would find the texts of -5 and -88 if a
    // lookup lost the sign.
    for (int32_t n : {-102, -1000, 1, 5, 88}) EXPECT_EQ(hostErrorText(n), nullptr) << n;
}

TEST(HostErrorTexts, TextsAsTheHostWritesThem) {
    // Typos, doubled quotes and missing full stops belong to the texts.
    EXPECT_STREQ(hostErrorText(0), "The API function call was successful.");
    EXPECT_STREQ(hostErrorText(-1),
                 "Communication between the host product and the API application is not working "
                 "correctly.");
    EXPECT_STREQ(hostErrorText(-78), "Specified property is not set in the Format Change List");
    EXPECT_STREQ(hostErrorText(-95), "hostFind() did not find an occurance of the searched item");
    EXPECT_STREQ(hostErrorText(-98),
                 "The client specified a name of a color library that doesn''t exist");
    EXPECT_STREQ(hostErrorText(-101),
                 "The client called hostDeleteCols() for a table that is in a locked text inset.");
    EXPECT_STREQ(hostErrorText(-30),
                 "The application called hostNotification() with an invalid notification "
                 "constant.");
    EXPECT_STREQ(hostErrorText(-32), "A same-type item with this name exists.");
    EXPECT_STREQ(hostErrorText(-60),
                 "The current host product doesn't support the requested operation.");
    EXPECT_STREQ(hostErrorText(-65),
                 "The client specified an invalid insertion position for text or a new object.");
}

// The golden file: one line per number with a text, "NUMBER<TAB>TEXT", as the host writes them.
// A line ending in a backslash goes on in the next one (a text kept in two pieces, as in the
// table).
std::map<int32_t, std::string> goldenTexts() {
    std::map<int32_t, std::string> texts;
    std::ifstream in(VARSYNC_ERROR_TEXTS_GOLDEN);
    std::string line, rest;
    while (std::getline(in, line)) {
        // The joined line takes over the ending of rest, so the loop also handles longer chains:
        // "a\", "b\" and "c" become "abc". A backslash on the last line of the file stays, because
        // getline finds nothing to append.
        while (!line.empty() && line.back() == '\\' && std::getline(in, rest))
            line = line.substr(0, line.size() - 1) + rest;
        std::size_t tab = line.find('\t');
        // Blank lines and others without a tab are skipped. The first tab splits the line, so a
        // later one would stay part of the text.
        if (tab == std::string::npos) continue;
        // stoi throws if the part before the tab does not start with a number. A repeated number
        // overwrites the earlier entry, which then shows up as a wrong count in the test below.
        texts[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
    }
    return texts;
}

TEST_F(PrintHostErrorTest, EveryTextIsTheGoldenOneAndPrintsAsSuch) {
    const std::map<int32_t, std::string> golden = goldenTexts();
    // A golden file that cannot be opened yields an empty map, and the test stops here instead of
    // comparing against nothing.
    ASSERT_EQ(golden.size(), 94u) << VARSYNC_ERROR_TEXTS_GOLDEN;
    EXPECT_EQ(hostErrorTextCount(), golden.size());
    // The loop runs past both ends of the table, so a text that the golden file lacks is noticed
    // there too.
    for (int32_t n = -120; n <= 10; ++n) {
        auto want = golden.find(n);
        const char* text = hostErrorText(n);
        if (want == golden.end()) {
            EXPECT_EQ(text, nullptr) << n;
            continue;
        }
        ASSERT_NE(text, nullptr) << n;
        EXPECT_EQ(text, want->second) << n;
        // The fake host collects output across calls; without this, consoleText() would still hold
        // the texts of earlier numbers.
        host.console.clear();
        HostErrorNumber = n;
        EXPECT_EQ(printHostError(), 1) << n;
        EXPECT_EQ(host.consoleText(), want->second + "\n") << n;
    }
}

TEST_F(PrintHostErrorTest, BeforeAnyFailureItPrintsSuccess) {
    EXPECT_EQ(printHostError(), 1);
    ASSERT_EQ(host.console.size(), 1u);
    EXPECT_EQ(host.console[0], "The API function call was successful.\n");
}

TEST_F(PrintHostErrorTest, AfterAFailureAndSuccessesItPrintsThatFailure) {
    // The fake getId answers -2 for this key. The three reads and the write that follow succeed,
    // and a success must not reset the stored number.
    host.errors[fake::Key(0, 0, HP_ActiveDocument)] = -2;
    hostGetId(0, 0, HP_ActiveDocument);
    host.ids[fake::Key(0, 0, HP_ActiveBook)] = 4;
    for (int i = 0; i < 3; ++i) hostGetId(0, 0, HP_ActiveBook);
    hostSetInt(0, 0, HP_Displaying, 1);
    EXPECT_EQ(printHostError(), 1);
    EXPECT_EQ(host.consoleText(), "The client specified an invalid document ID.\n");
}

// Two failures in a row, -2 and then -20: the second replaces the first, and the success after it
// changes nothing.
TEST_F(PrintHostErrorTest, TheLatestFailureCountsNotTheFirst) {
    host.errors[fake::Key(0, 0, HP_ActiveDocument)] = -2;
    hostGetId(0, 0, HP_ActiveDocument);
    hostGetNamedObject(0, HO_Menu, "!NoSuchMenu");  // the fake host answers -20
    host.ids[fake::Key(0, 0, HP_ActiveBook)] = 4;
    hostGetId(0, 0, HP_ActiveBook);
    EXPECT_EQ(printHostError(), 1);
    EXPECT_EQ(host.consoleText(), "The API can't find the object with the specified name.\n");
}

TEST_F(PrintHostErrorTest, AnUnreachableHostIsTheFailureThatCounts) {
    // Without a connection the call cannot reach the fake host. The expected output is the text of
    // -1, and it must survive reconnecting and a successful call.
    hostConnect(nullptr);
    hostGetId(0, 0, HP_ActiveDocument);
    hostConnect(host.services());
    host.ids[fake::Key(0, 0, HP_ActiveBook)] = 4;
    hostGetId(0, 0, HP_ActiveBook);
    EXPECT_EQ(printHostError(), 1);
    EXPECT_EQ(host.consoleText(),
              "Communication between the host product and the API application is not working "
              "correctly.\n");
}

TEST_F(PrintHostErrorTest, NumbersWithoutTextPrintNothing) {
    std::set<int32_t> numbers = kWithoutText;
    numbers.insert({-102, -500, 1, 7});
    for (int32_t n : numbers) {
        HostErrorNumber = n;
        EXPECT_EQ(printHostError(), 0) << n;
    }
    // The log is checked rather than the console contents, since the fake host logs a print call
    // even when it refuses it.
    EXPECT_TRUE(host.log.empty()) << "no console call at all";
}

TEST_F(PrintHostErrorTest, ALongTextGoesInPieces) {
    HostErrorNumber = -88;
    std::string expected = std::string(hostErrorText(-88)) + "\n";
    // The newline counts towards the length. With more than 255 characters in total, the first
    // piece is filled to 255 and the rest goes into the second; joined, they must give the whole
    // text again.
    ASSERT_GT(expected.size(), 255u);
    EXPECT_EQ(printHostError(), 1);
    ASSERT_EQ(host.console.size(), 2u);
    EXPECT_EQ(host.console[0].size(), 255u);
    EXPECT_EQ(host.consoleText(), expected);
    // rfind with position 0 can match at the very start alone, so this is a prefix check.
    EXPECT_EQ(expected.rfind("The host product is in a busy state and cannot process the ", 0), 0u);
}

TEST_F(PrintHostErrorTest, PrintingLeavesTheNumberAsItWas) {
    HostErrorNumber = -43;
    printHostError();
    printHostError();
    EXPECT_EQ(HostErrorNumber, -43);
    // The text of -43 fits into one piece, so two prints make two console entries.
    EXPECT_EQ(host.console.size(), 2u);
}

}  // namespace
