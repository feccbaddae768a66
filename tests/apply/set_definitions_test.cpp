// Writing one definition: an existing format is always overwritten, a missing one created only
// under "All".
#include "apply/set_definitions.h"

#include <gtest/gtest.h>

#include "list_fixture.h"
#include "varlist/language_dialog.h"

namespace {

using SetDefinitionTest = ListFixture;

// Stands in for the host's creation call. It returns a non-zero error and leaves the id output
// unwritten, so the error code is the one sign of the refusal the caller gets.
int32_t VS_CALL refusingNewNamedObject(const VsHostServices*, VsObjectId, int32_t, const char*,
                                       VsObjectId*) {
    return -33;  // an illegal name
}

TEST_F(SetDefinitionTest, OnlyAllCreatesAndEveryChoiceOverwrites) {
    // 2 is the initial choice, 0 and 1 the colour choices of the selection dialog.
    for (int choice : {0, 1, 2, kSettingAll, kSettingUsedOnly, 5}) {
        SCOPED_TRACE(choice);
        // Clears the formats of the previous choice. Otherwise "Missing", made under kSettingAll,
        // would still exist when kSettingUsedOnly runs next, and created would be true there.
        host.named.clear(), host.strings.clear();
        host.named[{kTarget, HO_VarFmt, "Product"}] = 40;
        clientState.settingChoice = choice;
        clientState.continueFlag = 0;

        EXPECT_EQ(setVarFmtDefinition(kTarget, "Product", "Gerät"), 40u);
        EXPECT_EQ(host.strings[(fake::Key{kTarget, 40, HP_Definition})], "Gerät");
        EXPECT_EQ(clientState.continueFlag, 1);

        // Reset between the two calls, so that the 1 left by the overwrite cannot pass for the
        // result of the second call.
        clientState.continueFlag = 0;
        ObjectId made = setVarFmtDefinition(kTarget, "Missing", "Fehlt");
        EXPECT_EQ(clientState.continueFlag, 1);
        bool created = host.named.count({kTarget, HO_VarFmt, "Missing"}) == 1;
        // A missing format that is passed over still counts as success: the id is 0, but
        // continueFlag is 1 and there is no message.
        EXPECT_EQ(created, choice == kSettingAll);
        if (choice == kSettingAll) {
            EXPECT_NE(made, 0u);
            EXPECT_EQ(host.strings[(fake::Key{kTarget, made, HP_Definition})], "Fehlt");
        } else {
            EXPECT_EQ(made, 0u);
        }
        EXPECT_EQ(clientState.settingChoice, choice);
        EXPECT_TRUE(messages().empty());
    }
}

// The id is 0 here as for a format passed over, so continueFlag 0 and the message are what tell a
// refusal from a skip.
TEST_F(SetDefinitionTest, ARefusedCreationIsReported) {
    clientState.settingChoice = kSettingAll;
    services().newNamedObject = &refusingNewNamedObject;
    EXPECT_EQ(setVarFmtDefinition(kTarget, "Missing", "Fehlt"), 0u);
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Not create VariableFormat ! "}));
}

}  // namespace
