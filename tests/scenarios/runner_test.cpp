// `hostsim run` against the test plug-in: the ways a run fails, and --update.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "hostsim/program/program.h"
#include "tests/support/files.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// Drives hostsim::runScenario in-process and judges a run by its exit status and by the text it
// leaves in two string streams. A test hands JSON text to run(), which stores it as a scenario in
// the test's own folder, then searches out and err for fragments. Documents and expected
// transcripts that a scenario names must be written with write() before the run. Each run()
// replaces out and err, so checks belong directly after the run they speak of. One test calls
// runScenario itself, because its scenario file has to lie in a subfolder.
class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testsupport::freshTestFolder("runner-"); }
    // gtest calls this even after a failed ASSERT in the test body, so a test that stops early
    // still leaves no folder behind.
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the path in the form RunOptions::scenario takes. Names may hold a subfolder, as in
    // docs/a.hdoc; no test creates one itself, so writeFile has to.
    std::string write(const std::string& name, const std::string& text) {
        return testsupport::writeFile(dir_ / name, text);
    }
    std::string read(const std::string& name) { return testsupport::readFile(dir_ / name); }

    // options is a copy: the scenario and client filled in here do not reach the caller, who can
    // change one flag and pass the same object again. Every call overwrites s.scenario.json, while
    // other files in the folder stay for the next run.
    int run(const std::string& scenarioText, hostsim::RunOptions options = {}) {
        options.scenario = write("s.scenario.json", scenarioText);
        // Only an empty client is replaced, so a test can name a plug-in file of its own.
        if (options.client.empty()) options.client = TESTPLUGIN_PATH;
        std::ostringstream o, e;
        int status = hostsim::runScenario(options, o, e);
        out = o.str();
        err = e.str();
        return status;
    }

    bool outHas(const std::string& s) const { return out.find(s) != std::string::npos; }
    bool errHas(const std::string& s) const { return err.find(s) != std::string::npos; }

    fs::path dir_;
    std::string out, err;
};

TEST_F(RunnerTest, AQuestionWithoutAnswerFailsTheRunAndStopsTheSteps) {
    // No answers are given, so the confirmation of command 2 is declined. The plug-in still
    // finishes that command with its "no" note; what falls away is the next step, command 1.
    EXPECT_EQ(run(R"({"steps": [{"command": 2}, {"command": 1}]})"), hostsim::kExitFailed);
    EXPECT_TRUE(errHas(
        "script error: the host asks alert confirm \"Go on?\", but the script has no answer left"))
        << err;
    // Searching both lines as one string also proves that nothing was logged between the question
    // and the note.
    EXPECT_TRUE(outHas("alert confirm \"Go on?\" -> declined\nalert note \"You said no.\""));
    EXPECT_FALSE(outHas("> command 1")) << out;
    EXPECT_TRUE(outHas("scenario FAILED"));
}

// The answer would accept, but its expected text is compared first: "Continue?" is not "Go on?",
// so the acceptance is never given.
TEST_F(RunnerTest, AnAnswerExpectingAnotherQuestionFails) {
    EXPECT_EQ(
        run(R"({"steps": [{"command": 2}], "answers": [{"alert": "accept", "expect": "Continue?"}]})"),
        hostsim::kExitFailed);
    EXPECT_TRUE(
        errHas("answer 1 expects \"Continue?\", but the host asks alert confirm \"Go on?\""))
        << err;
    EXPECT_TRUE(outHas("alert note \"You said no.\""));  // answered as cancelled
}

// Command 1 shows only a note, which takes no answer. Both entries are therefore left over, and
// the message counts from one: 2 unused, starting at answer 1.
TEST_F(RunnerTest, AnswersNobodyAskedForFail) {
    EXPECT_EQ(
        run(R"({"steps": [{"command": 1}], "answers": [{"prompt": "x"}, {"alert": "accept"}]})"),
        hostsim::kExitFailed);
    EXPECT_TRUE(errHas("2 answer(s) of the script were never asked for, from answer 1 on")) << err;
}

TEST_F(RunnerTest, DialogActsThatRunOutEndTheDialogAsEscape) {
    // The only act chooses a list entry and none presses a button, so the dialog is still up when
    // the acts are used up. The host then escapes through the cancel item, and the plug-in sees an
    // ordinary cancel.
    EXPECT_EQ(
        run(R"({"steps": [{"command": 4}], "answers": [{"dialog": [{"choose": 1, "entry": 2}]}]})"),
        hostsim::kExitFailed);
    EXPECT_TRUE(errHas("answer 1: its acts ran out while dialog 7 \"Test Dialog\" is still up"))
        << err;
    EXPECT_TRUE(outHas("  act escape: item 6 \"Cancel\"\nconsole \"cancelled\"\n")) << out;
}

