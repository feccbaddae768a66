#include "varlist/generate.h"

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"
#include "client/used_formats.h"
#include "varlist/format.h"
#include "varlist/read_list.h"

namespace {

// The generated page: A4, one column, 10 mm margins and column gap, single-sided, visible.
constexpr int32_t kPageWidth = 39011910;
constexpr int32_t kPageHeight = 55173987;
constexpr int32_t kPageMargin = 1857710;
constexpr int32_t kColumnWidths[] = {2786565, 5573130, 18577100, 7430840};
constexpr int32_t kTableColumns = 4;

// What recordInList compares of the data rows of a list table, keyed by name and by name and
// definition, so that recording a format looks at the rows of its name only.
struct TableRecord {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    bool usable = false;  // false: the table is read from the host on every call
    size_t rows = 0;      // data rows recorded, in table order
    struct Name {
        int rows = 0;                           // rows with the name
        size_t firstWithoutDefinition = kNone;  // the first of them without a column 2
    };
    struct Match {
        size_t row = 0;            // the first row with the name and the definition
        ObjectId commentCell = 0;  // 0: the row has no column 3
        bool commentEmpty = true;
    };
    std::unordered_map<std::string, Name> names;
    std::unordered_map<std::string, Match> matches;  // by matchKey

    // Host texts end at their first zero byte, so that none holds one.
    static std::string matchKey(const std::string& name, const std::string& definition) {
        return name + '\0' + definition;
    }
    void addRowWithoutDefinition(const std::string& name) {
        Name& n = names[name];
        if (n.firstWithoutDefinition == kNone) n.firstWithoutDefinition = rows;
        ++n.rows;
        ++rows;
    }
    void addRow(const std::string& name, const std::string& definition, ObjectId commentCell,
                bool commentEmpty) {
        ++names[name].rows;
        matches.try_emplace(matchKey(name, definition), Match{rows, commentCell, commentEmpty});
        ++rows;
    }
};

ObjectId fail(const std::string& message) {
    showMessage(message);
    clientState.continueFlag = 0;
    return 0;
}

int kindOfTitle(std::string_view title) {
    return kindIndex(title == kNoTranTitle ? ListKind::NoTran : ListKind::Tran);
}

std::string sourceFileName(ObjectId source) {
    return fileNameOfPath(hostGetString(0, source, HP_DocPath));
}

// Puts the source's file name and ", " in front of the comment.
void prependFileName(ObjectId source, ObjectId list, ObjectId commentCell) {
    hostAddText(list, {commentCell, 0}, std::string(kCommentSeparator));
    hostAddText(list, {commentCell, 0}, sourceFileName(source));
}

}  // namespace

struct RecordedRows::Tables {
    std::map<std::pair<ObjectId, ObjectId>, TableRecord> byTable;  // (list, table)
};

RecordedRows::RecordedRows() : tables_(std::make_unique<Tables>()) {}
RecordedRows::~RecordedRows() = default;

