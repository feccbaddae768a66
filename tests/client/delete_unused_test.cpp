// Deleting unused variable formats, alone and as command 9.
#include "apply/delete_unused.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/commands.h"
#include "client/host/services.h"
#include "client/state.h"
#include "fake_host.h"

namespace {

constexpr ObjectId kDoc = 5;

// Any non-zero value of system marks a system format; the tests use 7 as well as 1.
struct Format {
    ObjectId id;
    int system;  // property 1049
};

// A document's chains of variable formats and variables in the fake host; deleting a format
// closes up its chain as a host does.
class FormatsDoc {
  public:
    // The callback keeps a pointer to this object, so the object must stay where it is and must
    // exist whenever the host is asked to delete something.
    explicit FormatsDoc(fake::Host& host) : host_(host) {
        host_.onDelete = [this](VsObjectId doc, VsObjectId obj) { return remove(doc, obj); };
    }

    // This replaces the earlier list. An empty list is valid and leaves the document with 0 as its
    // first format.
    void formats(const std::vector<Format>& list) {
        order_.clear();
        for (const Format& f : list) {
            order_.push_back(f.id);
            host_.ints[fake::Key(kDoc, f.id, HP_IsSystemFmt)] = f.system;
        }
        link();
    }

    // One variable per entry, in document order, each of that format.
    void variables(const std::vector<ObjectId>& formatOfEach) {
        // The first variable hangs on the document and each later one on its predecessor. For {12,
        // 13} that gives variable 500 of format 12, followed by 501 of format 13. Earlier links
        // are not removed, so call this once per host: a shorter second list would still run on
        // into the old chain.
        ObjectId previous = 0;
        for (std::size_t i = 0; i < formatOfEach.size(); ++i) {
            ObjectId var = 500 + static_cast<ObjectId>(i);
            if (previous)
                host_.ids[fake::Key(kDoc, previous, HP_NextVar)] = var;
            else
                host_.ids[fake::Key(0, kDoc, HP_FirstVar)] = var;
            host_.ids[fake::Key(kDoc, var, HP_VarFmt)] = formatOfEach[i];
            previous = var;
        }
    }

    // The formats as the host now lists them.
    std::vector<ObjectId> listed() const {
        std::vector<ObjectId> out;
        // Reading the map directly adds nothing to the host's log, which some tests count. A
        // missing entry reads as 0, the end of the chain.
        auto get = [&](const fake::Key& k) {
            auto it = host_.ids.find(k);
            return it == host_.ids.end() ? ObjectId{0} : it->second;
        };
        // It follows the host's links and not order_, so the result is what a caller of the host
        // would see.
        for (ObjectId f = get({0, kDoc, HP_FirstVarFmt}); f; f = get({kDoc, f, HP_NextVarFmt}))
            out.push_back(f);
        return out;
    }

    std::vector<ObjectId> refuse;      // deletions of these fail
    std::vector<ObjectId> refuseOnce;  // the first deletion of each of these fails

  private:
    // The whole chain is rebuilt from order_ after every change. The last format points to 0,
    // which ends a walk.
    void link() {
        host_.ids[fake::Key(0, kDoc, HP_FirstVarFmt)] = order_.empty() ? 0 : order_.front();
        for (std::size_t i = 0; i < order_.size(); ++i)
            host_.ids[fake::Key(kDoc, order_[i], HP_NextVarFmt)] =
                i + 1 < order_.size() ? order_[i + 1] : 0;
    }

    int32_t remove(VsObjectId doc, VsObjectId obj) {
        if (doc != kDoc) return -2;
        if (std::count(refuse.begin(), refuse.end(), obj)) return -17;
        if (auto once = std::find(refuseOnce.begin(), refuseOnce.end(), obj);
            once != refuseOnce.end()) {
            refuseOnce.erase(once);
            return -17;
        }
        auto it = std::find(order_.begin(), order_.end(), obj);
        if (it == order_.end()) return -3;
        order_.erase(it);
        host_.ids.erase(fake::Key(kDoc, obj, HP_NextVarFmt));
        link();
        return 0;
    }

    fake::Host& host_;
    std::vector<ObjectId> order_;
};

class DeleteUnusedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostConnect(host.services());
        resetClientState();
    }
    void TearDown() override { hostConnect(nullptr); }

    // The ids come in the order of deletion, and a refused deletion is not among them.
    std::vector<ObjectId> deletedIds() const {
        std::vector<ObjectId> ids;
        for (auto [doc, obj] : host.deleted) ids.push_back(obj);
        return ids;
    }

    fake::Host host;
    // This must be declared after host, since members are built in that order and this one
    // installs its callback in the host.
    FormatsDoc doc{host};
};

// No first format counts as a failure, not as a finished job: a note is shown and the flag goes to
// 0.
TEST_F(DeleteUnusedTest, ADocumentWithoutFormats) {
    doc.formats({});
    doc.variables({});
    deleteUnusedVarFmts(kDoc);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].message, "Not varfmtId");
    EXPECT_EQ(host.alerts[0].kind, ALERT_Note);
    EXPECT_EQ(clientState.continueFlag, 0);
    EXPECT_TRUE(host.deleted.empty());
}

