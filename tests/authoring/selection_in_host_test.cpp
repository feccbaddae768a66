// Commands 3 and 4 in hostsim, with the built plug-in loaded as the host loads it: what the host
// knows about the list afterwards that a transcript does not show (changed, not saved), a
// remembered list that lost its table between two commands, and selections that hold more than
// the text of one paragraph.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "client/host/codes.h"
#include "hostsim/host.h"
#include "hostsim/ui/scenario.h"
#include "hostsim/ui/scripted_user.h"
#include "hostsim/ui/transcript.h"
#include "tests/support/files.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Holds each selected word once and no variable formats, so a format seen later comes from the
// commands.
const char* kTarget = R"({
  "hdoc": 1,
  "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}],
  "paragraphFormats": [{"name": "Body", "color": "Black"}],
  "text": ["Press Apply, then OK."]
})";

// A title, a header row and one entry. Neither "Apply" nor "OK" is in it, so rows with these names
// must have been added.
const char* kList = R"({
  "hdoc": 1,
  "text": [{"content": [{"table": {"title": "No trans", "rows": [
    ["Set", "Variable name", "English", "Comment"],
    ["Yes", "Widget", "Widget", ""]
  ]}}]}]
})";

using testsupport::readFile;

class SelectionInHost : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::freshTestFolder("selection-");
        std::ofstream(folder / "target.hdoc") << kTarget;
        std::ofstream(folder / "list.hdoc") << kList;
        // Read back from disk, so the later comparison is with the bytes the host was given.
        listBytes = readFile(folder / "list.hdoc");
    }
    void TearDown() override { fs::remove_all(folder); }

    // The user answers as the scenario answers say; then the target is opened and selected.
    void start(const std::string& answers, const char* targetText = kTarget) {
        std::ofstream(folder / "target.hdoc", std::ios::trunc) << targetText;
        std::string error;
        auto sc = hostsim::parseScenario("{\"answers\": " + answers + "}",
                                         (folder / "s.scenario.json").string(), &error);
        ASSERT_TRUE(sc) << error;
        user = std::make_unique<hostsim::ScriptedUser>(sc->answers, folder.string(), transcript);
        host = std::make_unique<hostsim::Host>(*user);
        ASSERT_TRUE(host->loadClient(VARSYNC_PLUGIN_PATH, &error)) << error;
        target = host->open((folder / "target.hdoc").string(), &error);
        ASSERT_NE(target, 0u) << error;
    }
    void select(const std::string& text) {
        std::string error;
        ASSERT_TRUE(host->selectOccurrence(target, text, 1, &error)) << error;
    }
    std::optional<hostsim::OpenFile> openFile(const std::string& name) const {
        for (const hostsim::OpenFile& f : host->openFiles())
            if (fs::path(f.path).filename() == name) return f;
        return std::nullopt;
    }
    VsObjectId listTable(VsObjectId list) const {
        VsObjectId table = 0;
        host->services()->getId(host->services(), 0, list, HP_FirstTbl, &table);
        return table;
    }

    fs::path folder;
    std::string listBytes;
    // The order of these members matters: the user writes to the transcript and the host refers to
    // the user, and members are destroyed in reverse, so the host goes first.
    hostsim::Transcript transcript;
    std::unique_ptr<hostsim::ScriptedUser> user;
    std::unique_ptr<hostsim::Host> host;
    VsObjectId target = 0;
};

TEST_F(SelectionInHost, TheListStaysOpenChangedAndUnsavedAndIsUsedAgain) {
    // The second import asks no chooser: the script has no answer for one.
    start(R"([{"chooser": "list.hdoc"}, {"dialog": [{"press": "Set"}]},
              {"dialog": [{"press": "Set"}]}])");
    select("Apply");
    host->command(4);
    select("OK");
    host->command(4);
    // The two checks belong together: failed() catches a question without an answer, answersLeft()
    // an answer nobody asked for. Both imports therefore ran just as scripted.
    EXPECT_FALSE(user->failed()) << transcript.text();
    EXPECT_EQ(user->answersLeft(), 0u);

    std::optional<hostsim::OpenFile> list = openFile("list.hdoc");
    ASSERT_TRUE(list) << "the list is still open";
    EXPECT_TRUE(list->changed);
    EXPECT_EQ(readFile(folder / "list.hdoc"), listBytes) << "nothing was saved";
    std::string shown = host->show(list->id);
    for (const char* name : {"Apply", "OK"}) {
        // Matches a row such as [12] "Yes" | [13] "Apply" | [14] "Apply" | [15]. The bracketed
        // numbers are left open, and the last cell has no text because the comment is empty.
        std::regex row(std::string("\\[\\d+\\] \"Yes\" \\| \\[\\d+\\] \"") + name +
                       "\" \\| \\[\\d+\\] \"" + name + "\" \\| \\[\\d+\\]\n");
        EXPECT_TRUE(std::regex_search(shown, row)) << name << " has a new row:\n" << shown;
    }
    EXPECT_EQ(readFile(folder / "target.hdoc"), kTarget) << "nor the target";
}

