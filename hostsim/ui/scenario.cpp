#include "hostsim/ui/scenario.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hostsim/io/json_error.h"
#include "hostsim/io/system_path.h"

namespace hostsim {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A mistake in the scenario, at a place given as a JSON pointer.
struct BadScenario {
    std::string where;
    std::string what;
};

[[noreturn]] void bad(const std::string& where, const std::string& what) {
    // An empty pointer means the top of the document and is shown as "/", so that the message
    // still names a place.
    throw BadScenario{where.empty() ? "/" : where, what};
}

std::string at(const std::string& where, const std::string& key) {
    return where + "/" + key;
}
std::string at(const std::string& where, size_t index) {
    return where + "/" + std::to_string(index);
}

// Refuses misspelt keys, which would otherwise be ignored without a word. j must already be known
// to be an object, since the keys of an array's iterator cannot be asked for.
void onlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) bad(at(where, it.key()), "unknown key \"" + it.key() + "\"");
    }
}

const json& object(const json& j, const std::string& where) {
    if (!j.is_object()) bad(where, "expected an object");
    return j;
}

std::string text(const json& j, const std::string& where) {
    if (!j.is_string()) bad(where, "expected a string");
    return j.get<std::string>();
}

int integer(const json& j, const std::string& where) {
    // A number written as 3.0 is a floating-point value in JSON and is refused, even though it is
    // whole.
    if (!j.is_number_integer()) bad(where, "expected an integer");
    auto v = j.get<int64_t>();
    // Checked while still 64 bits wide: 3000000000 is refused here instead of changing its value
    // in the cast to int.
    if (v < INT32_MIN || v > INT32_MAX) bad(where, "the number is out of range");
    return static_cast<int>(v);
}

std::optional<std::string> textOrNull(const json& j, const std::string& where) {
    // A null is an explicit cancel and differs from "", which is passed on as an empty answer.
    if (j.is_null()) return std::nullopt;
    if (!j.is_string()) bad(where, "expected a string, or null for cancel");
    return j.get<std::string>();
}

SelectionWanted readSelection(const json& j, const std::string& where) {
    object(j, where);
    onlyKeys(j, where, {"document", "paragraph", "from", "to", "text", "occurrence"});
    SelectionWanted s;
    if (j.contains("document")) s.document = text(j["document"], at(where, "document"));
    bool byParagraph = j.contains("paragraph");
    bool byText = j.contains("text");
    // The two are equal when both keys are present and also when both are missing, so this one
    // test refuses both cases.
    if (byParagraph == byText) bad(where, "a selection names either \"paragraph\" or \"text\"");
    if (byParagraph) {
        s.paragraph = integer(j["paragraph"], at(where, "paragraph"));
        if (s.paragraph < 0) bad(at(where, "paragraph"), "paragraphs count from 0");
        if (!j.contains("from") || !j.contains("to"))
            bad(where, "a paragraph selection needs \"from\" and \"to\"");
        s.from = integer(j["from"], at(where, "from"));
        s.to = integer(j["to"], at(where, "to"));
        // The keys of the other form are known to onlyKeys, so they need their own refusal here
        // and, for "from" and "to", further down.
        if (j.contains("occurrence")) bad(at(where, "occurrence"), "goes with \"text\"");
        return s;
    }
    s.text = text(j["text"], at(where, "text"));
    if (s.text.empty()) bad(at(where, "text"), "the text to select is empty");
    if (j.contains("from") || j.contains("to"))
        bad(where, "\"from\" and \"to\" go with \"paragraph\"");
    if (j.contains("occurrence")) s.occurrence = integer(j["occurrence"], at(where, "occurrence"));
    if (s.occurrence < 1) bad(at(where, "occurrence"), "occurrences count from 1");
    return s;
}

// An item reference: a number, or a name (a button's own text, or the label beside the item).
void readItemRef(const json& j, const std::string& where, ScriptAct* act) {
    // Fills either itemText or item, never both. A name is only stored, because no dialog exists
    // yet in which it could be looked up.
    if (j.is_string()) {
        act->itemText = j.get<std::string>();
        return;
    }
    act->item = integer(j, where);
    if (act->item < 0) bad(where, "item numbers count from 0");
}

