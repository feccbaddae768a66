/*
 * Plays a plug-in's conversation with the host without a screen and compares the written record of
 * it. Some tests feed a Transcript by hand and read its text back. Others parse JSON into answers,
 * give them to a ScriptedUser together with a Transcript, and let runWith show the fixture dialog
 * to that user. The user writes what it is asked and what it answers into that Transcript, so the
 * outcome is read in two places: the user's errors and the text. Answers are used up in order, and
 * after a mistake in the script the questions that follow are cancelled.
 */
#include "hostsim/ui/transcript.h"

#include <gtest/gtest.h>

#include "hostsim/dialogs/runtime.h"
#include "hostsim/ui/scripted_user.h"
#include "tests/hostsim/dialog_fixture.h"

namespace {

using hostsim::Transcript;

// A double quote and a backslash get a backslash, line feed, tab and return become letters, and
// the other control bytes become two hex digits. Bytes beyond ASCII go through unchanged, so
// Japanese text stays readable. The trailing blank of the first case shows only because a closing
// quote follows it.
TEST(Transcript, QuotesSoThatEveryByteShows) {
    EXPECT_EQ(Transcript::quote("Not Find! "), "\"Not Find! \"");
    EXPECT_EQ(Transcript::quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(Transcript::quote("one\ntwo\tthree\r"), "\"one\\ntwo\\tthree\\r\"");
    // The length is given, so exactly these two bytes are quoted. 0x7f lies above the printable
    // characters of ASCII and is escaped just like 0x01.
    EXPECT_EQ(Transcript::quote(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
    EXPECT_EQ(Transcript::quote("本プログラム"), "\"本プログラム\"");
}

TEST(Transcript, PathsBelowTheBaseFolderBecomeRelative) {
    Transcript t;
    t.setBaseFolder("/work/s");
    EXPECT_EQ(t.relative("open /work/s/docs/a.hdoc now"), "open docs/a.hdoc now");
    EXPECT_EQ(t.relative("missing: /work/s/img/x.png, /work/s/y"), "missing: img/x.png, y");
    // The kind of slash does not matter for the match, and what remains of the path is written
    // with forward slashes, so the same run reads alike on Windows and elsewhere.
    EXPECT_EQ(t.relative("\\work\\s\\docs\\b.hdoc"), "docs/b.hdoc");
    EXPECT_EQ(t.relative("/work/sx/a.hdoc"), "/work/sx/a.hdoc");  // another folder
    EXPECT_EQ(t.relative("/other/a.hdoc"), "/other/a.hdoc");
    Transcript windows;
    windows.setBaseFolder("C:/runs/s");
    EXPECT_EQ(windows.relative("path C:\\runs\\s\\docs\\a.hdoc"), "path docs/a.hdoc");
}

TEST(Transcript, LinesOfEveryKind) {
    Transcript t;
    t.setBaseFolder("/w");
    t.step("command 9");
    // Kinds 0, 4 and 3 have words of their own, while 7 falls back to its number. A result of 0
    // reads as accepted and 1 as declined.
    t.alert(0, "Start?", 0);
    t.alert(4, "Used only?", 1);
    t.alert(3, "Processing ended.", 0);
    t.alert(7, "odd", 0);
    t.chooser("Choose a file", "", "*.hdoc", 0, std::string("lists/v.hdoc"));
    t.chooser("Choose a file", "/w/x", "", 0, std::nullopt);
    // An empty answer and no answer differ: the empty string prints as an empty quoted text,
    // nullopt as cancelled.
    t.prompt("Name?", "abc", std::string(""));
    t.prompt("Name?", "", std::nullopt);
    t.console("File /w/a.hdoc\n");
    t.stopCheck(false);
    t.stopCheck(true);
    t.scriptError("no answer");
    EXPECT_EQ(
        t.text(),
        "> command 9\n"
        "alert confirm \"Start?\" -> accepted\n"
        "alert yes/no \"Used only?\" -> declined\n"
        "alert note \"Processing ended.\" -> accepted\n"
        "alert kind 7 \"odd\" -> accepted\n"
        "chooser \"Choose a file\" directory \"\" initial \"*.hdoc\" mode 0 -> \"lists/v.hdoc\"\n"
        "chooser \"Choose a file\" directory \"x\" initial \"\" mode 0 -> cancelled\n"
        "prompt \"Name?\" initial \"abc\" -> \"\"\n"
        "prompt \"Name?\" initial \"\" -> cancelled\n"
        "console \"File a.hdoc\\n\"\n"
        "stop check -> go on\n"
        "stop check -> stop\n"
        "script error: no answer\n");
}

hostsim::Dialog fixtureDialog() {
    std::string error;
    auto d = hostsim::parseDialog(
        "LANG", testsupport::dialogTemplateBytes(fixture::languageTemplate()),
        testsupport::itemDescriptionBytes(fixture::languageDescription()), &error);
    EXPECT_TRUE(d) << error;
    // The values stand as a plug-in might leave them before a showing: two list entries, the first
    // chosen (entries count from 0), and its label repeated in the text box. The dialog is
    // returned by value, so each caller changes its own copy.
    d->item(1)->labels = {"English", "日本語"};
    d->item(1)->state = 0;
    d->item(2)->text = "English";
    return *d;
}

std::vector<hostsim::ScriptAnswer> answersFrom(const std::string& json) {
    std::string error;
    auto sc = hostsim::parseScenario(json, "/w/s.json", &error);
    EXPECT_TRUE(sc) << error;
    return sc ? sc->answers : std::vector<hostsim::ScriptAnswer>{};
}

// The list handler of a plug-in: the chosen label goes into the text box.
void runWith(hostsim::Dialog& d, hostsim::User& user) {
    // The 4 is the dialog number that the transcript prints. The handler changes d while the
    // dialog is up, and what it changes appears as a "now" line.
    hostsim::runModalDialog(d, 4, user, [&](int item, int) {
        // A state of -1 means that no entry is chosen; without this test it would index before the
        // first label.
        if (item == 1 && d.item(1)->state >= 0)
            d.item(2)->text = d.item(1)->labels[d.item(1)->state];
    });
}

// Choosing entry 1 runs the handler, which copies the label into item 2 and so causes the "now"
// line. Choosing entry -1 causes none, as the handler then leaves the text alone. A radio button
// can be named by its label, and enter presses item 5, "Set".
TEST(ScriptedDialog, TranscriptOfAShowingWithItsActs) {
    auto d = fixtureDialog();
    Transcript t;
    hostsim::ScriptedUser user(
        answersFrom(
            R"({"answers": [{"dialog": [{"choose": 1, "label": "日本語"}, {"radio": "Used Only"},
                    {"type": 2, "text": "x y"}, {"choose": 1, "entry": -1}, "enter"],
                    "expect": "Pick a language"}]})"),
        "/w", t);
    runWith(d, user);
    // The message is built only when the check fails, so front() is not called on an empty list of
    // errors.
    EXPECT_FALSE(user.failed()) << user.errors().front();
    EXPECT_EQ(t.text(),
              "dialog 4 LANG \"Pick a language\" shown\n"
              "  item 1 list [\"English\", \"日本語\"] selected 0 \"English\"\n"
              "  item 2 text \"English\"\n"
              "  item 3 radio \"All\" on\n"
              "  item 4 radio \"Used Only\" off\n"
              "  act choose item 1 entry 1 \"日本語\"\n"
              "  now item 2 text \"日本語\"\n"
              "  act radio item 4 \"Used Only\"\n"
              "  act type item 2 \"x y\"\n"
              "  act choose item 1 none\n"
              "  act enter: item 5 \"Set\"\n"
              "dialog 4 closed by item 5 \"Set\"\n");
}

