#include "varlist/generate.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Entry numbers by the hash of their keys, in one array of slots (open addressing): a look-up
// reads a slot or two, and then the entries they name, instead of a chain of nodes.
class HashIndex {
  public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The first entry filed under the hash for which same(entry) holds; kNone when none.
    template <class Same>
    size_t find(size_t hash, Same same) const {
        if (slots_.empty()) return kNone;
        uint32_t tag = tagOf(hash);
        for (size_t i = hash & mask(); slots_[i].entry; i = (i + 1) & mask())
            if (slots_[i].tag == tag && same(size_t{slots_[i].entry - 1}))
                return slots_[i].entry - 1;
        return kNone;
    }
    void insert(size_t hash, size_t entry) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(tagOf(hash), hash, static_cast<uint32_t>(entry + 1));
        ++used_;
    }

  private:
    struct Slot {
        uint32_t tag = 0;
        uint32_t entry = 0;  // the entry's number + 1; 0: empty
    };
    // The slot keeps part of the hash, to pass over most other keys without reading them; its
    // low bits, all that a slot's place depends on, lay the slots out anew when they grow.
    static uint32_t tagOf(size_t hash) { return static_cast<uint32_t>(hash); }
    size_t mask() const { return slots_.size() - 1; }
    void place(uint32_t tag, size_t hash, uint32_t entry) {
        size_t i = hash & mask();
        while (slots_[i].entry) i = (i + 1) & mask();
        slots_[i] = {tag, entry};
    }
    void grow() {
        std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.entry) place(slot.tag, slot.tag, slot.entry);
    }
    std::vector<Slot> slots_;  // a power of two, at most half used
    size_t used_ = 0;
};

// What recordInList compares of the data rows of a list table, by name, so that recording a
// format looks up its name once and at the rows of its name only.
struct TableRecord {
    static constexpr size_t kNone = HashIndex::kNone;
    bool usable = false;   // false: the table is read from the host on every call
    size_t rows = 0;       // data rows recorded, in table order
    ObjectId lastRow = 0;  // the row this collection added last; 0 before its first
    struct Match {
        size_t row = 0;            // the first row with the name and the definition
        ObjectId commentCell = 0;  // 0: the row has no column 3
        bool commentEmpty = true;
    };
    struct Name {
        std::string name;
        int rows = 0;                           // rows with the name
        size_t firstWithoutDefinition = kNone;  // the first of them without a column 2
        size_t firstDefinition = kNone;         // the definition of its first row
        bool further = false;                   // its rows have other definitions too
    };
    // The first row of each name and definition.
    struct Definition {
        size_t name;
        std::string definition;
        Match match;
    };
    std::vector<Name> names;
    std::vector<Definition> definitions;
    HashIndex nameIndex;
    HashIndex furtherIndex;  // the definitions of a name but its first

    // The name's entry, made when it has none.
    size_t nameEntry(const std::string& name) {
        size_t hash = std::hash<std::string>()(name);
        size_t entry = nameIndex.find(hash, [&](size_t e) { return names[e].name == name; });
        if (entry != kNone) return entry;
        names.push_back({name});
        nameIndex.insert(hash, names.size() - 1);
        return names.size() - 1;
    }
    static size_t furtherHash(size_t name, const std::string& definition) {
        return std::hash<std::string>()(definition) ^
               (name * static_cast<size_t>(0x9e3779b97f4a7c15ull));
    }
    const Match* match(size_t name, const std::string& definition) const {
        const Name& n = names[name];
        if (n.firstDefinition == kNone) return nullptr;
        if (definitions[n.firstDefinition].definition == definition)
            return &definitions[n.firstDefinition].match;
        if (!n.further) return nullptr;
        size_t entry = furtherIndex.find(furtherHash(name, definition), [&](size_t e) {
            return definitions[e].name == name && definitions[e].definition == definition;
        });
        return entry == kNone ? nullptr : &definitions[entry].match;
    }