// The kept formats are listed in document order, because they are compared with the chain as it
// stands afterwards.
struct Case {
    const char* name;
    std::vector<Format> formats;
    std::vector<ObjectId> variables;  // the format of each variable
    std::vector<ObjectId> kept;
};

TEST_F(DeleteUnusedTest, WhichFormatsGo) {
    // The cases put the unused formats at the head, in the middle and at the end of the chain. In
    // "two unused in a row" the walk has to get from 12 to 13 although 12 has just gone. In
    // "system formats stay", 11 and 13 are used by no variable but survive, while 12 goes.
    const Case cases[] = {
        {"unused first", {{11, 0}, {12, 0}, {13, 0}}, {12, 13}, {12, 13}},
        {"two unused in a row", {{11, 0}, {12, 0}, {13, 0}, {14, 0}}, {11, 14}, {11, 14}},
        {"unused after used ones", {{11, 0}, {12, 0}, {13, 0}}, {11, 12, 11}, {11, 12}},
        {"all unused", {{11, 0}, {12, 0}}, {}, {}},
        {"used once, by the last variable", {{11, 0}, {12, 0}}, {12, 12, 12, 11}, {11, 12}},
        {"system formats stay", {{11, 1}, {12, 0}, {13, 7}, {14, 0}}, {14}, {11, 13, 14}},
        {"a variable of a system format keeps nothing else", {{11, 1}, {12, 0}}, {11}, {11}},
        {"all used", {{11, 0}, {12, 0}, {13, 1}}, {13, 12, 11}, {11, 12, 13}},
    };
    for (const Case& c : cases) {
        fake::Host fresh;
        hostConnect(fresh.services());
        // It is declared after the host, so it is destroyed first and never refers to a host that
        // is gone.
        FormatsDoc d(fresh);
        d.formats(c.formats);
        d.variables(c.variables);
        clientState.continueFlag = 1;
        deleteUnusedVarFmts(kDoc);
        EXPECT_EQ(d.listed(), c.kept) << c.name;
        EXPECT_EQ(clientState.continueFlag, 1) << c.name;
        EXPECT_TRUE(fresh.alerts.empty()) << c.name;
    }
}

TEST_F(DeleteUnusedTest, TheFlagIsLeftAsItWas) {
    doc.formats({{11, 0}});
    doc.variables({});
    // A successful run does not write 1 into the flag, and a flag of 2 does not keep the deletion
    // from happening.
    clientState.continueFlag = 2;
    deleteUnusedVarFmts(kDoc);
    EXPECT_EQ(clientState.continueFlag, 2);
    EXPECT_EQ(deletedIds(), std::vector<ObjectId>{11});
}

// A deletion the host refuses is passed over, as a used format is: the walk goes on, and the
// command ends as done.
TEST_F(DeleteUnusedTest, AFailedDeletionIsPassedOver) {
    doc.formats({{11, 0}, {12, 0}, {13, 0}});
    doc.variables({});
    doc.refuse = {12};
    clientState.continueFlag = 1;
    deleteUnusedVarFmts(kDoc);
    EXPECT_EQ(deletedIds(), (std::vector<ObjectId>{11, 13}));
    EXPECT_EQ(doc.listed(), std::vector<ObjectId>{12});
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(clientState.continueFlag, 1);
}

// A refusal is asked again once: a deletion the host refuses only the first time is carried out.
TEST_F(DeleteUnusedTest, ADeletionRefusedOnceIsAskedAgain) {
    doc.formats({{11, 0}, {12, 0}, {13, 0}});
    doc.variables({});
    doc.refuseOnce = {12};
    clientState.continueFlag = 1;
    deleteUnusedVarFmts(kDoc);
    EXPECT_EQ(deletedIds(), (std::vector<ObjectId>{11, 12, 13}));
    EXPECT_TRUE(doc.listed().empty());
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(clientState.continueFlag, 1);
}

// A variable or a format that cannot be read is no proof that a format is unused.
TEST_F(DeleteUnusedTest, AFailedReadDeletesNothingMore) {
    doc.formats({{11, 0}, {12, 0}});
    doc.variables({12});
    // Format 11 looks unused, but the variable's format is unknown, so it could be 11. The run
    // fails before the first deletion.
    host.errors[{kDoc, 500, HP_VarFmt}] = -1;  // the one variable: is it of 11?
    deleteUnusedVarFmts(kDoc);
    EXPECT_TRUE(deletedIds().empty());
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].message, "Not varfmtId");
    EXPECT_EQ(clientState.continueFlag, 0);
}