// Acts name items by number or by name; a name the dialog has not for that kind is a script error.
TEST_F(RunnerTest, AnItemNamedThatTheDialogLacksIsAScriptError) {
    struct Case {
        const char* act;
        const char* error;
    };
    // The lookup goes by kind as well as by name: "OK" is a push button of this dialog, yet asking
    // for a radio button "OK" must fail.
    const Case cases[] = {
        {R"({"press": "Apply"})", "dialog \"Test Dialog\" has no push button \"Apply\""},
        {R"({"radio": "OK"})", "dialog \"Test Dialog\" has no radio button \"OK\""},
        {R"({"type": "Colour", "text": "x"})", "dialog \"Test Dialog\" has no text box \"Colour\""},
        {R"({"choose": "Large", "entry": 0})",
         "dialog \"Test Dialog\" has no scroll list \"Large\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.act);
        // The act is spliced in as raw JSON, so each entry above must be a complete object; the
        // text around it closes the dialog, answers and scenario brackets.
        std::string scenario =
            std::string(R"({"steps": [{"command": 4}], "answers": [{"dialog": [)") + c.act + "]}]}";
        EXPECT_EQ(run(scenario), hostsim::kExitFailed);
        EXPECT_TRUE(errHas(c.error)) << err;
    }
}

TEST_F(RunnerTest, TranscriptMismatchShowsADiffAndUpdateWritesTheFile) {
    const std::string scenario =
        R"({"steps": [{"command": 1}], "expect": {"transcript": "expected/t.transcript"}})";
    // Differs from what the plug-in really prints in the alert line alone, "Hello!" against "Hello
    // from the test plug-in.", so the diff has one replaced line.
    write("expected/t.transcript",
          "> connect: ApiClientInit -> 0\n> command 1\nalert note \"Hello!\" -> accepted\n"
          "console \"hello, console\"\nchanged: nothing\n> quit\n");
    EXPECT_EQ(run(scenario), hostsim::kExitFailed);
    EXPECT_TRUE(
        errHas("the transcript differs from expected/t.transcript (- expected, + actual):"));
    EXPECT_TRUE(
        errHas("- alert note \"Hello!\" -> accepted\n+ alert note \"Hello from the test plug-in.\" "
               "-> accepted\n"))
        << err;

    // The same scenario and the same stale file: with update set, the mismatch is no failure and
    // the file is rewritten with the actual transcript.
    hostsim::RunOptions update;
    update.update = true;
    EXPECT_EQ(run(scenario, update), hostsim::kExitOk) << err;
    EXPECT_EQ(read("expected/t.transcript"),
              "> connect: ApiClientInit -> 0\n> command 1\n"
              "alert note \"Hello from the test plug-in.\" -> accepted\n"
              "console \"hello, console\"\nchanged: nothing\n> quit\n");
    // A plain run must now pass, which shows that the updated file is read back as an exact match.
    EXPECT_EQ(run(scenario), hostsim::kExitOk) << err;
}

TEST_F(RunnerTest, UnusableInputIsExitStatusTwo) {
    // The key is misspelled on purpose. The message gives its place as a path in the JSON, where 0
    // is the first step.
    EXPECT_EQ(run(R"({"steps": [{"comand": 1}]})"), hostsim::kExitBadInput);
    EXPECT_TRUE(errHas("s.scenario.json: /steps/0/comand: a step is one of")) << err;

    hostsim::RunOptions noPlugin;
    noPlugin.client = (dir_ / "none.so").string();
    EXPECT_EQ(run(R"({"steps": [{"command": 1}]})", noPlugin), hostsim::kExitBadInput);
    EXPECT_FALSE(err.empty());

    // Three different faults in documents: one that exists but cannot be parsed, one that was
    // never written, and one named as active without being in the open list.
    write("broken.hdoc", "{ not json");
    EXPECT_EQ(run(R"({"open": ["broken.hdoc"], "steps": [{"command": 1}]})"),
              hostsim::kExitBadInput);
    EXPECT_TRUE(errHas("broken.hdoc")) << err;
    EXPECT_EQ(run(R"({"open": ["absent.hdoc"]})"), hostsim::kExitBadInput);
    EXPECT_EQ(run(R"({"active": "absent.hdoc"})"), hostsim::kExitBadInput);
    EXPECT_TRUE(errHas("absent.hdoc is not open")) << err;
}

TEST_F(RunnerTest, AFailedHostCallReachesThePlugIn) {
    EXPECT_EQ(run(R"({"steps": [{"command": 7}]})"), hostsim::kExitOk) << err;
    EXPECT_TRUE(outHas("alert note \"No active document.\"")) << out;
    // The first host call fails and the plug-in reports the error in its alert, so the run itself
    // still ends well. The failed call is counted too: 1 failed plus 1 for the alert makes 2.
    hostsim::RunOptions fault;
    fault.failCall = 1;
    EXPECT_EQ(run(R"({"steps": [{"command": 7}]})", fault), hostsim::kExitOk) << err;
    EXPECT_TRUE(outHas("alert note \"No active document: error -")) << out;
    EXPECT_TRUE(outHas("hostsim: the plug-in made 2 host calls")) << out;

    // From the second call on everything fails: the name read and the alert itself.
    write("docs/a.hdoc", R"({"hdoc": 1, "text": ["Hello"]})");
    hostsim::RunOptions from;
    from.failFrom = 2;
    EXPECT_EQ(run(R"({"open": ["docs/a.hdoc"], "steps": [{"command": 7}]})", from),
              hostsim::kExitOk)
        << err;
    EXPECT_FALSE(outHas("alert")) << out;
    // Call 1 succeeds, calls 2 and 3 fail, and all three count. The alert was tried but never
    // shown, so the transcript has no trace of it.
    EXPECT_TRUE(outHas("hostsim: the plug-in made 3 host calls")) << out;
    EXPECT_EQ(run(R"({"open": ["docs/a.hdoc"], "steps": [{"command": 7}]})"), hostsim::kExitOk);
    EXPECT_TRUE(outHas("alert note \"Active document: docs/a.hdoc\" -> accepted")) << out;
}

TEST_F(RunnerTest, AnUncheckedFaultRunChecksNoExpectationButReportsItsCounts) {
    // Command 2 asks a confirmation; with that call failing the answer goes unused, and the
    // transcript (a file that does not exist) is not compared.
    const char* scenario = R"({"steps": [{"command": 2}, {"command": 1}],
                               "answers": [{"alert": "accept"}],
                               "expect": {"transcript": "missing.transcript"}})";
    EXPECT_EQ(run(scenario), hostsim::kExitFailed) << "a checked run compares the transcript";
    hostsim::RunOptions fault;
    fault.failCall = 1;
    fault.failError = -43;
    EXPECT_EQ(run(scenario, fault), hostsim::kExitFailed) << "failing calls alone check as usual";
    // Nothing else changes from the run before, so the step from failed to ok is due to this flag
    // alone.
    fault.unchecked = true;
    EXPECT_EQ(run(scenario, fault), hostsim::kExitOk) << err;
    EXPECT_TRUE(outHas("hostsim: unchecked run ended")) << out;
    EXPECT_TRUE(errHas("hostsim: host calls: ")) << err;
    // Equal numbers for entered and returned mean that the failing call did not keep any callback
    // from coming back.
    EXPECT_TRUE(errHas("hostsim: callbacks entered: 4, returned: 4, failed: 0\n")) << err;
    EXPECT_TRUE(errHas("hostsim: host memory blocks held: 0\n")) << err;
    // A step that cannot be carried out ends the steps of an unchecked run, not the run.
    EXPECT_EQ(run(R"({"steps": [{"command": 1}, {"activate": "absent.hdoc"}]})", fault),
              hostsim::kExitOk)
        << err;
    EXPECT_TRUE(outHas("steps ended")) << out;
}

