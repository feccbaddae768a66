#include "hostsim/ui/scenario.h"

#include <gtest/gtest.h>

namespace {

using hostsim::DialogAct;
using hostsim::ScenarioStep;
using hostsim::ScriptAnswer;

TEST(ScenarioParse, ReadsEverySection) {
    const char* text = R"({
      "description": "all of it",
      "mainMenu": false,
      "open": ["docs/a.hdoc", "book.hbook"],
      "active": "docs/a.hdoc",
      "select": {"text": "Hello", "occurrence": 2},
      "steps": [
        {"initialize": 1}, {"command": 9}, {"activate": "book.hbook"},
        {"select": {"document": "docs/a.hdoc", "paragraph": 3, "from": 1, "to": 4}}
      ],
      "answers": [
        {"alert": "accept", "expect": "Start?"},
        {"alert": "decline"},
        {"chooser": "lists/v.hdoc", "expect": "Choose"},
        {"chooser": null},
        {"prompt": "name"},
        {"prompt": null, "expect": "Name?"},
        {"dialog": [{"choose": 1, "entry": 2}, {"choose": 1, "label": "Japanese"},
                    {"radio": 4}, {"radio": "No"}, {"type": 2, "text": "x"},
                    {"press": "Set"}, {"press": 5}, "enter", "escape", "close"],
         "expect": "Variable Set Dialog box"},
        {"stop": true}
      ],
      "expect": {"transcript": "expected/run.transcript",
                 "documents": [{"document": "docs/a.hdoc", "show": "expected/a.txt",
                                "saved": "expected/a.hdoc"}]}
    })";
    std::string error;
    auto sc = hostsim::parseScenario(text, "/base/dir/s.scenario.json", &error);
    ASSERT_TRUE(sc) << error;
    EXPECT_EQ(sc->folder, "/base/dir");
    EXPECT_EQ(sc->resolve("docs/../x.hdoc"), "/base/dir/x.hdoc");
    EXPECT_EQ(sc->description, "all of it");
    EXPECT_FALSE(sc->mainMenu);
    EXPECT_TRUE(sc->offerServices);
    ASSERT_EQ(sc->steps.size(), 8u);
    EXPECT_EQ(sc->steps[0].kind, ScenarioStep::Open);
    EXPECT_EQ(sc->steps[1].path, "book.hbook");
    EXPECT_EQ(sc->steps[2].kind, ScenarioStep::Activate);
    EXPECT_EQ(sc->steps[3].kind, ScenarioStep::Select);
    EXPECT_EQ(sc->steps[3].selection.text, "Hello");
    EXPECT_EQ(sc->steps[3].selection.occurrence, 2);
    EXPECT_EQ(sc->steps[4].kind, ScenarioStep::Initialize);
    EXPECT_EQ(sc->steps[5].number, 9);
    EXPECT_EQ(sc->steps[7].selection.paragraph, 3);
    EXPECT_EQ(sc->steps[7].selection.to, 4);

    ASSERT_EQ(sc->answers.size(), 8u);
    EXPECT_TRUE(sc->answers[0].yes);
    EXPECT_EQ(*sc->answers[0].expect, "Start?");
    EXPECT_FALSE(sc->answers[1].yes);
    EXPECT_EQ(*sc->answers[2].value, "lists/v.hdoc");
    EXPECT_FALSE(sc->answers[3].value);
    EXPECT_EQ(sc->answers[4].kind, ScriptAnswer::Prompt);
    EXPECT_FALSE(sc->answers[5].value);
    const auto& acts = sc->answers[6].acts;
    ASSERT_EQ(acts.size(), 10u);
    EXPECT_EQ(acts[0].kind, DialogAct::Choose);
    EXPECT_EQ(acts[0].entry, 2);
    EXPECT_EQ(*acts[1].label, "Japanese");
    EXPECT_EQ(acts[2].item, 4);
    EXPECT_EQ(acts[3].itemText, "No");
    EXPECT_EQ(acts[4].text, "x");
    EXPECT_EQ(acts[5].itemText, "Set");
    EXPECT_EQ(acts[6].item, 5);
    EXPECT_EQ(acts[7].kind, DialogAct::Enter);
    EXPECT_EQ(acts[8].kind, DialogAct::Escape);
    EXPECT_EQ(acts[9].kind, DialogAct::Close);
    EXPECT_EQ(sc->answers[7].kind, ScriptAnswer::Stop);
    EXPECT_EQ(sc->answers[7].number, 8);
    EXPECT_EQ(sc->expectTranscript, "expected/run.transcript");
    ASSERT_EQ(sc->expectDocuments.size(), 1u);
    EXPECT_EQ(sc->expectDocuments[0].saved, "expected/a.hdoc");
}

