// The package writer: changed entries in their places, the others as their compressed bytes, on
// a package LibreOffice wrote and on packages of what other zip writers make; each result read
// again by libzip (every entry inflated, its checksum checked) and by hostsim's reader.
#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostsim/io/odf/package.h"
#include "hostsim/model/model.h"
#include "tests/hostsim/fixture.h"
#include "tests/support/files.h"

namespace hostsim::test {
namespace {

using testsupport::readFile;

// A file LibreOffice wrote: stored and deflated entries, data descriptors after some of them.
std::string libreOfficeFile() {
    return readFile(std::string(ODF_TEST_DATA) + "/../../examples/odf/intro.odt");
}

// An entry as the archive holds it and as it inflates.
struct Listed {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    std::string raw, inflated;
};

// Every entry of a package, in its order, read by libzip with its consistency checks; an entry
// that does not inflate (or whose checksum does not match) fails the test.
std::vector<Listed> listing(const std::string& bytes) {
    std::vector<Listed> out;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    EXPECT_NE(z, nullptr) << zip_error_strerror(&ze);
    zip_error_fini(&ze);
    if (!z) {
        zip_source_free(src);
        return out;
    }
    auto readAll = [&](zip_uint64_t i, zip_flags_t flags, std::string* into) {
        zip_file_t* f = zip_fopen_index(z, i, flags);
        ASSERT_NE(f, nullptr) << zip_strerror(z);
        char buffer[8192];
        zip_int64_t got;
        while ((got = zip_fread(f, buffer, sizeof buffer)) > 0) into->append(buffer, static_cast<size_t>(got));
        EXPECT_EQ(got, 0) << zip_file_strerror(f);
        zip_fclose(f);
    };
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        EXPECT_EQ(zip_stat_index(z, index, ZIP_FL_ENC_RAW, &st), 0);
        Listed e{st.name, st.comp_method, st.crc, st.size, "", ""};
        readAll(index, ZIP_FL_COMPRESSED, &e.raw);
        if (zip_compression_method_supported(st.comp_method, 0)) readAll(index, 0, &e.inflated);
        out.push_back(std::move(e));
    }
    zip_discard(z);
    return out;
}

std::vector<std::string> names(const std::vector<Listed>& entries) {
    std::vector<std::string> out;
    for (const Listed& e : entries) out.push_back(e.name);
    return out;
}

// base written again with replaced: the entries of base in their order (the new ones after, in
// name order), each replaced one holding its new text, deflated ("mimetype" stored), every other
// one its compressed bytes, method and checksum exactly as base held them.
void expectWrittenInPlace(const std::vector<Listed>& before, const std::map<std::string, std::string>& replaced,
                          const std::string& written) {
    std::vector<Listed> after = listing(written);
    std::vector<std::string> order = names(before);
    for (const auto& [name, data] : replaced)
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    ASSERT_EQ(names(after), order);
    for (const Listed& e : after) {
        SCOPED_TRACE(e.name);
        if (auto it = replaced.find(e.name); it != replaced.end()) {
            EXPECT_EQ(e.inflated, it->second);
            EXPECT_EQ(e.method, e.name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
            continue;
        }
        auto was = std::find_if(before.begin(), before.end(), [&](const Listed& b) { return b.name == e.name; });
        EXPECT_EQ(e.raw, was->raw);
        EXPECT_EQ(e.method, was->method);
        EXPECT_EQ(e.crc, was->crc);
        EXPECT_EQ(e.size, was->size);
        EXPECT_EQ(e.inflated, was->inflated);
    }
    EXPECT_EQ(after.front().name, "mimetype");
    EXPECT_EQ(after.front().method, ZIP_CM_STORE);
}

class PackageWriter : public HostTest {};

// On LibreOffice's file: whichever entries change, each stays where it stood and every other one
// keeps its bytes; a new entry follows the old ones. The result opens in hostsim again.
TEST_F(PackageWriter, ChangedEntriesKeepTheirPlacesAndTheOthersTheirBytes) {
    std::string file = libreOfficeFile();
    odf::Package base;
    std::string error;
    ASSERT_TRUE(base.open(file, &error)) << error;
    // Still XML of the same document: an XML comment after the root element.
    auto changedText = [&](const std::string& entry) { return *base.read(entry, &error) + "<!-- changed -->"; };
    std::vector<std::vector<std::string>> cases = {
        {"content.xml"}, {"styles.xml"}, {"content.xml", "styles.xml", "meta.xml"},
        {"content.xml", "Pictures/new.png"}, {"mimetype", "settings.xml"}};
    for (const auto& changed : cases) {
        SCOPED_TRACE(changed.front() + " and " + std::to_string(changed.size() - 1) + " more");
        std::map<std::string, std::string> replaced;
        for (const std::string& e : changed)
            replaced[e] = e == "mimetype" ? std::string("application/vnd.oasis.opendocument.text")
                          : base.has(e)   ? changedText(e)
                                          : std::string(100000, 'x');
        std::string written;
        ASSERT_TRUE(odf::writePackage(&base, replaced, &written, &error)) << error;
        expectWrittenInPlace(listing(file), replaced, written);
        VsObjectId doc = host.open(write("again.odt", written), &error);
        EXPECT_NE(doc, 0u) << error;
        if (doc) {
            EXPECT_EQ(s->close(s, doc, 1), 0);
        }
    }
}

// A save through the host, of a value the commands set: content.xml in its place, the entries the
// save did not change as they were.
TEST_F(PackageWriter, ASavedDocumentKeepsItsEntriesInTheirPlaces) {
    std::string file = libreOfficeFile(), error;
    std::string path = write("intro.odt", file);
    VsObjectId doc = host.open(path, &error);
    ASSERT_NE(doc, 0u) << error;
    Model& m = host.model();
    Document& d = *m.doc(doc);
    m.get<VarFmt>(m.namedObject(d, code::kVarFmt, "Product"), Kind::VarFmt)->definition = "Gadget";
    d.markChanged();
    ASSERT_TRUE(host.save(doc, path, &error)) << error;
    std::vector<Listed> before = listing(file), after = listing(readFile(path));
    ASSERT_EQ(names(after), names(before));
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].name);
        if (after[i].inflated != before[i].inflated) {
            ++changed;
            EXPECT_EQ(after[i].name, "content.xml");
            EXPECT_NE(after[i].inflated.find("office:string-value=\"Gadget\""), std::string::npos);
        } else {
            EXPECT_EQ(after[i].raw, before[i].raw);
        }
    }
    EXPECT_EQ(changed, 1);
}

