/*
 * Exercises the way to a list document: picking a file, opening it with adjusted parameters,
 * checking its tables, then keeping it for its kind or closing it again. A list remembered for the
 * wanted kind cuts this short as long as its name can be read. The replaced host services take
 * their answers from rec and note there what they were given, while the fake host's log shows the
 * order of the calls. Tests read host.nextId before the call to learn the id the opened document
 * will get, so its tables can be laid out in advance.
 */
#include "varlist/open_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "list_fixture.h"
#include "varlist/format.h"

namespace {

using Strings = std::vector<std::string>;

// The active document the commands pass as their target; never the chosen list here.
constexpr VsObjectId kTarget = 999;

// What the replaced services saw and answer.
struct OpenRecord {
    std::vector<std::pair<int32_t, int32_t>> params;  // code, int value of each entry passed
    // Runs parallel to params: kinds[i] is the value kind of params[i].
    std::vector<int32_t> kinds;
    std::string path;
    std::set<int32_t> statusBits;  // the bits the return list answers as set
    bool openFails = false;
    struct Chooser {
        std::string title, directory, initial, help;
        // Starts at a value the chooser is not expected to be given, so a recorded 0 must come
        // from a call.
        int32_t mode = -1;
    } chooser;
    const char* chosen = "lists/a.hdoc";  // null: the user cancels
};
// Global because the service functions carry no context of their own; SetUp replaces it before
// each test.
OpenRecord rec;

int32_t VS_CALL openDefaults(const VsHostServices*, VsPropertyList** out) {
    fake::Host& h = *fake::Host::current;
    h.log.push_back("getOpenDefaults()");
    *out = h.newPropertyList(OPEN_DefaultsCount);
    for (int i = 0; i < OPEN_DefaultsCount; ++i) {
        VsPropVal& v = (*out)->val[i];
        v.prop = OPEN_DefaultsOrder[i];
        // These four codes hold strings. The test of the parameters checks that they still do when
        // the list reaches open.
        bool text = v.prop == 31 || v.prop == 34 || v.prop == 38 || v.prop == 39;
        v.value.kind = text ? VS_VAL_STRING : VS_VAL_INT;
        // Values that differ from what the code under test writes make an overwrite visible: 35
        // goes from 12 to 2, while 16 has to stay at 12. Codes not named here keep the value of a
        // new list.
        static const std::map<int32_t, int32_t> defaults = {{5, 1},  {16, 12}, {17, 5}, {21, 5},
                                                            {26, 1}, {35, 12}, {36, 12}};
        auto it = defaults.find(v.prop);
        if (!text && it != defaults.end()) v.value.ival = it->second;
    }
    return 0;
}

int32_t VS_CALL openRecording(const VsHostServices*, const char* path, const VsPropertyList* params,
                              VsPropertyList** back, VsObjectId* out) {
    fake::Host& h = *fake::Host::current;
    h.log.push_back(std::string("open(") + path + ")");
    rec.path = path;
    // The entries are copied during the call, as the list belongs to the caller and may be gone
    // when the test looks.
    for (uint32_t i = 0; i < params->len; ++i) {
        rec.params.emplace_back(params->val[i].prop, params->val[i].value.ival);
        rec.kinds.push_back(params->val[i].value.kind);
    }
    *back = h.newPropertyList(1);
    // The return list has been handed out by now, so the caller holds one to give back after a
    // failed open too. out is left unwritten.
    if (rec.openFails) return -43;
    *out = h.nextId++;
    return 0;
}

// Answers for one bit per call, and the call itself succeeds whether the bit is set or not.
int32_t VS_CALL statusOf(const VsHostServices*, const VsPropertyList*, int32_t bit, int32_t* out) {
    *out = rec.statusBits.count(bit) ? 1 : 0;
    return 0;
}

int32_t VS_CALL chooser(const VsHostServices*, const char* title, const char* directory,
                        const char* initial, int32_t mode, const char* help, char** path,
                        int32_t* answer) {
    fake::Host& h = *fake::Host::current;
    h.log.push_back(std::string("chooseFile(") + title + ")");
    // The members of Chooser are filled in their declared order, with help before mode, unlike the
    // parameters of this function.
    rec.chooser = {title, directory, initial, help, mode};
    // A cancel is no error: the call returns 0, answer is 1 and path is not written. Code that
    // looked only at the return value would go on without a path.
    if (!rec.chosen) {
        *answer = 1;
        return 0;
    }
    *path = h.newString(rec.chosen);
    *answer = 0;
    return 0;
}

class OpenList : public ListFixture {
  protected:
    void SetUp() override {
        ListFixture::SetUp();
        // Also puts back the defaults: a file is chosen, opening succeeds and no status bit is
        // set.
        rec = OpenRecord{};
        services().getOpenDefaults = openDefaults;
        services().open = openRecording;
        services().checkStatus = statusOf;
        services().chooseFile = chooser;
    }

