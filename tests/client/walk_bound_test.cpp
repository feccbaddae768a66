// Walks over the host's linked objects end when a host links its objects in a cycle: the bound
// itself, then every command's walk against a fake host whose next-links come round again.
#include "client/host/walk_bound.h"

#include "client/host/read_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apply/delete_unused.h"
#include "apply/replace_variables.h"
#include "authoring/colour_marks.h"
#include "book/walk.h"
#include "client/state.h"
#include "fake_host.h"
#include "varlist/generate.h"
#include "varlist/language_dialog.h"
#include "varlist/read_list.h"

namespace {

// ---- The bound -------------------------------------------------------------------------------

// The ids a walk visits when the host answers next(id); the first is `first`.
std::vector<ObjectId> visited(ObjectId first, const std::function<ObjectId(ObjectId)>& next,
                              HostWalk& walk) {
    std::vector<ObjectId> seen;
    // more is asked before the id is stored, so neither the 0 that ends a list nor the id at which
    // the walk stops is counted.
    for (ObjectId id = first; walk.more(id); id = next(id)) seen.push_back(id);
    return seen;
}

TEST(HostWalk, VisitsEveryObjectOfAListThatEnds) {
    HostWalk walk;
    std::vector<ObjectId> seen = visited(1, [](ObjectId id) { return id < 100 ? id + 1 : 0; }, walk);
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.back(), 100u);
    EXPECT_FALSE(walk.stopped());
}

TEST(HostWalk, StopsWhereAListComesRoundToAnObjectBeforeIt) {
    struct Case {
        ObjectId tail;  // objects before the cycle
        ObjectId loop;  // objects in it
    };
    for (Case c : {Case{0, 1}, Case{0, 2}, Case{0, 1000}, Case{1, 1}, Case{5, 3}, Case{999, 7},
                   Case{3, 100000}}) {
        SCOPED_TRACE("tail " + std::to_string(c.tail) + ", loop " + std::to_string(c.loop));
        // 1 .. tail lead to tail+1 .. tail+loop, whose last links back to tail+1.
        auto next = [c](ObjectId id) { return id == c.tail + c.loop ? c.tail + 1 : id + 1; };
        HostErrorNumber = 0;
        HostReadCheck check;
        HostWalk walk;
        std::vector<ObjectId> seen = visited(1, next, walk);
        EXPECT_TRUE(walk.stopped());
        // A failure a check sees, but not one the host raised: the console prints none.
        EXPECT_TRUE(check.failed());
        EXPECT_TRUE(check.failedLookUp());
        EXPECT_TRUE(check.failedSearch());
        EXPECT_EQ(HostErrorNumber, 0);
        // Every object once, then at most about twice the rest again before the return is seen.
        EXPECT_GE(seen.size(), c.tail + c.loop);
        EXPECT_LE(seen.size(), 3 * (c.tail + c.loop) + 1);
        EXPECT_FALSE(walk.more(7));  // a stopped walk stays stopped
    }
    HostErrorNumber = 0;
}

// No id comes twice here, so looking for repeats cannot end the loop. Only the limit on steps can:
// kHostWalkBound ids are accepted and the next one is refused.
TEST(HostWalk, StopsAHostThatHandsOutNewIdsForEver) {
    HostWalk walk;
    uint32_t steps = 0;
    for (ObjectId id = 1; walk.more(id); ++id) ++steps;
    EXPECT_TRUE(walk.stopped());
    EXPECT_EQ(steps, kHostWalkBound);
    HostErrorNumber = 0;
}

TEST(HostWalk, RestartLetsAWalkGoBackOverWhatItPassed) {
    HostWalk walk;
    for (ObjectId id : {1u, 2u, 3u}) ASSERT_TRUE(walk.more(id));
    // Makes the walk forget the ids it passed, so 2 and 3 are not taken for a cycle. Afterwards
    // only a repeat within the new stretch counts, such as 4 directly after 4.
    walk.restart();
    for (ObjectId id : {2u, 3u, 4u}) EXPECT_TRUE(walk.more(id));
    EXPECT_FALSE(walk.more(4));
    EXPECT_TRUE(walk.stopped());
    HostErrorNumber = 0;
}

