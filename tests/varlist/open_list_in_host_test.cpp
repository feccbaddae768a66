// Opening a list of a kind on hostsim's model, in one process: a chosen document without the
// kind's table is closed again only when this open brought it in.
#include <gtest/gtest.h>

#include <string>

#include "client/state.h"
#include "tests/support/host_fixture.h"
#include "varlist/open_list.h"

namespace {

const char* kTarget = R"({"hdoc": 1, "text": ["Press the Widget button."]})";
// A "No trans" list: no list for commands 1 and 3.
const char* kNoTranList = R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "No trans",
    "rows": [["Set", "Variable name", "English", "Comment"], ["Yes", "OK", "OK", ""]]}}]}]})";

struct OpenCase {
    const char* name;
    bool openBefore;  // the user had the chosen file open, unchanged, before the command
    bool openAfter;
};

class WrongKindInHost : public testsupport::HostFixture,
                        public ::testing::WithParamInterface<OpenCase> {};

TEST_P(WrongKindInHost, OnlyADocumentThisOpenBroughtInIsClosedAgain) {
    const OpenCase& c = GetParam();
    write("target.hdoc", kTarget);
    const std::string list = write("notran.hdoc", kNoTranList);
    if (c.openBefore) {
        ASSERT_NE(open("notran.hdoc"), 0u);
    }
    VsObjectId target = open("target.hdoc");
    user.chooserAnswers = {list};

    EXPECT_EQ(openListDocument(ListKind::Tran, target), 0u);
    EXPECT_EQ(user.alerts.back(), "Cancelled, file is not target variable document.");
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(host.findOpen(list) != 0, c.openAfter);
    EXPECT_NE(host.findOpen((folder / "target.hdoc").string()), 0u);
    EXPECT_EQ(host.activeDocument(), target) << "the list left open is not in front of it";
}

INSTANTIATE_TEST_SUITE_P(Lists, WrongKindInHost,
                         ::testing::Values(OpenCase{"OpenedByTheCommand", false, false},
                                           OpenCase{"OpenBeforeTheCommand", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