TEST_F(RunnerTest, SaveWritesOnlyTheChangedDocumentsBelowTheFolder) {
    const std::string original = R"({"hdoc": 1, "text": ["Hello"]})";
    write("docs/a.hdoc", original);
    write("docs/b.hdoc", original);
    hostsim::RunOptions save;
    save.saveDir = (dir_ / "out").string();
    // Command 8 edits the active document, which is the one opened last. With a.hdoc second in the
    // list, a.hdoc changes and b.hdoc does not.
    EXPECT_EQ(run(R"({"open": ["docs/b.hdoc", "docs/a.hdoc"], "steps": [{"command": 8}]})", save),
              hostsim::kExitOk)
        << err;
    // The save folder keeps the path relative to the scenario, so docs/a.hdoc lands in
    // out/docs/a.hdoc.
    EXPECT_NE(read("out/docs/a.hdoc").find("Edited: Hello"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "out/docs/b.hdoc"));  // unchanged, not written
    EXPECT_EQ(read("docs/a.hdoc"), original);            // the source stays as it was
}

TEST_F(RunnerTest, SaveNeverGivesTwoDocumentsOneTarget) {
    // Two documents outside the scenario's folder with one file name, both changed.
    const std::string original = R"({"hdoc": 1, "text": ["Hello"]})";
    write("p/a.hdoc", original);
    write("q/a.hdoc", original);
    // The first command 8 edits q/a.hdoc, opened last; after the activate, the second edits
    // p/a.hdoc. Both lie outside s/, so only their file name is left for the target, and both
    // would become out/a.hdoc.
    write("s/x.scenario.json", R"({"open": ["../p/a.hdoc", "../q/a.hdoc"],
        "steps": [{"command": 8}, {"activate": "../p/a.hdoc"}, {"command": 8}]})");
    hostsim::RunOptions save;
    // run() would put the scenario at the top of the folder, where ../p would point elsewhere.
    // Without it, the client has to be set by hand.
    save.scenario = (dir_ / "s/x.scenario.json").string();
    save.client = TESTPLUGIN_PATH;
    save.saveDir = (dir_ / "out").string();
    std::ostringstream o, e;
    EXPECT_EQ(hostsim::runScenario(save, o, e), hostsim::kExitFailed) << e.str();
    EXPECT_NE(e.str().find("all would be saved as " + (dir_ / "out/a.hdoc").generic_string() +
                           "; none is saved"),
              std::string::npos)
        << e.str();
    // On a clash neither document is written, instead of the later one replacing the earlier.
    EXPECT_FALSE(fs::exists(dir_ / "out/a.hdoc"));
    EXPECT_EQ(read("p/a.hdoc"), original);
    EXPECT_EQ(read("q/a.hdoc"), original);
}