namespace {

// Reads the table's data rows once; the first row, the heading line, is not one. A table without
// rows, or whose rows lack a name cell, stays unusable, so that the walk of every call meets it
// and says so.
TableRecord readTable(ObjectId list, ObjectId table) {
    TableRecord record;
    ObjectId heading = hostGetId(list, table, HP_FirstRow);
    if (heading == 0) return {};
    HostWalk walk;
    for (ObjectId row = hostGetId(list, heading, HP_NextRow); walk.more(row);
         row = hostGetId(list, row, HP_NextRow)) {
        ObjectId first = hostGetId(list, row, HP_FirstCell);
        ObjectId nameCell = first ? hostGetId(list, first, HP_NextCell) : 0;
        if (nameCell == 0) return {};
        std::string name = cellText(list, nameCell);
        ObjectId definitionCell = hostGetId(list, nameCell, HP_NextCell);
        if (definitionCell == 0) {
            record.addRowWithoutDefinition(name);
            continue;
        }
        std::string definition = cellText(list, definitionCell);
        ObjectId commentCell = hostGetId(list, definitionCell, HP_NextCell);
        bool commentEmpty = commentCell == 0 || cellText(list, commentCell).empty();
        record.addRow(name, definition, commentCell, commentEmpty);
    }
    if (walk.stopped()) return {};
    record.usable = true;
    return record;
}

TableRecord* tableRecord(RecordedRows* recorded, ObjectId list, ObjectId table) {
    if (!recorded) return nullptr;
    auto& byTable = recorded->tables().byTable;
    auto key = std::make_pair(list, table);
    auto it = byTable.find(key);
    if (it == byTable.end()) it = byTable.emplace(key, readTable(list, table)).first;
    return it->second.usable ? &it->second : nullptr;
}

enum class Lookup { Matched, NotFound, Failed };

Lookup failLookup(const std::string& message) {
    fail(message);
    return Lookup::Failed;
}

// The walk over the data rows: the row with name and definition gets the file name in front of
// its comment. The heading line, the first row, takes no part. *sameName counts the rows met with
// the name.
Lookup findRowOnHost(ObjectId source, ObjectId list, ObjectId table, const std::string& name,
                     const std::string& definition, int* sameName) {
    ObjectId row = hostGetId(list, table, HP_FirstRow);
    if (row == 0) return failLookup("No mil_rowId! ");
    HostWalk walk;
    for (row = hostGetId(list, row, HP_NextRow); walk.more(row);
         row = hostGetId(list, row, HP_NextRow)) {
        ObjectId first = hostGetId(list, row, HP_FirstCell);
        ObjectId nameCell = first ? hostGetId(list, first, HP_NextCell) : 0;
        if (nameCell == 0) return failLookup("No FirstCell! ");
        if (cellText(list, nameCell) != name) continue;
        ObjectId definitionCell = hostGetId(list, nameCell, HP_NextCell);
        if (definitionCell == 0) return failLookup("No Cellid! ");
        ++*sameName;
        if (cellText(list, definitionCell) != definition) continue;
        ObjectId commentCell = hostGetId(list, definitionCell, HP_NextCell);
        if (commentCell == 0) return failLookup("No Cellid! ");
        if (!cellText(list, commentCell).empty()) prependFileName(source, list, commentCell);
        return Lookup::Matched;
    }
    if (walk.stopped()) return failLookup("No mil_rowId! ");
    return Lookup::NotFound;
}

// What the same walk gives, from the record: the first row with name and definition, unless a
// row of the name without a definition cell comes before it.
Lookup findRowRecorded(TableRecord& record, ObjectId source, ObjectId list, const std::string& name,
                       const std::string& definition, int* sameName) {
    auto n = record.names.find(name);
    if (n == record.names.end()) return Lookup::NotFound;
    auto match = record.matches.find(TableRecord::matchKey(name, definition));
    size_t broken = n->second.firstWithoutDefinition;
    if (broken != TableRecord::kNone &&
        (match == record.matches.end() || broken < match->second.row))
        return failLookup("No Cellid! ");
    if (match == record.matches.end()) {
        *sameName += n->second.rows;
        return Lookup::NotFound;
    }
    if (match->second.commentCell == 0) return failLookup("No Cellid! ");
    if (!match->second.commentEmpty) prependFileName(source, list, match->second.commentCell);
    return Lookup::Matched;
}

// A new last row: "Yes", name, definition, and the file name when the name was listed before.
// The comment cell, or 0 after a failure.
ObjectId addListRow(ObjectId list, ObjectId table, const std::string& name,
                    const std::string& definition, const std::string& comment) {
    ObjectId last = hostGetId(list, table, HP_LastRow);
    if (last == 0) return fail("No mil_rowId! ");
    hostAddRows(list, last, ADDROWS_Below, 1);
    ObjectId row = hostGetId(list, last, HP_NextRow);
    if (row == 0) return fail("No row! ");
    ObjectId cell = hostGetId(list, row, HP_FirstCell);
    if (cell == 0) return fail("No FirstCell! ");
    hostAddText(list, {cell, 0}, std::string(kRowMark));
    for (const std::string* text : {&name, &definition, &comment}) {
        cell = hostGetId(list, cell, HP_NextCell);
        if (cell == 0) return fail("No cell! ");
        if (!text->empty()) hostAddText(list, {cell, 0}, *text);
    }
    return cell;
}

ObjectId newListDocument() {
    return hostNewCustomDocument(kPageWidth, kPageHeight, 1, kPageMargin, kPageMargin, kPageMargin,
                                 kPageMargin, kPageMargin, 0, 1);
}

// The heading line of a new list table; false after a failure.
bool writeHeadingLine(ObjectId list, ObjectId table) {
    ObjectId row = hostGetId(list, table, HP_FirstRow);
    if (row == 0) return fail("No tig_FirstRowId! ");
    ObjectId cell = hostGetId(list, row, HP_FirstCell);
    if (cell == 0) return fail("No tig_FirstRow! ");
    hostAddText(list, {cell, 0}, std::string(kHeadingSet));
    for (std::string_view heading : {kHeadingName, kHeadingEnglish, kHeadingComment}) {
        cell = hostGetId(list, cell, HP_NextCell);
        if (cell == 0) return fail("No cell! ");
        hostAddText(list, {cell, 0}, std::string(heading));
    }
    return true;
}

ObjectId newListTable(ObjectId list, std::string_view title) {
    TextRange selection = hostGetTextRange(0, list, HP_TextSelection);
    ObjectId table = hostNewTable(list, std::nullopt, kTableColumns, 1, TABLE_DefaultRows,
                                  TABLE_DefaultRows, selection.beg);
    if (table == 0) return fail("No Nwetable! ");
    IntList widths = hostGetInts(list, table, HP_ColumnWidths);
    if (widths.size() < std::size(kColumnWidths)) widths.resize(std::size(kColumnWidths));
    for (std::size_t i = 0; i < std::size(kColumnWidths); ++i) widths[i] = kColumnWidths[i];
    hostSetInts(list, table, HP_ColumnWidths, widths);
    for (int32_t prop : {HP_Code1315, HP_Code1317, HP_Code1318})
        hostSetMetric(list, table, prop, METRIC_Millimetre);
    ObjectId titlePgf = hostGetId(list, table, HP_TblTitle);
    if (titlePgf == 0) return fail("No table title ! ");
    hostAddText(list, {titlePgf, 0}, std::string(title == kTranTitle ? kTranTitle : kNoTranTitle));
    if (!writeHeadingLine(list, table)) return 0;
    return table;
}

}  // namespace

