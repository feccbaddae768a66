#include "hostsim/ui/interactive_user.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "hostsim/dialogs/runtime.h"
#include "tests/hostsim/dialog_fixture.h"

namespace {

using hostsim::DialogAct;
using hostsim::InteractiveUser;

// Builds the dialog from encoded template bytes through the real parser, so items have the numbers
// and kinds a loaded dialog has. Returned by value, so each test can change its own.
hostsim::Dialog languageDialog() {
    std::string error;
    auto d = hostsim::parseDialog(
        "LANG", testsupport::dialogTemplateBytes(fixture::languageTemplate()),
        testsupport::itemDescriptionBytes(fixture::languageDescription()), &error);
    EXPECT_TRUE(d) << error;
    // An empty dialog lets the caller go on to fail at its own checks, where dereferencing d would
    // be undefined.
    if (!d) return {};
    // The list's entries are filled in here: index 0 is English and index 1 Japanese, which the
    // cases below rely on.
    d->item(1)->labels = {"English", "Japanese"};
    return *d;
}

// Items are named by number, by their own text or by the label beside them; entries by number or
// text. Whatever does not fit (a number too long for any integer included) is a usage line.
TEST(InteractiveUser, ParsesDialogActs) {
    struct Case {
        const char* line;
        bool ok;
        DialogAct::Kind kind;
        int item, index;
        const char* text;
    };
    const Case cases[] = {
        {"choose 1 1", true, DialogAct::Choose, 1, 1, ""},
        {"choose 1 -1", true, DialogAct::Choose, 1, -1, ""},
        {"choose Language Japanese", true, DialogAct::Choose, 1, 1, ""},
        {"choose 'Language' \"English\"", true, DialogAct::Choose, 1, 0, ""},
        {"radio 4", true, DialogAct::Radio, 4, -1, ""},
        {"radio \"Used Only\"", true, DialogAct::Radio, 4, -1, ""},
        {"press 5", true, DialogAct::Press, 5, -1, ""},
        {"press Set", true, DialogAct::Press, 5, -1, ""},
        {"press 1", true, DialogAct::Press, 1, -1, ""},  // its kind is checked when carried out
        {"type 2 two  words ", true, DialogAct::Type, 2, -1, "two  words "},
        {"type 2", true, DialogAct::Type, 2, -1, ""},
        {"enter", true, DialogAct::Enter, -1, -1, ""},
        {"escape", true, DialogAct::Escape, -1, -1, ""},
        {"close", true, DialogAct::Close, -1, -1, ""},
        {"close 5", false, DialogAct::Press, -1, -1, "usage: close"},
        {"choose 1", false, DialogAct::Press, -1, -1, "usage: choose ITEM ENTRY"},
        {"choose 1 Korean", false, DialogAct::Press, -1, -1,
         "item 1 has no entry \"Korean\"; usage: choose ITEM ENTRY"},
        {"choose 1 99999999999999999999", false, DialogAct::Press, -1, -1,
         "item 1 has no entry \"99999999999999999999\"; usage: choose ITEM ENTRY"},
        {"press Change", false, DialogAct::Press, -1, -1,
         "the dialog has no item \"Change\"; usage: press ITEM"},
        {"press Language", false, DialogAct::Press, -1, -1,
         "the dialog has no item \"Language\"; usage: press ITEM"},  // a list, not a button
        {"press -3", false, DialogAct::Press, -1, -1, "usage: press ITEM"},
        {"press 99999999999999999999", false, DialogAct::Press, -1, -1,
         "the dialog has no item \"99999999999999999999\"; usage: press ITEM"},
        {"press 5 6", false, DialogAct::Press, -1, -1, "usage: press ITEM"},
        {"press \"Set", false, DialogAct::Press, -1, -1, "a double quote is not closed"},
        {"enter now", false, DialogAct::Press, -1, -1, "usage: enter"},
        {"click 3", false, DialogAct::Press, -1, -1, "unknown act \"click\""},
    };
    hostsim::Dialog dialog = languageDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DialogAct act;
        std::string why;
        ASSERT_EQ(InteractiveUser::parseAct(c.line, dialog, &act, &why), c.ok) << why;
        if (!c.ok) {
            EXPECT_EQ(why, c.text);
            continue;
        }
        EXPECT_EQ(act.kind, c.kind);
        EXPECT_EQ(act.item, c.item);
        EXPECT_EQ(act.index, c.index);
        EXPECT_EQ(act.text, c.text);
    }
}

