// Command 12 on books: the list is read once for all the chapters it is not one of, and what each
// chapter receives is what a walk over the list per chapter would set, stops included.
#include "book/set_book.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/entry.h"
#include "tests/support/host_fixture.h"

namespace {

// The list document and the text reads made on it (each cell's text is one read).
VsObjectId listDocWatched = 0;
int listTextReads = 0;
int failListTextRead = 0;  // the text read of the list that fails, counted from 1; 0: none
const VsHostServices* realServices = nullptr;

int32_t VS_CALL countingGetText(const VsHostServices* self, VsObjectId doc, VsObjectId obj,
                                int32_t mask, VsTextItemList** out) {
    if (doc == listDocWatched && ++listTextReads == failListTextRead) return -1;
    return realServices->getText(self, doc, obj, mask, out);
}

// What a run of command 12 left: the messages, continueFlag, the list's text reads and the
// definitions of each file's formats ("-" for a name the file has no format of).
struct Outcome {
    std::vector<std::string> alerts;
    std::vector<std::string> console;
    int continueFlag = -1;
    int listReads = 0;
    std::map<std::string, std::map<std::string, std::string>> definitions;
};

class SetBookTest : public testsupport::HostFixture {
  protected:
    // A list of these rows (mark, name, English, comment, German) under its heading line. The
    // list document has a format of its own, "Product".
    void writeList(const std::vector<std::vector<std::string>>& rows) {
        std::string text = "[\"Set\", \"Variable name\", \"English\", \"Comment\", \"German\"]";
        for (const auto& row : rows) {
            text += ", [";
            for (std::size_t i = 0; i < row.size(); ++i)
                text += (i ? ", \"" : "\"") + row[i] + "\"";
            text += "]";
        }
        write("list.hdoc",
              "{\"hdoc\": 1, \"variableFormats\": [{\"name\": \"Product\", \"definition\": "
              "\"List's own\"}], \"text\": [{\"content\": [{\"table\": {\"title\": \"Variable "
              "list\", \"rows\": [" +
                  text + "]}}]}]}");
    }

