// The selection follows the edits of its text as the host moves locations: insertions before it
// move it on, deletions before it move it back, a deletion around an end takes that end to the
// deletion's start, a paragraph joined to another keeps its locations at their new offsets, and
// the text of a deleted table or row hands its locations to where that text stood. After every
// edit the document is written and must open again with the same selection.
#include <functional>

#include "hostsim/io/files.h"
#include "hostsim/model/rules.h"
#include "tests/hostsim/fixture.h"

namespace hostsim::test {
namespace {

// Search order: [0] "Hello world", [1] "Call " <var> " now", [2] "Third line", [3] "T:" <table>
// ".", then the table's cells [4] "a1", [5] "b1", [6] "a2", [7] "b2".
constexpr const char* kDoc = R"({"hdoc": 1,
  "variableFormats": [{"name": "Co", "definition": "Acme"}],
  "text": [
    "Hello world",
    {"content": ["Call ", {"var": "Co"}, " now"]},
    "Third line",
    {"content": ["T:", {"table": {"rows": [["a1", "b1"], ["a2", "b2"]]}}, "."]}
  ]})";

// A selection by paragraph index in search order.
struct Sel {
    long begPgf;
    int beg;
    long endPgf;
    int end;
    bool operator==(const Sel&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Sel& s) {
    return o << "[" << s.begPgf << "] " << s.beg << " to [" << s.endPgf << "] " << s.end;
}

class KeptLocationsTest : public HostTest {
  public:
    VsObjectId doc = 0;
    VsObjectId pgf(long index) { return host.model().searchOrder(*host.model().doc(doc))[index]; }
    VsTextLoc at(long index, int offset) { return {pgf(index), offset}; }
    int32_t insert(long index, int offset, const char* text) {
        VsTextLoc l = at(index, offset);
        return s->addText(s, doc, &l, text, nullptr);
    }
    int32_t erase(long b, int from, long e, int to) {
        VsTextRange r{at(b, from), at(e, to)};
        return s->deleteText(s, doc, &r);
    }
    int32_t variable(long index, int offset) {
        VsTextLoc l = at(index, offset);
        VsObjectId v = 0;
        return s->newAnchoredObject(s, doc, code::kVar, "Co", &l, &v);
    }
    int32_t table(long index, int offset) {
        VsTextLoc l = at(index, offset);
        VsObjectId t = 0;
        return s->newTable(s, doc, nullptr, 1, 1, 0, 0, &l, &t);
    }
    int32_t remove(VsObjectId obj) { return s->deleteObject(s, doc, obj); }
    VsObjectId firstTable() { return id(0, doc, code::kFirstTbl); }
    VsObjectId firstVariable() { return id(0, doc, code::kFirstVar); }
    VsObjectId row(int n) {
        VsObjectId r = id(doc, firstTable(), code::kFirstRow);
        while (n-- > 0) r = id(doc, r, code::kNextRow);
        return r;
    }

