#include <algorithm>
#include <cctype>
#include <cstring>

#include "fixture.h"

namespace hostsim::test {
namespace {

// Tests count positions in this text. The first paragraph has "Widget costs " at 0 to 13, "42" at
// 13 to 15, " and " at 15 to 20 and "7" at 20 to 21. In the second the variable takes one
// position, whatever the length of its definition. A plain string, as in the third, is a paragraph
// too.
const char* kDoc = R"({
  "hdoc": 1,
  "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}, {"name": "blue", "cmyk": [100, 50, 0, 0]}],
  "paragraphFormats": [{"name": "Body", "color": "Black"}],
  "characterFormats": [{"name": "Numeric", "color": "blue"}],
  "variableFormats": [{"name": "Product", "definition": "Widget"}, {"name": "Page Count", "definition": "<$lastpagenum>", "system": true}],
  "text": [
    {"content": ["Widget costs ", {"text": "42", "tag": "Numeric"}, " and ", {"text": "7", "tag": "Numeric"}, "."]},
    {"content": ["Wid", {"var": "Product"}, "get here; Widget there"]},
    "Widget again"
  ]
})";

// The outcome of one search: the status, the object the hit begins in and its two offsets, the end
// being one past the last position.
struct Found {
    int32_t status;
    VsObjectId obj;
    int beg, end;
};

// Adds two search helpers and a list of the document's paragraphs, so that a test can state a
// start and compare the hit in a few lines.
class ServicesTest : public HostTest {
  protected:
    // Searches for text from a start location. Property 1 carries the text, and property 15 is
    // added with value 1 only when the search is to go on from the beginning after the end. The
    // parameter list is released whether or not there was a hit.
    Found findText(VsObjectId doc, VsTextLoc start, const char* what, bool wrap) {
        VsPropertyList* params = nullptr;
        EXPECT_EQ(s->newPropertyList(s, wrap ? 2 : 1, &params), 0);
        params->val[0].prop = 1;
        EXPECT_EQ(s->propValSetString(s, &params->val[0], what), 0);
        if (wrap) {
            params->val[1].prop = 15;
            params->val[1].value.kind = VS_VAL_INT;
            params->val[1].value.ival = 1;
        }
        // Filled with 99 so that a search without a hit is seen to write the range: the tests then
        // expect object 0, not the old 99.
        VsTextRange r{{99, 99}, {99, 99}};
        int32_t status = s->find(s, doc, &start, params, &r);
        s->releasePropertyList(s, params);
        return {status, r.beg.obj, r.beg.offset, r.end.offset};
    }
    // Searches for a run of text with a character tag, without wrapping. Property 13 takes a list
    // of strings, so a single tag still goes in as a list of one.
    Found findTag(VsObjectId doc, VsTextLoc start, const char* tag) {
        VsPropertyList* params = nullptr;
        s->newPropertyList(s, 1, &params);
        params->val[0].prop = 13;
        const char* tags[] = {tag};
        // The list type holds plain char pointers, hence the cast. The array and the list are
        // locals that last until the function returns.
        VsStringList list{1, const_cast<char**>(tags)};
        EXPECT_EQ(s->propValSetStrings(s, &params->val[0], &list), 0);
        // Zeroed, unlike the range in findText, so an object of 0 says nothing here and a miss has
        // to be judged by its status.
        VsTextRange r{};
        int32_t status = s->find(s, doc, &start, params, &r);
        s->releasePropertyList(s, params);
        return {status, r.beg.obj, r.beg.offset, r.end.offset};
    }
    // Takes the paragraphs from the model in its search order, so p[0], p[1] and p[2] are the
    // three entries of kDoc's text. The document must be open, as the model's answer is
    // dereferenced.
    std::vector<VsObjectId> paragraphs(VsObjectId doc) {
        std::vector<VsObjectId> out;
        for (VsObjectId p : host.model().searchOrder(*host.model().doc(doc))) out.push_back(p);
        return out;
    }
};

TEST_F(ServicesTest, FindTextInOrderNeverInsideAVariableAndWrapsAround) {
    VsObjectId doc = openText(kDoc);
    // The searches below start from these ids, some of them one position into a paragraph to step
    // past the hit at its beginning.
    auto p = paragraphs(doc);
    // "Wid" + variable + "get" is no occurrence: the variable breaks the text.
    Found f = findText(doc, {p[0], 1}, "Widget", false);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.obj, p[1]);
    EXPECT_EQ(f.beg, 14);  // "Wid" (3) + variable (1) + "get here; " (10)
    EXPECT_EQ(f.end, 20);
    // Offset 1 lies past the W of the last paragraph's only "Widget", so without wrapping nothing
    // is left to find.
    f = findText(doc, {p[2], 1}, "Widget", false);
    EXPECT_EQ(f.status, -95);
    EXPECT_EQ(f.obj, 0u);
    f = findText(doc, {p[2], 1}, "Widget", true);  // wraps to the first hit
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.obj, p[0]);
    EXPECT_EQ(f.beg, 0);
    // A start that is exactly at a hit finds that hit, even with wrapping on: the start is
    // included.
    f = findText(doc, {p[0], 0}, "Widget", true);
    EXPECT_EQ(f.obj, p[0]);
    EXPECT_EQ(f.beg, 0);
}

TEST_F(ServicesTest, FindTextPassesOverInvisibleAnchorsInsideAHitOnly) {
    // Each anchor takes one position. In the first paragraph "Wid" is at 0 to 3, the marker at 3,
    // "g" at 4, the footnote at 5, "et" at 6 to 8 and the frame at 8. In the second the marker is
    // at 0 and "Widget" at 1 to 7.
    VsObjectId doc = openText(R"({"hdoc": 1, "text": [
      {"content": ["Wid", {"marker": "Index"}, "g", {"footnote": "n"}, "et", {"frame": "F"}]},
      {"content": [{"marker": "Index"}, "Widget"]}
    ]})");
    auto p = paragraphs(doc);
    // The hit holds the marker and the footnote anchor, but not the frame anchor after it.
    Found f = findText(doc, {p[0], 0}, "Widget", false);
    EXPECT_EQ(f.obj, p[0]);
    EXPECT_EQ(f.beg, 0);
    // Six letters and the two anchors between them make 8. An end of 9 would mean the frame had
    // been taken in.
    EXPECT_EQ(f.end, 8);
    // A hit never begins at an anchor.
    f = findText(doc, {p[0], 1}, "Widget", false);
    // From offset 1 the first paragraph has no W left, so the hit is in the second, one position
    // after its marker.
    EXPECT_EQ(f.obj, p[1]);
    EXPECT_EQ(f.beg, 1);
    EXPECT_EQ(f.end, 7);
}

