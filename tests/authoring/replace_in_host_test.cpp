// replaceWithVariable inside hostsim: the plug-in's code on hostsim's model, in one process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/replace_with_variable.h"
#include "client/state.h"
#include "hostsim/host.h"
#include "hostsim/model/model.h"
#include "tests/support/host_fixture.h"

namespace {

// Paragraph 0 holds "Widget Pro" whose first character is bold Emphasis in 11 pt and the rest
// Strong; paragraph 1 the same text marked red; paragraph 2 red text whose first character has a
// character format without colour.
const char* kDocument = R"({
  "hdoc": 1,
  "colors": [
    {"name": "Black", "cmyk": [0, 0, 0, 100]},
    {"name": "Teal", "cmyk": [100, 0, 30, 20]},
    {"name": "red", "cmyk": [0, 100, 100, 0]}
  ],
  "paragraphFormats": [{"name": "Body", "color": "Black"}],
  "characterFormats": [{"name": "Emphasis", "color": "Teal"}, {"name": "Strong"}],
  "variableFormats": [{"name": "Product", "definition": "Widget Pro"}],
  "text": [
    {"content": ["Buy ", {"text": "W", "tag": "Emphasis", "weight": 700, "size": 11},
                 {"text": "idget Pro", "tag": "Strong"}, " today."]},
    {"content": ["Buy ", {"text": "W", "tag": "Emphasis", "weight": 700, "size": 11, "color": "red"},
                 {"text": "idget Pro", "tag": "Strong", "color": "red"}, " today."]},
    {"content": ["Buy ", {"text": "Widget Pro", "tag": "Strong", "color": "red"}, " today."]}
  ]
})";

class ReplaceInHost : public testsupport::HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        write("widget.hdoc", kDocument);
        doc = open("widget.hdoc");
        ASSERT_NE(doc, 0u);
        format = host.model().namedObject(*document(), 29, "Product");
    }

    hostsim::Document* document() const { return host.model().doc(doc); }
    hostsim::Paragraph& paragraph(int index) const {
        return *host.model().pgf(document()->body.at(index));
    }
    VsObjectId colour(const std::string& name) const {
        return host.model().namedObject(*document(), 35, name);
    }
    // "Widget Pro" in paragraph index.
    VsTextRange widgetPro(int index) const {
        VsObjectId pgf = document()->body.at(index);
        return {{pgf, 4}, {pgf, 14}};
    }
    std::string text(int index) const { return hostsim::paragraphText(paragraph(index)); }

    VsObjectId doc = 0;
    VsObjectId format = 0;
};

struct Case {
    const char* what;
    int paragraph;
    int mode;
    const char* colour;  // the variable's direct colour afterwards
    const char* tag;     // its character format: the first replaced character's
    int weight, size;    // likewise
};

class ReplaceInHostMode : public ReplaceInHost, public ::testing::WithParamInterface<Case> {};

TEST_P(ReplaceInHostMode, VariableReplacesTheTextWithTheFirstCharactersProperties) {
    const Case& c = GetParam();
    ObjectId v = replaceWithVariable(doc, format, widgetPro(c.paragraph), c.mode);
    ASSERT_NE(v, 0u) << (user.alerts.empty() ? "" : user.alerts.front());
    EXPECT_TRUE(user.alerts.empty());
    EXPECT_EQ(clientState.continueFlag, 1);

    hostsim::Paragraph& p = paragraph(c.paragraph);
    EXPECT_EQ(text(c.paragraph), "Buy  today.") << "the text is gone, the variable stands there";
    ASSERT_EQ(p.pos.size(), 4u + 1u + 7u);
    EXPECT_EQ(p.pos[4].anchor, v);
    auto* var = host.model().get<hostsim::Anchored>(v, hostsim::Kind::Var);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->format, format);

    hostsim::CharProps props = host.model().propsAt(*document(), p, 4);
    EXPECT_EQ(props.color, colour(c.colour)) << "wanted " << c.colour;
    EXPECT_EQ(props.tag, c.tag);
    EXPECT_EQ(props.weight, c.weight);
    EXPECT_EQ(props.size, c.size * 65536);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplaceInHostMode,
    ::testing::Values(Case{"RedOnPlainText", 0, 0, "red", "Emphasis", 700, 11},
                      Case{"RedOnRedText", 1, 0, "red", "Emphasis", 700, 11},
                      Case{"NoTranRedOnPlainText", 0, 1, "red", "Emphasis", 700, 11},
                      Case{"NoTranRedOnRedText", 1, 1, "red", "Emphasis", 700, 11},
                      // Mode 2 takes the character format's colour, whatever colour the text had.
                      Case{"OwnOnPlainText", 0, 2, "Teal", "Emphasis", 700, 11},
                      Case{"OwnOnRedText", 1, 2, "Teal", "Emphasis", 700, 11},
                      // A character format without colour: the paragraph format's.
                      Case{"OwnOnRedTextWithColourlessFormat", 2, 2, "Black", "Strong", 0, 0},
                      // A mode that names none colours as mode 2 does.
                      Case{"UnknownModeOnRedText", 1, 7, "Teal", "Emphasis", 700, 11},
                      Case{"NegativeModeOnRedText", 2, -1, "Black", "Strong", 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ReplaceInHost, RedModeMakesRedWhenTheDocumentHasNone) {
    // The document's red goes; the mark needs a new one with the standard values.
    ASSERT_EQ(host.services()->deleteObject(host.services(), doc, colour("red")), 0);
    ObjectId v = replaceWithVariable(doc, format, widgetPro(0), ColourRed);
    ASSERT_NE(v, 0u);
    VsObjectId red = colour("red");
    ASSERT_NE(red, 0u);
    auto* c = host.model().get<hostsim::Color>(red, hostsim::Kind::Color);
    EXPECT_EQ(std::vector<int32_t>(c->cmyk, c->cmyk + 4),
              (std::vector<int32_t>{0, 100 * 65536, 100 * 65536, 0}));
    EXPECT_EQ(host.model().propsAt(*document(), paragraph(0), 4).color, red);
}

TEST_F(ReplaceInHost, NoFormat) {
    EXPECT_EQ(replaceWithVariable(doc, 0, widgetPro(0), ColourRed), 0u);
    EXPECT_EQ(user.alerts, std::vector<std::string>{"Not get Variable name ! "});
    EXPECT_EQ(text(0), "Buy Widget Pro today.") << "nothing is deleted before the variable is in";
    EXPECT_TRUE(document()->vars.empty());
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(ReplaceInHost, NameThatIsNoVariableFormat) {
    // A colour has a name too, but the host makes no variable of it.
    EXPECT_EQ(replaceWithVariable(doc, colour("Teal"), widgetPro(0), ColourOwn), 0u);
    EXPECT_EQ(user.alerts, std::vector<std::string>{"Not get paragraph text ! "});
    EXPECT_EQ(text(0), "Buy Widget Pro today.");
    EXPECT_TRUE(document()->vars.empty());
    EXPECT_EQ(clientState.continueFlag, 0);
}

}  // namespace
