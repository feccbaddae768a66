/*
 * Exercises the way documents and books get from disk into the model and back. Most tests write a
 * file into the test's own folder, open it through the host, perhaps edit it through the service
 * table, and compare the saved bytes or the output of serialize with what is expected. A file that
 * cannot be loaded gives the id 0 and one line of error, and leaves nothing open. For each open
 * file the host keeps a path and a changed flag, and whether a save clears the flag depends on
 * which file was written. Much rests on one canonical form: a file already in that form comes back
 * byte for byte.
 */
#include "hostsim/io/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "tests/support/files.h"

namespace hostsim::test {
namespace {

using testsupport::readFile;

// The folder comes from the build as a string macro. Several tests share this file, so a change to
// it can upset the exact texts expected in more than one of them.
const std::string kChapter = std::string(HOSTSIM_TEST_DATA) + "/chapter.hdoc";

using FilesTest = HostTest;

TEST_F(FilesTest, LoadThenSaveGivesTheSameFile) {
    std::string original = readFile(kChapter);
    ASSERT_FALSE(original.empty());
    // The tests work on a copy in their own folder and leave the shared data file alone.
    std::string copy = write("chapter.hdoc", original);
    std::string error;
    VsObjectId doc = host.open(copy, &error);
    ASSERT_NE(doc, 0u) << error;
    // A different name from the one loaded, so the comparison reads what save wrote and not the
    // untouched input.
    std::string saved = (dir() / "saved.hdoc").string();
    ASSERT_TRUE(host.save(doc, saved, &error)) << error;
    EXPECT_EQ(readFile(saved), original);
    // Makes sure the sample does contain Japanese text, so that equal bytes also mean such text is
    // written as it is and not escaped.
    EXPECT_NE(original.find("株式会社"), std::string::npos);
}

TEST_F(FilesTest, EditsSurviveTheRoundTrip) {
    VsObjectId doc = openText(readFile(kChapter));
    VsObjectId p = id(0, doc, code::kFirstPgf);
    // Stands for the end of the paragraph, whatever its length.
    VsTextLoc end{p, VS_OFFSET_END};
    ASSERT_EQ(s->addText(s, doc, &end, "：価格", nullptr), 0);
    VsObjectId fmt = 0;
    // The format has to exist first, because the variable below refers to it by name.
    ASSERT_EQ(s->newNamedObject(s, doc, code::kVarFmt, "New", &fmt), 0);
    VsTextLoc start{p, 0};
    VsObjectId var = 0;
    ASSERT_EQ(s->newAnchoredObject(s, doc, code::kVar, "New", &start, &var), 0);
    std::string error, path = (dir() / "edited.hdoc").string();
    ASSERT_TRUE(host.save(doc, path, &error)) << error;
    // A second host with a model of its own: what it shows can only have come from the file.
    Host other(user);
    VsObjectId again = other.open(path, &error);
    ASSERT_NE(again, 0u) << error;
    EXPECT_EQ(serialize(other.model(), again), serialize(host.model(), doc));
    // The variable went in at offset 0 and so stands first. The text added at the end has joined
    // the string before it and does not appear as an item of its own.
    EXPECT_NE(readFile(path).find(R"({"var": "New"}, "Price list：価格")"), std::string::npos);
}

TEST_F(FilesTest, SameFilesGiveTheSameIds) {
    std::string path = write("chapter.hdoc", readFile(kChapter));
    RecordingUser u2;
    // Two independent hosts, each with its own user, so neither can influence the ids the other
    // gives out.
    Host a(user), b(u2);
    std::string error;
    VsObjectId da = a.open(path, &error), db = b.open(path, &error);
    ASSERT_EQ(da, db);
    // Compares the ids of the objects inside the document too, in search order, not just that of
    // the document itself.
    EXPECT_EQ(a.model().searchOrder(*a.model().doc(da)), b.model().searchOrder(*b.model().doc(db)));
}

TEST_F(FilesTest, MalformedFilesGiveOneErrorWithTheirPosition) {
    // A syntax error is placed by line and column, an error of meaning by the path to the value.
    // In bad.hdoc the comma is the 12th character of the second line, hence 2:12; in type.hdoc the
    // wrong value is at /text/0/format.
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"bad.hdoc", "{\"hdoc\": 1,\n  \"text\": [,]}",
         "bad.hdoc:2:12: unexpected ','; expected '[', '{', or a literal"},
        {"type.hdoc", R"({"hdoc": 1, "text": [{"format": 3}]})",
         "type.hdoc: /text/0/format: expected a string"},
        {"var.hdoc", R"({"hdoc": 1, "text": [{"content": ["a", {"var": "Nope"}]}]})",
         "var.hdoc: /text/0/content/1/var: unknown variable format \"Nope\""},
        {"colour.hdoc", R"({"hdoc": 1, "characterFormats": [{"name": "N", "color": "red"}]})",
         "colour.hdoc: /characterFormats/0/color: unknown colour \"red\""},
        {"key.hdoc", R"({"hdoc": 1, "txet": []})", "key.hdoc: /txet: unknown key \"txet\""},
        {"nohdoc.hdoc", R"({"text": []})", "nohdoc.hdoc: /: missing \"hdoc\": 1"},
        {"twice.hdoc", R"({"hdoc": 1, "variableFormats": [{"name": "A"}, {"name": "A"}]})",
         "twice.hdoc: /variableFormats/1/name: \"A\" exists twice"},
        {"cells.hdoc",
         R"({"hdoc": 1, "text": [{"content": [{"table": {"rows": [["a", "b"], ["c"]]}}]}]})",
         "cells.hdoc: /text/0/content/0/table/rows/1: expected 2 cells"},
        {"sel.hdoc", R"({"hdoc": 1, "text": ["ab"], "selection": {"paragraph": 0, "to": 3}})",
         "sel.hdoc: /selection/to: offset beyond the paragraph"},
        {"array.hdoc", "[1, 2]", "array.hdoc: /: expected an object"},
        {"utf.hdoc", "{\"hdoc\": 1, \"text\": [\"\xff\"]}",
         "utf.hdoc:1:23: invalid string: ill-formed UTF-8 byte"},
        // Too large for any number type: the parser itself gives no place (found by fuzzing).
        {"huge.hdoc", "{\"hdoc\": 1,\n \"size\": 1e999}", "huge.hdoc:2:10: a number out of range"},
        {"huge.hbook", "{\"hbook\": 1e400}", "huge.hbook:1:11: a number out of range"},
        {"book.hbook", R"({"hbook": 1, "components": ["ch1.hdoc", "book.hbook"]})",
         "book.hbook: /components/1: the book names itself as a component"},
        {"types.hbook", R"({"hbook": 1, "components": "ch1.hdoc"})",
         "types.hbook: /components: expected an array"},
        {"other.hbook", R"({"hbook": 1, "components": ["x.hbook"]})",
         "other.hbook: /components/0: a component is a .hdoc, .odt or .fodt document"},
    };
    // Builds 40 tables, each inside a cell of the one before. Each adds 7 levels of JSON, so with
    // the outer 2 the file is 282 deep. That is under the general limit of 512, and the refusal
    // must come from the limit on tables.
    std::string deep = R"({"hdoc": 1, "text": [)";
    for (int i = 0; i < 40; ++i) deep += R"({"content": [{"table": {"rows": [[[)";
    deep += "\"x\"";
    for (int i = 0; i < 40; ++i) deep += "]]]}}]}";
    deep += "]}";
    std::string deepPath = write("deep.hdoc", deep);
    std::string deepError;
    EXPECT_EQ(host.open(deepPath, &deepError), 0u);
    EXPECT_NE(deepError.find(": tables nested too deeply"), std::string::npos) << deepError;
    // Nesting deeper than the limit is refused where it begins, before anything is built.
    std::string nestedPath = write("nested.hdoc", std::string(600, '[') + std::string(600, ']'));
    EXPECT_EQ(host.open(nestedPath, &deepError), 0u);
    // The 513th bracket is the first beyond the limit and sits in column 513 of the only line. The
    // position shows that reading stopped there and not at the end.
    EXPECT_EQ(deepError, nestedPath + ":1:513: nested more than 512 levels deep");
    for (const Case& c : cases) {
        std::string path = write(c.name, c.text);
        std::string error;
        EXPECT_EQ(host.open(path, &error), 0u) << c.name;
        // Each message begins with the file's name, so joining it to the folder gives the full
        // path followed by the rest of the message.
        std::string expected = (dir() / c.message).string();
        // Only the beginning is compared; whatever the message says after the expected part is
        // left open.
        EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
    // Every file above was refused, so none may remain in the list of open files or be the active
    // document.
    EXPECT_TRUE(host.openFiles().empty());
    EXPECT_EQ(host.activeDocument(), 0u);
}

TEST_F(FilesTest, BookComponentsResolveAgainstTheBookFolder) {
    write("ch1.hdoc", R"({"hdoc": 1, "text": ["one"]})");
    // The second component does not exist on purpose: a book opens all the same, and the gap shows
    // only when that component is opened.
    std::string path =
        write("book.hbook", R"({"hbook": 1, "components": ["ch1.hdoc", "missing.hdoc"]})");
    std::string error;
    VsObjectId book = host.open(path, &error);
    ASSERT_NE(book, 0u) << error;
    EXPECT_EQ(id(0, 0, code::kActiveBook), book);
    VsObjectId c1 = id(0, book, code::kFirstComponent);
    // The book file holds a bare name, but the component's name reads as a full path in the book's
    // own folder.
    EXPECT_EQ(str(book, c1, code::kName), (dir() / "ch1.hdoc").string());
    VsObjectId c2 = id(book, c1, code::kNextComponent);
    // A next component of 0 marks the end of the chain.
    EXPECT_EQ(id(book, c2, code::kNextComponent), 0u);
    VsObjectId doc = 0;
    VsPropertyList* ret = nullptr;
    std::string c2path = str(book, c2, code::kName);
    EXPECT_EQ(s->open(s, c2path.c_str(), nullptr, &ret, &doc), -42);
    // ret starts as null and is passed to the release after the failed open as well, so a list
    // handed out with the error would be given back.
    s->releasePropertyList(s, ret);
    EXPECT_EQ(host.show(book), "book " + path + "\n  component " + (dir() / "ch1.hdoc").string() +
                                   "\n  component " + c2path + "\n");
}

TEST_F(FilesTest, SaveIsAtomicAndTouchesNoOtherFile) {
    std::string other = write("other.hdoc", "untouched");
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["x"]})", "doc.hdoc");
    std::string error;
    // An empty path means the document's own file. The text gains a final newline there, as the
    // canonical form has one though the input had none.
    ASSERT_TRUE(host.save(doc, "", &error)) << error;
    EXPECT_EQ(readFile((dir() / "doc.hdoc").string()), "{\"hdoc\": 1, \"text\": [\"x\"]}\n");
    EXPECT_EQ(readFile(other), "untouched");
    // The folders "no" and "such" do not exist. The save must fail and not create them, and its
    // error must name the file.
    EXPECT_FALSE(host.save(doc, (dir() / "no" / "such" / "d.hdoc").string(), &error));
    EXPECT_NE(error.find("d.hdoc"), std::string::npos);
    // The listing comes after one good and one failed save, so a temporary file left by either
    // would show up as a third name.
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir()))
        names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"doc.hdoc", "other.hdoc"}))
        << "no temporary file left";
    EXPECT_FALSE(host.openFiles()[0].changed);
}