TEST_F(SelectionInHost, ARememberedListThatLostItsTableIsNoList) {
    start(R"([{"chooser": "list.hdoc"}, {"dialog": [{"press": "Set"}]}])");
    select("Apply");
    host->command(4);
    std::optional<hostsim::OpenFile> list = openFile("list.hdoc");
    ASSERT_TRUE(list);
    VsObjectId listDoc = list->id;
    // Removes the table behind the plug-in's back, while the document it remembers stays open.
    ASSERT_EQ(host->services()->deleteObject(host->services(), listDoc, listTable(listDoc)), 0);
    host->activate(target);
    select("OK");
    // Taken after the selection is made, so that only what the command does could make a
    // difference.
    std::string before = host->show(target);

    host->command(4);
    EXPECT_FALSE(user->failed()) << transcript.text();
    const std::string& lines = transcript.text();
    // Searched as one string, so the two notes must follow each other directly and in this order.
    EXPECT_NE(lines.find("alert note \"No table! \" -> accepted\n"
                         "alert note \"dont variable table open.\" -> accepted\n"),
              std::string::npos)
        << lines;
    // Starts one character past the first "chooser"; finding no other means the user was not asked
    // for a list again.
    EXPECT_EQ(lines.find("chooser", lines.find("chooser") + 1), std::string::npos)
        << "the remembered list is used without a table check";
    EXPECT_EQ(host->show(target), before) << "no format was made";
}

// A paragraph "Alpha" <footnote> " beta " <var Product> " end" (positions 0-4, 5, 6-11, 12,
// 13-16), then "gamma rest", then "See " <cross-reference "gamma"> " here"; each format's definition is the text one of the selections below
// reads, so that dialog 2 offers it and "Set" is pressed.
const char* kStructured = R"({
  "hdoc": 1,
  "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}],
  "paragraphFormats": [{"name": "Body", "color": "Black"}],
  "variableFormats": [{"name": "Product", "definition": "Widget"},
                      {"name": "Joined", "definition": "Alpha beta  endgamma"},
                      {"name": "Spaced", "definition": " beta  end"},
                      {"name": "Beta", "definition": " beta "},
                      {"name": "AlphaBeta", "definition": "Alpha beta"},
                      {"name": "Greek", "definition": "Alpha"},
                      {"name": "Gamma", "definition": "gamma"}],
  "text": [{"content": ["Alpha", {"footnote": "A note."}, " beta ", {"var": "Product"}, " end"]},
           "gamma rest",
           {"content": ["See ", {"xref": "target", "content": ["gamma"]}, " here"]}]
})";

struct StructuredCase {
    const char* name;
    int begPgf, beg, endPgf, end;
    bool replaced;  // the selection became a variable; otherwise "No Variable set! "
};

class StructuredSelection : public SelectionInHost,
                            public ::testing::WithParamInterface<StructuredCase> {};

// Only text of one paragraph becomes a variable: a selection holding a paragraph break, a
// variable or an anchor inside is refused and the document stays as it was, to the byte.
TEST_P(StructuredSelection, OnlyPlainTextOfOneParagraphIsReplaced) {
    const StructuredCase& c = GetParam();
    start(R"([{"dialog": [{"press": "Set"}]}])", kStructured);
    VsTextRange from{}, to{};
    std::string error;
    ASSERT_TRUE(host->paragraphRange(target, c.begPgf, c.beg, c.beg, &from, &error)) << error;
    ASSERT_TRUE(host->paragraphRange(target, c.endPgf, c.end, c.end, &to, &error)) << error;
    ASSERT_TRUE(host->select(target, {from.beg, to.end}, &error)) << error;
    std::string before = host->show(target);

    host->command(3);
    EXPECT_FALSE(user->failed()) << transcript.text();
    EXPECT_EQ(user->answersLeft(), 0u) << "dialog 2 was shown and \"Set\" pressed";
    const bool refused =
        transcript.text().find("alert note \"No Variable set! \" -> accepted") != std::string::npos;
    EXPECT_EQ(refused, !c.replaced) << transcript.text();
    std::string after = host->show(target);
    if (c.replaced) {
        EXPECT_NE(after, before);
        // The footnote and the variable of the first paragraph are still there.
        EXPECT_NE(after.find("<footnote \"A note.\">"), std::string::npos) << after;
        EXPECT_NE(after.find("<var \"Product\" = \"Widget\">"), std::string::npos) << after;
    } else {
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Selections, StructuredSelection,
    ::testing::Values(StructuredCase{"AcrossTheParagraphBreak", 0, 0, 1, 5, false},
                      StructuredCase{"OverAVariable", 0, 6, 0, 17, false},
                      StructuredCase{"EndingAtAVariable", 0, 6, 0, 13, false},
                      StructuredCase{"FootnoteInside", 0, 0, 0, 11, false},
                      StructuredCase{"FootnoteAtTheEnd", 0, 0, 0, 6, true},
                      StructuredCase{"PlainTextOfTheSecondParagraph", 1, 0, 1, 5, true},
                      StructuredCase{"ACrossReferencesText", 2, 4, 2, 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
