// The chapters a book walk went past unchanged: the host lets them go and reads them back,
// into the same ids, as soon as anything addresses them.
#include <filesystem>
#include <string>
#include <vector>

#include "book/walk.h"
#if HOSTSIM_ODF
#include "hostsim/io/odf/package.h"
#endif
#include "client/commands.h"
#include "tests/support/host_fixture.h"

namespace {

using testsupport::HostFixture;
namespace fs = std::filesystem;

// The OpenDocument chapters of the host's own tests.
const fs::path kGuide = fs::path(VARSYNC_SOURCE_DIR) / "tests/odf/book/guide";

class LetGoTest : public HostFixture {
  protected:
    // A chapter with a format, a variable, a marker and a table of two rows.
    static std::string richChapter(int n) {
        std::string c = std::to_string(n);
        return R"({"hdoc": 1, "variableFormats": [{"name": "Product", "definition": "Widget )" + c +
               R"("}], "text": [{"content": ["Chapter )" + c +
               R"( ", {"var": "Product"}, {"marker": "Index"}]}, {"content": ["Before the table",
               {"table": {"title": "Parts )" + c +
               R"(", "rows": [["a", "b"], ["c", "d"]]}}]}, {"content": ["After"]}]})";
    }

    struct Seen {
        VsObjectId doc = 0, firstPgf = 0;
        std::string shown;
    };
    // Walks the book; the step records each chapter as it is then, and changes the chapters
    // whose index (from 0) is in `change`.
    std::vector<Seen> walk(const std::vector<int>& change) {
        std::vector<Seen> seen;
        BookWalk w;
        w.step = [&](ObjectId doc) {
            int index = static_cast<int>(seen.size());
            seen.push_back({doc, hostGetId(0, doc, HP_FirstPgf), host.show(doc)});
            for (int c : change)
                if (c == index) {
                    ObjectId f = hostGetNamedObject(doc, HO_VarFmt, "Product");
                    EXPECT_EQ(hostSetString(doc, f, HP_Definition, "changed"), 0);
                }
            return true;
        };
        processBookComponents(w);
        return seen;
    }
};

TEST_F(LetGoTest, ChaptersPassedUnchangedAreReadBackAsTheyWereIntoTheSameIds) {
    std::vector<std::string> files;
    for (int c = 1; c <= 4; ++c) {
        files.push_back("c" + std::to_string(c) + ".hdoc");
        write(files.back(), richChapter(c));
    }
    write("book.hbook", book(files));
    open("book.hbook");
    std::vector<Seen> seen = walk({1});
    ASSERT_EQ(seen.size(), 4u);
    // The first three went (the second, changed, written into what its save writes); the last
    // is where the walk ended.
    EXPECT_EQ(host.documentsLetGo(), 3u);
    EXPECT_EQ(host.openFiles().size(), 5u);  // the book and its four chapters, still open

    // Addressed through a service: read back, with the ids the step saw.
    EXPECT_EQ(hostGetId(0, seen[0].doc, HP_FirstPgf), seen[0].firstPgf);
    EXPECT_EQ(host.documentsLetGo(), 2u);
    // Shown by the host: read back as well, and shown as the step saw it.
    for (const Seen& s : seen) {
        std::string now = host.show(s.doc);
        if (&s == &seen[1]) {
            EXPECT_NE(now, s.shown);  // its change stayed
        } else {
            EXPECT_EQ(now, s.shown);
        }
    }
    EXPECT_EQ(host.documentsLetGo(), 0u);
    EXPECT_NE(host.show(seen[1].doc).find("changed"), std::string::npos);

    // A second walk finds every chapter as it was, and lets the unchanged ones go again.
    std::vector<Seen> again = walk({});
    ASSERT_EQ(again.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(again[i].doc, seen[i].doc);
        EXPECT_EQ(again[i].firstPgf, seen[i].firstPgf);
        if (i != 1) {
            EXPECT_EQ(again[i].shown, seen[i].shown) << i;
        }
    }
    EXPECT_EQ(host.documentsLetGo(), 3u);  // the second, changed, too
}