// A mistake has to show in three places: as the user's first error, as a "script error" line in
// the transcript, and in the dialog closing by item 6 "Cancel", so that the plug-in sees an
// ordinary cancel.
TEST(ScriptedDialog, ScriptMistakesEndTheRunAsEscape) {
    struct Case {
        const char* answers;
        const char* error;
    };
    // The messages number answers from 1 but list entries from 0, so entry 5 is refused in a list
    // of 2. In the last case escape closes the dialog properly, and the act left over is the
    // mistake.
    const Case cases[] = {
        {R"([{"dialog": [{"radio": 3}]}])",
         "answer 1: its acts ran out while dialog 4 \"Pick a language\" is still up"},
        {R"([{"dialog": ["escape"], "expect": "Other"}])",
         "answer 1 expects \"Other\", but the host asks dialog 4 \"Pick a language\""},
        {R"([{"alert": "accept"}])",
         "the host asks dialog 4 \"Pick a language\", but answer 1 is an alert answer"},
        {R"([])", "the host asks dialog 4 \"Pick a language\", but the script has no answer left"},
        {R"([{"dialog": [{"press": "OK"}]}])",
         "dialog \"Pick a language\" has no push button \"OK\""},
        {R"([{"dialog": [{"choose": 1, "label": "French"}]}])",
         "item 1 of dialog \"Pick a language\" has no entry \"French\""},
        {R"([{"dialog": [{"choose": 1, "entry": 5}]}])", "item 1 has no entry 5 (it has 2)"},
        {R"([{"dialog": ["escape", "enter"]}])", "answer 1: 1 act(s) left after dialog 4 closed"},
    };
    for (const auto& c : cases) {
        auto d = fixtureDialog();
        Transcript t;
        hostsim::ScriptedUser user(answersFrom(std::string(R"({"answers": )") + c.answers + "}"),
                                   "/w", t);
        runWith(d, user);
        // Asserted, not just expected: the next line reads the first error, which exists only if
        // the user failed.
        ASSERT_TRUE(user.failed()) << c.answers;
        EXPECT_EQ(user.errors().front(), c.error);
        EXPECT_NE(t.text().find("script error: " + std::string(c.error) + "\n"), std::string::npos)
            << t.text();
        EXPECT_NE(t.text().find("dialog 4 closed by item 6 \"Cancel\"\n"), std::string::npos)
            << t.text();
    }
}

