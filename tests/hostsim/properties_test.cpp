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

// The open documents in open order, books passed over, a closed one gone; neither link is set.
TEST_F(PropertiesTest, OpenDocumentsAreWalkedInOpenOrder) {
    EXPECT_EQ(id(0, 0, code::kFirstOpenDoc), 0u);
    write("one.hdoc", R"({"hdoc": 1, "text": ["one"]})");
    write("two.hdoc", R"({"hdoc": 1, "text": ["two"]})");
    std::string error;
    VsObjectId one = host.open((dir() / "one.hdoc").string(), &error);
    VsObjectId book = host.open(write("b.hbook", R"({"hbook": 1, "components": []})"), &error);
    VsObjectId two = host.open((dir() / "two.hdoc").string(), &error);
    ASSERT_NE(one * book * two, 0u) << error;
    auto walk = [&] {
        std::vector<VsObjectId> docs;
        for (VsObjectId d = id(0, 0, code::kFirstOpenDoc); d != 0 && docs.size() < 5;
             d = id(0, d, code::kNextOpenDoc))
            docs.push_back(d);
        return docs;
    };
    EXPECT_EQ(walk(), (std::vector<VsObjectId>{one, two}));
    ASSERT_EQ(s->close(s, one, 1), 0);
    EXPECT_EQ(walk(), (std::vector<VsObjectId>{two}));
    EXPECT_EQ(s->setInt(s, 0, 0, code::kFirstOpenDoc, 1), -6);
    EXPECT_NE(s->setInt(s, 0, two, code::kNextOpenDoc, 1), 0);
}

}  // namespace
}  // namespace hostsim::test