ScriptAct readAct(const json& j, const std::string& where) {
    ScriptAct act;
    if (j.is_string()) {
        std::string word = j.get<std::string>();
        if (word == "enter") return act.kind = DialogAct::Enter, act;
        if (word == "escape") return act.kind = DialogAct::Escape, act;
        if (word == "close") return act.kind = DialogAct::Close, act;
        bad(where, "expected \"enter\", \"escape\", \"close\" or an object");
    }
    object(j, where);
    if (j.contains("press")) {
        onlyKeys(j, where, {"press"});
        act.kind = DialogAct::Press;
        readItemRef(j["press"], at(where, "press"), &act);
    } else if (j.contains("radio")) {
        onlyKeys(j, where, {"radio"});
        act.kind = DialogAct::Radio;
        readItemRef(j["radio"], at(where, "radio"), &act);
    } else if (j.contains("type")) {
        onlyKeys(j, where, {"type", "text"});
        act.kind = DialogAct::Type;
        readItemRef(j["type"], at(where, "type"), &act);
        if (!j.contains("text")) bad(where, "a \"type\" act needs \"text\"");
        act.text = text(j["text"], at(where, "text"));
    } else if (j.contains("choose")) {
        onlyKeys(j, where, {"choose", "entry", "label"});
        act.kind = DialogAct::Choose;
        readItemRef(j["choose"], at(where, "choose"), &act);
        if (j.contains("entry") == j.contains("label"))
            bad(where, "a \"choose\" act needs either \"entry\" or \"label\"");
        if (j.contains("label")) act.label = text(j["label"], at(where, "label"));
        if (j.contains("entry")) act.entry = integer(j["entry"], at(where, "entry"));
        if (act.entry < -1) bad(at(where, "entry"), "entries count from 0 (-1 clears)");
    } else {
        bad(where,
            "an act is \"enter\", \"escape\", \"close\" or one of press, radio, type, choose");
    }
    if (act.item < 0 && act.itemText.empty() && act.kind != DialogAct::Enter &&
        act.kind != DialogAct::Escape && act.kind != DialogAct::Close)
        bad(where, "item numbers count from 0");
    return act;
}

ScriptAnswer readAnswer(const json& j, const std::string& where) {
    object(j, where);
    ScriptAnswer a;
    // Read before the kind is known, as four of the five kinds may carry it. A "stop" answer may
    // not: its onlyKeys call refuses "expect".
    if (j.contains("expect")) a.expect = text(j["expect"], at(where, "expect"));
    if (j.contains("alert")) {
        onlyKeys(j, where, {"alert", "expect"});
        std::string word = text(j["alert"], at(where, "alert"));
        if (word != "accept" && word != "decline")
            bad(at(where, "alert"), "expected \"accept\" or \"decline\"");
        a.kind = ScriptAnswer::Alert;
        a.yes = word == "accept";
    } else if (j.contains("chooser")) {
        onlyKeys(j, where, {"chooser", "expect"});
        a.kind = ScriptAnswer::Chooser;
        // The key must be present to choose this kind, so cancelling is written as "chooser": null
        // and not by leaving the key out. The same holds for "prompt".
        a.value = textOrNull(j["chooser"], at(where, "chooser"));
    } else if (j.contains("prompt")) {
        onlyKeys(j, where, {"prompt", "expect"});
        a.kind = ScriptAnswer::Prompt;
        a.value = textOrNull(j["prompt"], at(where, "prompt"));
    } else if (j.contains("dialog")) {
        onlyKeys(j, where, {"dialog", "expect"});
        a.kind = ScriptAnswer::DialogRun;
        const json& acts = j["dialog"];
        std::string w = at(where, "dialog");
        if (!acts.is_array()) bad(w, "expected a list of acts");
        // Each act gets its own index in the pointer, so a mistake in the third act of the first
        // answer is reported under /answers/0/dialog/2.
        for (size_t i = 0; i < acts.size(); ++i) a.acts.push_back(readAct(acts[i], at(w, i)));
    } else if (j.contains("stop")) {
        onlyKeys(j, where, {"stop"});
        if (!j["stop"].is_boolean()) bad(at(where, "stop"), "expected true or false");
        a.kind = ScriptAnswer::Stop;
        a.yes = j["stop"].get<bool>();
    } else {
        bad(where, "an answer is one of alert, chooser, prompt, dialog, stop");
    }
    return a;
}

