// The chapters a book walk went past unchanged: the host lets them go and reads them back,
// into the same ids, as soon as anything addresses them.
#include <string>
#include <vector>

#include "book/walk.h"
#include "client/commands.h"
#include "tests/support/host_fixture.h"

namespace {

using testsupport::HostFixture;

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

}  // namespace
