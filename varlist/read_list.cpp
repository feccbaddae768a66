#include "varlist/read_list.h"

#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/format.h"

namespace {

ObjectId failWith(const std::string& message) {
    showMessage(message);
    clientState.continueFlag = 0;
    return 0;
}

}  // namespace

ObjectId findListTable(ObjectId doc, std::string_view title) {
    // A table or a title the host cannot read is no table of another title: passing it over
    // would take a later table for the list.
    HostReadCheck check;
    ObjectId table = hostGetId(0, doc, HP_FirstTbl);
    if (table == 0) return failWith(check.failed() ? "No table title ! " : "No table! ");
    HostWalk walk;  // a walk that does not end fails as a read does
    for (; walk.more(table); table = hostGetId(doc, table, HP_NextTbl)) {
        ObjectId titlePgf = hostGetId(doc, table, HP_TblTitle);
        // Tables after an untitled one are never looked at.
        if (titlePgf == 0) return failWith("No table title ! ");
        std::string text = cellText(doc, titlePgf);
        if (check.failed()) return failWith("No table title ! ");
        if (text == title) {
            clientState.continueFlag = 1;
            return table;
        }
    }
    if (check.failed()) return failWith("No table title ! ");
    clientState.continueFlag = 0;
    return 0;
}

std::string cellText(ObjectId doc, ObjectId obj) {
    std::string text;
    TextItemList items = hostGetText(doc, obj, TI_String);
    for (const TextItem& item : items)
        if (item.kind == TI_String) text += itemText(item);
    return text;
}

int englishColumn(ObjectId doc, ObjectId headerRow) {
    if (hostGetId(doc, headerRow, HP_FirstCell) == 0) {
        failWith("No cell! ");
        return 0;
    }
    return kEnglishColumn;
}

ObjectId cellAt(ObjectId doc, ObjectId row, int column) {
    ObjectId cell = hostGetId(doc, row, HP_FirstCell);
    for (int step = 0; cell != 0 && step < column; ++step) cell = hostGetId(doc, cell, HP_NextCell);
    return cell;
}

std::optional<std::string> columnText(ObjectId doc, ObjectId row, int column) {
    HostReadCheck check;
    ObjectId cell = cellAt(doc, row, column);
    std::string text = cell == 0 ? std::string() : cellText(doc, cell);
    if (check.failed()) return std::nullopt;
    return text;
}

ObjectId listHeaderRow(ObjectId doc, ObjectId table) {
    ObjectId row = hostGetId(doc, table, HP_FirstRow);
    if (row == 0) return failWith("No row! ");
    return row;
}

bool walkMarkedRows(ObjectId doc, ObjectId headerRow,
                    const std::function<bool(ObjectId row)>& visit, std::string* stopMessage) {
    auto stop = [&](const char* message) {
        if (!stopMessage) return failWith(message) != 0;
        *stopMessage = message;
        clientState.continueFlag = 0;
        return false;
    };
    // A row or a mark that cannot be read ends the walk: passing over it silently would end the
    // walk as complete with rows left out.
    HostReadCheck check;
    ObjectId row = hostGetId(doc, headerRow, HP_NextRow);
    if (row == 0) return stop("No row! ");
    HostWalk walk;  // a walk that does not end fails as a read does
    for (; walk.more(row); row = hostGetId(doc, row, HP_NextRow)) {
        ObjectId mark = hostGetId(doc, row, HP_FirstCell);
        if (mark == 0) return stop("No cell! ");
        std::string text = cellText(doc, mark);
        if (check.failed()) return stop("No cell! ");
        if (text == kRowMark && !visit(row)) return false;
        check.clear();
    }
    if (check.failed()) return stop("No row! ");
    return true;
}
