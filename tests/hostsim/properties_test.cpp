/*
 * Reads and sets properties of the application itself, addressed as document 0, object 0: with
 * nothing open the active document is 0, and displaying starts at 1.
 */
#include "fixture.h"

namespace hostsim::test {
namespace {

using PropertiesTest = HostTest;

TEST_F(PropertiesTest, ApplicationAnswersActiveDocumentAndDisplaying) {
    EXPECT_EQ(id(0, 0, code::kActiveDocument), 0u);
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["Hello"]})");
    EXPECT_EQ(id(0, 0, code::kActiveDocument), doc);
    EXPECT_EQ(integer(0, 0, code::kDisplaying), 1);
    EXPECT_EQ(s->setInt(s, 0, 0, code::kDisplaying, 0), 0);
    EXPECT_EQ(integer(0, 0, code::kDisplaying), 0);
}

}  // namespace
}  // namespace hostsim::test