TEST(ScenarioParse, MistakesGiveOneLineNamingThePlace) {
    // Each text is paired with a part its message must contain. Syntax errors give line and
    // column: in the second case column 14 is the closing bracket after "[1,". Errors of content
    // give the path to the value instead, with list entries counted from 0.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "s.json: not valid JSON at line 1 column 2"},
        {"{\n  \"open\": [1,]\n}", "s.json: not valid JSON at line 2 column 14"},
        // Too large for any number type (found by fuzzing).
        {"{\"steps\": [{\"command\": 1e999}]}",
         "s.json: a number out of range at line 1 column 24"},
        {"[]", "s.json: /: expected an object"},
        {R"({"steps": [{"comand": 1}]})", "/steps/0/comand: a step is one of"},
        {R"({"steps": [{"command": "1"}]})", "/steps/0/command: expected an integer"},
        {R"({"steps": [{"command": 1, "initialize": 1}]})",
         "/steps/0: a step is an object with one key"},
        {R"({"steps": [{"command": 99999999999}]})",
         "/steps/0/command: the number is out of range"},
        {R"({"open": "a.hdoc"})", "/open: expected a list of files"},
        {R"({"open": [3]})", "/open/0: expected a string"},
        {R"({"answers": [{"alert": "yes"}]})",
         "/answers/0/alert: expected \"accept\" or \"decline\""},
        {R"({"answers": [{"alert": "accept", "kind": 3}]})",
         "/answers/0/kind: unknown key \"kind\""},
        {R"({"answers": [{"chooser": 1}]})", "/answers/0/chooser: expected a string, or null"},
        {R"({"answers": [{"say": 1}]})", "/answers/0: an answer is one of"},
        {R"({"answers": [{"stop": "yes"}]})", "/answers/0/stop: expected true or false"},
        {R"({"answers": [{"dialog": {"press": 1}}]})",
         "/answers/0/dialog: expected a list of acts"},
        {R"({"answers": [{"dialog": ["return"]}]})", "/answers/0/dialog/0: expected \"enter\""},
        {R"({"answers": [{"dialog": [{"choose": 1}]}]})",
         "/answers/0/dialog/0: a \"choose\" act needs either \"entry\" or \"label\""},
        {R"({"answers": [{"dialog": [{"type": 2}]}]})",
         "/answers/0/dialog/0: a \"type\" act needs \"text\""},
        {R"({"answers": [{"dialog": [{"press": -2}]}]})",
         "/answers/0/dialog/0/press: item numbers"},
        {R"({"answers": [{"dialog": [{"choose": 1, "entry": -3}]}]})", "/answers/0/dialog/0/entry"},
        {R"({"select": {"paragraph": 1}})",
         "/select: a paragraph selection needs \"from\" and \"to\""},
        {R"({"select": {"paragraph": 1, "text": "a", "from": 0, "to": 1}})",
         "/select: a selection names either"},
        {R"({"select": {"text": ""}})", "/select/text: the text to select is empty"},
        {R"({"select": {"text": "a", "occurrence": 0}})",
         "/select/occurrence: occurrences count from 1"},
        {R"({"expect": {"documents": [{"document": "a.hdoc"}]}})",
         "/expect/documents/0: needs \"show\" or \"saved\""},
        {R"({"expect": {"transcrpt": "t"}})", "/expect/transcrpt: unknown key"},
        {R"({"services": 0})", "/services: expected true or false"},
        {R"({"mainMenu": "no"})", "/mainMenu: expected true or false"},
    };
    for (const auto& [text, message] : cases) {
        // A new string for each case, so a message left from the case before cannot satisfy the
        // checks.
        std::string error;
        EXPECT_FALSE(hostsim::parseScenario(text, "s.json", &error)) << text;
        // Matching a part lets the message go on after it, for instance with the list of allowed
        // keys.
        EXPECT_NE(error.find(message), std::string::npos) << text << "\n  gave: " << error;
        // This must hold even where the faulty text itself spans several lines.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The whole message is compared here, not a part: the path as it was given, then the reason.
TEST(ScenarioParse, MissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(hostsim::loadScenario("/nonexistent/x.scenario.json", &error));
    EXPECT_EQ(error, "/nonexistent/x.scenario.json: cannot be read");
}

}  // namespace