    // Counts log lines by their beginning, so "getId" covers lookups of whatever object and
    // property.
    int count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(host.log.begin(), host.log.end(), [&](auto& line) {
            return line.rfind(prefix, 0) == 0;
        }));
    }
    // A line that is absent gives the size of the log, which is larger than any real index. In a
    // "less than" check a missing first line therefore fails, but a missing second line passes and
    // needs a check of its own.
    size_t indexOf(const std::string& line) const {
        return std::find(host.log.begin(), host.log.end(), line) - host.log.begin();
    }
};

TEST_F(OpenList, OverwritesTheSeventeenOpenParametersInTheirOrder) {
    VsObjectId doc = openListFile("lists/a.hdoc");
    EXPECT_NE(doc, 0u);
    EXPECT_EQ(rec.path, "lists/a.hdoc");
    EXPECT_EQ(clientState.continueFlag, 1);

    // Code and new value, in the order in which the parameters are looked up. The order is
    // compared as well as the values.
    const std::vector<std::pair<int32_t, int32_t>> overwritten = {
        {5, 1},  {24, 4}, {20, 4}, {23, 4}, {28, 4}, {22, 4}, {25, 4}, {19, 4}, {35, 2},
        {36, 2}, {15, 4}, {14, 0}, {2, 0},  {32, 4}, {17, 4}, {21, 4}, {40, 4}};
    // The code starts after the 13 characters of "getPropIndex(", and stoi stops at the first
    // character that is not a digit.
    std::vector<int32_t> lookups;
    for (const std::string& line : host.log)
        if (line.rfind("getPropIndex(", 0) == 0) lookups.push_back(std::stoi(line.substr(13)));
    std::vector<int32_t> order;
    for (auto& [code, value] : overwritten) order.push_back(code);
    EXPECT_EQ(lookups, order);

    // Every other entry keeps its default, the string entries their kind.
    const std::map<int32_t, int32_t> defaults = {{5, 1},  {16, 12}, {17, 5}, {21, 5},
                                                 {26, 1}, {35, 12}, {36, 12}};
    ASSERT_EQ(rec.params.size(), static_cast<size_t>(OPEN_DefaultsCount));
    for (size_t i = 0; i < rec.params.size(); ++i) {
        auto [code, value] = rec.params[i];
        EXPECT_EQ(code, OPEN_DefaultsOrder[i]);
        // The lambda takes a copy under a new name because C++17 does not let a lambda capture a
        // structured binding directly.
        auto over = std::find_if(overwritten.begin(), overwritten.end(),
                                 [wanted = code](auto& p) { return p.first == wanted; });
        // An overwritten value wins over a default, and a code in neither table must be 0. So 17
        // becomes 4 although its default is 5, 26 stays 1, and 2 is expected as 0 because it was
        // written so.
        int32_t expected = over != overwritten.end() ? over->second
                           : defaults.count(code)    ? defaults.at(code)
                                                     : 0;
        EXPECT_EQ(value, expected) << "open parameter " << code;
        bool text = code == 31 || code == 34 || code == 38 || code == 39;
        EXPECT_EQ(rec.kinds[i], text ? VS_VAL_STRING : VS_VAL_INT) << "open parameter " << code;
    }
}

struct StatusCase {
    const char* name;
    std::set<int32_t> bits;
    Strings console;
};

class OpenStatus : public OpenList, public ::testing::WithParamInterface<StatusCase> {};

// A file missing inside the list does not stop the command: the document is returned, the flag
// stays 1 and no alert comes up.
TEST_P(OpenStatus, MissingFilesAreConsoleNoticesOnly) {
    rec.statusBits = GetParam().bits;
    EXPECT_NE(openListFile("lists/a.hdoc"), 0u);
    EXPECT_EQ(host.console, GetParam().console);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(clientState.continueFlag, 1);
}