TEST_F(DeleteUnusedTest, AFormatThatTurnsIntoASystemOneBeforeItsDeletionStays) {
    doc.formats({{11, 0}});
    doc.variables({});
    // The second look at property 1049 answers non-zero.
    int reads = 0;
    // The property is compared first, so other reads do not advance the counter. The first look
    // gets 0 and makes 11 a candidate; the second gets 1 and saves it.
    host.onGetInt = [&](const fake::Key& key) {
        return std::get<2>(key) == HP_IsSystemFmt && reads++ > 0 ? 1 : 0;
    };
    deleteUnusedVarFmts(kDoc);
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(host.deleted.empty());
}

// The variables are walked once, before the formats, whatever the number of formats: formats +
// variables calls, not formats x variables.
TEST_F(DeleteUnusedTest, TheVariablesAreWalkedOnceForEveryFormat) {
    doc.formats({{11, 0}, {12, 0}, {13, 0}, {14, 1}, {15, 0}});
    // Formats 12 and 15 are used, twice each, and 14 is a system format, so 11 and 13 go.
    doc.variables({15, 12, 15, 12});
    deleteUnusedVarFmts(kDoc);
    EXPECT_EQ(doc.listed(), (std::vector<ObjectId>{12, 14, 15}));
    // The comma in front and the bracket behind make the whole number match, so that a property is
    // not counted inside a longer one.
    auto reads = [&](int32_t prop) {
        return std::count_if(host.log.begin(), host.log.end(), [&](const std::string& l) {
            return l.find("," + std::to_string(prop) + ")") != std::string::npos;
        });
    };
    EXPECT_EQ(reads(HP_FirstVar), 1);
    // Four variables take four reads of the successor: three find another variable and the last
    // finds the end.
    EXPECT_EQ(reads(HP_NextVar), 4);
    EXPECT_EQ(reads(HP_VarFmt), 4);
    // The first format is read first (no format: nothing else is read), then the variables.
    ASSERT_GE(host.log.size(), 3u);
    EXPECT_EQ(host.log[0], "getId(0,5," + std::to_string(HP_FirstVarFmt) + ")");
    EXPECT_EQ(host.log[1], "getId(0,5," + std::to_string(HP_FirstVar) + ")");
}

// ---- Command 9 --------------------------------------------------------------------------------

TEST_F(DeleteUnusedTest, CommandNineWithoutADocument) {
    clientState.dialogId = 77;
    dispatchCommand(9);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].message, "Please open a document before invoking this command.");
    EXPECT_EQ(host.alerts[0].kind, ALERT_Note);
    EXPECT_EQ(clientState.continueFlag, 0);
    // Without a document the command stops before its close step, unlike a failure inside the
    // operation, which still closes the dialog. The id 77 therefore stays remembered.
    EXPECT_TRUE(host.closed.empty()) << "it ends before the dialog would be closed";
    EXPECT_EQ(clientState.dialogId, 77u);
}

TEST_F(DeleteUnusedTest, CommandNineOnTheActiveDocument) {
    host.ids[fake::Key(0, 0, HP_ActiveDocument)] = kDoc;
    doc.formats({{11, 0}, {12, 0}, {13, 1}});
    doc.variables({12});
    clientState.dialogId = 0;
    dispatchCommand(9);
    EXPECT_EQ(doc.listed(), (std::vector<ObjectId>{12, 13}));
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].message, "Processing ended.");
    EXPECT_EQ(host.alerts[0].kind, ALERT_Note);
    EXPECT_TRUE(host.closed.empty()) << "no dialog was open";
    // The active document is looked up before anything else is read from the host.
    EXPECT_EQ(host.log.front(), "getId(0,0,51)");
}

// Having nothing to delete is a normal end with the completion message, whereas having no formats
// at all is a failure.
TEST_F(DeleteUnusedTest, CommandNineWithEveryFormatUsedStillEnds) {
    host.ids[fake::Key(0, 0, HP_ActiveDocument)] = kDoc;
    doc.formats({{11, 0}, {12, 0}});
    doc.variables({11, 12});
    dispatchCommand(9);
    EXPECT_TRUE(host.deleted.empty());
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].message, "Processing ended.");
}

TEST_F(DeleteUnusedTest, CommandNineOnADocumentWithoutFormats) {
    host.ids[fake::Key(0, 0, HP_ActiveDocument)] = kDoc;
    doc.formats({});
    clientState.dialogId = 31;  // left by an earlier command
    dispatchCommand(9);
    ASSERT_EQ(host.alerts.size(), 1u) << "no completion after a failure";
    EXPECT_EQ(host.alerts[0].message, "Not varfmtId");
    EXPECT_EQ(clientState.continueFlag, 0);
    // The operation ran and failed with flag 0, which suppresses the completion message but not
    // the close. Dialog 31 is closed although this command did not open it.
    ASSERT_EQ(host.closed.size(), 1u) << "the dialog is closed after a failure too";
    EXPECT_EQ(host.closed[0], (std::pair<VsObjectId, int32_t>{31, 1}));
    EXPECT_EQ(clientState.dialogId, 0u);
}

}  // namespace
