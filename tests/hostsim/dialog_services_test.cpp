// Dialogs through the service table: resources asked of the plug-in, items by index, their
// values, and a modal run whose events reach the plug-in and may use the services themselves.
#include "fixture.h"
#include "tests/hostsim/dialog_fixture.h"

namespace hostsim::test {
namespace {

// What the two callbacks share with the tests: the bytes they serve, the events they saw, and the
// service table and dialog that an event needs. getResource passes out pointers into the two
// vectors, so these must stay unchanged while the host may still read them.
struct FakePlugin {
    std::vector<uint8_t> dialogTemplate, items;
    std::vector<std::string> events;
    const VsHostServices* s = nullptr;
    VsObjectId dialog = 0;
};
// The callbacks take no context argument, so they find the current fake through this global. They
// use it unchecked: it is set only between SetUp and TearDown.
FakePlugin* plugin = nullptr;

// Answers 0 with a pointer and length, or 1 for a resource it does not have. "LANG" with type 5
// gives the template, with type 500 the item description.
int32_t VS_CALL getResource(int32_t type, const char* name, VsResource* out) {
    if (std::string(name) == "GARBLED") {
        // Static, because the pointer is still in use after this function has returned.
        static const uint8_t junk[] = {1, 2, 3};
        *out = {junk, 3};
        return 0;
    }
    if (std::string(name) != "LANG") return 1;
    const auto& bytes = type == 5 ? plugin->dialogTemplate : plugin->items;
    // The line above picks the item bytes for every type but 5, so an unknown type must be turned
    // away here, before out is written.
    if (type != 5 && type != 500) return 1;
    *out = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    return 0;
}

// On a list choice the plug-in copies the chosen label into the text box, as a plug-in does.
int32_t VS_CALL dialogEvent(int32_t number, int32_t item, int32_t modifiers) {
    // Recorded before anything else, so events that cause no action are seen too. Choosing in list
    // item 1 during a run started with number 4 gives "4/1/0".
    plugin->events.push_back(std::to_string(number) + "/" + std::to_string(item) + "/" +
                             std::to_string(modifiers));
    // Item 1 is the list; a press of button 5 ends here.
    if (item != 1) return 0;
    const VsHostServices* s = plugin->s;
    VsObjectId list = 0, box = 0;
    s->dialogItem(s, plugin->dialog, 1, &list);
    s->dialogItem(s, plugin->dialog, 2, &box);
    // Stays -1 when nothing is selected or the read gives no value, and then no label is looked
    // up.
    int32_t state = -1;
    VsStringList* labels = nullptr;
    s->getInt(s, plugin->dialog, list, code::kItemState, &state);
    s->getStrings(s, plugin->dialog, list, code::kItemLabels, &labels);
    // The state is an index into the labels: 1 picks "Deutsch" from {"English", "Deutsch"}. The
    // host must therefore have stored the choice before it sends the event.
    if (state >= 0) s->setString(s, plugin->dialog, box, code::kItemText, labels->val[state]);
    s->releaseStringList(s, labels);
    return 0;
}

// Filled by position, so the order must match the struct's fields. A null stands for a callback
// this plug-in does not offer.
const VsClientCallbacks kCallbacks = {VS_CLIENT_CALLBACKS_VERSION,
                                      sizeof(VsClientCallbacks),
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      dialogEvent,
                                      nullptr,
                                      getResource};

class DialogServicesTest : public HostTest {
  protected:
    // The base comes first because host and s belong to it. The fake is complete and plugin points
    // to it before the callbacks are registered, so a callback finds both.
    void SetUp() override {
        HostTest::SetUp();
        fake.dialogTemplate = testsupport::dialogTemplateBytes(fixture::languageTemplate());
        fake.items = testsupport::itemDescriptionBytes(fixture::languageDescription());
        fake.s = s;
        plugin = &fake;
        host.registerCallbacks(&kCallbacks);
    }
    // fake dies with the fixture, so the global must not keep pointing at it.
    void TearDown() override { plugin = nullptr; }
    // A failed lookup is reported with its index and answers 0; the test then carries on.
    VsObjectId item(VsObjectId dialog, int index) {
        VsObjectId out = 0;
        EXPECT_EQ(s->dialogItem(s, dialog, index, &out), 0) << index;
        return out;
    }
    FakePlugin fake;
};

TEST_F(DialogServicesTest, OpenResourceBuildsTheDialogFromBothResources) {
    VsObjectId d = 0;
    // Three refusals told apart: a resource type that is no dialog and bytes that do not parse
    // both give -43, a name the plug-in lacks gives -45. None of them may write d.
    EXPECT_EQ(s->openResource(s, 42, "LANG", &d), -43);
    EXPECT_EQ(s->openResource(s, code::kDialogResource, "NOPE", &d), -45);
    EXPECT_EQ(s->openResource(s, code::kDialogResource, "GARBLED", &d), -43);
    EXPECT_EQ(d, 0u);
    ASSERT_EQ(s->openResource(s, code::kDialogResource, "LANG", &d), 0);
    // Index = control id - 100, whatever the template order (the hidden control 100 is last).
    VsObjectId hidden = item(d, 0), list = item(d, 1);
    EXPECT_NE(hidden, list);
    // A sentinel: the items run from 0 to 9, so 10 is the first index outside, and the refused
    // lookup must leave 77 in place.
    VsObjectId none = 77;
    EXPECT_EQ(s->dialogItem(s, d, 10, &none), -45);
    EXPECT_EQ(none, 77u);
    EXPECT_EQ(integer(d, item(d, 3), code::kItemState), 1) << "initial state of the radio";
    EXPECT_EQ(integer(d, item(d, 4), code::kItemState), 0);
}

TEST_F(DialogServicesTest, ItemValuesReadAndWriteThroughTheProperties) {
    VsObjectId d = 0;
    ASSERT_EQ(s->openResource(s, code::kDialogResource, "LANG", &d), 0);
    VsObjectId list = item(d, 1), box = item(d, 2);
    const char* labels[] = {"English", "Deutsch", "日本語"};
    VsStringList l{3, const_cast<char**>(labels)};
    EXPECT_EQ(s->setStrings(s, d, list, code::kItemLabels, &l), 0);
    EXPECT_EQ(s->setInt(s, d, list, code::kItemState, 2), 0);
    // Three labels allow the states 0 to 2. State 3 is refused and the 2 set before stays.
    EXPECT_EQ(s->setInt(s, d, list, code::kItemState, 3), -7);
    EXPECT_EQ(integer(d, list, code::kItemState), 2);
    VsStringList* back = nullptr;
    ASSERT_EQ(s->getStrings(s, d, list, code::kItemLabels, &back), 0);
    ASSERT_EQ(back->len, 3u);
    EXPECT_STREQ(back->val[2], "日本語");
    s->releaseStringList(s, back);
    EXPECT_EQ(s->setString(s, d, box, code::kItemText, "typed"), 0);
    EXPECT_EQ(str(d, box, code::kItemText), "typed");
    int32_t v = 0;
    // The text is a string property, so asking for it as an integer gives a type error, not a
    // conversion.
    EXPECT_EQ(s->getInt(s, d, box, code::kItemText, &v), -5);
    // Switching "Used Only" on switches "All" off: one group.
    EXPECT_EQ(s->setInt(s, d, item(d, 4), code::kItemState, 1), 0);
    EXPECT_EQ(integer(d, item(d, 3), code::kItemState), 0);
    EXPECT_EQ(s->close(s, d, 1), 0);
    VsObjectId gone = 0;
    // Closing ends the dialog's id as well: the same lookup that worked above now answers -3.
    EXPECT_EQ(s->dialogItem(s, d, 1, &gone), -3);
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

TEST_F(DialogServicesTest, ModalRunDeliversEachActToThePlugin) {
    VsObjectId d = 0;
    ASSERT_EQ(s->openResource(s, code::kDialogResource, "LANG", &d), 0);
    // dialogEvent looks its items up in this dialog, so it must be set before the modal run
    // begins.
    fake.dialog = d;
    const char* labels[] = {"English", "Deutsch"};
    VsStringList l{2, const_cast<char**>(labels)};
    ASSERT_EQ(s->setStrings(s, d, item(d, 1), code::kItemLabels, &l), 0);
    DialogAct choose;
    choose.kind = DialogAct::Choose;
    choose.item = 1;
    choose.index = 1;
    DialogAct press;
    press.kind = DialogAct::Press;
    press.item = 5;
    // Played in order: the choice must come first, as its event fills the text box.
    user.acts = {choose, press};
    ASSERT_EQ(s->modalDialog(s, 4, d), 0);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"4/1/0", "4/5/0"}));
    // Written by the plug-in from inside the run and read after it: the dialog keeps its values
    // until it is closed.
    EXPECT_EQ(str(d, item(d, 2), code::kItemText), "Deutsch");
    EXPECT_EQ(integer(d, item(d, 1), code::kItemState), 1);
}

}  // namespace
}  // namespace hostsim::test
