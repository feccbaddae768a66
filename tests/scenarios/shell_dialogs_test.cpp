// The plug-in's four dialogs as the stand-in host builds them: the host asks the loaded plug-in for
// both resources of a name, parses them with its own reader and addresses the items by number.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostsim/host.h"
#include "hostsim/model/model.h"
#include "hostsim/ui/interactive_user.h"
#include "hostsim/ui/scripted_user.h"
#include "hostsim/ui/transcript.h"

namespace {

using hostsim::Dialog;

// Loads the plug-in into a host and compares the dialogs built from its resources with tables of
// expected values: geometry, items, default and cancel buttons, and the labels a person sees.
// open() requests a dialog by name through the service table s, then looks up the returned id in
// the host's model, so the tests read what the host built and not the raw resource. s is null
// until SetUp() has loaded and connected the plug-in.
constexpr int32_t kDialogResource = 43;
// Compared as a whole value, and the same for all four dialogs, so a difference in any single bit
// fails.
constexpr uint32_t kDialogStyle = 0x04c000c0;
constexpr uint32_t kHiddenStyle = 0x5802000c;

class ShellDialogsTest : public ::testing::Test {
  protected:
    ShellDialogsTest() : user({}, "", transcript), host(user) {}
    void SetUp() override {
        std::string error;
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs with s still
        // null. Loading, the init result and the connection are checked apart to show which stage
        // failed.
        ASSERT_TRUE(host.loadClient(VARSYNC_PATH, &error)) << error;
        ASSERT_EQ(host.clientInitResult(), 0);
        ASSERT_TRUE(host.clientConnected());
        s = host.services();
    }
    // The dialog the host built, or nullptr when it could not open the resource.
    const Dialog* open(const char* name, VsObjectId* id) {
        *id = 0;
        // A failed open leaves the id untouched, here at the 0 set above, so the lookup below does
        // not pick up an id from an earlier dialog.
        int32_t status = s->openResource(s, kDialogResource, name, id);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so only
        // work in void functions. Callers check the returned pointer instead.
        EXPECT_EQ(status, 0) << name << ": " << host.lastError();
        auto* d = host.model().get<hostsim::DialogObj>(*id, hostsim::Kind::Dialog);
        // Points into the host's own object and is no copy, so it must not be used once the dialog
        // is closed.
        return d ? &d->dialog : nullptr;
    }

