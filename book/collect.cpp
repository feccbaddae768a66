#include "book/collect.h"

#include <optional>

#include "book/walk.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/format.h"
#include "varlist/generate.h"
#include "varlist/read_list.h"

namespace {

constexpr const char* kSortNoTran = "row case 1 ascending -1 ascending -1 ascending";
constexpr const char* kSortTran = "row case 1 ascending 3 ascending -1 ascending";

void forgetGeneratedLists() {
    clientState.listDocByKind[kindIndex(ListKind::Tran)] = 0;
    clientState.listDocByKind[kindIndex(ListKind::NoTran)] = 0;
}

enum class Sorted { Yes, SelectionFailed, NoTable };

// Sorts the data rows of one generated list. A kind that collected nothing has no list and counts
// as sorted.
Sorted sortList(ListKind kind, const char* argument) {
    ObjectId list = clientState.listDocByKind[kindIndex(kind)];
    int rows = clientState.rowsAddedByKind[kindIndex(kind)];
    if (list == 0 || rows == 0) return Sorted::Yes;
    // The sorter sorts the selection of the document in front: a list the host did not bring to
    // the front, or a sort that did not run, is a list left unsorted, and said so.
    bool inFront = hostSetInt(0, list, HP_Code32, 1) == 0;
    ObjectId table = findListTable(list, listTitle(kind));
    if (table == 0) return Sorted::NoTable;
    if (!inFront) return Sorted::SelectionFailed;
    // Row 0, the heading line, stays out of the block.
    if (hostSelectTableCells(list, table, 1, rows, 0, 3) != 0) return Sorted::SelectionFailed;
    if (hostCallClient("TableSort", argument) != 0) return Sorted::SelectionFailed;
    return Sorted::Yes;
}

const char* outcomeMessage(bool noTranSorted, bool tranSorted) {
    if (!noTranSorted && !tranSorted) return "Processing ended. (cannot sort)";
    if (!noTranSorted) return "Processing ended. (cannot sort notran)";
    if (!tranSorted) return "Processing ended. (cannot sort tran)";
    return kProcessingEnded;
}

void sortAndReport(ObjectId book) {
    hostSetInt(0, book, HP_Code32, 1);
    Sorted noTran = sortList(ListKind::NoTran, kSortNoTran);
    if (noTran == Sorted::NoTable) return;
    Sorted tran = sortList(ListKind::Tran, kSortTran);
    if (tran == Sorted::NoTable) return;
    showMessage(outcomeMessage(noTran == Sorted::Yes, tran == Sorted::Yes));
    clientState.settingChoice = 2;
    clientState.continueFlag = 1;
}

}  // namespace

void collectBookVariables() {
    forgetGeneratedLists();
    clientState.rowsAddedByKind[0] = 0;
    clientState.rowsAddedByKind[1] = 0;
    std::optional<int32_t> usedOnly = hostAsk("Used only?", ALERT_YesNo);
    // A question the host could not show has no answer: either list would be one the user did
    // not choose. Any answer but yes (0), a negative one too, is no.
    if (!usedOnly) {
        clientState.continueFlag = 2;
        return;
    }
    bool allFormats = *usedOnly != 0;

    RecordedRows recorded;
    BookWalk walk;
    walk.step = [&](ObjectId doc) {
        collectDocumentVariables(doc, allFormats, &recorded);
        return clientState.continueFlag != 0;
    };
    walk.close = sortAndReport;
    processBookComponents(walk);
    // On every way out, so that no later command takes a generated list for a chosen one.
    forgetGeneratedLists();
}