    void addRowWithoutDefinition(const std::string& name) {
        Name& n = names[nameEntry(name)];
        if (n.firstWithoutDefinition == kNone) n.firstWithoutDefinition = rows;
        ++n.rows;
        ++rows;
    }
    // A row of a definition that the name has no row of yet.
    void addFirstRowOf(size_t name, const std::string& definition, ObjectId commentCell,
                       bool commentEmpty) {
        Name& n = names[name];
        ++n.rows;
        definitions.push_back({name, definition, Match{rows, commentCell, commentEmpty}});
        if (n.firstDefinition == kNone) {
            n.firstDefinition = definitions.size() - 1;
        } else {
            n.further = true;
            furtherIndex.insert(furtherHash(name, definition), definitions.size() - 1);
        }
        ++rows;
    }
    void addRow(const std::string& name, const std::string& definition, ObjectId commentCell,
                bool commentEmpty) {
        size_t entry = nameEntry(name);
        if (match(entry, definition)) {
            ++names[entry].rows;
            ++rows;
        } else {
            addFirstRowOf(entry, definition, commentCell, commentEmpty);
        }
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

}  // namespace

struct RecordedRows::Tables {
    std::map<std::pair<ObjectId, ObjectId>, TableRecord> byTable;  // (list, table)
    // The table that findOrCreateListTable gave for a list and title. Nothing but the collection
    // writes into its lists, and it writes rows only, so the same look-up gives the same table
    // again for as long as the table's record stays usable.
    struct Titled {
        ObjectId list;
        std::string title;
        ObjectId table;
    };
    std::vector<Titled> titled;
    // The path of the source document read last: a collection records one document's formats
    // after another.
    ObjectId namedSource = 0;
    std::string sourcePath;
};

RecordedRows::RecordedRows() : tables_(std::make_unique<Tables>()) {}
RecordedRows::~RecordedRows() = default;

namespace {

std::string sourceFileName(ObjectId source, RecordedRows* recorded) {
    if (!recorded) return fileNameOfPath(hostGetString(0, source, HP_DocPath));
    // An empty path, a read that may have failed, is read again the next time.
    auto& tables = recorded->tables();
    if (tables.namedSource != source || tables.sourcePath.empty()) {
        tables.sourcePath = hostGetString(0, source, HP_DocPath);
        tables.namedSource = source;
    }
    return fileNameOfPath(tables.sourcePath);
}

// Puts the source's file name and ", " in front of the comment.
void prependFileName(ObjectId source, ObjectId list, ObjectId commentCell,
                     RecordedRows* recorded) {
    hostAddText(list, {commentCell, 0}, std::string(kCommentSeparator));
    hostAddText(list, {commentCell, 0}, sourceFileName(source, recorded));
}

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

// The list's table of that title that the collection has met before and still trusts; 0 when
// there is none.
ObjectId knownTable(RecordedRows* recorded, ObjectId list, std::string_view title) {
    if (!recorded) return 0;
    auto& tables = recorded->tables();
    for (const auto& known : tables.titled) {
        if (known.list != list || known.title != title) continue;
        auto it = tables.byTable.find({list, known.table});
        return it != tables.byTable.end() && it->second.usable ? known.table : 0;
    }
    return 0;
}

// Remembers the table found or made for the title. A table made for a title of neither kind is
// titled "No trans" and is not found again under its own title: it is not remembered.
void rememberTable(RecordedRows* recorded, ObjectId list, std::string_view title, ObjectId table) {
    if (title != kTranTitle && title != kNoTranTitle) return;
    auto& titled = recorded->tables().titled;
    for (const auto& known : titled)
        if (known.list == list && known.title == title) return;
    titled.push_back({list, std::string(title), table});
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
        if (!cellText(list, commentCell).empty())
            prependFileName(source, list, commentCell, nullptr);
        return Lookup::Matched;
    }
    if (walk.stopped()) return failLookup("No mil_rowId! ");
    return Lookup::NotFound;
}

// What the same walk gives, from the record: the first row with name and definition, unless a
// row of the name without a definition cell comes before it. *entry: the name's entry, which a
// row added for it goes into.
Lookup findRowRecorded(RecordedRows* recorded, TableRecord& record, ObjectId source, ObjectId list,
                       const std::string& name, const std::string& definition, int* sameName,
                       size_t* entry) {
    *entry = record.nameEntry(name);
    const TableRecord::Name& n = record.names[*entry];
    const TableRecord::Match* match = record.match(*entry, definition);
    if (n.firstWithoutDefinition != TableRecord::kNone &&
        (!match || n.firstWithoutDefinition < match->row))
        return failLookup("No Cellid! ");
    if (!match) {
        *sameName += n.rows;
        return Lookup::NotFound;
    }
    if (match->commentCell == 0) return failLookup("No Cellid! ");
    if (!match->commentEmpty) prependFileName(source, list, match->commentCell, recorded);
    return Lookup::Matched;
}

// A new last row: "Yes", name, definition, and the file name when the name was listed before.
// The comment cell, or 0 after a failure. *lastRow: the table's last row when known (else 0, and
// it is read), the new row afterwards.
ObjectId addListRow(ObjectId list, ObjectId table, const std::string& name,
                    const std::string& definition, const std::string& comment, ObjectId* lastRow) {
    ObjectId last = *lastRow ? *lastRow : hostGetId(list, table, HP_LastRow);
    if (last == 0) return fail("No mil_rowId! ");
    hostAddRows(list, last, ADDROWS_Below, 1);
    ObjectId row = hostGetId(list, last, HP_NextRow);
    if (row == 0) return fail("No row! ");
    *lastRow = row;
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
    ObjectId table = knownTable(recorded, list, title);
    if (table == 0) {
        table = findOrCreateListTable(list, title);
        if (table == 0 || clientState.continueFlag == 0) {
            fail("No mil_tableId! ");
            return list;
        }
    }

    TableRecord* record = tableRecord(recorded, list, table);
    if (record) rememberTable(recorded, list, title, table);
    int sameName = 0;
    size_t entry = TableRecord::kNone;
    Lookup found =
        record ? findRowRecorded(recorded, *record, source, list, name, definition, &sameName,
                                 &entry)
               : findRowOnHost(source, list, table, name, definition, &sameName);
    if (found != Lookup::NotFound) {
        if (found == Lookup::Failed && record) record->usable = false;
        return list;
    }

    std::string comment = sameName >= 1 ? sourceFileName(source, recorded) : std::string();
    // A row added below the last row is the last row: the record knows it from then on.
    ObjectId unknownRow = 0;
    ObjectId commentCell = addListRow(list, table, name, definition, comment,
                                      record ? &record->lastRow : &unknownRow);
    if (commentCell == 0) {
        if (record) record->usable = false;  // a row may be half written
        return list;
    }
    if (record) record->addFirstRowOf(entry, definition, commentCell, comment.empty());
    ++clientState.rowsAddedByKind[kindOfTitle(title)];
    return list;
}

void addFormatToList(ObjectId doc, ObjectId format, RecordedRows* recorded) {
    // Read first, write after: a name or a definition the host did not give is no empty text to
    // list, and no row is written for it.
    std::string definition, name;
    {
        HostReadCheck check;
        definition = hostGetString(doc, format, HP_Definition);
        name = hostGetString(doc, format, HP_Name);
        if (check.failed()) {
            fail("Not gvi_varfmtId");
            return;
        }
    }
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
    // A document without formats has nothing to give to the lists: it is passed over.
    if (format == 0 && !check.failed()) {
        clientState.continueFlag = 1;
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