TEST_F(ServicesTest, FindTagRunsStartAtOrAfterTheStart) {
    VsObjectId doc = openText(kDoc);
    auto p = paragraphs(doc);
    // The run "42" follows the 13 characters of "Widget costs ", so it covers 13 to 15.
    Found f = findTag(doc, {p[0], 0}, "Numeric");
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.beg, 13);
    EXPECT_EQ(f.end, 15);
    // Started inside the run "42": the next run, not the rest of this one.
    f = findTag(doc, {p[0], 14}, "Numeric");
    EXPECT_EQ(f.beg, 20);
    EXPECT_EQ(f.end, 21);
    // Offset 21 is the end of the run "7", which is not part of it, and no tagged run follows in
    // the document.
    f = findTag(doc, {p[0], 21}, "Numeric");
    EXPECT_EQ(f.status, -95);
    EXPECT_EQ(findTag(doc, {p[0], 0}, "Other").status, -95);
}

TEST_F(ServicesTest, OpenDefaultsAreTheFortyThreeEntriesInOrder) {
    VsPropertyList* l = nullptr;
    ASSERT_EQ(s->getOpenDefaults(s, &l), 0);
    // The property numbers in the order the list must have them. They are not sorted, so a lookup
    // has to go by number and not by position.
    const int order[] = {1,  5,  7,  8,  33, 43, 9,  10, 11, 13, 2,  14, 15, 16, 17,
                         18, 19, 20, 21, 22, 23, 28, 24, 25, 32, 26, 27, 29, 6,  30,
                         42, 4,  3,  12, 31, 36, 35, 34, 37, 38, 39, 40, 41};
    // Stops the test if the length is off, since the loop below reads 43 entries.
    ASSERT_EQ(l->len, 43u);
    for (int i = 0; i < 43; ++i) {
        const VsPropVal& v = l->val[i];
        EXPECT_EQ(v.prop, order[i]);
        bool isString = v.prop == 31 || v.prop == 34 || v.prop == 38 || v.prop == 39;
        EXPECT_EQ(v.value.kind, isString ? VS_VAL_STRING : VS_VAL_INT) << v.prop;
        int expected = 0;
        // Pairs of a property and its default where that is not 0, so 16 is expected to hold 12
        // and any integer property not named here 0. Strings are expected to be null.
        for (auto [c, d] :
             {std::pair{5, 1}, {16, 12}, {17, 5}, {21, 5}, {26, 1}, {35, 12}, {36, 12}})
            if (c == v.prop) expected = d;
        if (isString) {
            EXPECT_EQ(v.value.sval, nullptr);
        } else {
            EXPECT_EQ(v.value.ival, expected) << v.prop;
        }
    }
    int32_t index = 0;
    EXPECT_EQ(s->getPropIndex(s, l, 40, &index), 0);
    // Property 40 is next to last in the order above, so its index counted from 0 is 41.
    EXPECT_EQ(index, 41);
    EXPECT_EQ(s->getPropIndex(s, l, 44, &index), 0);
    // A property the list does not hold is no error of the call: the status is 0 and the index is
    // negative. Code that uses the index has to check it first.
    EXPECT_EQ(index, -4);
    s->releasePropertyList(s, l);
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

// Each kind of mistake has its own status, and a plug-in may act on the number, so the numbers
// themselves are checked.
TEST_F(ServicesTest, PropertyErrorsCarryTheHostNumbers) {
    VsObjectId doc = openText(kDoc);
    VsObjectId fmt = id(0, doc, code::kFirstVarFmt);
    int32_t v = 77;
    VsObjectId o = 0;
    char* text = nullptr;
    // The calls run while the array is being filled, one after another as written, and the results
    // are compared afterwards. The four failing getInt calls share v, so its 77 shows that none of
    // them wrote to it.
    struct Case {
        const char* what;
        int32_t got, want;
    } cases[] = {
        {"unknown document", s->getInt(s, 9999, fmt, code::kIsSystemFmt, &v), -2},
        {"object of no document", s->getInt(s, doc, 9999, code::kIsSystemFmt, &v), -3},
        {"property missing", s->getInt(s, doc, fmt, 4242, &v), -4},
        {"wrong function", s->getInt(s, doc, fmt, code::kName, &v), -5},
        {"name not found", s->getNamedObject(s, doc, code::kVarFmt, "Nope", &o), -20},
        {"same name", s->newNamedObject(s, doc, code::kVarFmt, "Product", &o), -32},
        {"bad parameter", s->addRows(s, doc, fmt, 1241, 1), -3},
        {"string of a stale doc", s->getString(s, 9999, 0, code::kName, &text), -2},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(v, 77) << "a failing getter leaves its output alone";
    // The refused attempt to make a second "Product" has left the first one as it was.
    EXPECT_EQ(str(doc, fmt, code::kName), "Product");
    EXPECT_EQ(str(doc, fmt, code::kDefinition), "Widget");
    EXPECT_EQ(s->setString(s, doc, fmt, code::kDefinition, "Gadget"), 0);
    EXPECT_EQ(str(doc, fmt, code::kDefinition), "Gadget");
    // The formats form a chain in the order of the file: "Product", then "Page Count", then 0 for
    // the end.
    VsObjectId sys = id(doc, fmt, code::kNextVarFmt);
    EXPECT_EQ(integer(doc, sys, code::kIsSystemFmt), 1);
    EXPECT_EQ(integer(doc, fmt, code::kIsSystemFmt), 0);
    EXPECT_EQ(id(doc, sys, code::kNextVarFmt), 0u);
    // Renaming: the new name finds the format, the old one no longer does, a taken one is refused.
    EXPECT_EQ(s->setString(s, doc, fmt, code::kName, "Page Count"), -32);
    EXPECT_EQ(s->setString(s, doc, fmt, code::kName, "Item"), 0);
    EXPECT_EQ(s->getNamedObject(s, doc, code::kVarFmt, "Item", &o), 0);
    EXPECT_EQ(o, fmt);
    EXPECT_EQ(s->getNamedObject(s, doc, code::kVarFmt, "Product", &o), -20);
    // The flag was read without trouble above, but setting it is refused, with a status different
    // from that of a missing property.
    EXPECT_EQ(s->setInt(s, doc, fmt, code::kIsSystemFmt, 1), -6);
}

// Values written under codes given as bare numbers must come back unchanged, for an object in a
// document and for the document itself.
TEST_F(ServicesTest, PassThroughCodesAreStoredAndReadBack) {
    VsObjectId doc = openText(kDoc);
    VsObjectId red = 0;
    ASSERT_EQ(s->newNamedObject(s, doc, code::kColor, "red", &red), 0);
    EXPECT_EQ(s->setString(s, doc, red, 1465, "ink"), 0);
    EXPECT_EQ(s->setInt(s, doc, red, 1468, 3), 0);
    // A metric has 65536 parts to the unit, so 100 is written as 6553600 and read back below as
    // that same integer.
    EXPECT_EQ(s->setMetric(s, doc, red, code::kMagenta, 100 * 65536), 0);
    EXPECT_EQ(str(doc, red, 1465), "ink");
    EXPECT_EQ(integer(doc, red, 1468), 3);
    // This code was not written to in the test, and it reads as 0.
    EXPECT_EQ(integer(doc, red, 1462), 0);
    EXPECT_EQ(integer(doc, red, code::kMagenta), 100 * 65536);
    // A document's own properties are reached with 0 as the document and the document's id as the
    // object.
    EXPECT_EQ(s->setInt(s, 0, doc, 388, 1), 0);
    EXPECT_EQ(integer(0, doc, 388), 1);
}

// Offsets count characters, not bytes: the three characters at the front take nine bytes in UTF-8
// but positions 0 to 2. The variable is at 3, the marker at 4 and the last two characters at 5 and
// 6.
TEST_F(ServicesTest, TextItemsAndOffsetsCountCharactersInJapaneseText) {
    VsObjectId doc =
        openText(R"({"hdoc": 1, "variableFormats": [{"name": "社名", "definition": "株式会社"}],
      "text": [{"content": ["日本語", {"var": "社名"}, {"marker": "Index", "text": "索引"}, "です"]}]})");
    VsObjectId p = id(0, doc, code::kFirstPgf);
    VsTextItemList* items = nullptr;
    // The flags choose which kinds are listed. The variable is not asked for, so there are three
    // items, yet its position still counts in the offsets of those after it.
    ASSERT_EQ(s->getText(s, doc, p, VS_TI_STRING | VS_TI_MARKER_ANCHOR, &items), 0);
    ASSERT_EQ(items->len, 3u);
    EXPECT_STREQ(items->val[0].text, "日本語");
    EXPECT_EQ(items->val[1].kind, VS_TI_MARKER_ANCHOR);
    EXPECT_EQ(items->val[1].offset, 4);  // the variable occupies position 3
    EXPECT_EQ(items->val[2].offset, 5);
    EXPECT_STREQ(items->val[2].text, "です");
    VsTextLoc marker{};
    EXPECT_EQ(s->getTextLoc(s, doc, items->val[1].obj, code::kAnchorLocation, &marker), 0);
    // Asking the marker object for its location agrees with the offset in the list.
    EXPECT_EQ(marker.offset, 4);
    s->releaseTextItems(s, items);
    VsObjectId var = id(0, doc, code::kFirstVar);
    VsTextRange r{};
    EXPECT_EQ(s->getTextRange(s, doc, var, code::kTextRange, &r), 0);
    EXPECT_EQ(r.beg.offset, 3);
    EXPECT_EQ(r.end.offset, 4);
    VsTextLoc at{p, 1}, after{};
    // Two characters go in at position 1, so the location after them is 3, and the variable moves
    // along from 3 to 5.
    EXPECT_EQ(s->addText(s, doc, &at, "本当", &after), 0);
    EXPECT_EQ(after.offset, 3);
    EXPECT_EQ(text(doc, p), "日本当本語です");
    EXPECT_EQ(s->getTextRange(s, doc, var, code::kTextRange, &r), 0);
    EXPECT_EQ(r.beg.offset, 5);
    VsTextRange del{{p, 0}, {p, 6}};  // through the variable
    EXPECT_EQ(s->deleteText(s, doc, &del), 0);
    // Deleting the range takes the variable object out of the document too, not just its position:
    // the document's chain of variables is empty.
    EXPECT_EQ(id(0, doc, code::kFirstVar), 0u);
    EXPECT_EQ(text(doc, p), "です");
}

TEST_F(ServicesTest, TextPropertiesReadAtALocationAndApplyToARange) {
    VsObjectId doc = openText(kDoc);
    VsObjectId p = id(0, doc, code::kFirstPgf);
    VsObjectId blue = 0, black = 0;
    s->getNamedObject(s, doc, code::kColor, "blue", &blue);
    s->getNamedObject(s, doc, code::kColor, "Black", &black);
    VsPropertyList* props = nullptr;
    // Offset 13 is the "4" of "42", the first position with the "Numeric" tag.
    VsTextLoc num{p, 13};
    ASSERT_EQ(s->getTextProps(s, doc, &num, &props), 0);
    int32_t i = -1;
    s->getPropIndex(s, props, code::kCharTag, &i);
    // A missing property gives a negative index, which must not be used to reach into the list.
    ASSERT_GE(i, 0);
    EXPECT_STREQ(props->val[i].value.sval, "Numeric");
    s->getPropIndex(s, props, code::kColor751, &i);
    EXPECT_EQ(props->val[i].value.idval, blue);
    // The plain text takes the properties of the number.
    VsTextRange plain{{p, 0}, {p, 6}};
    // The whole list is applied at once, tag and color together, to "Widget" at 0 to 6.
    EXPECT_EQ(s->setTextProps(s, doc, &plain, props), 0);
    s->releasePropertyList(s, props);
    VsPropVal* v = nullptr;
    // The first position inside the range and the first one after it. Offset 6 must keep the color
    // of the paragraph format, because the end of a range is not included.
    VsTextLoc first{p, 0}, seventh{p, 6};
    ASSERT_EQ(s->getTextPropVal(s, doc, &first, code::kCharTag, &v), 0);
    EXPECT_STREQ(v->value.sval, "Numeric");
    s->releasePropVal(s, v);
    ASSERT_EQ(s->getTextPropVal(s, doc, &seventh, code::kColor751, &v), 0);
    EXPECT_EQ(v->value.idval, black);
    s->releasePropVal(s, v);
    VsPropVal bad{};
    bad.prop = code::kColor751;
    bad.value.kind = VS_VAL_ID;
    bad.value.idval = 9999;
    // Id 9999 is not an object of this document, so it cannot serve as a color and the change is
    // refused.
    EXPECT_EQ(s->setTextPropVal(s, doc, &plain, &bad), -43);
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

// Builds a table cell by cell through the services, then sorts its rows below the heading on
// column 1 and, where that ties, on column 3.
TEST_F(ServicesTest, TablesRowsSelectionAndTableSortOnTwoKeys) {
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["List here"]})");
    VsObjectId p = id(0, doc, code::kFirstPgf);
    VsTextLoc at{p, 4};
    VsObjectId table = 0;
    ASSERT_EQ(s->newTable(s, doc, nullptr, 4, 1, -1, -1, &at, &table), 0);
    VsObjectId title = id(doc, table, code::kTblTitle);
    ASSERT_NE(title, 0u);
    // A table title takes text like a paragraph does: its id goes in as the object of the
    // location. The cells are filled the same way.
    VsTextLoc t0{title, 0};
    EXPECT_EQ(s->addText(s, doc, &t0, "Variable list", nullptr), 0);
    EXPECT_EQ(text(doc, title), "Variable list");
    VsObjectId head = id(doc, table, code::kFirstRow);
    // The table starts with a single row, which becomes the heading.
    EXPECT_EQ(id(doc, table, code::kLastRow), head);
    const char* rows[][4] = {{"Set", "Variable name", "English", "Comment"},
                             {"Yes", "b", "x", "z"},
                             {"Yes", "a", "y", "q"},
                             {"Yes", "b", "w", "c"},
                             {"Yes", "B", "v", ""}};
    // Row 0 fills the row that is already there. Each later one is first added after the last,
    // which is looked up again each time because it has changed.
    for (int r = 0; r < 5; ++r) {
        if (r > 0) {
            ASSERT_EQ(s->addRows(s, doc, id(doc, table, code::kLastRow), 1241, 1), 0);
        }
        VsObjectId row = id(doc, table, code::kLastRow);
        VsObjectId cell = id(doc, row, code::kFirstCell);
        // The comma makes the step to the next cell depend on the new c, so after the fourth cell
        // no further one is asked for.
        for (int c = 0; c < 4; ++c, cell = c < 4 ? id(doc, cell, code::kNextCell) : 0) {
            VsTextLoc l{cell, 0};
            ASSERT_EQ(s->addText(s, doc, &l, rows[r][c], nullptr), 0);
        }
    }
    // Sorting needs the selection of the active document.
    EXPECT_EQ(s->callClient(s, "TableSort", "row case 1 ascending 3 ascending -1 ascending"), -59);
    // Rows count from 0 with the heading as row 0, so five rows end at 4 and a selection up to 5
    // is refused.
    EXPECT_EQ(s->selectTableCells(s, doc, table, 1, 5, 0, 3), -43);
    // Starting at row 1 keeps the heading out of the sort.
    ASSERT_EQ(s->selectTableCells(s, doc, table, 1, 4, 0, 3), 0);
    ASSERT_EQ(s->callClient(s, "TableSort", "row case 1 ascending 3 ascending -1 ascending"), 0);
    std::vector<std::string> got;
    for (VsObjectId row = head; row; row = id(doc, row, code::kNextRow)) {
        std::string line;
        for (VsObjectId cell = id(doc, row, code::kFirstCell); cell;
             cell = id(doc, cell, code::kNextCell))
            line += text(doc, cell) + "|";
        got.push_back(line);
    }
    // With case counting, "B" comes before "a" and "a" before "b". The two rows with "b" are
    // settled by column 3, "c" before "z".
    std::vector<std::string> want = {"Set|Variable name|English|Comment|", "Yes|B|v||",
                                     "Yes|a|y|q|", "Yes|b|w|c|", "Yes|b|x|z|"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(s->callClient(s, "NoSuchClient", ""), -20);
    // The client exists but cannot read this argument, which gives another status than the unknown
    // client name above.
    EXPECT_EQ(s->callClient(s, "TableSort", "sideways"), -43);
}

// The sorter's order on keys that are alike for many bytes, prefixes of one another, wider than
// ASCII or apart only in case: each row is "key|tag", and the tags are read back in row order.
struct SortCase {
    const char* name;
    // Names the direction and case, then pairs of a column counted from 0 and its order. Column -1
    // adds no key.
    const char* argument;
    // Without the heading row, which the test puts in front.
    std::vector<std::string> rows;
    std::string tags;  // after the sort
};

// In PrefixesAscending the empty key comes first, then "ab", "abc", the key of sixteen letters and
// the one of seventeen, so the tags read "ecadb". Where column 1 is a second key, it is the tag
// itself that decides. Equal keys keep their order even in a descending sort: "b" has the larger
// last letter, then "a" still comes before "c".
const SortCase kSortCases[] = {
    {"AlikeForMoreThanSixteenBytes", "row case 0 ascending -1 ascending",
     {"variable name number 2|a", "variable name number 10|b", "variable name number 1|c"}, "cba"},
    {"PrefixesAscending", "row case 0 ascending -1 ascending",
     {"abc|a", "abcdefghijklmnopq|b", "ab|c", "abcdefghijklmnop|d", "|e"}, "ecadb"},
    {"PrefixesDescending", "row case 0 descending -1 ascending",
     {"abc|a", "abcdefghijklmnopq|b", "ab|c", "abcdefghijklmnop|d", "|e"}, "bdace"},
    {"EqualLongKeysKeepTheirOrder", "row case 0 descending -1 ascending",
     {"the same key of twenty bytes|a", "the same key of twenty bytez|b",
      "the same key of twenty bytes|c"},
     "bac"},
    {"CaseCounts", "row case 0 ascending -1 ascending", {"Zeta|a", "alpha|b", "BETA|c"}, "cab"},
    {"CaseFolded", "row nocase 0 ascending -1 ascending", {"Zeta|a", "alpha|b", "BETA|c"}, "bca"},
    {"WideCharactersAfterAscii", "row case 0 ascending -1 ascending",
     {"\xc3\xa9|a", "z|b", "e|c", "\xc3\xa9t\xc3\xa9 sans fin, et encore|d"}, "cbad"},
    {"SecondKeyDecidesEqualShortFirstKeys", "row case 0 ascending 1 ascending -1 ascending",
     {"k|b", "k|a", "k|c", "j|d"}, "dabc"},
    {"SecondKeyDecidesEqualLongFirstKeys", "row case 0 ascending 1 descending -1 ascending",
     {"a key longer than sixteen|b", "a key longer than sixteen|c", "a key longer than sixteen|a",
      "a key longer than sixteen|d"},
     "dcba"},
};

// GoogleTest calls this to show a case by its name when a test fails, in place of the bytes of the
// struct.
void PrintTo(const SortCase& c, std::ostream* out) {
    *out << c.name;
}

// The parameter comes in through the interface class because ServicesTest is already a test
// fixture, and TestWithParam would bring in a second one.
class TableSortOrderTest : public ServicesTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(TableSortOrderTest, RowsComeInKeyOrder) {
    const SortCase& c = GetParam();
    // The table is put together as JSON text. Keys and tags go in without escaping, so they must
    // not hold quotes or backslashes, and each row needs its bar.
    std::string rows = R"(["key", "tag"])";
    for (const std::string& row : c.rows) {
        size_t bar = row.find('|');
        rows += R"(, [")" + row.substr(0, bar) + R"(", ")" + row.substr(bar + 1) + R"("])";
    }
    VsObjectId doc = openText(R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "T", "rows": [)" +
                              rows + "]}}]}]}");
    VsObjectId table = id(0, doc, code::kFirstTbl);
    // The heading is row 0, so the number of rows is also the index of the last one.
    int last = static_cast<int>(c.rows.size());
    ASSERT_EQ(s->selectTableCells(s, doc, table, 1, last, 0, 1), 0);
    ASSERT_EQ(s->callClient(s, "TableSort", c.argument), 0);
    std::string tags;
    // Starts at the row after the heading, so the heading's "tag" is not among the tags read.
    VsObjectId row = id(doc, id(doc, table, code::kFirstRow), code::kNextRow);
    for (; row; row = id(doc, row, code::kNextRow))
        tags += text(doc, id(doc, id(doc, row, code::kFirstCell), code::kNextCell));
    EXPECT_EQ(tags, c.tags);
}

INSTANTIATE_TEST_SUITE_P(Keys, TableSortOrderTest, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// The table selected last is sorted, whichever document is in front: a plug-in selects and sorts
// the tables of two documents in turn.
TEST_F(ServicesTest, TableSortSortsTheActiveDocumentsSelection) {
    // Both documents get the same table, a heading "h" above "b", "a" and "c", so a change in one
    // stands out against the other.
    const char* list = R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "T",
        "rows": [["h"], ["b"], ["a"], ["c"]]}}]}]})";
    VsObjectId first = openText(list, "first.hdoc");
    VsObjectId second = openText(list, "second.hdoc");
    VsObjectId front = openText(kDoc, "front.hdoc");
    ASSERT_EQ(id(0, 0, code::kActiveDocument), front);
    // Reads the first column from top to bottom, heading included, which gives "hbac" before any
    // sort.
    auto column = [&](VsObjectId doc) {
        std::string out;
        VsObjectId table = id(0, doc, code::kFirstTbl);
        for (VsObjectId row = id(doc, table, code::kFirstRow); row;
             row = id(doc, row, code::kNextRow))
            out += text(doc, id(doc, row, code::kFirstCell));
        return out;
    };
    // Each document keeps a selection of its own. This one covers all three rows below the
    // heading, the next only the last two, so the results tell which selection was used.
    ASSERT_EQ(s->selectTableCells(s, first, id(0, first, code::kFirstTbl), 1, 3, 0, 0), 0);
    ASSERT_EQ(s->selectTableCells(s, second, id(0, second, code::kFirstTbl), 2, 3, 0, 0), 0);
    // The front document has no table selection: nothing is sorted anywhere.
    EXPECT_NE(s->callClient(s, "TableSort", "row case 0 descending -1 ascending"), 0);
    EXPECT_EQ(column(first), "hbac");
    EXPECT_EQ(column(second), "hbac");
    // Property 32 brings the second list to the front; its selection is the one sorted.
    ASSERT_EQ(s->setInt(s, 0, second, code::kFront, 1), 0);
    ASSERT_EQ(s->callClient(s, "TableSort", "row case 0 descending -1 ascending"), 0);
    // The selection was rows 2 and 3, so "b" stays where it is and "a" and "c" trade places.
    EXPECT_EQ(column(second), "hbca");
    EXPECT_EQ(column(first), "hbac") << "only the active document's selection is sorted";
    ASSERT_EQ(s->setInt(s, 0, first, code::kFront, 1), 0);
    ASSERT_EQ(s->callClient(s, "TableSort", "row case 0 ascending -1 ascending"), 0);
    // The selection made before the other document was sorted is still there, and it covers all
    // three rows.
    EXPECT_EQ(column(first), "habc");
    EXPECT_EQ(id(0, 0, code::kActiveDocument), first) << "sorting brings nothing to the front";
}