// "None" sets the bits on both sides of 47 and 50, so a test of a neighbouring bit would produce a
// notice and fail. In "Both" the graphics notice comes first.
INSTANTIATE_TEST_SUITE_P(
    Bits, OpenStatus,
    ::testing::Values(
        StatusCase{"None", {46, 48, 49, 51}, {}},
        StatusCase{
            "Graphics", {47}, {"This file contains graphic files that could not be found.\n"}},
        StatusCase{
            "Text", {50}, {"This file contains imported text files that could not be found.\n"}},
        StatusCase{"Both",
                   {47, 50},
                   {"This file contains graphic files that could not be found.\n",
                    "This file contains imported text files that could not be found.\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenList, AFileTheHostCannotOpen) {
    rec.openFails = true;
    EXPECT_EQ(openListFile("lists/a.hdoc"), 0u);
    EXPECT_EQ(messages(), Strings{"Cancelled, file is not defined."});
    EXPECT_EQ(clientState.continueFlag, 0);
    // Without a document the return list is not examined, so the user gets the one alert and no
    // notices.
    EXPECT_EQ(count("checkStatus"), 0);
}

TEST_F(OpenList, TheChooserIsAskedWithItsFixedArguments) {
    EXPECT_EQ(chooseListFile(), std::optional<std::string>("lists/a.hdoc"));
    EXPECT_EQ(rec.chooser.title, "Choose a Variabl file");
    EXPECT_EQ(rec.chooser.directory, "");
    EXPECT_EQ(rec.chooser.initial, "*.hdoc");
    EXPECT_EQ(rec.chooser.mode, 0);
    EXPECT_EQ(rec.chooser.help, "");
    // From here on the user cancels. The answer is then nullopt, with a message and the flag at 0.
    rec.chosen = nullptr;
    EXPECT_EQ(chooseListFile(), std::nullopt);
    EXPECT_EQ(messages(), Strings{"Cancelled, file is not variable document open."});
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(OpenList, TheRememberedListIsUsedWhileItsNameReadsNonEmpty) {
    // Slot 0 belongs to ListKind::Tran and slot 1 to ListKind::NoTran.
    clientState.listDocByKind[0] = 5;
    host.strings[{0, 5, HP_Name}] = "a.hdoc";
    // Starts at 0 so that the 1 checked below must have been set by the call.
    clientState.continueFlag = 0;
    EXPECT_EQ(openListDocument(ListKind::Tran, kTarget), 5u);
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_EQ(count("chooseFile"), 0);
    EXPECT_EQ(count("getId"), 0);  // no table check on this road

    // The name is now empty, so the chooser is asked. The document it leads to has no tables and
    // is refused; only the number of chooser calls matters here and in the next step, and the
    // count runs on from 1 to 2.
    host.strings[{0, 5, HP_Name}] = "";  // closed in the meantime
    openListDocument(ListKind::Tran, kTarget);
    EXPECT_EQ(count("chooseFile"), 1);

    host.strings.erase({0, 5, HP_Name});
    host.errors[{0, 5, HP_Name}] = -3;  // its id no longer answers
    openListDocument(ListKind::Tran, kTarget);
    EXPECT_EQ(count("chooseFile"), 2);
}

TEST_F(OpenList, AnAcceptedListIsRememberedForItsKindOnly) {
    clientState.listDocByKind[0] = 5;
    host.strings[{0, 5, HP_Name}] = "a.hdoc";
    // openRecording hands out nextId, so this is the id of the document about to be opened. It
    // must be read before the call, which moves the counter on.
    VsObjectId doc = host.nextId;
    addTable(doc, 100, 0, "No trans", {});
    EXPECT_EQ(openListDocument(ListKind::NoTran, kTarget), doc);
    EXPECT_EQ(clientState.listDocByKind[1], doc);
    // The other kind's list is neither used for this request nor replaced by it.
    EXPECT_EQ(clientState.listDocByKind[0], 5u);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(host.closed.empty());
}

TEST_F(OpenList, AListOfTheOtherKindIsClosedAgain) {
    VsObjectId doc = host.nextId;
    // The title "No trans" makes this a list of the kind NoTran, while Tran is asked for below.
    addTable(doc, 100, 0, "No trans", {});
    EXPECT_EQ(openListDocument(ListKind::Tran, kTarget), 0u);
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_EQ(clientState.listDocByKind[0], 0u);
    // Without flags: should the host hold changes to it after all, they stay.
    EXPECT_EQ(host.closed, (std::vector<std::pair<VsObjectId, int32_t>>{{doc, 0}}));
    EXPECT_EQ(messages(), Strings{"Cancelled, file is not target variable document."});
    std::string closing = "close(" + std::to_string(doc) + ",0)";
    // The document is closed before the alert appears. The message itself is checked above, since
    // indexOf would let a missing alert pass here.
    EXPECT_LT(indexOf(closing),
              indexOf("alert(3,Cancelled, file is not target variable document.)"));
}

int closesRefused = 0;  // so many closes fail before the host carries one out

int32_t VS_CALL refusingCloses(const VsHostServices* s, VsObjectId obj, int32_t flags) {
    if (closesRefused > 0) {
        --closesRefused;
        fake::Host::current->log.push_back("refused close");
        return -1;
    }
    // Goes to the fake's own table. The fixture's copy has this function in its close slot, so
    // calling through the copy would never end.
    return fake::Host::current->services()->close(s, obj, flags);
}

// A close of the refused list that the host does not carry out is asked for once more, and only
// once: the list is closed when the host takes the second, and the command ends as refused either
// way.
TEST_F(OpenList, ARefusedListWhoseCloseFailsIsClosedOnTheSecondAsking) {
    services().close = refusingCloses;
    // With 1 the second asking succeeds and the document is closed. With 2 both askings fail and
    // host.closed stays empty, which also rules out a third one, as that would have been carried
    // out.
    for (int refused : {1, 2}) {
        SCOPED_TRACE(refused);
        resetClientState();
        host.closed.clear();
        host.alerts.clear();
        closesRefused = refused;
        // Read anew in each pass, because the open in the pass before used up an id.
        VsObjectId doc = host.nextId;
        addTable(doc, 100, 0, "No trans", {});
        EXPECT_EQ(openListDocument(ListKind::Tran, kTarget), 0u);
        EXPECT_EQ(closesRefused, 0) << "each refusal is met";
        using Closes = std::vector<std::pair<VsObjectId, int32_t>>;
        EXPECT_EQ(host.closed, (refused == 1 ? Closes{{doc, 0}} : Closes{}));
        EXPECT_EQ(clientState.continueFlag, 0);
        EXPECT_EQ(clientState.listDocByKind[0], 0u);
        EXPECT_EQ(messages(), Strings{"Cancelled, file is not target variable document."});
    }
}

// The host answers a file that is open already by its document: one the user had open before the
// command is refused, but never closed.
TEST_F(OpenList, ADocumentOpenBeforeTheCommandIsNotClosedWhenRefused) {
    struct Case {
        const char* what;
        int slot;  // the list slot that holds the chosen document; -1: none
        bool isTarget;
    };
    // The three ways in which the chosen file can turn out to be a document known before the
    // command. In the last one the slot of the wanted kind holds it, but no name is set for it, so
    // the remembered list is passed over and the chooser leads back to the same id.
    for (const Case& c :
         {Case{"the target itself", -1, true}, Case{"the list kept for the other kind", 1, false},
          Case{"the kept list of the kind, reopened after its name failed", 0, false}}) {
        SCOPED_TRACE(c.what);
        resetClientState();
        host.closed.clear();
        VsObjectId doc = host.nextId;
        // A title that fits neither kind, so the document is refused in all three cases and only
        // the closing is in question.
        addTable(doc, 100, 0, "Other", {});
        if (c.slot >= 0) clientState.listDocByKind[c.slot] = doc;
        EXPECT_EQ(openListDocument(ListKind::Tran, c.isTarget ? doc : kTarget), 0u);
        EXPECT_TRUE(host.closed.empty());
        EXPECT_EQ(clientState.continueFlag, 0);
        // The alerts are not cleared between the cases, so only the latest one is looked at.
        EXPECT_EQ(messages().back(), "Cancelled, file is not target variable document.");
    }
}

TEST_F(OpenList, AListWithoutTablesForAKindGivesBothMessages) {
    EXPECT_EQ(openListDocument(ListKind::NoTran, kTarget), 0u);
    // The first message comes from the search for a table, the second from the refusal that
    // follows. The document was opened by this command and is therefore closed.
    EXPECT_EQ(messages(),
              (Strings{"No table! ", "Cancelled, file is not target variable document."}));
    EXPECT_EQ(host.closed.size(), 1u);
}

TEST_F(OpenList, AnyListTablePrefersVariableListAndLeavesTheDocumentOpen) {
    addTable(kList, 100, 0, "No trans", {});
    // The second table in the chain, so finding 110 shows that the title decides and not the
    // position.
    addTable(kList, 110, 100, "Variable list", {});
    ListTable t = findAnyListTable(kList);
    EXPECT_EQ(t.table, 110u);
    EXPECT_EQ(t.kind, ListKind::Tran);

    addTable(kTarget, 200, 0, "No trans", {});
    t = findAnyListTable(kTarget);
    EXPECT_EQ(t.table, 200u);
    EXPECT_EQ(t.kind, ListKind::NoTran);
    // The search for "Variable list" fails in kTarget without a word: a document that has tables,
    // only none with that title, gives no "No table! ".
    EXPECT_TRUE(messages().empty());

    // Document 3 has no tables, so the search for either kind reports "No table! " before the
    // final message. Unlike openListDocument, this function closes nothing when it fails.
    t = findAnyListTable(3);  // no table at all
    EXPECT_EQ(t.table, 0u);
    EXPECT_EQ(messages(), (Strings{"No table! ", "No table! ", "dont variable table open."}));
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_TRUE(host.closed.empty());
}

}  // namespace
