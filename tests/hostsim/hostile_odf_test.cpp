// OpenDocument files made to hurt the host: deep nesting, text that multiplies, bytes that are
// no text, names that cut the text short. Each is refused with one line naming its place, or
// read as what it holds; nothing of it stays in the model.
#if HOSTSIM_ODF
#include <map>
#include <string>
#include <utility>
#include <vector>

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
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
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


// The place of the first byte of what in the flat file: "1:COLUMN" (the head has no line break).
std::string placeOf(const std::string& bytes, const std::string& what) {
    return "1:" + std::to_string(bytes.find(what) + 1) + ": ";
}

struct BadBytes {
    const char* name;
    std::string bytes;
    std::string at;  // where the refused bytes begin
    std::string error;
};
void PrintTo(const BadBytes& c, std::ostream* os) {
    *os << c.name;
}

class BadText : public HostileOdfTest, public ::testing::WithParamInterface<BadBytes> {};

// Every string of the file is checked as the text is: a name the plug-in is handed, or that a
// save writes again, is text too.
TEST_P(BadText, IsRefusedWhereItStands) {
    const BadBytes& c = GetParam();
    EXPECT_EQ(refused("bad.fodt", c.bytes), placeOf(c.bytes, c.at) + c.error);
}

const std::string kUtf8 = "not UTF-8";
const std::string kNul = "a character reference to U+0000 (NUL), which no text holds";
const std::string kNone = "a character reference to no character";
const std::string kTextStyle =
    "<office:automatic-styles><style:style style:name=\"T1\" style:family=\"text\">"
    "<style:text-properties style:font-name=\"F\xfe\"/></style:style></office:automatic-styles>";

INSTANTIATE_TEST_SUITE_P(
    Names, BadText,
    ::testing::Values(
        BadBytes{"StyleName",
                 flat("<text:p/>", "<office:styles><style:style style:name=\"A\xff\" "
                                   "style:family=\"paragraph\"/></office:styles>"),
                 "\xff", kUtf8},
        BadBytes{"BookmarkOverlong", flat("<text:p><text:bookmark text:name=\"b\xc0\x80\"/></text:p>"),
                 "\xc0", kUtf8},
        BadBytes{"NoteSurrogate",
                 flat("<text:p><text:note><text:note-body><text:p>\xed\xa0\x80</text:p>"
                      "</text:note-body></text:note></text:p>"),
                 "\xed", kUtf8},
        BadBytes{"Font", flat("<text:p><text:span text:style-name=\"T1\">x</text:span></text:p>", kTextStyle),
                 "\xfe", kUtf8},
        BadBytes{"ColourList",
                 flat("<text:p/>", "<office:meta><meta:user-defined meta:name=\"Colors\">R\xff=0,0,0,0"
                                   "</meta:user-defined></office:meta>"),
                 "\xff", kUtf8},
        BadBytes{"CrossReference",
                 flat("<text:p><text:bookmark-ref text:ref-name=\"r\xf8\">x</text:bookmark-ref></text:p>"),
                 "\xf8", kUtf8},
        BadBytes{"Frame", flat("<text:p><draw:frame draw:name=\"f\xe2\x82\"/></text:p>"), "\xe2", kUtf8},
        BadBytes{"NulInText", flat("<text:p>abc&#0;def</text:p>"), "&#0;", kNul},
        BadBytes{"NulInAFieldName",
                 flat("<text:user-field-decls><text:user-field-decl text:name=\"N&#0;ame\"/>"
                      "</text:user-field-decls><text:p/>"),
                 "&#0;", kNul},
        BadBytes{"NulInHex", flat("<text:p><text:bookmark text:name=\"&#x0000;\"/></text:p>"), "&#x0000;", kNul},
        BadBytes{"Surrogate", flat("<text:p>&#xD800;</text:p>"), "&#xD800;", kNone},
        BadBytes{"BeyondUnicode", flat("<text:p>&#99999999999;</text:p>"), "&#99999999999;", kNone}),
    [](const ::testing::TestParamInfo<BadBytes>& info) { return std::string(info.param.name); });

