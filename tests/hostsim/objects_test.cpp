// Objects and text beyond the basics: ranged objects, deletion, new documents, menus, cells as
// text, ranges over several paragraphs, a user that throws, and books of many chapters.
#include <chrono>

#include "fixture.h"
#include "hostsim/io/files.h"

namespace hostsim::test {
namespace {

using ObjectsTest = HostTest;

// Offsets in this text are worked out by hand in the tests. In the first paragraph "See " takes 0
// to 3, "page 1" 4 to 9, " and " 10 to 14 and "page 2" 15 to 20. The second holds a variable and
// then a footnote between "x" and "y", and the second cell of the table has two paragraphs.
// Changing a word here moves the expected numbers.
const char* kRanged = R"({"hdoc": 1,
  "variableFormats": [{"name": "V", "definition": "v"}, {"name": "Unused"}],
  "colors": [{"name": "green"}],
  "text": [
    {"content": ["See ", {"xref": "A", "content": ["page 1"]}, " and ", {"xref": "B", "content": ["page 2"]}]},
    {"content": ["x", {"var": "V"}, {"footnote": "note"}, "y"]},
    {"content": [{"table": {"title": "T", "rows": [["a", ["b1", "b2"]]]}}]}
  ]})";

TEST_F(ObjectsTest, RangedObjectsChainAndOccupyTheirText) {
    VsObjectId doc = openText(kRanged);
    // A document's own properties are read with 0 as the containing document, those of an object
    // inside it with the document's id.
    VsObjectId a = id(0, doc, code::kFirstRangedObject);
    VsObjectId b = id(doc, a, code::kNextRangedObject);
    // The chain ends with id 0, which is also what stops the loops over formats, variables and
    // components in the later tests.
    EXPECT_EQ(id(doc, b, code::kNextRangedObject), 0u);
    VsTextRange r{};
    ASSERT_EQ(s->getTextRange(s, doc, b, code::kTextRange, &r), 0);
    // 4 + 6 + 5 characters come before "page 2", so it begins at 15. The end is exclusive: 15 + 6
    // = 21.
    EXPECT_EQ(r.beg.offset, 15);
    EXPECT_EQ(r.end.offset, 21);
    VsTextItemList* items = nullptr;
    ASSERT_EQ(s->getTextForRange(s, doc, &r, VS_TI_STRING, &items), 0);
    ASSERT_EQ(items->len, 1u);
    EXPECT_STREQ(items->val[0].text, "page 2");
    s->releaseTextItems(s, items);
    // Deleting the object leaves its text.
    EXPECT_EQ(s->deleteObject(s, doc, a), 0);
    // Deletion relinks the chain, so the second reference becomes the first.
    EXPECT_EQ(id(0, doc, code::kFirstRangedObject), b);
    EXPECT_EQ(text(doc, id(0, doc, code::kFirstPgf)), "See page 1 and page 2");
}