// The archive libzip writes with what fill adds.
std::string zipOf(const std::function<void(zip_t*)>& fill) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    zip_error_fini(&ze);
    fill(z);
    EXPECT_EQ(zip_close(z), 0) << zip_strerror(z);
    zip_stat_t st;
    zip_stat_init(&st);
    std::string bytes;
    if (zip_source_open(src) == 0 && zip_source_stat(src, &st) == 0) {
        bytes.resize(static_cast<size_t>(st.size));
        zip_source_read(src, bytes.data(), st.size);
        zip_source_close(src);
    }
    zip_source_free(src);
    return bytes;
}

// A package of what other zip writers make, built with libzip: a stored entry besides mimetype, an
// entry compressed with bzip2, entries with extra fields and comments, a name in CP437 (no UTF-8
// flag), and the archive's comment.
std::string otherWritersPackage() {
    static const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
        "<text:p>Hello</text:p></office:text></office:body></office:document-content>";
    static const std::string mime = "application/vnd.oasis.opendocument.text", picture(5000, '\x7f'),
                             notes(20000, 'n');
    return zipOf([](zip_t* z) {
        struct {
            const char* name;
            const std::string& data;
            int32_t method;
            zip_flags_t encoding;
        } entries[] = {{"mimetype", mime, ZIP_CM_STORE, ZIP_FL_ENC_UTF_8},
                       {"Pictures/stored.png", picture, ZIP_CM_STORE, ZIP_FL_ENC_UTF_8},
                       {"content.xml", content, ZIP_CM_DEFLATE, ZIP_FL_ENC_UTF_8},
                       {"notes.bz2", notes, ZIP_CM_BZIP2, ZIP_FL_ENC_UTF_8},
                       {"\x84nderungen.txt", notes, ZIP_CM_DEFLATE, ZIP_FL_ENC_CP437}};
        for (auto& e : entries) {
            zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
            auto i = static_cast<zip_uint64_t>(zip_file_add(z, e.name, s, e.encoding));
            zip_set_file_compression(z, i, e.method, 9);
            const zip_uint8_t stamp[5] = {1, 0, 0, 0, 0};
            zip_file_extra_field_set(z, i, 0x5455, ZIP_EXTRA_FIELD_NEW, stamp, sizeof stamp,
                                     ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
            zip_file_set_comment(z, i, "a comment", 9, 0);
        }
        zip_set_archive_comment(z, "made elsewhere", 14);
    });
}

// Stored entries, another method, extra fields and comments: the unchanged entries' bytes kept
// (their extra fields are not written), their comments and the archive's kept, a CP437 name
// written in UTF-8 and flagged so, and the whole read by libzip and by hostsim.
TEST_F(PackageWriter, WhatOtherZipWritersMakeIsCopiedAsItIs) {
    std::string file = otherWritersPackage(), error;
    odf::Package base;
    ASSERT_TRUE(base.open(file, &error)) << error;
    ASSERT_EQ(base.names()[4], "\x84nderungen.txt");  // as the archive holds it
    std::map<std::string, std::string> replaced{{"content.xml", *base.read("content.xml", &error)}};
    replaced["content.xml"].insert(replaced["content.xml"].find("Hello"), "Oh, ");
    std::string written;
    ASSERT_TRUE(odf::writePackage(&base, replaced, &written, &error)) << error;

    std::vector<Listed> before = listing(file), after = listing(written);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[4].name, "\xc3\xa4nderungen.txt");  // "änderungen", in UTF-8 now
    before[4].name = after[4].name;
    expectWrittenInPlace(before, replaced, written);
    EXPECT_EQ(after[3].method, ZIP_CM_BZIP2);
    EXPECT_EQ(after[3].inflated, std::string(20000, 'n'));

    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(written.data(), written.size(), 0, &ze);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    ASSERT_NE(z, nullptr);
    int length = 0;
    const char* comment = zip_get_archive_comment(z, &length, ZIP_FL_ENC_RAW);
    EXPECT_EQ(std::string(comment, static_cast<size_t>(length)), "made elsewhere");
    for (zip_uint64_t i = 0; i < 5; ++i) {
        zip_uint32_t entryLength = 0;
        const char* entryComment = zip_file_get_comment(z, i, &entryLength, ZIP_FL_ENC_STRICT);
        EXPECT_EQ(std::string(entryComment, entryLength), "a comment") << i;
        EXPECT_EQ(zip_file_extra_fields_count(z, i, ZIP_FL_LOCAL | ZIP_FL_CENTRAL), 0) << i;
    }
    // Flagged as UTF-8: read strictly, the name is the same.
    EXPECT_STREQ(zip_get_name(z, 4, ZIP_FL_ENC_STRICT), "\xc3\xa4nderungen.txt");
    zip_discard(z);
    zip_error_fini(&ze);

    VsObjectId doc = host.open(write("other.odt", written), &error);
    ASSERT_NE(doc, 0u) << error;
    EXPECT_EQ(text(doc, host.model().searchOrder(*host.model().doc(doc))[0]), "Oh, Hello");
}