// A chapter the user opened before the walk stays: only what a walk loaded (or read back) keeps
// what reading it again needs.
TEST_F(LetGoTest, WhatWasOpenBeforeTheWalkStays) {
    write("a.hdoc", richChapter(1));
    write("b.hdoc", richChapter(2));
    write("c.hdoc", richChapter(3));
    write("book.hbook", book({"a.hdoc", "b.hdoc", "c.hdoc"}));
    VsObjectId a = open("a.hdoc");
    open("book.hbook");
    std::vector<Seen> seen = walk({});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].doc, a);
    EXPECT_EQ(host.documentsLetGo(), 1u);  // b only
    EXPECT_EQ(host.show(a), seen[0].shown);
    EXPECT_EQ(host.documentsLetGo(), 1u);
}

// Command 13 changes no chapter: every chapter but the last is let go, and the lists it made
// hold what each chapter defines.
TEST_F(LetGoTest, CollectingABookLetsItsChaptersGo) {
    std::vector<std::string> files;
    for (int c = 1; c <= 3; ++c) {
        files.push_back("c" + std::to_string(c) + ".hdoc");
        write(files.back(), richChapter(c));
    }
    write("book.hbook", book(files));
    open("book.hbook");
    user.alertAnswerForKind[4] = 1;  // "Used only?": No
    dispatchCommand(13);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_EQ(host.documentsLetGo(), 2u);
    std::string lists;
    for (const hostsim::OpenFile& f : host.openFiles())
        if (f.path.empty()) lists += host.show(f.id);
    EXPECT_NE(lists.find("Widget 1"), std::string::npos);
    EXPECT_NE(lists.find("Widget 3"), std::string::npos);
    for (const hostsim::OpenFile& f : host.openFiles())
        EXPECT_FALSE(f.changed && !f.path.empty()) << f.path;
}