// The order of the deletions matters: the format is tried while its variable exists, then the
// variable goes, and the same format can be deleted afterwards.
TEST_F(ObjectsTest, DeleteObjectByKind) {
    VsObjectId doc = openText(kRanged);
    VsObjectId var = id(0, doc, code::kFirstVar);
    VsObjectId used = id(doc, var, code::kVarFmtOfVar);
    VsObjectId unused = id(doc, used, code::kNextVarFmt);
    EXPECT_EQ(s->deleteObject(s, doc, used), -17) << "a format in use stays";
    EXPECT_EQ(s->deleteObject(s, doc, unused), 0);
    EXPECT_EQ(id(doc, used, code::kNextVarFmt), 0u);
    VsTextRange r{};
    // The range is read while the variable still exists, because its paragraph id is needed for
    // getText after the deletion.
    s->getTextRange(s, doc, var, code::kTextRange, &r);
    EXPECT_EQ(s->deleteObject(s, doc, var), 0);
    EXPECT_EQ(id(0, doc, code::kFirstVar), 0u);
    VsTextItemList* items = nullptr;
    ASSERT_EQ(s->getText(s, doc, r.beg.obj, VS_TI_STRING | VS_TI_FN_ANCHOR, &items), 0);
    // What remains is "x", the footnote anchor and "y". Asking for strings and anchors together
    // gives the items in text order.
    ASSERT_EQ(items->len, 3u);
    EXPECT_EQ(items->val[1].kind, VS_TI_FN_ANCHOR);
    EXPECT_EQ(items->val[1].offset, 1) << "the footnote moved into the variable's place";
    s->releaseTextItems(s, items);
    EXPECT_EQ(s->deleteObject(s, doc, used), 0) << "unused now";
    VsObjectId green = 0;
    ASSERT_EQ(s->getNamedObject(s, doc, code::kColor, "green", &green), 0);
    EXPECT_EQ(s->deleteObject(s, doc, green), 0);
    EXPECT_EQ(s->getNamedObject(s, doc, code::kColor, "green", &green), -20);
    // A document is not deleted through deleteObject, even when it is named as its own container.
    EXPECT_EQ(s->deleteObject(s, doc, doc), -3);
    VsObjectId table = id(0, doc, code::kFirstTbl);
    // The cell's id is taken before the table goes, so that the last check can use an id whose
    // object no longer exists.
    VsObjectId cell = id(doc, id(doc, table, code::kFirstRow), code::kFirstCell);
    EXPECT_EQ(s->deleteObject(s, doc, table), 0);
    EXPECT_EQ(id(0, doc, code::kFirstTbl), 0u);
    int32_t v = 0;
    EXPECT_EQ(s->getInt(s, doc, cell, code::kNextCell, &v), -3) << "the table's objects are gone";
}

// The variable and the inner table sit in a cell of the outer table, so removing one anchor has to
// reach objects two levels down.
TEST_F(ObjectsTest, DeletingTextWithATableRemovesEverythingInsideIt) {
    VsObjectId doc = openText(R"({"hdoc": 1, "variableFormats": [{"name": "V"}], "text": [
      {"content": ["a", {"table": {"rows": [[[{"content": [{"var": "V"},
        {"table": {"title": "inner", "rows": [["deep"]]}}]}]]]}}, "b"]}]})");
    // This is the exclusive upper bound of the ids to scan. It is kept from before the deletion so
    // that both counts cover the same range.
    size_t before = host.model().peekNextId();
    int objects = 0;
    // inDoc gives null for an id that is not a live object of this document, so each comparison
    // adds 1 or 0.
    for (VsObjectId i = 1; i < before; ++i) objects += host.model().inDoc(doc, i) != nullptr;
    // The document, its format and paragraph; the outer table, row, cell, cell paragraph; the
    // variable; the inner table, title, row, cell, cell paragraph.
    EXPECT_EQ(objects, 13);
    VsObjectId p = id(0, doc, code::kFirstPgf);
    // "a" takes position 0 and the table's anchor position 1, so the range from 1 to 2 covers the
    // anchor and neither letter.
    VsTextRange r{{p, 1}, {p, 2}};
    ASSERT_EQ(s->deleteText(s, doc, &r), 0);
    EXPECT_EQ(text(doc, p), "ab");
    EXPECT_EQ(id(0, doc, code::kFirstTbl), 0u);
    EXPECT_EQ(id(0, doc, code::kFirstVar), 0u);
    objects = 0;
    for (VsObjectId i = 1; i < before; ++i) objects += host.model().inDoc(doc, i) != nullptr;
    // Ten of the 13 objects go: four of the outer table, the variable and five of the inner table.
    EXPECT_EQ(objects, 3) << "the document, its paragraph and the variable format stay";
}