    // The order of these members matters: user is constructed with transcript and host with user.
    // Destruction runs the other way, so the host goes first while both are still alive.
    hostsim::Transcript transcript;
    hostsim::ScriptedUser user;
    hostsim::Host host;
    const VsHostServices* s = nullptr;
};

TEST_F(ShellDialogsTest, TheHostBuildsEachDialogFromThePlugInsResources) {
    struct Case {
        const char* name;
        const char* caption;
        int width, height, controls;
        int defaultItem;
        const char* defaultText;
        int cancelItem;
        const char* cancelText;
    };
    // The first row, for example, expects 239 by 150 units and 19 controls, with item 4 "Find" as
    // default and item 8 "Cancel" for cancelling.
    const Case cases[] = {
        {"DSP_QUIMEV0100", "Variable Set & Find Next Dialog box", 239, 150, 19, 4, "Find", 8,
         "Cancel"},
        {"DSP_QUIMEV0200", "Variable Set Dialog box", 224, 90, 12, 3, "Set", 4, "Cancel"},
        {"DSP_QUIMEV0300", "Variable Set Dialog box", 115, 115, 9, 3, "Set", 4, "Cancel"},
        {"DSP_QUIMDV0100", "Variable Set Dialog box", 153, 90, 13, 5, "Set", 6, "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VsObjectId id = 0;
        const Dialog* d = open(c.name, &id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->caption, c.caption);
        EXPECT_EQ(d->style, kDialogStyle);
        EXPECT_EQ(d->extendedStyle, 0u);
        EXPECT_EQ(d->x, 0);
        EXPECT_EQ(d->y, 0);
        EXPECT_EQ(d->width, c.width);
        EXPECT_EQ(d->height, c.height);
        EXPECT_EQ(d->fontName, "MS Sans Serif");
        EXPECT_EQ(d->fontSize, 8);
        ASSERT_EQ(d->items.size(), static_cast<size_t>(c.controls));

        // Item numbers are control ids less 100, and the host finds each item by its number.
        for (size_t i = 0; i < d->items.size(); ++i) {
            // With 19 controls the numbers run from 0 to 18 and the control ids from 100 to 118,
            // without gaps and in the order of the template.
            const hostsim::DialogItem& item = d->items[i];
            EXPECT_EQ(item.number, static_cast<int>(i));
            EXPECT_EQ(item.control.id, item.number + 100);
            VsObjectId itemId = 0;
            // The same number must also work through the service the plug-in itself calls, and not
            // only as an index into the model.
            EXPECT_EQ(s->dialogItem(s, id, item.number, &itemId), 0) << item.number;
            EXPECT_NE(itemId, 0u);
        }
        ASSERT_GE(d->defaultItem, 0);
        ASSERT_GE(d->cancelItem, 0);
        EXPECT_EQ(d->defaultItem, c.defaultItem);
        // The item is picked by the expected number, not by the host's choice, so text and kind
        // are still checked for the right item if the two differ. The size check above keeps the
        // number in range.
        EXPECT_EQ(d->item(c.defaultItem)->control.text, c.defaultText);
        EXPECT_EQ(d->item(c.defaultItem)->kind, hostsim::kItemPushButton);
        EXPECT_EQ(d->cancelItem, c.cancelItem);
        EXPECT_EQ(d->item(c.cancelItem)->control.text, c.cancelText);
        EXPECT_EQ(d->item(c.cancelItem)->kind, hostsim::kItemPushButton);

        // The hidden control of size zero.
        ASSERT_NE(d->item(d->hiddenItem), nullptr);
        const hostsim::DialogControl& hidden = d->item(d->hiddenItem)->control;
        EXPECT_EQ(hidden.style, kHiddenStyle);
        EXPECT_EQ(hidden.width, 0);
        EXPECT_EQ(hidden.height, 0);
        // Comes last in the pass, because d and hidden both refer to the dialog that is closed
        // here.
        EXPECT_EQ(s->close(s, id, 1), 0);
    }
}

TEST_F(ShellDialogsTest, AnUnknownNameIsMissingAndTheOwnPathIsThePlugInsFile) {
    // Starts at a value other than zero, so that an id left alone can be told from one reset to 0.
    VsObjectId id = 77;
    EXPECT_EQ(s->openResource(s, kDialogResource, "DSP_QUIMEV0400", &id), hostsim::err::kMissing);
    EXPECT_EQ(id, 77u);
    // Compares the files and not the spelling, so a relative and an absolute path to the same
    // plug-in count as equal.
    EXPECT_TRUE(std::filesystem::equivalent(host.clientPath(), VARSYNC_PATH)) << host.clientPath();
}

// A person sees each item with the label the template puts beside it (above it or to its left),
// radio groups on one line, and names items by their labels.
TEST_F(ShellDialogsTest, EachItemHasTheLabelBesideIt) {
    struct Labelled {
        int item;
        const char* label;
    };
    struct Case {
        const char* name;
        std::vector<Labelled> labels;
        const char* line;  // one line of what the shell shows
    };
    // Items 9 and 10 share one label because they form a radio group, and the push button 4 has
    // none beside it. The lines show a freshly built dialog: empty text, an empty list and the
    // preset radio choice.
    const Case cases[] = {
        {"DSP_QUIMEV0100",
         {{0, "Variable format name"},
          {1, "Variable Setting"},
          {2, "Before"},
          {3, "After"},
          {9, "Color Set"},
          {10, "Color Set"},
          {4, ""}},
         "  9, 10: Color Set: ( ) Yes  (\u2022) No\n"},
        {"DSP_QUIMEV0200",
         {{1, "Variable format name"}, {2, "Variable Setting"}, {5, "Color Set"}, {6, "Color Set"}},
         "  2: Variable Setting: text \"\"\n"},
        {"DSP_QUIMEV0300",
         {{1, "Choose a variable format"}, {2, "Selected Variable format"}},
         "  1: Choose a variable format: list [] selected none\n"},
        {"DSP_QUIMDV0100",
         {{1, "Language"},
          {2, "A choice language"},
          {3, "Setting condition"},
          {4, "Setting condition"}},
         "  3, 4: Setting condition: (\u2022) All  ( ) Used Only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VsObjectId id = 0;
        const Dialog* d = open(c.name, &id);
        ASSERT_NE(d, nullptr);
        for (const Labelled& l : c.labels) {
            ASSERT_NE(d->item(l.item), nullptr) << l.item;
            EXPECT_EQ(d->item(l.item)->label, l.label) << "item " << l.item;
            // findItem returns a single number, so it cannot give back both 9 and 10 for "Color
            // Set"; radio buttons are left out for that reason, and items without a label have
            // nothing to be found by.
            if (*l.label && d->item(l.item)->kind != hostsim::kItemRadioButton) {
                EXPECT_EQ(d->findItem(l.label), l.item) << l.label;
            }
        }
        // Called on the dialog alone, without a user or a running dialog, so the text can be
        // checked with no input.
        std::string shown = hostsim::InteractiveUser::describe(*d);
        EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
    }
}

}  // namespace