// References to characters, and text that is UTF-8 in every form, read as what they stand for.
TEST_F(HostileOdfTest, CharacterReferencesReadAsTheirCharacters) {
    std::string error;
    VsObjectId doc = host.open(
        write("refs.fodt", flat("<text:p>&#65;&#x20AC;&#x1F600;&amp;#0; \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80</text:p>")),
        &error);
    ASSERT_NE(doc, 0u) << error;
    EXPECT_EQ(text(doc, host.model().searchOrder(*host.model().doc(doc))[0]),
              "A\xe2\x82\xac\xf0\x9f\x98\x80&#0; \xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
}


// A package of the entries (mimetype first).
std::string zipped(const std::map<std::string, std::string>& entries) {
    std::string out, error;
    EXPECT_TRUE(odf::writePackage(nullptr, entries, &out, &error)) << error;
    return out;
}

const char* const kMime = "application/vnd.oasis.opendocument.text";

std::string contentXml(const std::string& text) {
    // The flat document's root and head, as a package's content.
    std::string head = kFlatHead;
    std::string root = "<office:document-content" + head.substr(std::string("<office:document").size());
    root = root.substr(0, root.find(" office:mimetype=")) + ">";
    return root + "<office:body><office:text>" + text + "</office:text></office:body></office:document-content>";
}

class TooMuch : public HostileOdfTest, public ::testing::WithParamInterface<Refusal> {};

// What a file makes the host hold is in proportion to what it holds: a few bytes standing for
// many spaces, paragraphs or cells, or entries that together inflate past the cap, are refused.
TEST_P(TooMuch, IsRefusedBeforeItIsBuilt) {
    const Refusal& c = GetParam();
    std::string error = refused(std::string(c.name) + (c.bytes.rfind("PK", 0) == 0 ? ".odt" : ".fodt"), c.bytes);
    EXPECT_TRUE(endsWith(error, c.error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TooMuch,
    ::testing::Values(
        Refusal{"Spaces", flat("<text:p>" + repeated("<text:s text:c=\"65536\"/>", 30) + "</text:p>"),
                "more spaces than a file of its size holds"},
        Refusal{"EmptyParagraphs", flat(repeated("<text:p/>", 100000)),
                "more paragraphs than a file of its size holds"},
        Refusal{"EmptyCells",
                flat("<text:p/><table:table>" +
                     repeated("<table:table-row>" + repeated("<table:table-cell/>", 1000) + "</table:table-row>", 50) +
                     "</table:table>"),
                "more table cells than a file of its size holds"},
        Refusal{"EntriesTogether",
                zipped({{"mimetype", kMime},
                        {"content.xml", contentXml("<text:p/>") + std::string(22u << 20, ' ')},
                        {"styles.xml", "<a>" + std::string(22u << 20, ' ') + "</a>"},
                        {"meta.xml", "<a>" + std::string(22u << 20, ' ') + "</a>"}}),
                "meta.xml: the entry inflates to more than a document holds beside the entries before it"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Within the proportion, as much as documents hold is read: many spaces in one place, long
// texts of short paragraphs, large tables of short cells.
TEST_F(HostileOdfTest, WhatDocumentsHoldIsWithinTheLimits) {
    std::string text = "<text:p>a<text:s text:c=\"65536\"/>b</text:p>" +
                       repeated("<text:p text:style-name=\"Standard\">Word</text:p>", 60000) +
                       "<table:table>" +
                       repeated("<table:table-row>" +
                                    repeated("<table:table-cell><text:p>1</text:p></table:table-cell>", 20) +
                                    "</table:table-row>",
                                2000) +
                       "</table:table>";
    std::string error;
    VsObjectId doc = host.open(write("large.fodt", flat(text)), &error);
    ASSERT_NE(doc, 0u) << error;
    EXPECT_EQ(host.model().searchOrder(*host.model().doc(doc)).size(), 1u + 60000 + 40000);
}


struct SaveCase {
    const char* name;
    std::string hdoc;    // the document, as a .hdoc
    const char* target;  // saved as
    std::string refusal;  // what the save says, as it begins; "" where it saves
};
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveWithinLimits : public HostileOdfTest, public ::testing::WithParamInterface<SaveCase> {};

// What the writer writes, the reader reads: a save the reader would refuse is refused before
// anything is written, and one that is written opens again.
TEST_P(SaveWithinLimits, WritesOnlyWhatOpensAgain) {
    const SaveCase& c = GetParam();
    std::string error;
    VsObjectId doc = host.open(write("doc.hdoc", c.hdoc), &error);
    ASSERT_NE(doc, 0u) << error;
    std::string target = (dir() / c.target).string();
    bool saved = host.save(doc, target, &error);
    if (!c.refusal.empty()) {
        EXPECT_FALSE(saved);
        // The refusal names the figure the file would have had.
        EXPECT_EQ(error.rfind(target + ": not saved: " + c.refusal, 0), 0u) << error;
        EXPECT_TRUE(endsWith(error, ", more than hostsim opens again")) << error;
        EXPECT_FALSE(std::filesystem::exists(target));
        return;
    }
    ASSERT_TRUE(saved) << error;
    Host again(user);
    EXPECT_NE(again.open(target, &error), 0u) << error;
}

std::string hdocOf(const std::string& text) {
    return "{\"hdoc\": 1, \"text\": [\"" + text + "\"]}";
}
const std::string kManySpaces = hdocOf("a" + std::string(70000, ' ') + "b");
const std::string kEnoughSpaces = hdocOf("a" + std::string(65537, ' ') + "b");
const std::string kLongText = hdocOf(repeated("0123456789abcdef", (64u << 20) / 16));
// Two paragraphs of runs within the limit, their spaces together far more than the text's bytes.
const std::string kSpacesPastTheText = "{\"hdoc\": 1, \"text\": [\"a" + std::string(40000, ' ') +
                                       "b\", \"c" + std::string(40000, ' ') + "d\"]}";

INSTANTIATE_TEST_SUITE_P(
    Documents, SaveWithinLimits,
    ::testing::Values(
        SaveCase{"ARunOfSpacesAsOdt", kManySpaces, "a.odt", "a run of more than 65536 spaces"},
        SaveCase{"ARunOfSpacesAsFodt", kManySpaces, "a.fodt", "a run of more than 65536 spaces"},
        SaveCase{"ARunOfSpacesAsHdoc", kManySpaces, "a.hdoc", ""},
        SaveCase{"ARunAtTheLimit", kEnoughSpaces, "a.odt", ""},
        SaveCase{"SpacesPastTheText", kSpacesPastTheText, "a.odt", "80000 spaces in "},
        SaveCase{"LongTextAsOdt", kLongText, "a.odt",
                 "its content.xml, styles.xml and meta.xml would hold 671"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });


uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of stored entries, written byte by byte: names may repeat, and damage(bytes)
// may change it after.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto le = [](std::string& out, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    std::string out, central;
    for (const auto& [name, data] : entries) {
        uint32_t offset = static_cast<uint32_t>(out.size()), crc = crc32Of(data);
        auto header = [&](std::string& h, bool isCentral) {
            le(h, isCentral ? 0x02014b50 : 0x04034b50, 4);
            if (isCentral) le(h, 20, 2);
            le(h, 20, 2);  // version needed
            le(h, 0, 2);   // flags
            le(h, 0, 2);   // stored
            le(h, 0, 4);   // time and date
            le(h, crc, 4);
            le(h, static_cast<uint32_t>(data.size()), 4);
            le(h, static_cast<uint32_t>(data.size()), 4);
            le(h, static_cast<uint32_t>(name.size()), 2);
            le(h, 0, 2);  // extra
            if (isCentral) {
                le(h, 0, 2);  // comment
                le(h, 0, 2);  // disk
                le(h, 0, 2);  // internal attributes
                le(h, 0, 4);  // external attributes
                le(h, offset, 4);
            }
            h += name;
        };
        header(out, false);
        out += data;
        header(central, true);
    }
    uint32_t at = static_cast<uint32_t>(out.size());
    out += central;
    le(out, 0x06054b50, 4);
    le(out, 0, 4);
    le(out, static_cast<uint32_t>(entries.size()), 2);
    le(out, static_cast<uint32_t>(entries.size()), 2);
    le(out, static_cast<uint32_t>(central.size()), 4);
    le(out, at, 4);
    le(out, 0, 2);
    return out;
}

std::string damaged(std::string bytes, const std::string& what, const std::string& by) {
    bytes.replace(bytes.find(what), what.size(), by);
    return bytes;
}

class BrokenPackage : public HostileOdfTest, public ::testing::WithParamInterface<Refusal> {};

// A damaged or doctored package says what is wrong with it, in the terms of a package.
TEST_P(BrokenPackage, SaysWhatIsWrong) {
    const Refusal& c = GetParam();
    EXPECT_EQ(refused("broken.odt", c.bytes), c.error);
}

const std::string kGoodContent = contentXml("<text:p>Hello</text:p>");

INSTANTIATE_TEST_SUITE_P(
    Packages, BrokenPackage,
    ::testing::Values(
        Refusal{"TwoEntriesOfOneName",
                storedZip({{"mimetype", kMime}, {"content.xml", kGoodContent}, {"content.xml", kGoodContent}}),
                "two entries of the package have one name"},
        Refusal{"ChecksumOff",
                damaged(storedZip({{"mimetype", kMime}, {"content.xml", kGoodContent}}), "Hello", "Jello"),
                "content.xml: the entry's bytes do not match their checksum (a damaged zip archive)"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The writer of the damaged ones above writes a package that opens, undamaged.
TEST_F(HostileOdfTest, AStoredPackageOfOneEntryEachOpens) {
    std::string error;
    VsObjectId doc = host.open(
        write("good.odt", storedZip({{"mimetype", kMime}, {"content.xml", kGoodContent}})), &error);
    ASSERT_NE(doc, 0u) << error;
    EXPECT_EQ(text(doc, host.model().searchOrder(*host.model().doc(doc))[0]), "Hello");
}

}  // namespace
}  // namespace hostsim::test
#endif
