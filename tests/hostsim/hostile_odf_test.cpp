// OpenDocument files made to hurt the host: deep nesting, text that multiplies, bytes that are
// no text, names that cut the text short. Each is refused with one line naming its place, or
// read as what it holds; nothing of it stays in the model.
#if HOSTSIM_ODF
#include <map>
#include <string>

#include "hostsim/io/odf/package.h"
#include "tests/hostsim/fixture.h"

namespace hostsim::test {
namespace {

const char* const kFlatHead =
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.text\">";

// A flat document: its styles (office:styles, automatic ones, meta) and its text.
std::string flat(const std::string& text, const std::string& before = "") {
    return kFlatHead + before + "<office:body><office:text>" + text +
           "</office:text></office:body></office:document>";
}

std::string repeated(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// n elements of that name, one in the other.
std::string nested(const std::string& name, size_t n, const std::string& inner = "") {
    return repeated("<" + name + ">", n) + inner + repeated("</" + name + ">", n);
}

class HostileOdfTest : public HostTest {
  protected:
    // Opens the file and expects it refused: the error (after "PATH: "), and no object left.
    std::string refused(const std::string& name, const std::string& bytes) {
        std::string path = write(name, bytes), error;
        size_t before = host.openFiles().size();
        VsObjectId peek = host.model().peekNextId();
        EXPECT_EQ(host.open(path, &error), 0u);
        EXPECT_EQ(host.openFiles().size(), before);
        for (VsObjectId id = peek; id < host.model().peekNextId(); ++id)
            EXPECT_EQ(host.model().find(id), nullptr) << "object " << id << " stayed";
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        return error.substr(std::min(error.size(), path.size() + 2));
    }
};

struct Refusal {
    const char* name;
    std::string bytes;
    std::string error;  // what the error ends with
};
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class DeepNesting : public HostileOdfTest, public ::testing::WithParamInterface<Refusal> {};

// A few hundred bytes of nesting, each through one of the reader's walks: a stack that grew with
// the nesting would end the process here.
TEST_P(DeepNesting, IsRefusedWithoutExhaustingTheStack) {
    const Refusal& c = GetParam();
    std::string error = refused("deep.fodt", c.bytes);
    EXPECT_TRUE(endsWith(error, c.error)) << error;
}

const size_t kDeep = 40000;
const std::string kCell = "<table:table-row><table:table-cell><text:p/></table:table-cell></table:table-row>";

INSTANTIATE_TEST_SUITE_P(
    Walks, DeepNesting,
    ::testing::Values(
        Refusal{"InANote",
                flat("<text:p>a<text:note><text:note-body>" + nested("text:section", kDeep) +
                     "</text:note-body></text:note></text:p>"),
                "elements nested too deeply"},
        Refusal{"InTableColumns",
                flat("<text:p/><table:table>" + nested("table:table-columns", kDeep) + kCell +
                     "</table:table>"),
                "elements nested too deeply"},
        Refusal{"InTableRows",
                flat("<text:p/><table:table>" + nested("table:table-rows", kDeep, kCell) +
                     "</table:table>"),
                "elements nested too deeply"},
        Refusal{"InHeaderRows",
                flat("<text:p/><table:table>" + nested("table:table-header-rows", kDeep, kCell) +
                     "</table:table>"),
                "elements nested too deeply"},
        Refusal{"InSpans", flat("<text:p>" + nested("text:span", kDeep, "x") + "</text:p>"),
                "elements nested too deeply"},
        Refusal{"InSections", flat(nested("text:section", kDeep, "<text:p/>")),
                "elements nested too deeply"},
        Refusal{"InLists",
                flat(repeated("<text:list><text:list-item>", kDeep) + "<text:p/>" +
                     repeated("</text:list-item></text:list>", kDeep)),
                "elements nested too deeply"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Nesting as documents have it is read, in each of those walks.
TEST_F(HostileOdfTest, NestingAsDocumentsHaveItIsRead) {
    std::string text =
        "<text:p>a<text:note><text:note-body>" + nested("text:section", 10, "<text:p>deep note</text:p>") +
        "</text:note-body></text:note></text:p><table:table>" +
        nested("table:table-columns", 3, "<table:table-column/>") +
        nested("table:table-rows", 10, kCell) + "</table:table>" +
        nested("text:section", 20, "<text:p>" + nested("text:span", 20, "inner") + "</text:p>");
    std::string error;
    VsObjectId doc = host.open(write("nested.fodt", flat(text)), &error);
    ASSERT_NE(doc, 0u) << error;
    std::string shown = host.show(doc);
    EXPECT_NE(shown.find("deep note"), std::string::npos) << shown;
    EXPECT_NE(shown.find("inner"), std::string::npos) << shown;
}

}  // namespace
}  // namespace hostsim::test
#endif