// A path that climbs out through folders it named first is below the scenario's folder only in
// its letters: its copy goes into DIR by its file name, and the file itself stays as it was.
TEST_F(RunnerTest, SaveNeverWritesOutsideItsFolder) {
    const std::string original = R"({"hdoc": 1, "text": ["Hello"]})";
    write("outside/victim.hdoc", original);
    fs::create_directories(dir_ / "s/a/b");
    write("s/x.scenario.json", R"({"open": ["a/b/../../../outside/victim.hdoc"], "steps": [{"command": 8}]})");
    hostsim::RunOptions save;
    save.scenario = (dir_ / "s/x.scenario.json").string();
    save.client = TESTPLUGIN_PATH;
    save.saveDir = (dir_ / "out").string();
    std::ostringstream o, e;
    EXPECT_EQ(hostsim::runScenario(save, o, e), hostsim::kExitOk) << e.str();
    EXPECT_EQ(read("outside/victim.hdoc"), original);
    EXPECT_NE(read("out/victim.hdoc").find("Edited: Hello"), std::string::npos) << o.str();
}

// The page of a run shows what the run changed as the file was before it: an OpenDocument file
// read as one, a document saved in place compared with the file before the save; a run that
// checks nothing writes no page and says so.
TEST_F(RunnerTest, TheReportShowsWhatTheRunChanged) {
    const std::string fodt =
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
        "<text:p>Hello</text:p></office:text></office:body></office:document>";
    struct Case {
        const char* name;
        std::string file, text;
        bool inPlace, unchecked;
    } cases[] = {
        {"OpenDocument", "a.fodt", fodt, false, false},
        {"SavedInPlace", "a.hdoc", R"({"hdoc": 1, "text": ["Hello"]})", true, false},
        {"Unchecked", "a.hdoc", R"({"hdoc": 1, "text": ["Hello"]})", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file, c.text);
        hostsim::RunOptions options;
        options.report = (dir_ / "report.html").string();
        fs::remove(options.report);
        if (c.inPlace) options.saveDir = dir_.string();
        options.unchecked = c.unchecked;
        ASSERT_EQ(run("{\"open\": [\"" + c.file + "\"], \"steps\": [{\"command\": 8}]}", options),
                  hostsim::kExitOk)
            << err;
        if (c.unchecked) {
            EXPECT_FALSE(fs::exists(options.report));
            EXPECT_TRUE(outHas("hostsim: no report page in an unchecked run, which checks nothing: " +
                               options.report + " not written\n"))
                << out;
            continue;
        }
        std::string page = read("report.html");
        EXPECT_NE(page.find("1 paragraph(s) changed"), std::string::npos) << page;
        EXPECT_EQ(page.find("cannot be read"), std::string::npos) << page;
        EXPECT_EQ(page.find("changed no document"), std::string::npos) << page;
        if (c.inPlace) {
            EXPECT_NE(read(c.file).find("Edited: Hello"), std::string::npos);
        }
    }
}