// A longer table against a stable sort of the same rows made here: ties, rows that keep their
// place and rows that trade places in cycles of every length; cells of one paragraph, of two and
// of more than a short list holds, trading places with each other. The cells outside the
// selected columns keep their contents, each cell holds the very paragraphs of the cell it
// received from, and each paragraph belongs to the cell it now stands in.
TEST_F(ServicesTest, TableSortMatchesAStableSortOfTheSelectedRows) {
    // The argument is what the host gets; keys, ascending and caseSensitive say the same to the
    // sort made here. The two must agree, or the comparison fails for no fault of the host.
    struct Case {
        const char* argument;
        int left, right;  // selected columns
        std::vector<int> keys;
        bool ascending, caseSensitive;
    };
    const Case cases[] = {
        {"row case 1 ascending 3 ascending -1 ascending", 0, 3, {1, 3}, true, true},
        {"row nocase 2 descending -1 ascending", 1, 2, {2}, false, false},
        {"row case 0 descending 1 descending -1 ascending", 0, 1, {0, 1}, false, true},
    };
    // Rows below the heading: in the table they are rows 1 to 60, in the vectors of this test 0 to
    // 59.
    constexpr int kRows = 60, kColumns = 4;
    // Few distinct texts, in both cases, so that many rows tie on the first key or on all.
    std::vector<std::vector<std::string>> cells(kRows, std::vector<std::string>(kColumns));
    std::string rows = R"(["h0", "h1", "h2", "h3"])";
    for (int r = 0; r < kRows; ++r) {
        rows += ", [";
        for (int c = 0; c < kColumns; ++c) {
            // The product wraps around and the shift keeps its top five bits, a number from 0 to
            // 31 that is the same in each run. Row 0, column 1 gives 13 times the constant, which
            // leaves 1, so the text is "b1".
            unsigned pick = static_cast<unsigned>(r * 7 + c * 13) * 2654435761u >> 27;
            cells[r][c] = std::string(1, "abAB"[pick % 4]) + std::to_string(pick % (c + 2));
            // The row number makes the texts of the last column differ from one another, so there
            // a row put in the wrong place cannot pass for another.
            if (c == kColumns - 1) cells[r][c] += "#" + std::to_string(r);  // the row's own
            const std::string& t = cells[r][c];
            // The same text in two paragraphs, or followed by nine empty ones.
            std::string cell = "\"" + t + "\"";
            // Rows 2, 7, 12 and so on have the first letter and the rest in two paragraphs. Read
            // as a whole, the cell must still give the same text.
            if (r % 5 == 2) cell = "[\"" + t.substr(0, 1) + "\", \"" + t.substr(1) + "\"]";
            // Rows 3, 10, 17 and so on get ten paragraphs. Where both conditions hold, as in row
            // 17, this one replaces the two paragraphs.
            if (r % 7 == 3) {
                cell = "[\"" + t + "\"";
                for (int k = 0; k < 9; ++k) cell += R"(, "")";
                cell += "]";
            }
            rows += (c ? ", " : "") + cell;
        }
        rows += "]";
    }
    const std::string file =
        R"({"hdoc": 1, "text": [{"content": [{"table": {"title": "T", "rows": [)" + rows +
        "]}}]}]}";
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // A new file name for each case, so each starts from the unsorted table and not from the
        // one the case before has sorted.
        VsObjectId doc = openText(file, "sorted" + std::to_string(++number) + ".hdoc");
        VsObjectId table = id(0, doc, code::kFirstTbl);
        const Model& m = host.model();
        // Each cell's paragraphs before the sort.
        auto paragraphs = [&] {
            // Indexed by row, then column, and holding the paragraph ids of that cell. The heading
            // is skipped, so row 0 here is row 1 of the table.
            std::vector<std::vector<std::vector<VsObjectId>>> out(kRows);
            VsObjectId row = id(doc, id(doc, table, code::kFirstRow), code::kNextRow);
            for (int r = 0; r < kRows; ++r, row = id(doc, row, code::kNextRow))
                for (VsObjectId cell = id(doc, row, code::kFirstCell); cell;
                     cell = id(doc, cell, code::kNextCell))
                    out[r].push_back(m.get<Cell>(cell, Kind::Cell)->pgfs.toVector());
            return out;
        };
        const auto before = paragraphs();
        // Makes sure the table really has cells of two and of ten paragraphs, without which the
        // sort would not be tried on them.
        ASSERT_EQ(before[2][0].size(), 2u);
        ASSERT_EQ(before[3][0].size(), 10u);
        ASSERT_EQ(s->selectTableCells(s, doc, table, 1, kRows, c.left, c.right), 0);
        ASSERT_EQ(s->callClient(s, "TableSort", c.argument), 0);

        // The row is one of the original rows, counted from 0. Where case does not count, both
        // sides are folded to lower case before they are compared.
        auto key = [&](int row, int column) {
            std::string text = cells[row][column];
            if (!c.caseSensitive)
                for (char& ch : text) ch = static_cast<char>(std::tolower(ch));
            return text;
        };
        // After the sort, order[r] is the original row expected at place r.
        std::vector<int> order(kRows);
        for (int r = 0; r < kRows; ++r) order[r] = r;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // The first key on which the rows differ decides. If there is none, neither comes
            // first, and the stable sort leaves them in their old order.
            for (int k : c.keys)
                if (key(a, k) != key(b, k)) return c.ascending ? key(a, k) < key(b, k)
                                                               : key(a, k) > key(b, k);
            return false;
        });
        const auto after = paragraphs();
        VsObjectId row = id(doc, id(doc, table, code::kFirstRow), code::kNextRow);
        for (int r = 0; r < kRows; ++r, row = id(doc, row, code::kNextRow)) {
            VsObjectId cell = id(doc, row, code::kFirstCell);
            for (int col = 0; col < kColumns; ++col, cell = id(doc, cell, code::kNextCell)) {
                // Columns outside the selection stay with their own row. In the second case that
                // is columns 0 and 3, which are compared with row r itself.
                bool moved = col >= c.left && col <= c.right;
                EXPECT_EQ(text(doc, cell), cells[moved ? order[r] : r][col])
                    << "row " << r + 1 << ", column " << col;
                // Ids are compared here, so a sort that copied the text into other paragraphs
                // would be seen even though the text was right.
                EXPECT_EQ(after[r][col], before[moved ? order[r] : r][col])
                    << "row " << r + 1 << ", column " << col;
                // The link back from paragraph to cell must have moved with the paragraph.
                for (VsObjectId p : m.get<Cell>(cell, Kind::Cell)->pgfs)
                    EXPECT_EQ(m.pgf(p)->container, cell) << "row " << r + 1 << ", column " << col;
            }
        }
    }
}

