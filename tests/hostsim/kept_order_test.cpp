// What the model keeps so that walks stay linear: ordered lists that know each id's place, the
// search order kept with a document, the number of variables of each format.
#include <algorithm>
#include <random>

#include "fixture.h"
#include "hostsim/services/services.h"

namespace hostsim::test {
namespace {

// The same operations on an IdList and on a vector give the same sequence, whether the list is
// short (a plain vector inside) or long (linked), with room made beforehand or not, with ids
// coming in rising order or falling far apart, and every neighbour query agrees.
TEST(IdListTest, AgreesWithAVectorThroughInsertionsAndErasures) {
    const size_t sizes[] = {5, 40, 400, 5000};
    for (int run = 0; run < 12; ++run) {
        size_t largest = sizes[run % 4];
        bool roomMade = run >= 4 && run < 8, falling = run >= 8;
        SCOPED_TRACE("up to " + std::to_string(largest) + " ids" + (roomMade ? ", room made" : "") +
                     (falling ? ", falling far apart" : ""));
        std::mt19937 random(static_cast<unsigned>(largest));
        IdList list;
        if (roomMade) list.reserve(largest);
        std::vector<VsObjectId> want;
        VsObjectId nextId = 1;
        for (int step = 0; step < 3000; ++step) {
            int op = static_cast<int>(random() % 5);
            auto anyId = [&] { return want[random() % want.size()]; };
            if (want.empty() || (op < 3 && want.size() < largest)) {
                VsObjectId id = falling ? 4000000 - 131 * nextId++ : nextId++;
                if (op == 0 || want.empty()) {
                    EXPECT_TRUE(list.push_back(id));
                    want.push_back(id);
                } else if (op == 1) {
                    VsObjectId ref = anyId();
                    EXPECT_TRUE(list.insertAfter(ref, id));
                    want.insert(std::find(want.begin(), want.end(), ref) + 1, id);
                } else {
                    VsObjectId ref = anyId();
                    EXPECT_TRUE(list.insertBefore(ref, id));
                    want.insert(std::find(want.begin(), want.end(), ref), id);
                }
            } else {
                VsObjectId id = anyId();
                EXPECT_TRUE(list.erase(id));
                want.erase(std::find(want.begin(), want.end(), id));
                EXPECT_FALSE(list.erase(id));
            }
            ASSERT_EQ(list.size(), want.size());
        }
        EXPECT_EQ(list.toVector(), want);
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(list[i], want[i]);
            EXPECT_EQ(list.indexOf(want[i]), static_cast<long>(i));
            EXPECT_EQ(list.next(want[i]), i + 1 < want.size() ? want[i + 1] : 0u);
            EXPECT_EQ(list.previous(want[i]), i > 0 ? want[i - 1] : 0u);
        }
        // Indexes read backwards, and an id twice or 0: refused.
        for (size_t i = want.size(); i-- > 0;) EXPECT_EQ(list[i], want[i]);
        EXPECT_EQ(list[want.size()], 0u);
        EXPECT_FALSE(list.push_back(want.front()));
        EXPECT_FALSE(list.push_back(0));
        EXPECT_FALSE(list.insertAfter(nextId + 7, nextId));
        EXPECT_EQ(list.next(nextId + 7), 0u);
        EXPECT_EQ(list.indexOf(nextId + 7), -1);
        EXPECT_EQ(std::vector<VsObjectId>(list.rbegin(), list.rend()),
                  std::vector<VsObjectId>(want.rbegin(), want.rend()));
        EXPECT_EQ(list.front(), want.front());
        EXPECT_EQ(list.back(), want.back());
        // A copy is a list of its own.
        IdList copy = list;
        EXPECT_TRUE(copy.erase(want.front()));
        EXPECT_EQ(list.toVector(), want);
        EXPECT_EQ(copy.size() + 1, want.size());
        // A list moved from is empty, and takes ids again.
        IdList moved = std::move(list);
        EXPECT_EQ(moved.toVector(), want);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.front(), 0u);
        EXPECT_EQ(list.begin(), list.end());
        EXPECT_TRUE(list.push_back(want.front()));
        EXPECT_EQ(list.toVector(), std::vector<VsObjectId>{want.front()});
    }
}

