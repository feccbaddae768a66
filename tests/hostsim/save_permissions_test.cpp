// What a save keeps of the file it replaces: its mode, its owner and group, the link it was
// opened through; and a file its user may not write is not replaced at all.
#include <string>

#include "tests/hostsim/fixture.h"
#if HOSTSIM_ODF
#include "hostsim/io/odf/package.h"
#endif

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostsim::test {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

const char* const kDoc = R"({"hdoc": 1, "text": ["x"]})";
const uid_t kNobody = 65534;

class SavePermissionsTest : public HostTest {
  protected:
    // Opens the document, changes it and saves it in place.
    bool changeAndSave(const std::string& path, std::string* error) {
        VsObjectId doc = host.open(path, error);
        if (!doc) return false;
        host.model().doc(doc)->markChanged();
        return host.save(doc, "", error);
    }
    struct stat statOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st;
    }
};

TEST_F(SavePermissionsTest, TheFileKeepsItsModeOwnerAndGroup) {
    // 0444 only where this process may write such a file at all (root).
    for (mode_t mode : {0600, 0640, 0755, 0444, 0664}) {
        if (mode == 0444 && ::geteuid() != 0) continue;
        SCOPED_TRACE(mode);
        std::string path = write("m" + std::to_string(mode) + ".hdoc", kDoc);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // Another user's file, where this process may give it to them.
        bool other = ::geteuid() == 0 && ::chown(path.c_str(), kNobody, kNobody) == 0;
        std::string error;
        ASSERT_TRUE(changeAndSave(path, &error)) << error;
        struct stat st = statOf(path);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (other) {
            EXPECT_EQ(st.st_uid, kNobody);
            EXPECT_EQ(st.st_gid, kNobody);
        }
    }
}

TEST_F(SavePermissionsTest, ADocumentOpenedThroughALinkIsSavedWhereTheLinkPoints) {
    std::string real = write("real/doc.hdoc", kDoc);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_directories(dir() / "links");
    fs::create_symlink("../real/doc.hdoc", dir() / "links/doc.hdoc");
    std::string error;
    VsObjectId linked = host.open((dir() / "links/doc.hdoc").string(), &error);
    ASSERT_NE(linked, 0u) << error;
    host.model().doc(linked)->markChanged();
    Paragraph* p = host.model().pgf(host.model().doc(linked)->body[0]);
    p->pos.push_back(Pos{'y', 0, 0, p->pos.empty() ? 0u : p->pos[0].style});
    ASSERT_TRUE(host.save(linked, "", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir() / "links/doc.hdoc")) << "the link stays a link";
    EXPECT_EQ(readFile(real), "{\"hdoc\": 1, \"text\": [\"xy\"]}\n");
    EXPECT_EQ(statOf(real).st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(dir() / "links/doc.hdoc.tmp-hostsim"));
    EXPECT_FALSE(fs::exists(dir() / "real/doc.hdoc.tmp-hostsim"));
}

// As an ordinary user (nobody, when the tests run as root, who may write anything): a file of
// mode 0444 in a folder of their own is not replaced; the save says so, and the document stays
// open and changed.
TEST_F(SavePermissionsTest, AWriteProtectedFileIsNotReplaced) {
    fs::path folder = dir() / "own";
    std::string path = write("own/doc.hdoc", kDoc);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    bool root = ::geteuid() == 0;
    if (root && (::chown(folder.c_str(), kNobody, kNobody) != 0 ||
                 ::chown(path.c_str(), kNobody, kNobody) != 0))
        GTEST_SKIP() << "cannot give the folder to nobody";
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(result[0]);
        std::string failed;
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            failed = "skip: cannot become nobody";
        } else {
            RecordingUser u;
            Host h(u);
            std::string error;
            VsObjectId doc = h.open(path, &error);
            if (!doc) {
                failed = "not opened: " + error;
            } else {
                h.model().doc(doc)->markChanged();
                if (h.save(doc, "", &error))
                    failed = "saved";
                else if (error != path + ": the file is write-protected (Permission denied); it is not saved")
                    failed = "error: " + error;
                else if (h.openFiles().size() != 1 || !h.openFiles()[0].changed)
                    failed = "the document is not open and changed";
            }
        }
        ssize_t w = ::write(result[1], failed.data(), failed.size());
        (void)w;
        ::_exit(0);
    }
    ::close(result[1]);
    std::string failed;
    char buf[512];
    for (ssize_t n; (n = ::read(result[0], buf, sizeof buf)) > 0;) failed.append(buf, static_cast<size_t>(n));
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (failed.rfind("skip:", 0) == 0) GTEST_SKIP() << failed;
    EXPECT_EQ(failed, "");
    EXPECT_EQ(readFile(path), kDoc);
    EXPECT_FALSE(fs::exists(folder / "doc.hdoc.tmp-hostsim"));
}


#if HOSTSIM_ODF
// A document its writer marked read-only (LibreOffice's "LoadReadonly") keeps its own file: the
// save says so and the document stays changed; a copy under another name is saved.
TEST_F(SavePermissionsTest, ADocumentMarkedReadOnlyKeepsItsFile) {
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
        "<text:p>x</text:p></office:text></office:body></office:document-content>";
    auto settings = [](const char* value) {
        return std::string("<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
                           "<config:config-item-set config:name=\"ooo:configuration-settings\">"
                           "<config:config-item config:name=\"LoadReadonly\" config:type=\"boolean\">") +
               value + "</config:config-item></config:config-item-set></office:settings></office:document-settings>";
    };
    for (const char* value : {"true", "false"}) {
        SCOPED_TRACE(value);
        std::string bytes, error;
        ASSERT_TRUE(odf::writePackage(nullptr,
                                      {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                       {"content.xml", content},
                                       {"settings.xml", settings(value)}},
                                      &bytes, &error))
            << error;
        std::string path = write(std::string(value) + ".odt", bytes);
        VsObjectId doc = host.open(path, &error);
        ASSERT_NE(doc, 0u) << error;
        host.model().doc(doc)->markChanged();
        bool readOnly = std::string(value) == "true";
        EXPECT_EQ(host.save(doc, "", &error), !readOnly) << error;
        if (readOnly) {
            EXPECT_EQ(error, path + ": the document is marked read-only; it is not saved (save a copy "
                                    "under another name)");
            EXPECT_EQ(readFile(path), bytes);
            EXPECT_TRUE(host.model().doc(doc)->changed);
            EXPECT_TRUE(host.save(doc, (dir() / "copy.odt").string(), &error)) << error;
        }
    }
}
#endif

}  // namespace
}  // namespace hostsim::test
#endif