// {4, 1} and {1, 4} hold the same numbers in other places and must count as different. Object 0
// ends the walk whatever its offset, and that is not a stop; only the second {4, 1} is a return.
TEST(HostWalk, TellsPlacesInATextApart) {
    HostWalk walk;
    EXPECT_TRUE(walk.more(TextLocation{4, 1}));
    EXPECT_TRUE(walk.more(TextLocation{1, 4}));
    EXPECT_FALSE(walk.more(TextLocation{0, 3}));
    EXPECT_FALSE(walk.stopped());
    EXPECT_FALSE(walk.more(TextLocation{4, 1}));
    EXPECT_TRUE(walk.stopped());
    HostErrorNumber = 0;
}

// ---- The commands' walks ---------------------------------------------------------------------

constexpr ObjectId kDoc = 5;
constexpr ObjectId kBook = 6;
constexpr ObjectId kFormat = 40;

// Links first -> objects[0] -> objects[1] -> ... -> the last, which links back to
// objects[backTo]: a host whose list never reaches 0.
void linkInCycle(fake::Host& host, const fake::Key& first, ObjectId doc, int32_t next,
                 const std::vector<ObjectId>& objects, std::size_t backTo) {
    // Needs a non-empty list and a backTo below its size. With kCycled and backTo 1 the links run
    // 101, 102, 103, 104 and then 102 again, so 101 is a tail outside the cycle.
    host.ids[first] = objects.front();
    for (std::size_t i = 0; i + 1 < objects.size(); ++i)
        host.ids[fake::Key(doc, objects[i], next)] = objects[i + 1];
    host.ids[fake::Key(doc, objects.back(), next)] = objects[backTo];
}

// The setups derive further ids by adding 100 and 200, giving 201 to 204 and 301 to 304. These
// stay clear of the fixed ids used below, such as 40, 60 and 97 to 100.
const std::vector<ObjectId> kCycled = {101, 102, 103, 104};

// One command's walk: setUp plants the cycle, run starts the command, and the test checks the flag
// and the last alert. With a null message no alert is looked for.
struct WalkCase {
    const char* name;
    std::function<void(fake::Host&)> setUp;
    std::function<void()> run;
    const char* message;  // the command's message for a failed read in the walk
    bool endsCommand = true;  // false: the walk's caller keeps the command's outcome
};

