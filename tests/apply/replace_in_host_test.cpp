// Command 8's replacement of variables by their definitions on hostsim's model, in one process,
// with a host that refuses one step: a variable that cannot be replaced stands as it stood, with
// its properties and its colour mark, and no inserted text is left beside it.
#include <gtest/gtest.h>

#include <string>

#include "apply/replace_variables.h"
#include "client/state.h"
#include "tests/support/host_fixture.h"

namespace {

// "Buy " <var Product, Emphasis, marked red> " now.": the variable's properties are what the text
// must take, the mark what it must lose.
const char* kDocument = R"({
  "hdoc": 1,
  "colors": [
    {"name": "Black", "cmyk": [0, 0, 0, 100]},
    {"name": "Teal", "cmyk": [100, 0, 30, 20]},
    {"name": "red", "cmyk": [0, 100, 100, 0]}
  ],
  "paragraphFormats": [{"name": "Body", "color": "Black"}],
  "characterFormats": [{"name": "Emphasis", "color": "Teal"}],
  "variableFormats": [{"name": "Product", "definition": "Widget"}],
  "text": [{"content": ["Buy ", {"var": "Product", "tag": "Emphasis", "color": "red"}, " now."]}]
})";

int32_t VS_CALL refuseTextProps(const VsHostServices*, VsObjectId, const VsTextRange*,
                                const VsPropertyList*) {
    return -43;
}
int32_t VS_CALL refuseDeleteObject(const VsHostServices*, VsObjectId, VsObjectId) {
    return -3;
}
int32_t VS_CALL refuseAddText(const VsHostServices*, VsObjectId, const VsTextLoc*, const char*,
                              VsTextLoc*) {
    return -43;
}

struct RefusalCase {
    const char* name;
    void (*refuse)(VsHostServices&);  // null: the host refuses nothing
};

class ReplaceInHost : public testsupport::HostFixture,
                      public ::testing::WithParamInterface<RefusalCase> {};

// Refused anywhere, the variable stands as it stood, to the last property; otherwise it becomes
// its definition with the variable's tag and the colour its formats give, the mark gone.
TEST_P(ReplaceInHost, TheVariableBecomesItsTextOrStandsAsItStood) {
    write("doc.hdoc", kDocument);
    VsObjectId doc = open("doc.hdoc");
    ASSERT_NE(doc, 0u);
    VsObjectId format = host.model().namedObject(*host.model().doc(doc), 29, "Product");
    const std::string before = host.show(doc);
    if (GetParam().refuse) GetParam().refuse(table);

    clientState.continueFlag = 1;
    replaceVariablesByText(doc, format);
    const std::string after = host.show(doc);
    if (GetParam().refuse) {
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_NE(after.find("\"Buy \" {tag Emphasis, colour Teal direct}\"Widget\" \" now.\""), std::string::npos) << after;
    EXPECT_EQ(after.find("<var"), std::string::npos) << after;
    EXPECT_EQ(after.find("colour red"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ReplaceInHost,
    ::testing::Values(
        RefusalCase{"Nothing", nullptr},
        RefusalCase{"TextProperties", [](VsHostServices& t) { t.setTextProps = refuseTextProps; }},
        RefusalCase{"VariableDeletion",
                    [](VsHostServices& t) { t.deleteObject = refuseDeleteObject; }},
        RefusalCase{"Insertion", [](VsHostServices& t) { t.addText = refuseAddText; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
