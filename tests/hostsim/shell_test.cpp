// The shell with its lines from a stream and no plug-in: every argument that does not fit gives
// a usage line (never an exception), words may be quoted, and saving over another file asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hostsim/program/program.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test writes a script of shell lines, passes it to run() and searches the printed text with
// says(). Every run starts the shell anew on the document SetUp wrote, so between two runs of one
// test only the files on disk carry over.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::freshTestFolder("shell-");
        fs::create_directories(folder / "with blank");
        // Blanks in both the folder and the file name mean this path reaches a command as one word
        // only when it is quoted.
        doc = (folder / "with blank" / "a doc.hdoc").string();
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // run opens it. SavingOverAnotherFileAsksFirst expects this exact line back.
        std::ofstream(doc) << R"({"hdoc": 1, "text": ["Hello Widget"]})"
                           << "\n";
    }
    // Runs the shell on the lines with the document open; answers the exit status.
    int run(const std::string& lines) {
        std::istringstream in(lines);
        // Without clearing, says() could match text left by an earlier run.
        out.str("");
        err.str("");
        hostsim::ShellOptions options;
        options.client = (folder / "no-plug-in.so").string();
        options.files = {doc};
        return hostsim::runShell(options, in, out, err);
    }
    // Looks in out alone; a message sent to err would not be found.
    bool says(const std::string& text) const { return out.str().find(text) != std::string::npos; }

    fs::path folder;
    std::string doc;
    std::ostringstream out, err;
};

TEST_F(ShellTest, AnArgumentThatDoesNotFitGivesItsUsageLine) {
    // Above the 64-bit maximum 18446744073709551615, so reading it as a number overflows.
    const std::string big = "99999999999999999999999";
    struct Case {
        std::string line;
        std::string usage;
    };
    // One document is open, so 1 is the valid N, and 0 and 2 lie just outside on either side.
    // Matching is by substring: where a usage has two lines, a case may give just the first.
    const Case cases[] = {
        {"activate " + big, "usage: activate N|PATH\n"},
        {"activate 0", "usage: activate N|PATH\n"},
        {"activate 2", "usage: activate N|PATH\n"},
        {"activate", "usage: activate N|PATH\n"},
        {"show " + big, "usage: show [N|PATH]\n"},
        {"save " + big, "usage: save [N|PATH] [TO]\n"},
        {"save 1 copy of a.hdoc", "usage: save [N|PATH] [TO]\n"},
        {"command " + big, "usage: command N\n"},
        {"command -" + big, "usage: command N\n"},
        {"command 1x", "usage: command N\n"},
        {"command", "usage: command N\n"},
        {"menu " + big, "usage: menu [K]\n"},
        {"select 0 1 " + big, "usage: select P FROM TO\nusage: select \"TEXT\" [N]\n"},
        {"select 0 -1 2", "usage: select P FROM TO\n"},
        {"select 0 1", "usage: select P FROM TO\n"},
        {"select \"Widget\" " + big, "usage: select P FROM TO\n"},
        {"select \"Widget\" 0", "usage: select P FROM TO\n"},
        {"open", "usage: open PATH\n  (a path with blanks goes in quotes: \"copy of doc.hdoc\")\n"},
        {"open a b", "usage: open PATH\n"},
        {"files now", "usage: files\n"},
        {"quit now", "usage: quit\n"},
        {"open \"a b", "a double quote is not closed\n"},
        {"frobnicate", "unknown command \"frobnicate\"; type help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line + "\nfiles\nquit\n"), hostsim::kExitOk);
        EXPECT_TRUE(says(c.usage)) << out.str();
        EXPECT_TRUE(says("hostsim>   1 *  doc  ")) << "the shell goes on after the line";
    }
}

TEST_F(ShellTest, QuotedWordsKeepTheirBlanks) {
    std::string copy = (folder / "with blank" / "copy of a doc.hdoc").string();
    // "o W" spans the blank in "Hello Widget" and occurs there once, so occurrence 1 is the one
    // that can be selected.
    EXPECT_EQ(run("select \"Hello Widget\"\nselect 'o W' 1\nactivate \"" + doc + "\"\nsave 1 \"" +
                  copy + "\"\nshow '" + doc + "'\nquit\n"),
              hostsim::kExitOk);
    // Input is not echoed, so each reply directly follows its prompt.
    EXPECT_TRUE(says("hostsim> selected\nhostsim> selected\n")) << out.str();
    EXPECT_TRUE(says("saved " + copy + " (a copy; ")) << out.str();
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(says("\"Hello Widget\"")) << "show found the file by its quoted path";
}

// Saving over a file that is not the document's own asks first; the end of the input declines.
TEST_F(ShellTest, SavingOverAnotherFileAsksFirst) {
    std::string other = (folder / "other.hdoc").string();
    std::ofstream(other) << "keep me\n";
    // The lines n and y answer the question raised by the save before them; they are not commands.
    EXPECT_EQ(run("save 1 \"" + other + "\"\nn\nsave 1 \"" + other + "\"\ny\nquit\n"),
              hostsim::kExitOk);
    EXPECT_TRUE(says(other + " exists and is another file: replace it? [y/N] not saved\n"))
        << out.str();
    // The refusal prints no path after "saved", so this match comes from the attempt answered y.
    EXPECT_TRUE(says("saved " + other));
    std::ifstream saved(other);
    std::string first;
    std::getline(saved, first);
    // "keep me" was the first line before, so this shows the content was really replaced.
    EXPECT_EQ(first, "{\"hdoc\": 1, \"text\": [\"Hello Widget\"]}");
    // The document's own file is saved without a question; `save all` saves only what changed.
    EXPECT_EQ(run("save\nsave all\nquit\n"), hostsim::kExitOk);
    EXPECT_TRUE(says("hostsim> saved " + doc + "\nhostsim> nothing is changed\n")) << out.str();
}

}  // namespace