// What the writer refuses, saying why: an entry encrypted in the zip archive (its bytes cannot be
// copied without its keys), two entries that would have one name, entries sharing their bytes,
// more entries than a zip archive without ZIP64 holds.
TEST_F(PackageWriter, RefusesWhatItCannotWrite) {
    std::string error, written;
    {
        std::string bytes = zipOf([](zip_t* z) {
            static const std::string mime = "application/vnd.oasis.opendocument.text";
            zip_file_add(z, "mimetype", zip_source_buffer(z, mime.data(), mime.size(), 0), 0);
            auto i = static_cast<zip_uint64_t>(
                zip_file_add(z, "secret.txt", zip_source_buffer(z, "secret", 6, 0), 0));
            zip_file_set_encryption(z, i, ZIP_EM_AES_128, "password");
        });
        odf::Package base;
        ASSERT_TRUE(base.open(bytes, &error)) << error;
        EXPECT_FALSE(odf::writePackage(&base, {{"content.xml", "<a/>"}}, &written, &error));
        EXPECT_EQ(error, "secret.txt: the entry is encrypted in the zip archive, which hostsim does not write");
    }
    {
        // "\x84.xml" in CP437 is "\xc3\xa4.xml" in UTF-8: a new entry of that name is the same name.
        std::string bytes = zipOf([](zip_t* z) {
            zip_file_add(z, "\x84.xml", zip_source_buffer(z, "x", 1, 0), ZIP_FL_ENC_CP437);
        });
        odf::Package base;
        ASSERT_TRUE(base.open(bytes, &error)) << error;
        EXPECT_FALSE(odf::writePackage(&base, {{"\xc3\xa4.xml", "y"}}, &written, &error));
        EXPECT_EQ(error, "\xc3\xa4.xml: two entries of the package would have one name");
    }
    {
        // Entries sharing their bytes: "outer" holds the whole of "inner", header and all. Each
        // record matches its local header, so the archive opens; written again, a small file
        // would give a large one (a thousand such entries, a file a thousand times its size).
        auto le = [](std::string& out, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
        };
        auto header = [&](bool central, const std::string& name, const std::string& data, uint32_t offset) {
            std::string h;
            le(h, central ? 0x02014b50 : 0x04034b50, 4);
            if (central) le(h, 20, 2);
            for (uint32_t v : {20u, 0u, 0u, 0u}) le(h, v, 2);  // version, flags, stored, time
            le(h, 0x21, 2);                                        // date
            le(h, libdeflate_crc32(0, data.data(), data.size()), 4);
            le(h, static_cast<uint32_t>(data.size()), 4);
            le(h, static_cast<uint32_t>(data.size()), 4);
            le(h, static_cast<uint32_t>(name.size()), 2);
            le(h, 0, 2);
            if (central) {
                for (int k = 0; k < 3; ++k) le(h, 0, 2);
                le(h, 0, 4);
                le(h, offset, 4);
            }
            return h + name;
        };
        std::string innerData(4000, 'i');
        std::string inner = header(false, "inner", innerData, 0) + innerData;
        std::string bytes = header(false, "outer", inner, 0) + inner;
        uint32_t innerAt = static_cast<uint32_t>(bytes.size() - inner.size());
        std::string central = header(true, "outer", inner, 0) + header(true, "inner", innerData, innerAt);
        uint32_t centralAt = static_cast<uint32_t>(bytes.size());
        bytes += central;
        le(bytes, 0x06054b50, 4);
        le(bytes, 0, 4);
        le(bytes, 2, 2);
        le(bytes, 2, 2);
        le(bytes, static_cast<uint32_t>(central.size()), 4);
        le(bytes, centralAt, 4);
        le(bytes, 0, 2);
        odf::Package base;
        ASSERT_TRUE(base.open(bytes, &error)) << error;
        EXPECT_EQ(base.read("inner", &error).value_or(error), innerData);
        EXPECT_FALSE(odf::writePackage(&base, {{"content.xml", "<a/>"}}, &written, &error));
        EXPECT_EQ(error, "inner: the entries claim more bytes than the package holds (a damaged zip archive)");
    }
    std::map<std::string, std::string> many;
    for (int i = 0; i < 0xffff; ++i) many["e" + std::to_string(i)] = "";
    EXPECT_FALSE(odf::writePackage(nullptr, many, &written, &error));
    EXPECT_EQ(error, "the package would hold more than 65534 entries, more than a zip archive without ZIP64 holds");
    many.erase("e0");
    EXPECT_TRUE(odf::writePackage(nullptr, many, &written, &error)) << error;
    EXPECT_EQ(listing(written).size(), 0xfffeu);
}

}  // namespace
}  // namespace hostsim::test