std::vector<WalkCase> walkCases() {
    // The cases capture these helpers by value because they outlive this function. The format is a
    // parameter because the replacing case passes kFormat + 1, so that no variable has the format
    // being replaced.
    auto variablesOfFormat = [](fake::Host& h, ObjectId format) {
        linkInCycle(h, {0, kDoc, HP_FirstVar}, kDoc, HP_NextVar, kCycled, 1);
        for (ObjectId v : kCycled) h.ids[{kDoc, v, HP_VarFmt}] = format;
    };
    auto systemFormats = [](fake::Host& h) {
        linkInCycle(h, {0, kDoc, HP_FirstVarFmt}, kDoc, HP_NextVarFmt, kCycled, 0);
        for (ObjectId f : kCycled) h.ints[{kDoc, f, HP_IsSystemFmt}] = 1;
    };
    // The titles are objects with no text planted, so no table matches the wanted name and the
    // search goes on into the cycle.
    auto titledTables = [](fake::Host& h) {
        linkInCycle(h, {0, kDoc, HP_FirstTbl}, kDoc, HP_NextTbl, kCycled, 2);
        for (ObjectId t : kCycled) h.ids[{kDoc, t, HP_TblTitle}] = t + 100;  // untitled texts
    };
    auto textRanges = [](fake::Host& h) {
        for (ObjectId v : kCycled) h.ranges[{kDoc, v, HP_TextRange}] = {{7, 0}, {7, 1}};
    };
    // A list table titled "Variable list" whose data rows come round again.
    auto listRows = [](fake::Host& h) {
        // The text item keeps only a pointer, which is read after this lambda has returned, so the
        // array must be static. A literal would not do, because the pointer is to non-const char.
        static char title[] = "Variable list";
        h.ids[{0, kDoc, HP_FirstTbl}] = 98;
        h.ids[{kDoc, 98, HP_TblTitle}] = 97;
        h.texts[{kDoc, 97}] = {VsTextItem{0, TI_String, title, 0}};
        // Table 98 has title text 97 and first row 99, from which the links lead to 101 to 104.
        // With backTo 3 row 104 is its own successor, the shortest cycle there is.
        h.ids[{kDoc, 98, HP_FirstRow}] = 99;
        linkInCycle(h, {kDoc, 99, HP_NextRow}, kDoc, HP_NextRow, kCycled, 3);
        for (ObjectId r : kCycled) {
            h.ids[{kDoc, r, HP_FirstCell}] = r + 100;
            h.ids[{kDoc, r + 100, HP_NextCell}] = r + 200;  // a name cell of another name
        }
    };
    return {
        {"VariablesOfDeleteUnused",
         [=](fake::Host& h) {
             // The document's first format is planted outside any cycle, so it is the walk over
             // the variables that comes round.
             h.ids[{0, kDoc, HP_FirstVarFmt}] = kFormat;
             variablesOfFormat(h, kFormat);
         },
         [] { deleteUnusedVarFmts(kDoc); }, "Not varfmtId"},
        {"FormatsOfDeleteUnused", systemFormats, [] { deleteUnusedVarFmts(kDoc); },
         "Not varfmtId"},
        {"FormatsOfCollecting", systemFormats, [] { collectDocumentVariables(kDoc, true); },
         "Not gvi_varfmtId"},
        {"VariablesOfCollectingUsed",
         [=](fake::Host& h) {
             h.ids[{0, kDoc, HP_FirstVarFmt}] = kFormat;
             variablesOfFormat(h, kFormat);
         },
         [] { collectDocumentVariables(kDoc, false); }, "Not gvi_varfmtId"},
        {"TablesOfAList", titledTables, [] { findListTable(kDoc, "Variable list"); },
         "No table title ! "},
        {"TablesOfAListBeingWritten", titledTables,
         [] { findOrCreateListTable(kDoc, "Variable list"); }, "No table title ! "},
        {"RowsOfAList",
         [](fake::Host& h) {
             // Row 99 is the start and lies outside the cycle of 101 to 104. The callback's
             // constant true lets the walk go on, so the cycle has to end it.
             linkInCycle(h, {kDoc, 99, HP_NextRow}, kDoc, HP_NextRow, kCycled, 0);
             for (ObjectId r : kCycled) h.ids[{kDoc, r, HP_FirstCell}] = r + 100;
         },
         [] { walkMarkedRows(kDoc, 99, [](ObjectId) { return true; }); }, "No row! "},
        {"RowsOfAListBeingWritten", listRows,
         [] { recordInList(kDoc + 1, kDoc, "name", "definition", "Variable list"); },
         "No mil_rowId! "},
        {"RowsOfAListRecorded", listRows,
         [] {
             RecordedRows recorded;
             recordInList(kDoc + 1, kDoc, "name", "definition", "Variable list", &recorded);
         },
         "No mil_rowId! "},
        {"HeadingsOfAList",
         [](fake::Host& h) {
             h.ids[{kDoc, 99, HP_FirstCell}] = 100;
             linkInCycle(h, {kDoc, 100, HP_NextCell}, kDoc, HP_NextCell, kCycled, 1);
         },
         [] { chooseLanguageColumn(kDoc, 99, ListKind::Tran); }, "No cell! "},
        {"VariablesReplacedByText", [=](fake::Host& h) { variablesOfFormat(h, kFormat + 1); },
         [] { replaceVariablesByText(kDoc, kFormat); }, nullptr},
        {"NumericTextMarked",
         [](fake::Host& h) {
             h.ids[{0, kDoc, HP_FirstPgf}] = 7;
             // Hits at 0, 1, 2, 3, then 1 again (not the first): the search never comes back
             // to where it began.
             h.findAnswer = [](const VsTextLoc& start) {
                 int32_t at = start.offset >= 4 ? 1 : start.offset;
                 return VsTextRange{{7, at}, {7, at + 1}};
             };
         },
         [] { markColours(kDoc); }, "No text range.", false},
        {"RangedObjectsMarked",
         [=](fake::Host& h) {
             h.ids[{0, kDoc, HP_FirstPgf}] = 7;
             // The text search is made to fail, so that the cycle met by this case is the one in
             // the ranged objects.
             h.findError = -95;
             linkInCycle(h, {0, kDoc, HP_FirstRangedObject}, kDoc, HP_NextRangedObject, kCycled,
                         0);
             textRanges(h);
         },
         [] { markColours(kDoc); }, "No text range.", false},
        {"VariablesMarked",
         [=](fake::Host& h) {
             h.ids[{0, kDoc, HP_FirstPgf}] = 7;
             h.findError = -95;
             variablesOfFormat(h, kFormat);
             h.ints[{kDoc, kFormat, HP_IsSystemFmt}] = 1;
         },
         [] { markColours(kDoc); }, "No text range.", false},
        {"VariablesUnmarked",
         [=](fake::Host& h) {
             // removeColourMarks takes no document, so the active one is planted, together with a
             // colour named red.
             h.ids[{0, 0, HP_ActiveDocument}] = kDoc;
             h.named[{kDoc, HO_Color, "red"}] = 60;
             variablesOfFormat(h, kFormat);
             textRanges(h);
         },
         [] { removeColourMarks(); }, "No text range."},
        {"ComponentsOfABook",
         [](fake::Host& h) {
             h.ids[{0, 0, HP_ActiveBook}] = kBook;
             linkInCycle(h, {0, kBook, HP_FirstComponent}, kBook, HP_NextComponent, kCycled, 2);
             for (ObjectId c : kCycled) h.strings[{kBook, c, HP_Name}] = "c.hdoc";
         },
         [] { processBookComponents({}); },
         "Please open a document before invoking this command."},
    };
}