// A chapter the walk changed goes too, written into what its save writes: whatever then
// addresses it, shows it, saves it to its file or elsewhere, or walks it again gets what it gets
// from a host that keeps every chapter loaded, byte for byte (ids and all), in each form a
// chapter comes in.
class ChangedLetGoTest : public LetGoTest, public ::testing::WithParamInterface<const char*> {
  protected:
    // Three chapters of the form in folder `in` and a book of them.
    void makeBook(const fs::path& in, const std::string& form) {
        fs::create_directories(in);
        const char* guide[] = {"intro", "install", "use"};
        for (int c = 0; c < 3; ++c) {
            fs::path name = in / ("c" + std::to_string(c + 1) + form);
            if (form == ".hdoc") {
                testsupport::writeFile(name, richChapter(c + 1));
            } else if (form == ".fodt") {
                fs::copy_file(kGuide / (std::string(guide[c]) + ".fodt"), name);
            } else {
                // A package as the host writes one, from the flat file.
                testsupport::TestUser u;
                hostsim::Host h(u);
                std::string error;
                VsObjectId flat = h.open((kGuide / (std::string(guide[c]) + ".fodt")).string(), &error);
                ASSERT_NE(flat, 0u) << error;
                ASSERT_TRUE(h.save(flat, name.string(), &error)) << error;
            }
        }
        testsupport::writeFile(in / "book.hbook", book({"c1" + form, "c2" + form, "c3" + form}));
#if HOSTSIM_ODF
        // The same chapters as a master document's, which declares Product as they do.
        std::string body =
            "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" "
            "office:string-value=\"Widget Pro\" text:name=\"Product\"/></text:user-field-decls>";
        for (int c = 1; c <= 3; ++c) {
            std::string link = "c" + std::to_string(c) + form;
            body += "<text:section text:name=\"" + link + "\"><text:section-source xlink:href=\"../" +
                    link + "\"/><text:p/></text:section>";
        }
        std::string master, error;
        ASSERT_TRUE(hostsim::odf::writePackage(
            nullptr,
            {{"mimetype", "application/vnd.oasis.opendocument.text-master"},
             {"content.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text>" +
                  body + "</office:text></office:body></office:document-content>"}},
            &master, &error))
            << error;
        testsupport::writeFile(in / "book.odm", master);
#endif
    }
    // Walks the active book: every chapter gets a new definition of Product and a new format.
    static std::vector<VsObjectId> change(int walk) {
        std::vector<VsObjectId> docs;
        BookWalk w;
        w.step = [&](ObjectId doc) {
            docs.push_back(doc);
            std::string n = std::to_string(walk) + "." + std::to_string(docs.size());
            ObjectId f = hostGetNamedObject(doc, HO_VarFmt, "Product");
            EXPECT_EQ(hostSetString(doc, f, HP_Definition, "changed " + n), 0);
            ObjectId added = hostNewNamedObject(doc, HO_VarFmt, "Added " + n);
            EXPECT_NE(added, 0u);
            EXPECT_EQ(hostSetString(doc, added, HP_Definition, "new"), 0);
            return true;
        };
        processBookComponents(w);
        return docs;
    }
    // What a user does with the book in folder `in` on host h, and what it gives: what show
    // gives (without its first line, the path) and the bytes of every save, in order.
    std::vector<std::string> session(hostsim::Host& h, const fs::path& in, const std::string& form,
                                     const std::string& bookFile, std::vector<size_t>* letGo) {
        VsHostServices t = *h.services();
        hostConnect(&t);
        resetClientState();
        std::vector<std::string> out;
        std::string error;
        auto shown = [&](VsObjectId doc) {
            std::string s = h.show(doc);
            out.push_back(s.substr(s.find('\n') + 1));
        };
        auto save = [&](VsObjectId doc, const std::string& as) {
            std::string target = as.empty() ? "" : (in / as).string();
            EXPECT_TRUE(h.save(doc, target, &error)) << error;
            const hostsim::Document* d = h.model().doc(doc);
            out.push_back(testsupport::readFile(as.empty() ? fs::path(d->path) : in / as));
            out.push_back(d->changed ? "changed" : "saved");
        };
        VsObjectId bookId = h.open((in / bookFile).string(), &error);
        EXPECT_NE(bookId, 0u) << error;
        std::vector<VsObjectId> docs = change(1);
        EXPECT_EQ(docs.size(), 3u);
        if (docs.size() != 3) return out;
        letGo->push_back(h.documentsLetGo());
        // Saved elsewhere in the form of its file, then to its own file.
        for (int c = 0; c < 3; ++c) save(docs[c], "copy" + std::to_string(c + 1) + form);
        save(docs[0], "");
        letGo->push_back(h.documentsLetGo());
        for (VsObjectId doc : docs) shown(doc);
        letGo->push_back(h.documentsLetGo());
        // In another form; then a second walk and its saves.
        save(docs[1], std::string("other") + (form == ".hdoc" ? ".fodt" : ".hdoc"));
        change(2);
        letGo->push_back(h.documentsLetGo());
        for (int c = 0; c < 3; ++c) save(docs[c], "again" + std::to_string(c + 1) + form);
        // The book: a master document takes what the first changed chapter declares.
        EXPECT_TRUE(h.save(bookId, "", &error)) << error;
        out.push_back(testsupport::readFile(in / bookFile));
        for (VsObjectId doc : docs) shown(doc);
        hostConnect(&table);
        return out;
    }
};

TEST_P(ChangedLetGoTest, GivesWhatTheChapterKeptLoadedGives) {
    std::string param = GetParam();
    std::string form = param == "odm" ? ".odt" : param;
    std::string bookFile = param == "odm" ? "book.odm" : "book.hbook";
    makeBook(folder / "gone", form);
    makeBook(folder / "kept", form);
    testsupport::TestUser keptUser;
    hostsim::Host kept(keptUser);
    kept.keepChaptersLoaded(true);
    std::vector<size_t> letGo, keptLetGo;
    std::vector<std::string> gone = session(host, folder / "gone", form, bookFile, &letGo);
    std::vector<std::string> same = session(kept, folder / "kept", form, bookFile, &keptLetGo);
    ASSERT_EQ(gone.size(), same.size());
    for (size_t i = 0; i < gone.size(); ++i) EXPECT_EQ(gone[i], same[i]) << i;
    // After the walk the first two are gone; saves to files of their form leave them so; a show
    // reads them back; the second walk lets them go again, and the third of the first walk.
    EXPECT_EQ(letGo, (std::vector<size_t>{2, 2, 0, 2}));
    EXPECT_EQ(keptLetGo, (std::vector<size_t>{0, 0, 0, 0}));
}

