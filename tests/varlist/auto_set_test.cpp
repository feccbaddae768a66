#include "apply/auto_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>

#include "list_fixture.h"

namespace {

using Strings = std::vector<std::string>;

constexpr VsObjectId kTable = 100;
constexpr VsObjectId kFirstPgf = 10;

// The definitions searched for, in order; the find answers nothing unless a hit is queued.
Strings searched;
// Drives find and the dialog together: while an item is queued the find reports a hit, and the
// dialog takes that item. An empty queue makes every search a miss.
std::deque<int> dialogEvents;
bool refuseNewFormats = false;

// Notes each string given for property 1. A miss returns -95 with an empty range; a hit is offsets
// 4 to 8 of the paragraph where the search started.
int32_t VS_CALL recordingFind(const VsHostServices*, VsObjectId, const VsTextLoc* start,
                              const VsPropertyList* params, VsTextRange* out) {
    for (uint32_t i = 0; i < params->len; ++i)
        if (params->val[i].prop == 1 && params->val[i].value.sval)
            searched.emplace_back(params->val[i].value.sval);
    *out = VsTextRange{};
    if (dialogEvents.empty()) return -95;
    *out = {{start->obj, 4}, {start->obj, 8}};
    return 0;
}

// Stands in for the user: it stores the next queued item as the last one pressed and returns at
// once. Taking it off the queue also lets a later find miss, so a search can't go on forever.
int32_t VS_CALL deliveringModal(const VsHostServices*, int32_t, VsObjectId) {
    if (!dialogEvents.empty()) {
        clientState.lastDialogItem = dialogEvents.front();
        dialogEvents.pop_front();
    }
    return 0;
}

// The fixture's slot points here, so the call is passed on through the fake host's own table;
// going through the replaced slot would end up here again.
int32_t VS_CALL refusingNewNamedObject(const VsHostServices* s, VsObjectId doc, int32_t type,
                                       const char* name, VsObjectId* out) {
    if (refuseNewFormats) return -43;
    return fake::Host::current->services()->newNamedObject(s, doc, type, name, out);
}

// The members are public because the lambdas in the failure cases work on the fixture from
// outside.
class AutoSet : public ListFixture {
  public:
    void SetUp() override {
        // The base set-up comes first, so that the slots replaced below are not overwritten by it.
        ListFixture::SetUp();
        searched.clear();
        dialogEvents.clear();
        refuseNewFormats = false;
        services().find = recordingFind;
        services().modalDialog = deliveringModal;
        services().newNamedObject = refusingNewNamedObject;
        host.ids[{0, 0, HP_ActiveDocument}] = kTarget;
        host.ids[{0, kTarget, HP_FirstPgf}] = kFirstPgf;
        // The remembered Tran list.
        clientState.listDocByKind[0] = kList;
        host.strings[{0, kList, HP_Name}] = "list.hdoc";
    }

    // The list table: a heading line, then these rows (ids 300, 310, ...).
    void table(const std::vector<std::vector<const char*>>& rows) {
        // The heading has row id 200 and three columns: mark, name and definition. Without data
        // rows the table still has its heading, which is what the NoDataRow case relies on.
        std::vector<VsObjectId> ids = {addRow(kList, 200, {"Set", "Variable name", "English"})};
        for (size_t i = 0; i < rows.size(); ++i)
            ids.push_back(addRow(kList, 300 + 10 * static_cast<VsObjectId>(i), rows[i]));
        addTable(kList, kTable, 0, "Variable list", ids);
    }