TEST(ScriptedDialog, EachShowingTakesItsOwnAnswerAndKeepsTheValues) {
    auto d = fixtureDialog();
    Transcript t;
    hostsim::ScriptedUser user(
        answersFrom(R"({"answers": [{"dialog": [{"radio": 4}, {"press": "Set"}]},
                                    {"dialog": ["escape"]}]})"),
        "/w", t);
    // Both showings work on the same d, so radio item 4 is still on and item 3 still off when the
    // second one begins.
    runWith(d, user);
    runWith(d, user);  // shown again, as a plug-in does after checking its values
    EXPECT_FALSE(user.failed());
    EXPECT_EQ(user.answersLeft(), 0u);
    // The second showing starts from the values the first one left.
    EXPECT_NE(t.text().find("dialog 4 closed by item 5 \"Set\"\n"
                            "dialog 4 LANG \"Pick a language\" shown\n"
                            "  item 1 list [\"English\", \"日本語\"] selected 0 \"English\"\n"
                            "  item 2 text \"English\"\n"
                            "  item 3 radio \"All\" off\n"
                            "  item 4 radio \"Used Only\" on\n"
                            "  act escape: item 6 \"Cancel\"\n"),
              std::string::npos)
        << t.text();
}

TEST(ScriptedUser, AnswersInOrderAndChecksExpectations) {
    Transcript t;
    hostsim::ScriptedUser user(answersFrom(R"({"answers": [
        {"alert": "accept", "expect": "Start?"}, {"alert": "decline"},
        {"chooser": "lists/v.hdoc", "expect": "Choose"}, {"chooser": "/abs/x.hdoc"}, {"chooser": null},
        {"prompt": "Name"}, {"prompt": null},
        {"stop": false}, {"stop": true}]})"),
                               "/w", t);
    EXPECT_EQ(user.alert(0, "Start?"), 0);
    // A note takes no answer from the script. If it did, it would use up "decline", and the next
    // alert would meet a chooser answer.
    EXPECT_EQ(user.alert(3, "A note takes no answer"), 0);
    EXPECT_EQ(user.alert(4, "Used only?"), 1);
    // A relative path is put below the base folder, an absolute one is returned as it stands, and
    // null cancels.
    EXPECT_EQ(user.chooseFile("Choose", "", "*.hdoc", 0), "/w/lists/v.hdoc");
    EXPECT_EQ(user.chooseFile("Choose", "", "*.hdoc", 0), "/abs/x.hdoc");
    EXPECT_EQ(user.chooseFile("Choose", "", "*.hdoc", 0), std::nullopt);
    EXPECT_EQ(user.prompt("Name?", ""), "Name");
    EXPECT_EQ(user.prompt("Name?", ""), std::nullopt);
    EXPECT_FALSE(user.stopRequested());  // answer 8
    EXPECT_TRUE(user.stopRequested());   // answer 9
    EXPECT_FALSE(user.stopRequested());  // no stop answer next: go on, nothing consumed
    EXPECT_FALSE(user.failed());
    EXPECT_EQ(user.answersLeft(), 0u);
    // The caller got "/w/lists/v.hdoc", but the transcript names the file relative to the base
    // folder.
    EXPECT_NE(
        t.text().find(
            "chooser \"Choose\" directory \"\" initial \"*.hdoc\" mode 0 -> \"lists/v.hdoc\"\n"),
        std::string::npos);
}