// Every dialog the plug-in opens is closed by the end of the run: each close is in the transcript,
// and one left open is counted after Quit and fails a checked run.
TEST_F(RunnerTest, ADialogLeftOpenFailsTheRun) {
    const char* scenario = R"({"steps": [{"command": 4}],
                               "answers": [{"dialog": [{"press": "OK"}]}]})";
    // This clean run has to pass before the next one makes sense, since its call count decides
    // where the fault is placed.
    ASSERT_EQ(run(scenario), hostsim::kExitOk) << err;
    EXPECT_TRUE(outHas("  closed dialog TEST_DIALOG\n")) << out;
    EXPECT_TRUE(errHas("hostsim: dialogs left open: 0\n")) << err;
    unsigned long long calls = 0;
    // sscanf matches from the start of its text, hence the cut at the label. It returns 1 when the
    // number was read; otherwise the test ends here and calls is not used.
    ASSERT_EQ(std::sscanf(err.substr(err.find("hostsim: host calls: ")).c_str(),
                          "hostsim: host calls: %llu", &calls),
              1);
    // The close is the plug-in's last call: with it and every call after it failing, the
    // dialog stays.
    hostsim::RunOptions closeFails;
    // Were the count 9, calls 1 to 8 would work as before and 9, the close, would fail. This needs
    // the very same scenario, so that the calls fall in the same order.
    closeFails.failFrom = calls;
    EXPECT_EQ(run(scenario, closeFails), hostsim::kExitFailed);
    EXPECT_FALSE(outHas("closed dialog")) << out;
    EXPECT_TRUE(errHas("hostsim: dialogs left open: 1\n")) << err;
    EXPECT_TRUE(errHas("1 dialog(s) left open after Quit")) << err;
}

// A scenario may name the call that fails; a fault on the command line takes its place.
TEST_F(RunnerTest, AScenarioNamesItsOwnFailingCall) {
    // Command 2's confirmation is its first call: failing, it is no yes.
    const char* scenario = R"({"failCall": 1, "steps": [{"command": 2}]})";
    // The question fails before it reaches the script, so no answer is missed and the checked run
    // passes.
    EXPECT_EQ(run(scenario), hostsim::kExitOk) << err;
    EXPECT_FALSE(outHas("alert confirm")) << out;
    hostsim::RunOptions other;
    // Call 5 replaces the scenario's call 1, so the confirmation is asked after all. It has no
    // answer, which would fail a checked run, hence unchecked.
    other.failCall = 5;
    other.unchecked = true;
    EXPECT_EQ(run(scenario, other), hostsim::kExitOk) << err;
    EXPECT_TRUE(outHas("alert confirm")) << out;
    // Calls are counted from 1, so 0 is refused, as are a number given as a string and an error
    // value of 5.
    for (const char* bad :
         {R"({"failCall": 0})", R"({"failCall": "1"})", R"({"failCall": 1, "failError": 5})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run(bad), hostsim::kExitBadInput);
    }
}

// What a faulted run changed is saved also when nothing is checked, for a sweep to read.
TEST_F(RunnerTest, AnUncheckedRunSavesWhatItChanged) {
    write("docs/a.hdoc", R"({"hdoc": 1, "text": ["Hello"]})");
    hostsim::RunOptions save;
    save.saveDir = (dir_ / "out").string();
    save.unchecked = true;
    // Set far beyond the calls that the edit needs, so the edit itself goes through and there is
    // something to save.
    save.failCall = 1000;
    EXPECT_EQ(run(R"({"open": ["docs/a.hdoc"], "steps": [{"command": 8}],
                      "expect": {"transcript": "missing.transcript"}})",
                  save),
              hostsim::kExitOk)
        << err;
    EXPECT_NE(read("out/docs/a.hdoc").find("Edited: Hello"), std::string::npos) << out;
}

}  // namespace