TEST_F(ObjectsTest, CellsAreTextThroughTheirParagraphs) {
    VsObjectId doc = openText(kRanged);
    VsObjectId table = id(0, doc, code::kFirstTbl);
    VsObjectId c0 = id(doc, id(doc, table, code::kFirstRow), code::kFirstCell);
    VsObjectId c1 = id(doc, c0, code::kNextCell);
    // The text helper joins the strings with nothing between them, so the paragraph end does not
    // show here. The item offsets below reveal it.
    EXPECT_EQ(text(doc, c1), "b1b2");
    VsTextItemList* items = nullptr;
    ASSERT_EQ(s->getText(s, doc, c1, VS_TI_STRING, &items), 0);
    ASSERT_EQ(items->len, 2u);
    EXPECT_EQ(items->val[1].offset, 3) << "a paragraph end takes one position";
    s->releaseTextItems(s, items);
    // "b1" takes 0 and 1 and the paragraph end takes 2, so 3 is the start of the second paragraph
    // and the new text lands before "b2".
    VsTextLoc second{c1, 3};
    ASSERT_EQ(s->addText(s, doc, &second, ">", nullptr), 0);
    EXPECT_EQ(text(doc, c1), "b1>b2");
    // Clearing a cell: from 0 to the end joins its paragraphs and empties it.
    VsTextRange all{{c1, 0}, {c1, VS_OFFSET_END}};
    ASSERT_EQ(s->deleteText(s, doc, &all), 0);
    EXPECT_EQ(text(doc, c1), "");
    // An emptied cell must still accept text at offset 0, or a plug-in could not clear a cell and
    // then fill it.
    VsTextLoc l{c1, 0};
    ASSERT_EQ(s->addText(s, doc, &l, "new", nullptr), 0);
    EXPECT_EQ(text(doc, c1), "new");
    // The cell now holds three characters, so 9 is past its end. That gives a different status
    // from an object that holds no text, which is tried next.
    VsTextLoc bad{c1, 9};
    EXPECT_EQ(s->addText(s, doc, &bad, "x", nullptr), -21);
    VsTextLoc notText{table, 0};
    EXPECT_EQ(s->addText(s, doc, &notText, "x", nullptr), -41);
}

// The range starts in the first paragraph and ends in the third. The first paragraph keeps its id
// and takes the rest of the third, and the middle one disappears.
TEST_F(ObjectsTest, DeletingAcrossMainTextParagraphsJoinsThem) {
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["one", "two", "three"]})");
    VsObjectId p1 = id(0, doc, code::kFirstPgf);
    auto order = host.model().searchOrder(*host.model().doc(doc));
    VsTextRange r{{p1, 2}, {order[2], 2}};
    ASSERT_EQ(s->deleteText(s, doc, &r), 0);
    EXPECT_EQ(host.model().doc(doc)->body.size(), 1u);
    // "on" is left of "one" and "ree" of "three", joined without a separator.
    EXPECT_EQ(text(doc, p1), "onree");
    VsTextRange backwards{{p1, 3}, {p1, 1}};
    EXPECT_EQ(s->deleteText(s, doc, &backwards), -36);
}