#if HOSTSIM_ODF
INSTANTIATE_TEST_SUITE_P(Forms, ChangedLetGoTest, ::testing::Values(".hdoc", ".fodt", ".odt", "odm"),
#else
INSTANTIATE_TEST_SUITE_P(Forms, ChangedLetGoTest, ::testing::Values(".hdoc"),
#endif
                         [](const auto& info) {
                             std::string p = info.param;
                             return p[0] == '.' ? p.substr(1) : p;
                         });

#if HOSTSIM_ODF
// A changed chapter let go that links an image by a relative link, saved into another folder:
// the copy names the same image from there, as a host that kept it loaded writes it.
TEST_P(ChangedLetGoTest, ACopyInAnotherFolderLinksTheSameFiles) {
    std::string form = GetParam();
    if (form != ".fodt" && form != ".odt") GTEST_SKIP() << "the .hdoc and master cases link no image";
    std::vector<std::string> copies;
    for (bool keep : {false, true}) {
        fs::path in = folder / (keep ? "kept" : "gone");
        makeBook(in, form);
        fs::create_directories(in / "elsewhere");
        testsupport::TestUser u;
        hostsim::Host h(u);
        h.keepChaptersLoaded(keep);
        VsHostServices t = *h.services();
        hostConnect(&t);
        resetClientState();
        std::string error;
        ASSERT_NE(h.open((in / "book.hbook").string(), &error), 0u) << error;
        std::vector<VsObjectId> docs = change(1);
        ASSERT_EQ(docs.size(), 3u);
        // c2 is the install chapter, whose image is images/installer.png beside it.
        EXPECT_EQ(h.documentsLetGo(), keep ? 0u : 2u);
        EXPECT_TRUE(h.save(docs[1], (in / "elsewhere" / ("copy2" + form)).string(), &error)) << error;
        copies.push_back(testsupport::readFile(in / "elsewhere" / ("copy2" + form)));
        hostConnect(&table);
    }
    EXPECT_EQ(copies[0], copies[1]);
    if (form == ".fodt") {
        EXPECT_NE(copies[0].find("xlink:href=\"../images/installer.png\""), std::string::npos);
    }
}
#endif

// Its bytes are made when it goes; its file is written only by its save, and a save that cannot
// write says so, leaves it changed and loses nothing.
TEST_F(LetGoTest, ASaveOfAChangedChapterLetGoThatCannotWriteIsReported) {
    std::vector<std::string> files = {"c1.hdoc", "c2.hdoc"};
    write("c1.hdoc", richChapter(1));
    write("c2.hdoc", richChapter(2));
    std::string before = testsupport::readFile(folder / "c1.hdoc");
    write("book.hbook", book(files));
    open("book.hbook");
    // The bytes are handed over while the model is still there (the run's reopen check).
    std::vector<std::string> handed;
    host.beforeChangedGo = [&](VsObjectId doc, const std::string& target, const std::string& bytes) {
        EXPECT_EQ(target, (folder / "c1.hdoc").string());
        EXPECT_FALSE(host.model().doc(doc)->body.empty());
        handed.push_back(bytes);
    };
    std::vector<Seen> seen = walk({0, 1});
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(host.documentsLetGo(), 1u);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(testsupport::readFile(folder / "c1.hdoc"), before);  // not written by the walk

    // Something else stands where its file is: the save fails, and says so.
    fs::remove(folder / "c1.hdoc");
    fs::create_directory(folder / "c1.hdoc");
    std::string error;
    EXPECT_FALSE(host.save(seen[0].doc, "", &error));
    EXPECT_NE(error.find("c1.hdoc"), std::string::npos) << error;
    EXPECT_TRUE(host.model().doc(seen[0].doc)->changed);
    EXPECT_EQ(host.documentsLetGo(), 1u);

    // Closed as it stands: refused while it is changed, unless told to close it anyway; the
    // chapter after it is not touched.
    const VsHostServices* services = host.services();
    EXPECT_NE(services->close(services, seen[1].doc, 0), 0);
    EXPECT_TRUE(host.model().doc(seen[1].doc));

    // Once it can be written, it is, with the change.
    fs::remove(folder / "c1.hdoc");
    ASSERT_TRUE(host.save(seen[0].doc, "", &error)) << error;
    EXPECT_EQ(testsupport::readFile(folder / "c1.hdoc"), handed[0]);
    EXPECT_NE(handed[0].find("changed"), std::string::npos);
    EXPECT_NE(host.show(seen[0].doc).find("\"changed\""), std::string::npos);

    // A chapter let go and closed is gone: nothing reads it back. (The second walk finds the
    // first two let go, reads them back and lets them go again.)
    host.beforeChangedGo = nullptr;
    write("c3.hdoc", richChapter(3));
    write("book.hbook", book({"c1.hdoc", "c2.hdoc", "c3.hdoc"}));
    VsObjectId bookId = host.findOpen((folder / "book.hbook").string());
    ASSERT_EQ(services->close(services, bookId, 1), 0);
    open("book.hbook");
    std::vector<Seen> again = walk({0, 1, 2});
    ASSERT_EQ(again.size(), 3u);
    ASSERT_EQ(host.documentsLetGo(), 2u);
    EXPECT_EQ(services->close(services, again[0].doc, 1), 0);
    EXPECT_EQ(host.findOpen((folder / "c1.hdoc").string()), 0u);
    EXPECT_EQ(host.show(again[0].doc), "");
    EXPECT_FALSE(host.save(again[0].doc, "", &error));
    EXPECT_EQ(testsupport::readFile(folder / "c1.hdoc"), handed[0]);  // as its last save left it
    EXPECT_NE(host.show(again[1].doc).find("\"changed\""), std::string::npos);
}
#if HOSTSIM_ODF
// A changed chapter whose writer marked it read-only keeps its own file after it went, as it
// does loaded: its save says so and it stays changed; a copy under another name is written.
TEST_F(LetGoTest, AChapterMarkedReadOnlyKeepsItsFileAfterItWent) {
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
        "<text:user-field-decls><text:user-field-decl office:value-type=\"string\" "
        "office:string-value=\"Widget Pro\" text:name=\"Product\"/></text:user-field-decls>"
        "<text:p><text:user-field-get text:name=\"Product\">Widget Pro</text:user-field-get></text:p>"
        "</office:text></office:body></office:document-content>";
    const std::string settings =
        "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
        "<config:config-item-set config:name=\"ooo:configuration-settings\">"
        "<config:config-item config:name=\"LoadReadonly\" config:type=\"boolean\">true"
        "</config:config-item></config:config-item-set></office:settings></office:document-settings>";
    std::string bytes, error;
    ASSERT_TRUE(hostsim::odf::writePackage(nullptr,
                                           {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                            {"content.xml", content},
                                            {"settings.xml", settings}},
                                           &bytes, &error))
        << error;
    write("c1.odt", bytes);
    write("c2.odt", bytes);
    write("book.hbook", book({"c1.odt", "c2.odt"}));
    open("book.hbook");
    BookWalk w;
    std::vector<VsObjectId> docs;
    w.step = [&](ObjectId doc) {
        docs.push_back(doc);
        EXPECT_EQ(hostSetString(doc, hostGetNamedObject(doc, HO_VarFmt, "Product"), HP_Definition, "B"), 0);
        return true;
    };
    processBookComponents(w);
    ASSERT_EQ(docs.size(), 2u);
    ASSERT_EQ(host.documentsLetGo(), 1u);
    std::string path = (folder / "c1.odt").string();
    EXPECT_FALSE(host.save(docs[0], "", &error));
    EXPECT_EQ(error, path + ": the document is marked read-only; it is not saved (save a copy "
                            "under another name)");
    EXPECT_EQ(testsupport::readFile(path), bytes);
    EXPECT_TRUE(host.model().doc(docs[0])->changed);
    EXPECT_TRUE(host.save(docs[0], (folder / "copy.odt").string(), &error)) << error;
    EXPECT_NE(testsupport::readFile(folder / "copy.odt"), bytes);
    EXPECT_EQ(host.documentsLetGo(), 1u);
}
#endif

}  // namespace