ScenarioStep readStep(const json& j, const std::string& where) {
    object(j, where);
    // This also makes the two uses of begin() below valid, since an empty object has no first
    // element. Two actions in one object are refused because they would have no clear order.
    if (j.size() != 1) bad(where, "a step is an object with one key");
    ScenarioStep s;
    const std::string& key = j.begin().key();
    const json& v = j.begin().value();
    std::string w = at(where, key);
    if (key == "initialize") {
        s.kind = ScenarioStep::Initialize;
        s.number = integer(v, w);
    } else if (key == "command") {
        s.kind = ScenarioStep::Command;
        // A step uses just one of the fields number, path and selection, depending on its kind:
        // initialize and command take the number; open, activate and close take the path.
        s.number = integer(v, w);
    } else if (key == "open") {
        s.kind = ScenarioStep::Open;
        s.path = text(v, w);
    } else if (key == "activate") {
        s.kind = ScenarioStep::Activate;
        s.path = text(v, w);
    } else if (key == "close") {
        s.kind = ScenarioStep::Close;
        s.path = text(v, w);
    } else if (key == "select") {
        s.kind = ScenarioStep::Select;
        s.selection = readSelection(v, w);
    } else {
        bad(w, "a step is one of initialize, command, open, activate, close, select");
    }
    return s;
}

void readExpectations(const json& j, const std::string& where, Scenario* sc) {
    object(j, where);
    onlyKeys(j, where, {"transcript", "documents"});
    if (j.contains("transcript"))
        sc->expectTranscript = text(j["transcript"], at(where, "transcript"));
    if (!j.contains("documents")) return;
    const json& docs = j["documents"];
    std::string w = at(where, "documents");
    if (!docs.is_array()) bad(w, "expected a list");
    for (size_t i = 0; i < docs.size(); ++i) {
        std::string wi = at(w, i);
        object(docs[i], wi);
        onlyKeys(docs[i], wi, {"document", "show", "saved"});
        DocumentExpectation e;
        if (!docs[i].contains("document")) bad(wi, "needs \"document\"");
        e.document = text(docs[i]["document"], at(wi, "document"));
        if (docs[i].contains("show")) e.show = text(docs[i]["show"], at(wi, "show"));
        if (docs[i].contains("saved")) e.saved = text(docs[i]["saved"], at(wi, "saved"));
        // An empty string counts as not given, so {"document": "a", "show": ""} is refused: such
        // an entry would expect nothing.
        if (e.show.empty() && e.saved.empty()) bad(wi, "needs \"show\" or \"saved\"");
        sc->expectDocuments.push_back(std::move(e));
    }
}