TEST_F(ServicesTest, ActiveDocumentFollowsOpenFrontAndClose) {
    VsObjectId a = openText(kDoc, "a.hdoc");
    VsObjectId b = openText(kDoc, "b.hdoc");
    EXPECT_EQ(id(0, 0, code::kActiveDocument), b);
    EXPECT_EQ(s->setInt(s, 0, a, code::kFront, 1), 0);
    EXPECT_EQ(id(0, 0, code::kActiveDocument), a);
    EXPECT_EQ(integer(0, a, code::kFront), 1);
    VsObjectId c = 0;
    // A document newly made becomes the active one, just as an opened one does.
    ASSERT_EQ(s->newCustomDocument(s, 39011910, 55173987, 1, 0, 0, 0, 0, 0, 0, 1, &c), 0);
    EXPECT_EQ(id(0, 0, code::kActiveDocument), c);
    // With 0 as the last argument a modified document is not closed. With 1, in the next call, it
    // is.
    EXPECT_EQ(s->close(s, c, 0), -8) << "a new document is modified";
    EXPECT_EQ(s->close(s, c, 1), 0);
    // The document that was in front before comes back, not the one opened last: "a" had been
    // brought forward before "c" was made.
    EXPECT_EQ(id(0, 0, code::kActiveDocument), a);
    char* name = nullptr;
    // The id of a closed document no longer names an object.
    EXPECT_EQ(s->getString(s, 0, c, code::kName, &name), -3);
    // Opening an open file answers it and brings it to the front.
    VsObjectId again = 0;
    std::string path = (dir() / "b.hdoc").string();
    VsPropertyList* ret = nullptr;
    ASSERT_EQ(s->open(s, path.c_str(), nullptr, &ret, &again), 0);
    s->releasePropertyList(s, ret);
    EXPECT_EQ(again, b);
    EXPECT_EQ(id(0, 0, code::kActiveDocument), b);
}