std::string fileNameOfPath(std::string_view path) {
    // The host's own separator, and the slash that Windows accepts as well (and hostsim answers
    // on other systems).
    constexpr char separators[] = {kPathSeparator, '/', '\0'};
    std::size_t cut = path.find_last_of(separators);
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

ObjectId findOrCreateListTable(ObjectId list, std::string_view title) {
    // A failed read must not pass for a list without the table: that would make a second one.
    HostReadCheck check;
    HostWalk walk;
    for (ObjectId table = hostGetId(0, list, HP_FirstTbl); walk.more(table);
         table = hostGetId(list, table, HP_NextTbl)) {
        ObjectId titlePgf = hostGetId(list, table, HP_TblTitle);
        if (titlePgf == 0) return fail("No table title ! ");
        std::string text = cellText(list, titlePgf);
        if (check.failed()) return fail("No table title ! ");
        if (text == title) return table;
    }
    if (walk.stopped() || check.failed()) return fail("No table title ! ");
    return newListTable(list, title);
}

ObjectId recordInList(ObjectId source, ObjectId list, const std::string& name,
                      const std::string& definition, std::string_view title,
                      RecordedRows* recorded) {
    if (list == 0) list = newListDocument();
    if (list == 0) return fail("No NewDocument! ");
    ObjectId table = findOrCreateListTable(list, title);
    if (table == 0 || clientState.continueFlag == 0) {
        fail("No mil_tableId! ");
        return list;
    }

    TableRecord* record = tableRecord(recorded, list, table);
    int sameName = 0;
    Lookup found = record ? findRowRecorded(*record, source, list, name, definition, &sameName)
                          : findRowOnHost(source, list, table, name, definition, &sameName);
    if (found != Lookup::NotFound) {
        if (found == Lookup::Failed && record) record->usable = false;
        return list;
    }

    std::string comment = sameName >= 1 ? sourceFileName(source) : std::string();
    ObjectId commentCell = addListRow(list, table, name, definition, comment);
    if (commentCell == 0) {
        if (record) record->usable = false;  // a row may be half written
        return list;
    }
    if (record) record->addRow(name, definition, commentCell, comment.empty());
    ++clientState.rowsAddedByKind[kindOfTitle(title)];
    return list;
}

void addFormatToList(ObjectId doc, ObjectId format, RecordedRows* recorded) {
    std::string definition = hostGetString(doc, format, HP_Definition);
    std::string name = hostGetString(doc, format, HP_Name);
    ListKind kind = name == definition ? ListKind::NoTran : ListKind::Tran;
    ObjectId& slot = clientState.listDocByKind[kindIndex(kind)];
    slot = recordInList(doc, slot, name, definition, listTitle(kind), recorded);
    if (slot == 0) clientState.continueFlag = 0;
}

void collectDocumentVariables(ObjectId doc, bool allFormats, RecordedRows* recorded) {
    if (doc == 0) {
        fail(kOpenDocumentFirst);
        return;
    }
    // Whatever the host fails to read or to write on the way ends the collection with a message:
    // a list that misses a format, or holds a row half written, must not end as done.
    HostReadCheck check;
    ObjectId format = hostGetId(0, doc, HP_FirstVarFmt);
    if (format == 0 && !check.failed()) {
        fail("Not gvi_varfmtId");
        return;
    }
    std::unordered_set<ObjectId> used;
    if (!allFormats) used = usedFormats(doc);
    if (check.failed()) {
        fail("Not gvi_varfmtId");
        return;
    }
    // A walk that does not end fails as a read does.
    HostWalk walk;
    for (; walk.more(format); format = hostGetId(doc, format, HP_NextVarFmt)) {
        int32_t system = hostGetInt(doc, format, HP_IsSystemFmt);
        if (check.failed()) break;
        if (system != 0) continue;
        if (!allFormats && !used.count(format)) continue;
        addFormatToList(doc, format, recorded);
        if (clientState.continueFlag == 0) return;
        if (check.failedLookUp()) {
            fail("No mil_tableId! ");
            return;
        }
        check.clear();
    }
    if (check.failed()) fail("Not gvi_varfmtId");
}