// Writes straight into *sc, which is half filled if a reader throws; parseScenario then drops it.
// Keys that are absent leave the defaults of Scenario in place, and the range checks run only on
// values that were given.
void readScenario(const json& j, Scenario* sc) {
    object(j, "");
    onlyKeys(j, "",
             {"description", "services", "mainMenu", "failCall", "failError", "open", "active",
              "select", "steps", "answers", "expect"});
    if (j.contains("description")) sc->description = text(j["description"], "/description");
    if (j.contains("services")) {
        if (!j["services"].is_boolean()) bad("/services", "expected true or false");
        sc->offerServices = j["services"].get<bool>();
    }
    if (j.contains("mainMenu")) {
        if (!j["mainMenu"].is_boolean()) bad("/mainMenu", "expected true or false");
        sc->mainMenu = j["mainMenu"].get<bool>();
    }
    if (j.contains("failCall")) {
        sc->failCall = integer(j["failCall"], "/failCall");
        if (sc->failCall < 1) bad("/failCall", "expected a call number from 1 on");
    }
    if (j.contains("failError")) {
        sc->failError = integer(j["failError"], "/failError");
        if (sc->failError >= 0) bad("/failError", "expected a negative error number");
    }
    // The shorthand keys become ordinary steps placed before those of "steps", in a fixed order
    // whatever their order in the file. "open": ["a", "b"] with "active": "a" and one command step
    // gives Open a, Open b, Activate a, Command.
    if (j.contains("open")) {
        const json& files = j["open"];
        if (!files.is_array()) bad("/open", "expected a list of files");
        for (size_t i = 0; i < files.size(); ++i)
            sc->steps.push_back({ScenarioStep::Open, 0, text(files[i], at("/open", i)), {}});
    }
    if (j.contains("active"))
        sc->steps.push_back({ScenarioStep::Activate, 0, text(j["active"], "/active"), {}});
    if (j.contains("select")) {
        ScenarioStep s;
        s.kind = ScenarioStep::Select;
        s.selection = readSelection(j["select"], "/select");
        sc->steps.push_back(s);
    }
    if (j.contains("steps")) {
        const json& steps = j["steps"];
        if (!steps.is_array()) bad("/steps", "expected a list of steps");
        for (size_t i = 0; i < steps.size(); ++i)
            sc->steps.push_back(readStep(steps[i], at("/steps", i)));
    }
    if (j.contains("answers")) {
        const json& answers = j["answers"];
        if (!answers.is_array()) bad("/answers", "expected a list of answers");
        for (size_t i = 0; i < answers.size(); ++i) {
            sc->answers.push_back(readAnswer(answers[i], at("/answers", i)));
            // Answers are numbered from 1, while the pointers in error messages count from 0: the
            // answer at /answers/0 has number 1.
            sc->answers.back().number = static_cast<int>(i) + 1;
        }
    }
    if (j.contains("expect")) readExpectations(j["expect"], "/expect", sc);
}

std::string absoluteFolderOf(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(pathOf(path), ec);
    if (ec) abs = pathOf(path);
    return genericUtf8Path(abs.lexically_normal().parent_path());
}

// nlohmann counts bytes from 1, up to one past the end.
std::string lineAndColumn(const std::string& text, size_t byte) {
    size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::string Scenario::resolve(const std::string& relativePath) const {
    fs::path p = pathOf(relativePath);
    if (p.is_absolute()) return genericUtf8Path(p.lexically_normal());
    return genericUtf8Path((pathOf(folder) / p).lexically_normal());
}

std::optional<Scenario> parseScenario(const std::string& textIn, const std::string& path,
                                      std::string* error) {
    Scenario sc;
    sc.file = path;
    sc.folder = absoluteFolderOf(path);
    json j;
    // Two stages with two kinds of place: text that is not JSON is reported by line and column,
    // while valid JSON with wrong content is reported by its pointer. error may be null in both.
    try {
        j = json::parse(textIn);
    } catch (const json::parse_error& e) {
        if (error) *error = path + ": not valid JSON at " + lineAndColumn(textIn, e.byte);
        return std::nullopt;
    } catch (const json::out_of_range&) {
        // A number too large for any number type: the parser names no place, so look for it.
        if (error)
            *error =
                path + ": a number out of range at " + lineAndColumn(textIn, jsonErrorByte(textIn));
        return std::nullopt;
    }
    try {
        readScenario(j, &sc);
    } catch (const BadScenario& b) {
        if (error) *error = path + ": " + b.where + ": " + b.what;
        return std::nullopt;
    }
    return sc;
}

std::optional<Scenario> loadScenario(const std::string& path, std::string* error) {
    std::ifstream in(systemPath(path), std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    return parseScenario(buf.str(), path, error);
}

}  // namespace hostsim