TEST_F(FilesTest, ShowMakesColoursVariablesAnchorsAndTablesVisible) {
    VsObjectId doc = openText(readFile(kChapter));
    std::string shown = host.show(doc);
    // Each part is searched for by itself, so the test does not fix the whole output or its order.
    // The numbers in brackets belong to chapter.hdoc as it stands, and a failure prints everything
    // that was shown.
    for (const char* part :
         {"\"red\" (0/100/100/0)", "{colour red direct}<var \"Product\" = \"Widget\">",
          "{tag Numeric, colour blue}\"42\"", "<footnote \"without tax\">",
          "<xref \"Prices\" \"page 3\">", "title [4] Body (Black): \"Variable list\"",
          "row 1: [9] \"Yes\" | [10] \"Product\"", "\"Page Count\" = \"<$lastpagenum>\" (system)",
          "file: text inset.txt (missing)", "selection: [13] 0 to [13] 6"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
}

// The examples of the README are files in canonical form: they load and come back unchanged.
TEST_F(FilesTest, ReadmeExamplesLoadAndRoundTrip) {
    std::string readme = readFile(HOSTSIM_README);
    std::vector<std::string> blocks;
    // Goes from one opening fence to the next. The fence with its line break is 8 characters long,
    // and skipping it puts at on the first character of the block.
    for (size_t at = 0; (at = readme.find("```json\n", at)) != std::string::npos;) {
        at += 8;
        // Ends just before the closing fence, so the block keeps its last line break, which
        // serialize writes too.
        blocks.push_back(readme.substr(at, readme.find("```", at) - at));
    }
    // Needed before blocks[0] and blocks[1] are read below. Further JSON blocks in the README are
    // allowed but not checked.
    ASSERT_GE(blocks.size(), 2u);  // the document and the book come first
    const char* names[] = {"example.hdoc", "example.hbook"};
    for (int i = 0; i < 2; ++i) {
        std::string error;
        VsObjectId id = host.open(write(names[i], blocks[i]), &error);
        ASSERT_NE(id, 0u) << error;
        EXPECT_EQ(serialize(host.model(), id), blocks[i]);
    }
}

// A copy written elsewhere is no save of the document: it stays changed until its own file is
// written. A new document's save under a name is a copy too, until the program gives it that path.
TEST_F(FilesTest, ACopyLeavesTheChangedFlagAlone) {
    VsObjectId doc = openText(R"({"hdoc": 1, "text": ["x"]})", "doc.hdoc");
    // Sets the flag directly, without an edit, so the text to expect in the copy is still the one
    // given above.
    host.model().doc(doc)->markChanged();
    std::string error;
    std::string copy = (dir() / "copy of doc.hdoc").string();
    ASSERT_TRUE(host.save(doc, copy, &error)) << error;
    EXPECT_EQ(readFile(copy), "{\"hdoc\": 1, \"text\": [\"x\"]}\n");
    // The copy was written in full, yet neither the flag nor the path of the document has moved.
    EXPECT_TRUE(host.openFiles()[0].changed);
    EXPECT_EQ(host.openFiles()[0].path, (dir() / "doc.hdoc").string());
    // Its own path, written another way, is its own file.
    ASSERT_TRUE(host.save(doc, (dir() / "." / "doc.hdoc").string(), &error)) << error;
    EXPECT_FALSE(host.openFiles()[0].changed);

    VsObjectId fresh = 0;
    ASSERT_EQ(s->newCustomDocument(s, 39011910, 55173987, 1, 1857710, 1857710, 1857710, 1857710,
                                   1857710, 0, 1, &fresh),
              0);
    std::string named = (dir() / "new.hdoc").string();
    ASSERT_TRUE(host.save(fresh, named, &error)) << error;
    // The new document was opened second, hence index 1. It has no file of its own yet, so even
    // this save leaves it changed.
    EXPECT_TRUE(host.openFiles()[1].changed);
    // Comes after the save, because it clears the flag: from here on the document counts as equal
    // to the file at that path, and findOpen finds it there.
    host.adoptPath(fresh, named);
    EXPECT_EQ(host.findOpen(named), fresh);
    EXPECT_FALSE(host.openFiles()[1].changed);
    EXPECT_EQ(host.openFiles()[1].path, named);
}

// The example files are written as the host writes them, so that a plain diff of an example and
// the host's output shows only what a command changed. HOSTSIM_CANONICAL_FIX=1 rewrites them.
TEST_F(FilesTest, TheExampleFilesAreInTheCanonicalForm) {
    // Counted so that an empty or wrong folder cannot pass the test without a single file having
    // been looked at.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(HOSTSIM_EXAMPLES)) {
        auto ext = entry.path().extension();
        if (ext != ".hdoc" && ext != ".hbook") continue;
        // Files in a folder named "expected" are neither checked nor rewritten.
        if (entry.path().string().find("/expected/") != std::string::npos) continue;
        ++files;
        std::string path = entry.path().string();
        // Adds the path to each failure in this round, since the checks below do not name the file
        // themselves.
        SCOPED_TRACE(path);
        // A new model for each file, loaded without a host, so nothing from an earlier file can
        // affect the result.
        Model model;
        std::string error;
        VsObjectId id = loadFile(model, path, &error);
        ASSERT_NE(id, 0u) << error;
        std::string canonical = serialize(model, id);
        // Written after the file was loaded and before it is read again below, so with the
        // variable set the comparison sees the new content. A file that does not load ends the
        // test earlier and is not overwritten.
        if (std::getenv("HOSTSIM_CANONICAL_FIX"))
            std::ofstream(path, std::ios::binary) << canonical;
        EXPECT_EQ(readFile(path), canonical);
    }
    EXPECT_GE(files, 7);
}

}  // namespace
}  // namespace hostsim::test