TEST(ScriptedUser, AfterAMistakeEverythingIsCancelled) {
    Transcript t;
    hostsim::ScriptedUser user(
        answersFrom(R"({"answers": [{"alert": "accept", "expect": "Start?"}, {"prompt": "x"}]})"),
        "/w", t);
    // 1 is what a declined alert returns. The answer that did not match is not used up, which is
    // why both answers are still left at the end.
    EXPECT_EQ(user.alert(0, "Begin?"), 1);
    ASSERT_TRUE(user.failed());
    EXPECT_EQ(user.errors()[0],
              "answer 1 expects \"Start?\", but the host asks alert confirm \"Begin?\"");
    EXPECT_EQ(user.alert(0, "Start?"), 1);  // the answers are not used any more
    EXPECT_EQ(user.prompt("x", ""), std::nullopt);
    // After a mistake a stop check says stop, so a plug-in that polls it can end. With a script
    // that is merely used up it says go on.
    EXPECT_TRUE(user.stopRequested());
    EXPECT_EQ(user.answersLeft(), 2u);
    EXPECT_EQ(user.errors().size(), 1u);
}

TEST(ScriptedUser, APlugInThatKeepsAskingIsStopped) {
    Transcript t;
    hostsim::ScriptedUser user({}, "/w", t);
    int runaway = 0;
    user.onRunaway([&] { ++runaway; });
    user.alert(0, "first");  // no answer: the script fails
    // The user is asked twice as often as the limit, yet the callback must run once: it is a
    // single signal, not one for each question past the limit.
    for (int i = 0; i < 2 * hostsim::ScriptedUser::kRunawayLimit; ++i) user.alert(0, "again");
    EXPECT_EQ(runaway, 1);
}

}  // namespace

namespace {

// The host's own lines: a failed open names the file once, with the loader's reason; a command's
// changed documents are named relative to the base folder.
TEST(Transcript, HostLinesForFailedOpensAndChangedDocuments) {
    struct Case {
        const char* path;
        const char* error;
        const char* line;
    };
    // The path and the colon after it are cut from the front of the error, as the line has named
    // the file already: "/base/a.hdoc:1:27: expected a value" leaves "1:27: expected a value". An
    // error that does not begin with the path is kept whole.
    const Case cases[] = {
        {"/base/lists/bad.hdoc", "/base/lists/bad.hdoc: /text/0/content/1/var: unknown \"Nope\"",
         "host: cannot open lists/bad.hdoc: /text/0/content/1/var: unknown \"Nope\"\n"},
        {"/base/a.hdoc", "/base/a.hdoc:1:27: expected a value",
         "host: cannot open a.hdoc: 1:27: expected a value\n"},
        {"/base/a.hdoc", "something else went wrong",
         "host: cannot open a.hdoc: something else went wrong\n"},
        {"/elsewhere/b.hdoc", "/elsewhere/b.hdoc: cannot be read",
         "host: cannot open /elsewhere/b.hdoc: cannot be read\n"},
    };
    for (const Case& c : cases) {
        Transcript t;
        t.setBaseFolder("/base");
        t.openFailed(c.path, c.error);
        EXPECT_EQ(t.text(), c.line) << c.error;
    }
    Transcript t;
    t.setBaseFolder("/base");
    // A name that is no path below the base folder, such as that of an untitled document, is kept
    // as it is. An empty list still writes a line.
    t.documentsChanged({"/base/drafts/draft.hdoc", "Untitled1 (Variable list)"});
    t.documentsChanged({});
    EXPECT_EQ(t.text(),
              "changed: drafts/draft.hdoc, Untitled1 (Variable list)\nchanged: nothing\n");
}

}  // namespace
