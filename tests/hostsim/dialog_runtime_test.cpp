#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "hostsim/dialogs/runtime.h"
#include "tests/hostsim/dialog_fixture.h"
#include "tests/support/test_user.h"

namespace {

using hostsim::Dialog;
using hostsim::DialogAct;

// A user that plays a fixed list of acts and notes what the run told it.
class ActsUser : public testsupport::TestUser {
  public:
    explicit ActsUser(std::deque<DialogAct> acts) { dialogActs = std::move(acts); }
    void dialogShown(int number, const Dialog&) override {
        log.push_back("shown " + std::to_string(number));
    }
    // The changed items are joined into one entry, so a change to item 2 alone is logged as
    // "updated 2".
    void dialogUpdated(int, const Dialog&, const std::vector<int>& changed) override {
        std::string s = "updated";
        for (int n : changed) s += " " + std::to_string(n);
        log.push_back(s);
    }
    void dialogClosed(int, const Dialog&, int item) override {
        log.push_back("closed " + std::to_string(item));
    }
    void actRefused(const std::string& why) override { log.push_back("refused: " + why); }
    void scriptError(const std::string& message) override { log.push_back("error: " + message); }

    std::vector<std::string> log;
};

// For Choose, an index of -1 is a real value: it takes the selection away. Acts that need no item
// or index leave the defaults.
DialogAct act(DialogAct::Kind kind, int item = -1, int index = -1, std::string text = {}) {
    DialogAct a;
    a.kind = kind;
    a.item = item;
    a.index = index;
    a.text = std::move(text);
    return a;
}

Dialog fixtureDialog() {
    std::string error;
    auto d = hostsim::parseDialog(
        "LANG", testsupport::dialogTemplateBytes(fixture::languageTemplate()),
        testsupport::itemDescriptionBytes(fixture::languageDescription()), &error);
    EXPECT_TRUE(d) << error;
    // The fixture's list has no entries of its own, so they are filled in here; state 0 then
    // selects "English".
    d->item(1)->labels = {"English", "Japanese", "German"};
    d->item(1)->state = 0;
    return *d;
}

// What one run left behind: events holds the item and modifiers of each callback in order, log the
// user's entries.
struct Run {
    std::vector<std::pair<int, int>> events;
    std::vector<std::string> log;
};

// Runs the dialog with the acts; the plug-in side writes the chosen label into the text box, as a
// list handler would.
Run run(Dialog& d, std::deque<DialogAct> acts) {
    ActsUser user(std::move(acts));
    Run r;
    // The 4 is the dialog's number, which comes back in the log as "shown 4".
    hostsim::runModalDialog(d, 4, user, [&](int item, int modifiers) {
        r.events.push_back({item, modifiers});
        // State is -1 once the selection is taken away. Without the check it would index labels
        // out of range; with it the text box keeps what it had.
        if (item == 1 && d.item(1)->state >= 0)
            d.item(2)->text = d.item(1)->labels[d.item(1)->state];
    });
    r.log = user.log;
    return r;
}

using Events = std::vector<std::pair<int, int>>;
using Log = std::vector<std::string>;

TEST(DialogRun, RadioButtonsOfOneGroupExcludeEachOther) {
    Dialog d = fixtureDialog();
    ASSERT_EQ(d.item(3)->state, 1);
    auto r = run(d, {act(DialogAct::Radio, 4), act(DialogAct::Press, 6)});
    EXPECT_EQ(d.item(3)->state, 0);
    EXPECT_EQ(d.item(4)->state, 1);
    EXPECT_EQ(r.events, (Events{{4, 0}, {6, 0}}));

    // Starts from what the first run left, with item 4 on and item 3 off, so the first click
    // switches the group back and the second changes nothing.
    r = run(d, {act(DialogAct::Radio, 3), act(DialogAct::Radio, 3), act(DialogAct::Escape)});
    EXPECT_EQ(d.item(3)->state, 1);
    EXPECT_EQ(d.item(4)->state, 0);
    EXPECT_EQ(r.events, (Events{{3, 0}, {3, 0}, {6, 0}}));  // a click on an "on" button still tells
}

TEST(DialogRun, ListChoiceTextAndChangesMadeByThePlugin) {
    Dialog d = fixtureDialog();
    // Choosing entry 2 makes the callback write "German" into item 2, typing replaces that with
    // "Deutsch", and taking the selection away leaves the text alone. Item 5 then closes the
    // dialog.
    auto r = run(d, {act(DialogAct::Choose, 1, 2), act(DialogAct::Type, 2, -1, "Deutsch"),
                     act(DialogAct::Choose, 1, -1), act(DialogAct::Press, 5)});
    EXPECT_EQ(r.events, (Events{{1, 0}, {2, 0}, {1, 0}, {5, 0}}));
    EXPECT_EQ(d.item(1)->state, -1);
    EXPECT_EQ(d.item(2)->text, "Deutsch");
    // Only the plug-in's own change after the first choice is reported as an update.
    EXPECT_EQ(r.log, (Log{"shown 4", "updated 2", "closed 5"}));
}

TEST(DialogRun, EnterEscapeCloseAndAMissingActEndTheRun) {
    struct Case {
        std::deque<DialogAct> acts;
        Events events;
        std::string closed;
    };
    const Case cases[] = {
        {{act(DialogAct::Enter)}, {{5, 0}}, "closed 5"},
        {{act(DialogAct::Escape)}, {{6, 0}}, "closed 6"},
        {{}, {{6, 0}}, "closed 6"},  // no act: as Escape
        {{act(DialogAct::Close)}, {}, "closed -1"},  // the close box: no item, no event
        {{act(DialogAct::Choose, 1, 0), act(DialogAct::Close)}, {{1, 0}}, "closed -1"},
        {{act(DialogAct::Press, 6), act(DialogAct::Press, 5)}, {{6, 0}}, "closed 6"},
    };
    for (const auto& c : cases) {
        Dialog d = fixtureDialog();
        auto r = run(d, c.acts);
        EXPECT_EQ(r.events, c.events);
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(r.log.back(), c.closed);
    }
}

TEST(DialogRun, ActsThatDoNotFitAreRefusedWithoutAnEvent) {
    Dialog d = fixtureDialog();
    // The list has three entries, so index 3 is just past the last valid one, 2. A refused act
    // leaves the dialog open and the next act is taken, until Escape ends the run with the only
    // event.
    auto r = run(d, {act(DialogAct::Choose, 1, 3), act(DialogAct::Choose, 2, 0),
                     act(DialogAct::Radio, 5), act(DialogAct::Type, 1, -1, "x"),
                     act(DialogAct::Press, 3), act(DialogAct::Press, 42), act(DialogAct::Escape)});
    EXPECT_EQ(r.events, (Events{{6, 0}}));
    EXPECT_EQ(d.item(1)->state, 0);
    EXPECT_EQ(d.item(3)->state, 1);
    EXPECT_EQ(r.log,
              (Log{"shown 4", "refused: item 1 has no entry 3 (it has 3)",
                   "refused: item 2 is not a scroll list", "refused: item 5 is not a radio button",
                   "refused: item 1 is not a text box", "refused: item 3 is not a push button",
                   "refused: the dialog has no item 42", "closed 6"}));
}

TEST(DialogRun, DialogWithoutCancelButtonClosesOnEscapeWithoutEvent) {
    Dialog d = fixtureDialog();
    // Here -1 means that the dialog has no such button. Enter is then refused and the run goes on,
    // while Escape still closes the dialog, reporting item -1.
    d.cancelItem = -1;
    d.defaultItem = -1;
    auto r = run(d, {act(DialogAct::Enter), act(DialogAct::Escape)});
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(r.log, (Log{"shown 4", "refused: the dialog has no default button", "closed -1"}));
}

TEST(DialogRun, AFailingEventHandlerNeverEscapes) {
    Dialog d = fixtureDialog();
    ActsUser user({act(DialogAct::Press, 5)});
    // The exception must end inside runModalDialog, which reports its text through scriptError as
    // the last entry in the log. If it came out of the call, the test would fail here.
    hostsim::runModalDialog(d, 4, user, [](int, int) { throw std::runtime_error("boom"); });
    EXPECT_EQ(user.log.back(), "error: the dialog run failed: boom");
}

}  // namespace