// A new document must be usable at once: it is active, has a name but no path, and its selection
// lies in a real paragraph where a table can be anchored.
TEST_F(ObjectsTest, NewCustomDocumentIsActiveWithSelectionAndSystemFormats) {
    VsObjectId doc = 0;
    ASSERT_EQ(s->newCustomDocument(s, 39011910, 55173987, 1, 1857710, 1857710, 1857710, 1857710,
                                   1857710, 0, 1, &doc),
              0);
    EXPECT_EQ(id(0, 0, code::kActiveDocument), doc);
    EXPECT_EQ(str(0, doc, code::kName), "Untitled1");
    EXPECT_EQ(str(0, doc, code::kDocPath), "");
    VsTextRange sel{};
    ASSERT_EQ(s->getTextRange(s, 0, doc, code::kTextSelection, &sel), 0);
    EXPECT_EQ(sel.beg.obj, id(0, doc, code::kFirstPgf));
    int system = 0;
    // The flag reads as 1 for a system format, so the sum is their number.
    for (VsObjectId f = id(0, doc, code::kFirstVarFmt); f; f = id(doc, f, code::kNextVarFmt))
        system += integer(doc, f, code::kIsSystemFmt);
    EXPECT_EQ(system, 3);
    VsObjectId table = 0;
    // The arguments after the format are columns, body rows, heading rows and footing rows. With
    // -1 for the last two the table ends up with its single body row, as the first and last row
    // checks show.
    ASSERT_EQ(s->newTable(s, doc, nullptr, 4, 1, -1, -1, &sel.beg, &table), 0);
    VsIntList* widths = nullptr;
    ASSERT_EQ(s->getInts(s, doc, table, code::kColumnWidths, &widths), 0);
    ASSERT_EQ(widths->len, 4u);
    // The list belongs to the host, is edited in place and passed back, and is still released by
    // the caller after setInts.
    widths->val[0] = 2786565;
    EXPECT_EQ(s->setInts(s, doc, table, code::kColumnWidths, widths), 0);
    s->releaseIntList(s, widths);
    EXPECT_EQ(s->setMetric(s, doc, table, 1315, 185771), 0);
    EXPECT_EQ(integer(doc, table, 1315), 185771);
    EXPECT_EQ(id(doc, table, code::kFirstRow), id(doc, table, code::kLastRow)) << "one row";
    int32_t vals[3] = {1, 2, 3};
    VsIntList three{3, vals};
    // Three widths do not fit four columns. The refusal leaves the earlier widths alone, as the
    // saved text below still lists four.
    EXPECT_EQ(s->setInts(s, doc, table, code::kColumnWidths, &three), -43);
    std::string saved = serialize(host.model(), doc);
    // Widths are held in units of 1/65536: 2786565 / 65536 = 42.51960754394531. The three
    // untouched columns are saved as 72.
    EXPECT_NE(saved.find("\"widths\": [42.51960754394531, 72, 72, 72]"), std::string::npos)
        << saved;
    // A property set by number is saved under that number with its raw value, not divided as the
    // widths are.
    EXPECT_NE(saved.find("\"props\": {\"1315\": 185771}"), std::string::npos) << saved;
}

TEST_F(ObjectsTest, MenusAndCommandsOfThePlugin) {
    VsObjectId bar = 0, ctx = 0, menu = 0, cmd = 0;
    ASSERT_EQ(s->getNamedObject(s, 0, code::kMenu, "!HostMainMenu", &bar), 0);
    ASSERT_EQ(s->getNamedObject(s, 0, code::kMenu, "!TextContextMenu", &ctx), 0);
    EXPECT_NE(bar, ctx);
    ASSERT_EQ(s->defineMenu(s, bar, "color", "color", &menu), 0);
    ASSERT_EQ(s->defineCommand(s, 55, menu, "set", "set", "\\!YV", &cmd), 0);
    // Menu 0 is no parent for a command. The exact list compared below also shows that the refused
    // command left no entry.
    EXPECT_EQ(s->defineCommand(s, 56, 0, "x", "x", "", &cmd), -72);
    // The listing doubles backslashes: the shortcut passed in has one before "!YV", and the
    // expected line has two.
    EXPECT_EQ(host.menuCommands(),
              (std::vector<std::string>{
                  "menu \"color\" label \"color\" in \"!HostMainMenu\"",
                  "command 55 \"set\" label \"set\" in \"color\" shortcut \"\\\\!YV\""}));
}

// Alerts throw, while the inherited recording of console output still works and shows that the
// host can be used afterwards.
class ThrowingUser : public RecordingUser {
  public:
    int alert(int, const std::string&) override { throw std::runtime_error("boom"); }
};

TEST_F(ObjectsTest, NothingThrownReachesThePlugin) {
    // Declared before the host that uses it, so it is destroyed after that host.
    ThrowingUser thrower;
    Host h(thrower);
    const VsHostServices* t = h.services();
    int32_t answer = 5;
    // The exception becomes status -1 at the service boundary, and the answer keeps the 5 it was
    // given.
    EXPECT_EQ(t->alert(t, "hello", 3, &answer), -1);
    EXPECT_EQ(answer, 5);
    EXPECT_EQ(t->consolePrint(t, "still here"), 0);
    EXPECT_EQ(thrower.consoleText, "still here");
}