    // Looks up with find because operator[] would add an entry for a missing name, and the tests
    // also read host.named as their result. 0 means there is no such format.
    VsObjectId format(const std::string& name) {
        auto it = host.named.find({kTarget, HO_VarFmt, name});
        return it == host.named.end() ? 0 : it->second;
    }
    std::string definition(VsObjectId fmt) {
        auto it = host.strings.find({kTarget, fmt, HP_Definition});
        return it == host.strings.end() ? "<none>" : it->second;
    }
    // A line that was not logged gives the log's size, one past the last index.
    size_t indexOf(const std::string& line) const {
        return std::find(host.log.begin(), host.log.end(), line) - host.log.begin();
    }
};

// Alpha already exists, so its old definition is kept and searched for instead of "New alpha".
// Beta is marked "No" and gets neither a format nor a search. No event is queued, so each search
// misses and the run ends with flag 1.
TEST_F(AutoSet, MarkedRowsInTableOrderExistingFormatsKeepTheirDefinition) {
    host.named[{kTarget, HO_VarFmt, "Alpha"}] = 50;
    host.strings[{kTarget, 50, HP_Definition}] = "Old alpha";
    table({{"Yes", "Alpha", "New alpha"}, {"No", "Beta", "Beta"}, {"Yes", "Gamma", "Gamma text"}});
    autoSetFromList(0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(clientState.continueFlag, 1);
    EXPECT_EQ(searched, (Strings{"Old alpha", "Gamma text"}));
    EXPECT_EQ(definition(50), "Old alpha");
    EXPECT_EQ(definition(format("Gamma")), "Gamma text");
    EXPECT_EQ(format("Beta"), 0u);
    // The target is marked before the list table is read.
    size_t a = indexOf("setInt(0,2,32,1)"), b = indexOf("setInt(0,2,388,1)");
    EXPECT_LT(a, b);
    EXPECT_LT(b, indexOf("getId(0,1,120)"));
}

// The queued 8 makes Alpha's search a hit and is then delivered as the pressed item. The flag
// becomes 2 without a message, and Beta's format is never created.
TEST_F(AutoSet, CancelInTheDialogStopsBeforeTheNextRow) {
    table({{"Yes", "Alpha", "A"}, {"Yes", "Beta", "B"}});
    dialogEvents = {8};
    autoSetFromList(0);
    EXPECT_EQ(clientState.continueFlag, 2);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(format("Beta"), 0u);
}

// One failing run: arrange changes the prepared host just before the call, and the rest is what
// must be left afterwards.
struct FailureCase {
    const char* name;
    std::function<void(AutoSet&)> arrange;
    Strings messages;
    Strings formatsAfter;  // name=definition of the target's formats afterwards
};

class AutoSetFailure : public AutoSet, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AutoSetFailure, ShowsItsMessagesInOrderAndKeepsWhatWasDone) {
    GetParam().arrange(*this);
    autoSetFromList(0);
    EXPECT_EQ(messages(), GetParam().messages);
    EXPECT_EQ(clientState.continueFlag, 0);
    Strings formats;
    for (auto& [key, id] : host.named) {
        bool deleted = std::count(host.deleted.begin(), host.deleted.end(),
                                  std::pair<VsObjectId, VsObjectId>{kTarget, id}) > 0;
        if (std::get<0>(key) == kTarget && std::get<1>(key) == HO_VarFmt && !deleted)
            formats.push_back(std::get<2>(key) + "=" + definition(id));
    }
    EXPECT_EQ(formats, GetParam().formatsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AutoSetFailure,
    ::testing::Values(
        FailureCase{"NoActiveDocument",
                    [](AutoSet& t) {
                        t.host.ids.erase({0, 0, HP_ActiveDocument});
                    },
                    {"Please open a document before invoking this command."},
                    {}},
        FailureCase{"ListIsTheTarget",
                    [](AutoSet&) {
                        clientState.listDocByKind[0] = AutoSet::kTarget;
                        fake::Host::current->strings[{0, AutoSet::kTarget, HP_Name}] = "t.hdoc";
                    },
                    {"Plsease select document file."},
                    {}},
        FailureCase{"TableGone", [](AutoSet&) {}, {"No table! ", "dont variable table open."}, {}},
        FailureCase{"NoHeadingLine",
                    [](AutoSet& t) { t.addTable(AutoSet::kList, kTable, 0, "Variable list", {}); },
                    {"No row! "},
                    {}},
        FailureCase{"HeadingLineWithoutCells",
                    [](AutoSet& t) {
                        t.addTable(AutoSet::kList, kTable, 0, "Variable list", {200, 300});
                    },
                    {"No cell! ", "Not get location "},
                    {}},
        FailureCase{"NoDataRow", [](AutoSet& t) { t.table({}); }, {"No row! "}, {}},
        FailureCase{"DataRowWithoutCells",
                    [](AutoSet& t) {
                        t.table({{"Yes", "Alpha", "A"}});
                        t.host.ids[{AutoSet::kList, 300, HP_NextRow}] = 400;  // no cells
                    },
                    {"No cell! "},
                    {"Alpha=A"}},
        FailureCase{"OnlyAMark",
                    [](AutoSet& t) { t.table({{"Yes"}}); },
                    {"No cell ! ", "Not create variable format! "},
                    {}},
        FailureCase{"EmptyName",
                    [](AutoSet& t) {
                        t.table({{"Yes", "", "A"}});
                    },
                    {"Not get paragraph text ! ", "Not create variable format! "},
                    {}},
        FailureCase{"HostRefusesTheFormat",
                    [](AutoSet& t) {
                        refuseNewFormats = true;
                        t.table({{"Yes", "Alpha", "A"}});
                    },
                    {"Not create VariableFormat ! ", "Not create variable format! "},
                    {}},
        FailureCase{"NoDefinitionCell",
                    [](AutoSet& t) {
                        t.table({{"Yes", "Alpha"}});
                    },
                    {"Not cell ! ", "Not create variable format! "},
                    {}},
        FailureCase{"EmptyDefinition",
                    [](AutoSet& t) {
                        t.table({{"Yes", "Alpha", ""}, {"Yes", "Beta", "B"}});
                    },
                    {"Not get paragraph text ! ", "Not create variable format! "},
                    {}},
        // A format is made only with its definition: one the host will not take leaves none.
        FailureCase{"HostRefusesTheDefinition",
                    [](AutoSet& t) {
                        t.services().setString = [](const VsHostServices*, VsObjectId,
                                                    VsObjectId, int32_t prop,
                                                    const char*) -> int32_t {
                            return prop == HP_Definition ? -43 : 0;
                        };
                        t.table({{"Yes", "Alpha", "A"}});
                    },
                    {"Not create VariableFormat ! ", "Not create variable format! "},
                    {}},
        FailureCase{"FailureInTheDialog",
                    [](AutoSet& t) {
                        t.host.ids.erase({0, AutoSet::kTarget, HP_FirstPgf});
                        t.table({{"Yes", "Alpha", "A"}, {"Yes", "Beta", "B"}});
                    },
                    {"Not first text range ! ", "Not Find! "},
                    {"Alpha=A"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