class CycledWalk : public ::testing::TestWithParam<WalkCase> {};

// Each case gets its own host, but clientState and HostErrorNumber are globals shared by all of
// them, so both are set before the run. A walk that missed its cycle would hang here, not fail an
// expectation.
TEST_P(CycledWalk, EndsWithItsFailure) {
    const WalkCase& c = GetParam();
    fake::Host host;
    hostConnect(host.services());
    HostErrorNumber = 0;
    c.setUp(host);
    // Starts at 1 so that a 0 afterwards is the command's doing. The marking cases, with
    // endsCommand false, show their message and still leave the 1.
    clientState.continueFlag = 1;
    c.run();
    EXPECT_EQ(clientState.continueFlag, c.endsCommand ? 0 : 1);
    if (c.message) {
        ASSERT_FALSE(host.alerts.empty());
        EXPECT_EQ(host.alerts.back().message, c.message);
    }
    // Each object of the cycle is asked about only a few times.
    EXPECT_LT(host.log.size(), 400u);
    // The host is a local of this test, so the connection to it ends before it goes out of scope.
    hostConnect(nullptr);
    HostErrorNumber = 0;
}

INSTANTIATE_TEST_SUITE_P(Walks, CycledWalk, ::testing::ValuesIn(walkCases()),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                             // gtest accepts only letters, digits and underscores here and needs
                             // each name to be unique, which limits what a new case may be called.
                             return std::string(info.param.name);
                         });

}  // namespace
