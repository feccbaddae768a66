#include "varlist/open_list.h"

#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/read_list.h"

namespace {

// Overwritten on top of the host's defaults, in this order.
constexpr std::array<OpenParam, 17> kListOpenParams{{
    {5, 1},
    {24, 4},
    {20, 4},
    {23, 4},
    {28, 4},
    {22, 4},
    {25, 4},
    {19, 4},
    {35, 2},
    {36, 2},
    {15, 4},
    {14, 0},
    {2, 0},
    {32, 4},
    {17, 4},
    {21, 4},
    {40, 4},
}};

PropertyList listOpenParams() {
    return openDefaultsWith(kListOpenParams);
}

void fail(const std::string& message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

// Still open: its name reads non-empty.
bool stillOpen(ObjectId doc) {
    return doc != 0 && !hostGetString(0, doc, HP_Name).empty();
}

// Closing without flags: the host refuses to close a document with unsaved changes.
constexpr int32_t kCloseUnlessChanged = 0;

// The documents open in the host, read before the list is opened. The host answers an open file
// by the document that is open already; closing it would take it from the user, unsaved changes
// and all. nullopt when the host cannot tell them all: then no document counts as brought in.
std::optional<std::unordered_set<ObjectId>> openDocuments() {
    std::unordered_set<ObjectId> open;
    HostWalk walk;
    std::optional<ObjectId> doc = hostReadId(0, 0, HP_FirstOpenDoc);
    for (; doc && walk.more(*doc); doc = hostReadId(0, *doc, HP_NextOpenDoc)) open.insert(*doc);
    if (!doc || walk.stopped()) return std::nullopt;
    return open;
}

// A document the user had open before the command: one of the documents open before the list was
// opened, the target, or a list the plug-in keeps.
bool openBefore(ObjectId doc, ObjectId target,
                const std::optional<std::unordered_set<ObjectId>>& openedBefore) {
    const ObjectId* kept = clientState.listDocByKind;
    if (!openedBefore || openedBefore->count(doc)) return true;
    return doc == target || doc == kept[0] || doc == kept[1];
}

}  // namespace

std::optional<std::string> chooseListFile() {
    std::string path;
    if (hostChooseFile(path, "Choose a Variabl file", "", "*.hdoc", 0, "") == 0) return path;
    fail("Cancelled, file is not variable document open.");
    return std::nullopt;
}

ObjectId openListFile(std::string path) {
    PropertyList params = listOpenParams();
    PropertyList returned;
    ObjectId doc = hostOpen(path, params, returned);
    if (doc == 0) {
        fail("Cancelled, file is not defined.");
        return 0;
    }
    if (hostCheckStatus(returned, OPEN_StatusMissingGraphics))
        hostConsolePrint("This file contains graphic files that could not be found.\n");
    if (hostCheckStatus(returned, OPEN_StatusMissingTextFiles))
        hostConsolePrint("This file contains imported text files that could not be found.\n");
    clientState.continueFlag = 1;
    return doc;
}

ObjectId openListDocument(ListKind kind, ObjectId target) {
    ObjectId& slot = clientState.listDocByKind[kindIndex(kind)];
    if (stillOpen(slot)) {
        clientState.continueFlag = 1;
        return slot;
    }
    std::optional<std::string> path = chooseListFile();
    if (!path) return 0;
    const std::optional<std::unordered_set<ObjectId>> openedBefore = openDocuments();
    ObjectId doc = openListFile(std::move(*path));
    if (doc == 0 || clientState.continueFlag == 0) {
        clientState.continueFlag = 0;
        return 0;
    }
    if (findListTable(doc, listTitle(kind)) == 0) {
        // Left open, it would stay in front of the target: a close the host did not carry out is
        // asked for once more.
        if (!openBefore(doc, target, openedBefore)) {
            if (hostClose(doc, kCloseUnlessChanged) != 0) hostClose(doc, kCloseUnlessChanged);
        } else {
            bringTargetToFront(target);  // the document stays open, behind the target
        }
        fail("Cancelled, file is not target variable document.");
        return 0;
    }
    slot = doc;
    clientState.continueFlag = 1;
    return doc;
}

ListTable findAnyListTable(ObjectId doc) {
    if (ObjectId table = findListTable(doc, kTranTitle)) return {table, ListKind::Tran};
    if (ObjectId table = findListTable(doc, kNoTranTitle)) return {table, ListKind::NoTran};
    fail("dont variable table open.");
    return {};
}