TEST(InteractiveUser, AnswersFromTheTerminalAndCancelsAtTheEnd) {
    // "maybe" and "y" go to the first confirmation, "n" to the second, the path and the empty line
    // to the two file questions, "Ada" and "!" to the two prompts. Everything after that meets the
    // end of the input.
    std::istringstream in("maybe\ny\nn\nlists/a.hdoc\n\nAda\n!\n");
    std::ostringstream out;
    hostsim::Transcript t;
    InteractiveUser user(in, out, t);
    EXPECT_EQ(user.alert(3, "note"), 0);    // a note reads nothing
    EXPECT_EQ(user.alert(0, "Start?"), 0);  // "maybe" is asked again
    EXPECT_EQ(user.alert(4, "Sure?"), 1);
    EXPECT_EQ(user.chooseFile("Pick", "", "*.hdoc", 0), "lists/a.hdoc");
    EXPECT_EQ(user.chooseFile("Pick", "", "*.hdoc", 0), std::nullopt);  // empty line
    EXPECT_EQ(user.prompt("Name?", ""), "Ada");
    EXPECT_EQ(user.prompt("Name?", ""), std::nullopt);  // "!"
    // A stop check asks nothing: it answers whether Ctrl-C was pressed since the last one.
    EXPECT_FALSE(user.stopRequested());
    hostsim::raiseInterrupt();
    // Asking clears the mark: one Ctrl-C stops one command, and the next check answers false
    // again.
    EXPECT_TRUE(user.stopRequested());
    EXPECT_FALSE(user.stopRequested());
    EXPECT_EQ(user.alert(0, "Again?"), 1);  // end of input: declined
    EXPECT_EQ(user.prompt("Name?", ""), std::nullopt);
    EXPECT_TRUE(user.stopRequested());  // nobody is left to answer: a long command comes back
    EXPECT_NE(t.text().find("alert confirm \"Start?\" -> accepted\n"), std::string::npos);
    EXPECT_NE(t.text().find("prompt \"Name?\" initial \"\" -> \"Ada\"\n"), std::string::npos);
    // The question stands twice in a row because typed lines are not echoed into the output
    // stream.
    EXPECT_NE(out.str().find("OK or cancel? [y/n] OK or cancel? [y/n] "), std::string::npos);
}

TEST(InteractiveUser, RunsADialogAndAsksAgainAfterAWrongAct) {
    auto d = std::make_optional(languageDialog());
    // Of the six lines three are carried out: radio 4, choose 1 1 and press 5. help and show only
    // print, and choose 1 5 is refused, so the events expected are 4, 1, 5.
    std::istringstream in("help\nchoose 1 5\nradio 4\nshow\nchoose 1 1\npress 5\n");
    std::ostringstream out;
    hostsim::Transcript t;
    InteractiveUser user(in, out, t);
    std::vector<int> events;
    hostsim::runModalDialog(*d, 4, user, [&](int item, int) { events.push_back(item); });
    EXPECT_EQ(events, (std::vector<int>{4, 1, 5}));
    EXPECT_EQ(d->item(1)->state, 1);
    // Item 3 shares a group with item 4, so choosing 4 has to switch it off.
    EXPECT_EQ(d->item(3)->state, 0);
    EXPECT_NE(out.str().find("not possible: item 1 has no entry 5 (it has 2)"), std::string::npos);
    EXPECT_NE(out.str().find("  5: button \"Set\" (enter)"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  1: Language: list [\"English\", \"Japanese\"]"), std::string::npos);
    // Here "All" still carries the mark, so this line was printed before radio 4 moved it.
    EXPECT_NE(out.str().find("  3, 4: (•) All  ( ) Used Only\n"), std::string::npos);
    EXPECT_EQ(t.text().find("script error"), std::string::npos);  // a person's slip is no error

    // The second user shares the output and transcript of the first, but has no input at all. The
    // dialog must still end, and not ask for ever.
    std::istringstream none("");
    InteractiveUser gone(none, out, t);
    events.clear();
    hostsim::runModalDialog(*d, 4, gone, [&](int item, int) { events.push_back(item); });
    EXPECT_EQ(events, (std::vector<int>{6}));  // end of input: Escape
    EXPECT_NE(t.text().find("  act escape: item 6 \"Cancel\"\n"), std::string::npos);
}

}  // namespace
