// The commands that bring their document to the front before they work on it, on hostsim's model
// with a host that will not do it (property 32 refused): each goes on with its document, found
// by its id, and ends as it does on any host.
#include <gtest/gtest.h>

#include <string>

#include "apply/auto_set.h"
#include "apply/replace_variables.h"
#include "apply/set_definitions.h"
#include "authoring/import_from_list.h"
#include "book/set_book.h"
#include "client/messages.h"
#include "client/state.h"
#include "tests/support/host_fixture.h"

namespace {

const char* kTarget = R"({"hdoc": 1,
  "variableFormats": [{"name": "Product", "definition": "old"}],
  "text": [{"content": ["Buy ", {"var": "Product"}, " now, press Apply."]}]})";
// A "No trans" list: no dialog asks for a language.
const char* kList = R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "No trans",
    "rows": [["Set", "Variable name", "English", "Comment"], ["Yes", "Product", "Widget", ""]]}}]}]})";

const VsHostServices* hostTable = nullptr;

int32_t VS_CALL refusingFront(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                              int32_t prop, int32_t value) {
    if (prop == HP_Code32) return -2;
    return hostTable->setInt(self, doc, obj, prop, value);
}

struct FrontCase {
    const char* name;
    void (*run)(ObjectId target);
    const char* after;  // what the target's show holds afterwards
};

class FrontRefusedInHost : public testsupport::HostFixture,
                           public ::testing::WithParamInterface<FrontCase> {};

TEST_P(FrontRefusedInHost, TheCommandGoesOnWithItsDocument) {
    const FrontCase& c = GetParam();
    write("target.hdoc", kTarget);
    const std::string list = write("list.hdoc", kList);
    write("book.hbook", R"({"hbook": 1, "components": ["target.hdoc"]})");
    ASSERT_NE(open("book.hbook"), 0u);
    ObjectId target = open("target.hdoc");
    ASSERT_NE(target, 0u);
    hostTable = host.services();
    table.setInt = refusingFront;
    user.chooserAnswers = {list};

    c.run(target);
    EXPECT_EQ(clientState.continueFlag, 1);
    for (const std::string& alert : user.alerts) EXPECT_NE(alert, kOpenDocumentFirst);
    std::string shown = host.show(target);
    EXPECT_NE(shown.find(c.after), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FrontRefusedInHost,
    ::testing::Values(
        FrontCase{"SetDefinitions", [](ObjectId) { setDefinitionsFromList(); },
                  "<var \"Product\" = \"Widget\">"},
        FrontCase{"ReplaceVariables", [](ObjectId) { replaceVariablesFromList(); },
                  "\"Buy old now, press Apply.\""},
        FrontCase{"AutoSet", [](ObjectId) { autoSetFromList(1); }, "\"Product\" = \"old\""},
        FrontCase{"SetBook", [](ObjectId) { setBookFromList(); },
                  "<var \"Product\" = \"Widget\">"},
        FrontCase{"Import",
                  [](ObjectId target) { importFromList(target, "Apply", ListKind::NoTran); },
                  "\"Apply\" = \"Apply\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
