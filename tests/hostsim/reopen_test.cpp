// A saved file is opened again and compared with the model it was saved from, as far as its form
// holds the document: a file that does not open, or opens to another document, is told apart
// from one that opens to the same (an OpenDocument file keeps no selection, and that is no fault).
#include "hostsim/io/files.h"
#include "tests/hostsim/fixture.h"

namespace hostsim::test {
namespace {

constexpr const char* kDoc = R"({"hdoc": 1,
  "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}],
  "paragraphFormats": [{"name": "Body", "color": "Black"}],
  "variableFormats": [{"name": "Co", "definition": "Acme"}],
  "text": [{"content": ["Call ", {"var": "Co"}, " now"]}, "Second"],
  "selection": {"paragraph": 1, "from": 1, "to": 4}})";

struct Case {
    const char* target;       // the file saved to, in the test's folder
    const char* replaced;     // what the file holds when it is opened again; null: as saved
    const char* problem;      // what reopenProblem tells after the path; "" nothing
    bool fromMemory = false;  // the bytes a save would write, opened without a file
};

class ReopenTest : public HostTest {};

TEST_F(ReopenTest, ASavedFileOpensAgainToTheSavedDocumentOrIsToldWhy) {
    const Case cases[] = {
        {"same.hdoc", nullptr, ""},
        {"no-extension", nullptr, ""},
        {"broken.hdoc", "{\"hdoc\": 1, \"text\": [", "the saved file does not open again: "},
        {"refused.hdoc",
         R"({"hdoc": 1, "text": ["a"], "selection": {"paragraph": 0, "from": 1, "to": 0}})",
         "the saved file does not open again: "},
        {"other.hdoc",
         R"({"hdoc": 1, "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}],
             "paragraphFormats": [{"name": "Body", "color": "Black"}],
             "variableFormats": [{"name": "Co", "definition": "Acme"}],
             "text": [{"content": ["Call ", {"var": "Co"}, " now"]}, "Second"],
             "selection": {"paragraph": 1, "from": 1, "to": 3}})",
         "the saved file opens to another document than was saved: line 7 saved "
         "  \"selection\": {\"paragraph\": 1, \"from\": 1, \"to\": 4} / }, opened   \"selection\": "
         "{\"paragraph\": 1, \"from\": 1, \"to\": 3} / }"},
#if HOSTSIM_ODF
        // The selection is not part of an OpenDocument file: it opens at the start of the text.
        {"same.fodt", nullptr, ""},
        {"same.odt", nullptr, ""},
        {"broken.odt", "not a package", "the saved file does not open again: "},
        {"memory.odt", nullptr, "", true},
        {"memory-broken.odt", "not a package", "the saved file does not open again: ", true},
#endif
        {"memory.hdoc", nullptr, "", true},
        {"memory-broken.hdoc", "{", "the saved file does not open again: ", true},
    };
    VsObjectId doc = openText(kDoc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::string target = (dir() / c.target).string();
        std::string error, bytes;
        if (c.fromMemory) {
            ASSERT_TRUE(host.bytesToSave(doc, target, &bytes, &error)) << error;
            if (c.replaced) bytes = c.replaced;
            EXPECT_FALSE(std::filesystem::exists(target));
        } else {
            ASSERT_TRUE(host.save(doc, target, &error)) << error;
            if (c.replaced) write(c.target, c.replaced);
        }
        std::string problem =
            reopenProblem(host.model(), doc, target, c.fromMemory ? &bytes : nullptr);
        if (!*c.problem) {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_TRUE(problem.starts_with(target + ": " + c.problem)) << problem;
    }
}

#if HOSTSIM_ODF
TEST_F(ReopenTest, AnOpenDocumentFileThatLostTextOpensToAnotherDocument) {
    VsObjectId doc = openText(kDoc);
    std::string target = (dir() / "lost.fodt").string(), error;
    ASSERT_TRUE(host.save(doc, target, &error)) << error;
    std::string bytes = testsupport::readFile(target);
    size_t at = bytes.find("Second");
    ASSERT_NE(at, std::string::npos);
    write("lost.fodt", bytes.replace(at, 6, "Secon"));
    std::string problem = reopenProblem(host.model(), doc, target);
    EXPECT_TRUE(problem.starts_with(target + ": the saved file opens to another document than "
                                             "was saved: line "))
        << problem;
    EXPECT_NE(problem.find("\"Secon\""), std::string::npos) << problem;
}
#endif

}  // namespace
}  // namespace hostsim::test