TEST_F(ServicesTest, OpenReportsMissingGraphicAndTextFiles) {
    // The content is no picture, and need not be: for this test the file just has to exist.
    write("here.png", "x");
    std::string path =
        write("d.hdoc", R"({"hdoc": 1, "files": [{"graphic": "here.png"}, {"text": "gone.txt"}]})");
    VsPropertyList* ret = nullptr;
    VsObjectId doc = 0;
    // Missing files do not make the open fail. They are reported through flags in the list it
    // returns.
    ASSERT_EQ(s->open(s, path.c_str(), nullptr, &ret, &doc), 0);
    int32_t set = -1;
    EXPECT_EQ(s->checkStatus(s, ret, 47, &set), 0);
    // Flag 47 stays off because the graphic is there. Flag 50 below is on for the text file that
    // is not.
    EXPECT_EQ(set, 0);
    EXPECT_EQ(s->checkStatus(s, ret, 50, &set), 0);
    EXPECT_EQ(set, 1);
    s->releasePropertyList(s, ret);
    // A failed open leaves both outputs untouched: it hands nothing out.
    auto* sentinel = reinterpret_cast<VsPropertyList*>(&set);
    // The pointer leads to an int, not to a list. It is only compared, never followed.
    ret = sentinel;
    doc = 77;
    EXPECT_EQ(s->open(s, (dir() / "none.hdoc").string().c_str(), nullptr, &ret, &doc), -42);
    EXPECT_EQ(ret, sentinel);
    EXPECT_EQ(doc, 77u);
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

TEST_F(ServicesTest, MenuLookUpsAndDefinitionsShowAsTheyHappen) {
    // The values 77 and 99 stand in outputs that failing calls must not touch.
    VsObjectId bar = 0, context = 0, none = 77, menu = 0, command = 0, refused = 99;
    EXPECT_EQ(s->getNamedObject(s, 0, code::kMenu, "!HostMainMenu", &bar), 0);
    EXPECT_NE(bar, 0u);
    EXPECT_EQ(s->defineMenu(s, bar, "color", "color", &menu), 0);
    EXPECT_EQ(s->defineCommand(s, 55, menu, "set", "set", "\\!YV", &command), 0);
    // Object 0 is no menu, so the command has nowhere to go. The next call names a command as the
    // parent, which is refused the same way.
    EXPECT_EQ(s->defineCommand(s, 56, 0, "q\"t", "q", nullptr, &refused), err::kNotMenu);
    EXPECT_EQ(s->defineMenu(s, command, "sub", "sub", &refused), err::kNotMenu);
    EXPECT_EQ(refused, 99u) << "a refused definition hands out nothing";
    EXPECT_EQ(s->getNamedObject(s, 0, code::kMenu, "!Nope", &none), err::kNameNotFound);
    EXPECT_EQ(none, 77u);
    EXPECT_EQ(s->getNamedObject(s, 0, code::kMenu, "color", &context), 0);
    EXPECT_EQ(context, menu) << "a menu the plug-in defined is found by its tag";
    EXPECT_EQ(s->getNamedObject(s, 0, code::kMenu, "!TextContextMenu", &context), 0);
    EXPECT_NE(context, bar);
    // One line for each look-up or definition, in the order of the calls, with refused ones ending
    // in their status. Quotes and backslashes inside names get a backslash in front, and a null
    // shortcut shows as an empty one.
    EXPECT_EQ(user.menus.text(),
              "  looked up menu \"!HostMainMenu\"\n"
              "  defined menu \"color\" label \"color\" in \"!HostMainMenu\"\n"
              "  defined command 55 \"set\" label \"set\" in \"color\" shortcut \"\\\\!YV\"\n"
              "  refused command 56 \"q\\\"t\" label \"q\" in no menu shortcut \"\" -> -72\n"
              "  refused menu \"sub\" label \"sub\" in no menu -> -72\n"
              "  looked up menu \"!Nope\" -> not found\n"
              "  looked up menu \"color\"\n"
              "  looked up menu \"!TextContextMenu\"\n");
    // Holds just the definitions that were accepted. Look-ups and refusals appear in the log
    // alone.
    EXPECT_EQ(host.menuCommands(),
              (std::vector<std::string>{
                  "menu \"color\" label \"color\" in \"!HostMainMenu\"",
                  "command 55 \"set\" label \"set\" in \"color\" shortcut \"\\\\!YV\""}));
}

TEST_F(ServicesTest, AHostWithoutAMainMenuBar) {
    // Has to come before the first look-up, which would otherwise find the bar.
    host.removeMainMenu();
    VsObjectId bar = 5, context = 0, menu = 6;
    EXPECT_EQ(s->getNamedObject(s, 0, code::kMenu, "!HostMainMenu", &bar), err::kNameNotFound);
    EXPECT_EQ(bar, 5u);
    // Without a bar there is no parent to give, and a definition under 0 is refused rather than
    // made at the top.
    EXPECT_EQ(s->defineMenu(s, 0, "color", "color", &menu), err::kNotMenu);
    // Only the main bar is gone: the context menu can still be looked up.
    EXPECT_EQ(s->getNamedObject(s, 0, code::kMenu, "!TextContextMenu", &context), 0);
    EXPECT_NE(context, 0u);
    EXPECT_TRUE(host.menuCommands().empty());
    EXPECT_EQ(user.menus.text(),
              "  looked up menu \"!HostMainMenu\" -> not found\n"
              "  refused menu \"color\" label \"color\" in no menu -> -72\n"
              "  looked up menu \"!TextContextMenu\"\n");
}

TEST_F(ServicesTest, FaultInjectionFailsTheCountedCallOnly) {
    VsObjectId doc = openText(kDoc);
    // The number is absolute, and opening the document has already used some calls. Adding 2 lets
    // the next call pass and fails the one after it.
    host.failCall(host.callCount() + 2);
    VsObjectId first = 0;
    EXPECT_EQ(s->getId(s, 0, doc, code::kFirstPgf, &first), 0);
    VsObjectId second = 4242;
    EXPECT_NE(s->getId(s, 0, doc, code::kFirstPgf, &second), 0);
    EXPECT_EQ(second, 4242u) << "a failed getter leaves its output alone";
    s->releaseString(s, nullptr);  // release calls do not count
    VsObjectId third = 0;
    // The calls after the counted one work again and give the same answer as before.
    EXPECT_EQ(s->getId(s, 0, doc, code::kFirstPgf, &third), 0);
    EXPECT_EQ(third, first);
    // From here on calls keep failing, so two in a row are tried.
    host.failFrom(host.callCount() + 1);
    EXPECT_NE(s->getId(s, 0, doc, code::kFirstPgf, &third), 0);
    EXPECT_NE(s->getId(s, 0, doc, code::kFirstPgf, &third), 0);
}

// The endless loop ends only because the host stops the process once the bound is passed. The
// block runs in a process of its own, so the test run goes on, and both the exit status and the
// words on its error output are checked. The bound is set from the current count because opening
// the document has used calls too.
TEST_F(ServicesTest, CallBoundEndsTheProcess) {
    VsObjectId doc = openText(kDoc);
    EXPECT_EXIT(
        {
            host.setCallBound(host.callCount() + 3);
            VsObjectId x;
            for (;;) s->getId(s, 0, doc, code::kFirstPgf, &x);
        },
        ::testing::ExitedWithCode(kCallBoundExitStatus), "more than");
}

// The default bound: a file opened raises it by what it holds, once; what the plug-in makes does
// not, so that a plug-in looping in creation is still ended (as CallBoundEndsTheProcess shows).
TEST_F(ServicesTest, TheScaledCallBoundGrowsWithTheFilesOpened) {
    host.useScaledCallBound();
    const uint64_t before = host.callBound();
    EXPECT_GE(before, kCallBoundBase);
    std::string text = R"({"hdoc": 1, "text": [)";
    for (int i = 0; i < 2000; ++i) text += std::string(i ? ", " : "") + R"({"content": ["p"]})";
    VsObjectId doc = openText(text + "]}", "large.hdoc");
    const uint64_t opened = host.callBound();
    // Each of the 2000 paragraphs, for itself and as part of the largest file.
    EXPECT_GE(opened - before, 2 * kCallBoundPerObject * 2000);
    openText(text + "]}", "large.hdoc");  // open already: nothing new
    EXPECT_EQ(host.callBound(), opened);
    for (int i = 0; i < 100; ++i) {
        VsObjectId made = 0;
        EXPECT_EQ(s->newNamedObject(s, doc, code::kVarFmt, ("F" + std::to_string(i)).c_str(),
                                    &made),
                  0);
    }
    EXPECT_EQ(host.callBound(), opened);
    host.setCallBound(5);  // a bound given is kept as given
    openText(text + "]}", "other.hdoc");
    EXPECT_EQ(host.callBound(), 5u);
}

}  // namespace
}  // namespace hostsim::test