// The one id of a list of one, which the table sorter reads and replaces in place: none for an
// empty list, for a list of two, or for a list of one that links its ids (room made for many, or
// one left of many); in its place a new id answers every query as a list made with it would.
TEST(IdListTest, TheOneIdOfAShortListOfOne) {
    struct Case {
        const char* name;
        size_t made, erased;  // ids 1.. pushed, then the first `erased` erased
        size_t room;          // room made beforehand
        VsObjectId only;
    };
    const Case cases[] = {
        {"Empty", 0, 0, 0, 0},
        {"OneId", 1, 0, 0, 1},
        {"TwoIds", 2, 0, 0, 0},
        {"OneLeftOfTwo", 2, 1, 0, 2},
        {"OneInALinkedList", 1, 0, 20, 0},
        {"OneLeftOfMany", 12, 11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdList list;
        if (c.room) list.reserve(c.room);
        for (VsObjectId id = 1; id <= c.made; ++id) ASSERT_TRUE(list.push_back(id));
        for (VsObjectId id = 1; id <= c.erased; ++id) ASSERT_TRUE(list.erase(id));
        EXPECT_EQ(list.onlyId(), c.only);
        if (!c.only) continue;
        EXPECT_EQ(list[0], c.only);  // an index read before, which the change must not keep
        list.setOnlyId(77);
        EXPECT_EQ(list.toVector(), std::vector<VsObjectId>{77});
        EXPECT_EQ(list[0], 77u);
        EXPECT_EQ(list.indexOf(77), 0);
        EXPECT_EQ(list.indexOf(c.only), -1);
        EXPECT_TRUE(list.contains(77));
        EXPECT_FALSE(list.contains(c.only));
        EXPECT_EQ(list.onlyId(), 77u);
    }
}

class KeptOrderTest : public HostTest {
  protected:
    // The kept search order equals the order computed from scratch.
    void expectFresh(VsObjectId doc, const char* after) {
        const Document& d = *host.model().doc(doc);
        std::vector<VsObjectId> kept = host.model().searchOrder(d);
        Model::dropSearchOrder(d);
        EXPECT_EQ(kept, host.model().searchOrder(d)) << after;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(host.model().searchIndex(d, kept[i]), static_cast<long>(i)) << after;
    }
    VsObjectId id(VsObjectId doc, VsObjectId obj, int prop) {
        VsObjectId out = 0;
        EXPECT_EQ(s->getId(s, doc, obj, prop, &out), 0);
        return out;
    }
};

// Every change of paragraphs, rows or tables drops the kept order; a search right after each one
// sees the document as it is.
TEST_F(KeptOrderTest, TheSearchOrderFollowsEveryChangeOfParagraphsRowsAndTables) {
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["First here", "Second",
        {"content": ["Third ", {"table": {"title": "T", "rows": [["a", "b"], ["c", "d"]]}}]},
        "Fourth"]})");
    Model& m = host.model();
    VsObjectId first = id(0, doc, code::kFirstPgf);
    expectFresh(doc, "load");

    VsTextLoc at{first, 5};
    VsObjectId table = 0;
    ASSERT_EQ(s->newTable(s, doc, nullptr, 2, 1, -1, -1, &at, &table), 0);
    expectFresh(doc, "new table");
    VsObjectId row = id(doc, table, code::kFirstRow);
    ASSERT_EQ(s->addRows(s, doc, row, code::kRowsAbove, 2), 0);
    expectFresh(doc, "rows above");
    ASSERT_EQ(s->addRows(s, doc, row, code::kRowsBelow, 1), 0);
    expectFresh(doc, "rows below");
    EXPECT_EQ(m.get<Table>(table, Kind::Table)->rows.size(), 4u);
    ASSERT_EQ(s->deleteObject(s, doc, row), 0);
    expectFresh(doc, "row deleted");

    // Joining the second and third paragraphs moves the loaded table's anchor.
    VsObjectId second = m.doc(doc)->body[1], third = m.doc(doc)->body[2];
    VsTextRange joined{{second, 2}, {third, 1}};
    ASSERT_EQ(s->deleteText(s, doc, &joined), 0);
    expectFresh(doc, "paragraphs joined");
    EXPECT_EQ(m.doc(doc)->body.size(), 3u);

    // Deleting the text that holds a table anchor deletes the table.
    VsTextRange anchor{{first, 4}, {first, 6}};
    ASSERT_EQ(s->deleteText(s, doc, &anchor), 0);
    expectFresh(doc, "table deleted with its anchor");
    EXPECT_EQ(m.get<Table>(table, Kind::Table), nullptr);
    ASSERT_EQ(m.doc(doc)->tables.size(), 1u);
    ASSERT_EQ(s->deleteObject(s, doc, m.doc(doc)->tables.front()), 0);
    expectFresh(doc, "table deleted");
    EXPECT_EQ(m.searchOrder(*m.doc(doc)).size(), 3u);
}