    // Command 12 in a fresh host on book.hbook with list.hdoc (open before the book), German, and
    // "All" or "Used Only"; then each file's definitions of these names.
    Outcome run(bool all, const std::vector<std::string>& files,
                const std::vector<std::string>& names, const std::string& bookFile = "book.hbook") {
        testsupport::TestUser runUser;
        auto runHost = std::make_unique<hostsim::Host>(runUser);
        realServices = runHost->services();
        VsHostServices watched = *runHost->services();
        watched.getText = countingGetText;
        hostConnect(&watched);
        runHost->registerCallbacks(&clientCallbacks());  // the language dialog
        resetClientState();
        std::string error;
        listDocWatched = runHost->open((folder / "list.hdoc").string(), &error);
        EXPECT_NE(listDocWatched, 0u) << error;
        EXPECT_NE(runHost->open((folder / bookFile).string(), &error), 0u) << error;
        listTextReads = 0;
        runUser.chooserAnswers.push_back((folder / "list.hdoc").string());
        hostsim::DialogAct german, choice, set;
        german.kind = hostsim::DialogAct::Choose;
        german.item = 1;
        german.index = 2;
        choice.kind = hostsim::DialogAct::Radio;
        choice.item = all ? 3 : 4;
        set.kind = hostsim::DialogAct::Press;
        set.item = 5;
        runUser.dialogActs = {german, choice, set};
        setBookFromList();
        hostConnect(&table);

        Outcome outcome;
        outcome.alerts = runUser.alerts;
        outcome.console = runUser.consoleLines;
        outcome.continueFlag = clientState.continueFlag;
        outcome.listReads = listTextReads;
        for (const std::string& file : files) {
            VsObjectId id = runHost->findOpen((folder / file).string());
            runHost->ensureLoaded(id);  // a chapter the walk went past may have been let go
            const hostsim::Document* d = runHost->model().doc(id);
            for (const std::string& name : names) {
                std::string& definition = outcome.definitions[file][name];
                definition = d ? "-" : "not open";
                if (!d) continue;
                for (VsObjectId f : d->varFmts) {
                    const auto* format =
                        runHost->model().get<hostsim::VarFmt>(f, hostsim::Kind::VarFmt);
                    if (format && format->name == name) definition = format->definition;
                }
            }
        }
        listDocWatched = 0;
        return outcome;
    }
};

// Each chapter holds Name0 ... Name39, each defined "old i"; the list gives "new i" to the
// marked ones. A book of twelve chapters reads the list as often as a book of one.
TEST_F(SetBookTest, TheListIsReadOnceWhateverTheNumberOfChapters) {
    const int rows = 40;
    std::vector<std::pair<std::string, std::string>> formats;
    std::vector<std::vector<std::string>> listRows;
    std::vector<std::string> names;
    for (int i = 0; i < rows; ++i) {
        names.push_back("Name" + std::to_string(i));
        formats.push_back({names.back(), "old " + std::to_string(i)});
        listRows.push_back({i % 3 ? "Yes" : "No", names.back(), "English", "",
                            "new " + std::to_string(i)});
    }
    writeList(listRows);
    int readsForOne = 0;
    for (int chapters : {1, 12}) {
        SCOPED_TRACE(chapters);
        std::vector<std::string> components;
        for (int c = 0; c < chapters; ++c) {
            components.push_back("c" + std::to_string(c) + ".hdoc");
            write(components.back(), chapter(formats));
        }
        write("book.hbook", book(components));
        Outcome outcome = run(false, components, names);
        ASSERT_EQ(outcome.continueFlag, 1);
        if (chapters == 1) readsForOne = outcome.listReads;
        // Each row's mark and each marked row's two texts, at least.
        EXPECT_GE(outcome.listReads, rows + 2 * (rows * 2 / 3));
        EXPECT_EQ(outcome.listReads, readsForOne);
        for (const std::string& c : components)
            for (int i = 0; i < rows; ++i)
                EXPECT_EQ(outcome.definitions[c][names[i]],
                          (i % 3 ? "new " : "old ") + std::to_string(i))
                    << c << " " << i;
    }
}

// The list as the second of three chapters: it receives the rows as a chapter does, and the
// chapters before and after it receive every row.
TEST_F(SetBookTest, AListThatIsAChapterOfTheBookIsSetAsAChapter) {
    writeList({{"Yes", "Product", "", "", "Produkt"},
               {"Yes", "Menu", "", "", "Menü"},
               {"No", "Version", "", "", "4,2"}});
    write("a.hdoc", chapter({{"Product", "Widget"}, {"Version", "4.2"}}));
    write("b.hdoc", chapter({{"Menu", "Menu"}}));
    write("book.hbook", book({"a.hdoc", "list.hdoc", "b.hdoc"}));
    const std::vector<std::string> files = {"a.hdoc", "list.hdoc", "b.hdoc"};
    const std::vector<std::string> names = {"Product", "Menu", "Version"};

    Outcome usedOnly = run(false, files, names);
    EXPECT_EQ(usedOnly.continueFlag, 1);
    EXPECT_EQ(usedOnly.definitions["a.hdoc"],
              (std::map<std::string, std::string>{
                  {"Product", "Produkt"}, {"Menu", "-"}, {"Version", "4.2"}}));
    EXPECT_EQ(usedOnly.definitions["list.hdoc"],
              (std::map<std::string, std::string>{
                  {"Product", "Produkt"}, {"Menu", "-"}, {"Version", "-"}}));
    EXPECT_EQ(usedOnly.definitions["b.hdoc"],
              (std::map<std::string, std::string>{
                  {"Product", "-"}, {"Menu", "Menü"}, {"Version", "-"}}));

    Outcome all = run(true, files, names);
    EXPECT_EQ(all.continueFlag, 1);
    for (const std::string& file : files) {
        EXPECT_EQ(all.definitions[file]["Product"], "Produkt") << file;
        EXPECT_EQ(all.definitions[file]["Menu"], "Menü") << file;
    }
    EXPECT_EQ(all.definitions["list.hdoc"]["Version"], "-");
}

// A row whose German cell is empty is not translated yet: read once for the book, it leaves each
// chapter's definition as it was, makes no format under "All", and each chapter that has or would
// have had the format names it on the console, as a run on one document does.
TEST_F(SetBookTest, AnEmptyCellLeavesEveryChapterAsItWas) {
    writeList({{"Yes", "Product", "", "", "Produkt"},
               {"Yes", "Menu", "", "", ""},
               {"Yes", "Version", "", "", ""},
               {"Yes", "Version", "", "", "4,2"}});
    write("a.hdoc", chapter({{"Product", "Widget"}, {"Menu", "Menu"}, {"Version", "4.2"}}));
    write("b.hdoc", chapter({{"Product", "Widget"}}));
    write("book.hbook", book({"a.hdoc", "b.hdoc"}));
    const std::vector<std::string> files = {"a.hdoc", "b.hdoc"};
    const std::vector<std::string> names = {"Product", "Menu", "Version"};
    struct Case {
        bool all;
        std::map<std::string, std::string> a, b;
        std::vector<std::string> console;
    };
    const Case cases[] = {
        {false,
         {{"Product", "Produkt"}, {"Menu", "Menu"}, {"Version", "4,2"}},
         {{"Product", "Produkt"}, {"Menu", "-"}, {"Version", "-"}},
         {"Not translated in a.hdoc: Menu\n"}},
        {true,
         {{"Product", "Produkt"}, {"Menu", "Menu"}, {"Version", "4,2"}},
         {{"Product", "Produkt"}, {"Menu", "-"}, {"Version", "4,2"}},
         {"Not translated in a.hdoc: Menu\n", "Not translated in b.hdoc: Menu\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all ? "All" : "Used Only");
        Outcome outcome = run(c.all, files, names);
        EXPECT_EQ(outcome.continueFlag, 1);
        EXPECT_EQ(outcome.definitions["a.hdoc"], c.a);
        EXPECT_EQ(outcome.definitions["b.hdoc"], c.b);
        EXPECT_EQ(outcome.console, c.console);
    }
}

// A list whose walk stops part way: the first chapter receives the rows before the stop (or,
// when the host failed, none: what it received is taken back), the message is the walk's, and
// no later chapter is touched.
TEST_F(SetBookTest, AListThatStopsEndsTheCommandInTheFirstChapter) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        int failRead;  // the list's text read that fails; 0: none
        std::string firstProduct, firstMenu, message;
    };
    const std::vector<Case> cases = {
        {"a list without data rows", {}, 0, "Widget", "Menu", "No row! "},
        // Reads: the heading line's cells for the dialog, then the first row's mark, name and
        // German; the second row's mark, then its name fails.
        {"the host failing on the second row's name",
         {{"Yes", "Product", "", "", "Produkt"}, {"Yes", "Menu", "", "", "Menü"}},
         -2,
         "Widget",
         "Menu",
         "No cell! "},
        {"the host failing on the second row's mark",
         {{"Yes", "Product", "", "", "Produkt"}, {"Yes", "Menu", "", "", "Menü"}},
         -1,
         "Widget",
         "Menu",
         "No cell! "},
    };
    write("a.hdoc", chapter({{"Product", "Widget"}, {"Menu", "Menu"}}));
    write("b.hdoc", chapter({{"Product", "Widget"}, {"Menu", "Menu"}}));
    write("book.hbook", book({"a.hdoc", "b.hdoc"}));
    write("one.hbook", book({"a.hdoc"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeList(c.rows);
        failListTextRead = 0;
        int readsBefore = 0;
        if (c.failRead) {
            // The reads up to the first row's texts, counted in a run on one chapter.
            writeList({{"Yes", "Product", "", "", "Produkt"}});
            readsBefore = run(false, {}, {}, "one.hbook").listReads;
            writeList(c.rows);
            failListTextRead = readsBefore + (c.failRead == -1 ? 1 : 2);
        }
        Outcome outcome = run(false, {"a.hdoc", "b.hdoc"}, {"Product", "Menu"});
        failListTextRead = 0;
        EXPECT_EQ(outcome.continueFlag, 0);
        ASSERT_FALSE(outcome.alerts.empty());
        EXPECT_EQ(outcome.alerts.back(), c.message);
        EXPECT_EQ(outcome.definitions["a.hdoc"]["Product"], c.firstProduct);
        EXPECT_EQ(outcome.definitions["a.hdoc"]["Menu"], c.firstMenu);
        EXPECT_EQ(outcome.definitions["b.hdoc"]["Product"], "not open");
    }
}

}  // namespace
