// A host with a recording user, and helpers to call it through the service table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostsim/host.h"
#include "hostsim/model/model.h"
#include "hostsim/ui/transcript.h"
#include "tests/support/files.h"
#include "tests/support/test_folder.h"

namespace hostsim::test {

// Stands in for a person: answers come from fields a test sets beforehand (chosen, acts, stop),
// and what the host reports is kept for checks afterwards. Nothing here waits for input.
class RecordingUser : public User {
  public:
    // Kind 3 with the text "note" is kept as "3:note". The answer is 0 whatever the kind, so a
    // test cannot decline an alert through this user.
    int alert(int kind, const std::string& text) override {
        alerts.push_back(std::to_string(kind) + ":" + text);
        return 0;
    }
    std::optional<std::string> chooseFile(const std::string&, const std::string&,
                                          const std::string&, int) override {
        return chosen;
    }
    std::optional<std::string> prompt(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void dialogShown(int, const Dialog&) override {}
    // Acts are handed out in the order they were queued, each one once. An empty queue gives no
    // act at all.
    std::optional<DialogAct> nextDialogAct(int, const Dialog&) override {
        if (acts.empty()) return std::nullopt;
        // Copied before the erase, which would leave a reference to the front element dangling.
        DialogAct a = acts.front();
        acts.erase(acts.begin());
        return a;
    }
    bool stopRequested() override { return stop; }
    void console(const std::string& text) override { consoleText += text; }
    void scriptError(const std::string& m) override { errors.push_back(m); }
    void menuEvent(const MenuEvent& e) override { menus.menuEvent(e); }
    std::vector<std::string> alerts, errors;
    Transcript menus;  // the menu lines, as a run writes them
    std::string consoleText;
    std::optional<std::string> chosen;
    bool stop = false;
    std::vector<DialogAct> acts;
};

class HostTest : public ::testing::Test {
  protected:
    HostTest() : host(user), s(host.services()) {}

    // Writes a file into a fresh folder of this test.
    std::string write(const std::string& name, const std::string& text) {
        return testsupport::writeFile(dir() / name, text);
    }
    std::filesystem::path dir() { return testsupport::testFolder("hostsim-"); }
    void SetUp() override { std::filesystem::remove_all(dir()); }

    // Only an EXPECT, since a fatal assertion cannot be used in a function that returns a value:
    // after a failed load the test goes on with id 0.
    VsObjectId openText(const std::string& json, const std::string& name = "doc.hdoc") {
        std::string error;
        VsObjectId id = host.open(write(name, json), &error);
        EXPECT_NE(id, 0u) << error;
        return id;
    }

    // A failed read comes back as the text "<error>", so the caller's comparison fails and shows
    // why. The string is copied before the host takes its buffer back.
    std::string str(VsObjectId doc, VsObjectId obj, int prop) {
        char* out = nullptr;
        if (s->getString(s, doc, obj, prop, &out) != 0) return "<error>";
        std::string v = out;
        s->releaseString(s, out);
        return v;
    }
    VsObjectId id(VsObjectId doc, VsObjectId obj, int prop) {
        VsObjectId out = 0;
        EXPECT_EQ(s->getId(s, doc, obj, prop, &out), 0) << "prop " << prop;
        return out;
    }
    int32_t integer(VsObjectId doc, VsObjectId obj, int prop) {
        // A start value no test is likely to expect, so a read that leaves it untouched stands
        // out.
        int32_t out = -12345;
        EXPECT_EQ(s->getInt(s, doc, obj, prop, &out), 0) << "prop " << prop;
        return out;
    }
    // The joined string items of an object.
    std::string text(VsObjectId doc, VsObjectId obj) {
        VsTextItemList* items = nullptr;
        if (s->getText(s, doc, obj, VS_TI_STRING, &items) != 0) return "<error>";
        std::string out;
        for (uint32_t i = 0; i < items->len; ++i) out += items->val[i].text;
        s->releaseTextItems(s, items);
        return out;
    }

    // Members are initialised in this order, whatever the constructor's list says: the host is
    // built on the user, and the service table is taken from the host. Keep the three in this
    // sequence.
    RecordingUser user;
    Host host;
    const VsHostServices* s;
};

}  // namespace hostsim::test