    void select(const Sel& sel) {
        std::string error;
        ASSERT_TRUE(host.select(doc, {at(sel.begPgf, sel.beg), at(sel.endPgf, sel.end)}, &error))
            << error;
    }
    Sel selection() {
        VsTextRange r{};
        EXPECT_EQ(s->getTextRange(s, 0, doc, code::kTextSelection, &r), 0);
        const Document& d = *host.model().doc(doc);
        return {host.model().searchIndex(d, r.beg.obj), r.beg.offset,
                host.model().searchIndex(d, r.end.obj), r.end.offset};
    }
    // The document as its file holds it, written and opened again.
    Sel reopened() {
        Model fresh;
        std::string error;
        VsObjectId id = loadDocumentText(fresh, serialize(host.model(), doc), "again.hdoc", &error);
        EXPECT_NE(id, 0u) << error;
        if (!id) return {-1, -1, -1, -1};
        const Document& d = *fresh.doc(id);
        return {fresh.searchIndex(d, d.selection.beg.obj), d.selection.beg.offset,
                fresh.searchIndex(d, d.selection.end.obj), d.selection.end.offset};
    }
};

struct Case {
    const char* name;
    Sel before;
    std::function<int32_t(KeptLocationsTest&)> edit;
    Sel after;
};

TEST_F(KeptLocationsTest, TheSelectionFollowsEachKindOfEdit) {
    using T = KeptLocationsTest;
    const Case cases[] = {
        // Insertions.
        {"text before", {0, 6, 0, 11}, [](T& t) { return t.insert(0, 0, "Oh, "); }, {0, 10, 0, 15}},
        {"text at the end joins it",
         {0, 6, 0, 11},
         [](T& t) { return t.insert(0, 11, "!!"); },
         {0, 6, 0, 13}},
        {"text at the beginning stays out",
         {0, 6, 0, 11},
         [](T& t) { return t.insert(0, 6, "big "); },
         {0, 10, 0, 15}},
        {"text inside", {0, 0, 0, 5}, [](T& t) { return t.insert(0, 2, "é"); }, {0, 0, 0, 6}},
        {"text after", {0, 0, 0, 5}, [](T& t) { return t.insert(0, 8, "xyz"); }, {0, 0, 0, 5}},
        {"text in another paragraph",
         {2, 0, 2, 5},
         [](T& t) { return t.insert(1, 0, "So: "); },
         {2, 0, 2, 5}},
        {"a caret where text goes in",
         {0, 5, 0, 5},
         [](T& t) { return t.insert(0, 5, ",,"); },
         {0, 7, 0, 7}},
        {"a variable before", {0, 6, 0, 11}, [](T& t) { return t.variable(0, 0); }, {0, 7, 0, 12}},
        {"a table before", {0, 6, 0, 11}, [](T& t) { return t.table(0, 1); }, {0, 7, 0, 12}},
        // Deletions in one paragraph.
        {"deleted before", {0, 6, 0, 11}, [](T& t) { return t.erase(0, 0, 0, 6); }, {0, 0, 0, 5}},
        {"deleted around", {0, 3, 0, 8}, [](T& t) { return t.erase(0, 2, 0, 9); }, {0, 2, 0, 2}},
        {"deleted over the beginning",
         {0, 3, 0, 8},
         [](T& t) { return t.erase(0, 0, 0, 5); },
         {0, 0, 0, 3}},
        {"deleted over the end",
         {0, 3, 0, 8},
         [](T& t) { return t.erase(0, 6, 0, 11); },
         {0, 3, 0, 6}},
        {"deleted inside", {0, 0, 0, 11}, [](T& t) { return t.erase(0, 2, 0, 4); }, {0, 0, 0, 9}},
        {"deleted after", {0, 0, 0, 5}, [](T& t) { return t.erase(0, 6, 0, 11); }, {0, 0, 0, 5}},
        {"a variable deleted before",
         {1, 7, 1, 10},
         [](T& t) { return t.remove(t.firstVariable()); },
         {1, 6, 1, 9}},
        // Paragraphs joined.
        {"the next paragraph joined",
         {1, 7, 1, 10},
         [](T& t) { return t.erase(0, 5, 1, 2); },
         {0, 10, 0, 13}},
        {"a paragraph deleted between",
         {1, 1, 1, 3},
         [](T& t) { return t.erase(0, 5, 2, 3); },
         {0, 5, 0, 5}},
        {"a selection over the join",
         {0, 6, 1, 4},
         [](T& t) { return t.erase(0, 5, 1, 2); },
         {0, 5, 0, 7}},
        {"after the join, in the paragraph after",
         {2, 1, 2, 4},
         [](T& t) { return t.erase(0, 5, 1, 2); },
         {1, 1, 1, 4}},
        // Tables and rows.
        {"a table deleted around",
         {5, 0, 5, 2},
         [](T& t) { return t.remove(t.firstTable()); },
         {3, 2, 3, 2}},
        {"a table's anchor deleted as text",
         {4, 1, 7, 2},
         [](T& t) { return t.erase(3, 1, 3, 3); },
         {3, 1, 3, 1}},
        {"a row deleted around",
         {4, 0, 4, 2},
         [](T& t) { return t.remove(t.row(0)); },
         {4, 0, 4, 0}},
        {"the last row deleted around",
         {6, 1, 6, 2},
         [](T& t) { return t.remove(t.row(1)); },
         {5, 2, 5, 2}},
        {"a row deleted before",
         {6, 0, 6, 2},
         [](T& t) { return t.remove(t.row(0)); },
         {4, 0, 4, 2}},
        // Text replaced by a variable: the variable goes in at the end, then the text goes.
        {"text replaced by a variable",
         {1, 7, 1, 10},
         [](T& t) {
             int32_t e = t.variable(1, 10);
             return e ? e : t.erase(1, 7, 1, 10);
         },
         {1, 7, 1, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One host for all: each case opens its own copy of the document.
        doc = openText(kDoc, std::string("doc-") + std::to_string(&c - cases) + ".hdoc");
        select(c.before);
        ASSERT_EQ(c.edit(*this), 0);
        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(reopened(), c.after);
    }
}

}  // namespace
}  // namespace hostsim::test