TEST_F(ObjectsTest, MemoryTheHostDidNotHandOutIsNotFreed) {
    // An array on the stack: an attempt to free it would corrupt memory, so the host has to
    // recognise its own blocks before releasing them.
    char foreign[] = "mine";
    s->releaseString(s, foreign);
    VsPropertyList* l = nullptr;
    ASSERT_EQ(s->newPropertyList(s, 1, &l), 0);
    l->val[0].name = foreign;  // the caller's own string in a host list
    ASSERT_EQ(s->propValSetString(s, &l->val[0], "x"), 0);
    // The second value replaces the first. The block count of 0 at the end requires that the
    // replaced string was released too.
    ASSERT_EQ(s->propValSetString(s, &l->val[0], "y"), 0);
    EXPECT_STREQ(l->val[0].value.sval, "y");
    s->releasePropertyList(s, l);
    s->releasePropertyList(s, l);  // twice: nothing happens
    EXPECT_STREQ(foreign, "mine");
    EXPECT_EQ(host.trackedBlocks(), 0u);
}

TEST_F(ObjectsTest, ABookOfTwoHundredChaptersIsFast) {
    std::string formats;
    for (int f = 0; f < 100; ++f)
        formats += std::string(f ? ", " : "") + "{\"name\": \"F" + std::to_string(f) +
                   "\", \"definition\": \"d\"}";
    std::string vars;
    // Each variable starts with a comma because the string "t" always comes before it in the
    // paragraph.
    for (int v = 0; v < 100; ++v) vars += ", {\"var\": \"F" + std::to_string(v) + "\"}";
    std::string chapter = "{\"hdoc\": 1, \"variableFormats\": [" + formats +
                          "], \"text\": [{\"content\": [\"t\"" + vars + "]}]}";
    std::string book = "{\"hbook\": 1, \"components\": [";
    for (int c = 0; c < 200; ++c) {
        write("c" + std::to_string(c) + ".hdoc", chapter);
        book += std::string(c ? ", " : "") + "\"c" + std::to_string(c) + ".hdoc\"";
    }
    std::string bookPath = write("big.hbook", book + "]}");
    // The clock starts after the files are written, so the time covers opening the book, opening
    // its chapters and walking them.
    auto started = std::chrono::steady_clock::now();
    std::string error;
    VsObjectId b = host.open(bookPath, &error);
    ASSERT_NE(b, 0u) << error;
    int formatsSeen = 0, varsSeen = 0;
    for (VsObjectId c = id(0, b, code::kFirstComponent); c; c = id(b, c, code::kNextComponent)) {
        std::string path = str(b, c, code::kName);
        VsObjectId doc = 0;
        VsPropertyList* ret = nullptr;
        ASSERT_EQ(s->open(s, path.c_str(), nullptr, &ret, &doc), 0);
        s->releasePropertyList(s, ret);
        for (VsObjectId f = id(0, doc, code::kFirstVarFmt); f; f = id(doc, f, code::kNextVarFmt)) {
            ++formatsSeen;
            VsObjectId found = 0;
            // F99 is the last of the hundred formats, so a lookup that scans the list would pay
            // its full length 20,000 times. The walk is timed, and the result is not needed.
            s->getNamedObject(s, doc, code::kVarFmt, "F99", &found);
        }
        for (VsObjectId v = id(0, doc, code::kFirstVar); v; v = id(doc, v, code::kNextVar))
            ++varsSeen;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // 200 chapters with 100 formats each. The exact count also means that opening a file adds no
    // system formats, unlike creating a new document.
    EXPECT_EQ(formatsSeen, 20000);
    EXPECT_EQ(varsSeen, 20000);
    EXPECT_LT(seconds, 20.0) << "generous for sanitizer builds";
}

}  // namespace
}  // namespace hostsim::test