// The number of variables of each format follows new variables, deleted ones and a variable given
// another format: a format is deletable exactly when no variable has it.
TEST_F(KeptOrderTest, AFormatIsDeletableOnceNoVariableUsesIt) {
    VsObjectId doc = openText(R"({"hdoc": 1,
        "variableFormats": [{"name": "A", "definition": "a"}, {"name": "B", "definition": "b"}],
        "text": [{"content": ["x", {"var": "A"}, "y"]}]})");
    VsObjectId a = 0, b = 0;
    ASSERT_EQ(s->getNamedObject(s, doc, code::kVarFmt, "A", &a), 0);
    ASSERT_EQ(s->getNamedObject(s, doc, code::kVarFmt, "B", &b), 0);
    EXPECT_EQ(s->deleteObject(s, doc, a), err::kCantDelete);  // counts the loaded variable
    VsObjectId first = id(0, doc, code::kFirstPgf);
    VsTextLoc at{first, 0};
    VsObjectId var = 0;
    ASSERT_EQ(s->newAnchoredObject(s, doc, code::kVar, "B", &at, &var), 0);
    EXPECT_EQ(s->deleteObject(s, doc, b), err::kCantDelete);
    // The new variable takes format A: B is free, A is used twice.
    svc::Value format;
    format.type = svc::Value::Id;
    format.id = a;
    ASSERT_EQ(svc::writeProp(host, doc, var, code::kVarFmtOfVar, format), 0);
    ASSERT_EQ(s->deleteObject(s, doc, b), 0);
    EXPECT_NE(id(0, doc, code::kFirstVar), var) << "the loaded variable comes first";
    ASSERT_EQ(s->deleteObject(s, doc, var), 0);
    EXPECT_EQ(s->deleteObject(s, doc, a), err::kCantDelete);
    VsTextRange all{{first, 0}, {first, 3}};
    ASSERT_EQ(s->deleteText(s, doc, &all), 0);  // the loaded variable goes with its text
    EXPECT_EQ(s->deleteObject(s, doc, a), 0);
}

// A file is found open by its path however the path is written, and no longer once closed.
TEST_F(KeptOrderTest, AnOpenFileIsFoundByItsPathUntilItIsClosed) {
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["x"]})", "one.hdoc");
    std::string path = (dir() / "one.hdoc").string();
    std::string other = (dir() / "." / "sub" / ".." / "one.hdoc").string();
    EXPECT_EQ(host.findOpen(path), doc);
    EXPECT_EQ(host.findOpen(other), doc);
    std::string error;
    EXPECT_EQ(host.open(other, &error), doc) << "not opened twice";
    EXPECT_EQ(s->close(s, doc, 1), 0);
    EXPECT_EQ(host.findOpen(path), 0u);
    VsObjectId again = host.open(path, &error);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, doc);
    EXPECT_EQ(host.findOpen(other), again);
}

}  // namespace
}  // namespace hostsim::test
