// The host's object model: the application, documents and books, and every object inside them.
// Objects live in one id-keyed map; ids come from one counter in creation (load) order, so the
// same files and actions give the same ids.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "client/host/abi.h"
#include "hostsim/dialogs/dialog.h"

namespace hostsim {

// Host codes, as the host defines them.
namespace code {
inline constexpr int kVar = 28, kVarFmt = 29, kPgfFmt = 32, kCharFmt = 33, kColor = 35,
                     kDialogResource = 43, kMenu = 55;
inline constexpr int kName = 20, kDocPath = 30, kFront = 32, kActiveDocument = 51, kActiveBook = 52,
                     kDisplaying = 92, kTextSelection = 109, kFirstPgf = 113, kFirstVar = 115,
                     kFirstVarFmt = 116, kFirstRangedObject = 117, kFirstTbl = 120,
                     kFirstComponent = 491, kNextComponent = 527, kColor751 = 751, kCharTag = 602,
                     kAnchorLocation = 879, kTblTitle = 972, kNextVar = 1046, kVarFmtOfVar = 1047,
                     kIsSystemFmt = 1049, kDefinition = 1050, kNextVarFmt = 1051, kTextRange = 1071,
                     kNextRangedObject = 1072, kNextCell = 1202, kNextRow = 1245, kFirstCell = 1247,
                     kNextTbl = 1337, kFirstRow = 1338, kLastRow = 1339, kColumnWidths = 1345,
                     kCyan = 1457, kMagenta = 1458, kYellow = 1459, kBlack = 1460, kItemText = 1701,
                     kItemState = 1702, kItemLabels = 1703;
// Text properties of hostsim's own besides colour and character tag.
inline constexpr int kFontFamily = 1801, kFontSize = 1802, kFontWeight = 1803, kItalic = 1804;
inline constexpr int kRowsBelow = 1241, kRowsAbove = 1240;
}  // namespace code

// Host error numbers.
namespace err {
inline constexpr int32_t kOk = 0, kInvalidDoc = -2, kInvalidObj = -3, kPropMissing = -4,
                         kWrongFunction = -5, kCantDelete = -17, kNameNotFound = -20,
                         kBadOffset = -21, kSameName = -32, kBadRange = -36, kNotTextObject = -41,
                         kSystemError = -42, kBadParam = -43, kMissing = -45, kBadSelection = -59,
                         kUnsupported = -60, kBadInsertPos = -65, kBadBook = -66, kNotMenu = -72,
                         kNotFound = -95, kModified = -8;
}  // namespace err

enum class Kind {
    Document,
    Book,
    Component,
    Paragraph,
    Table,
    Row,
    Cell,
    VarFmt,
    Var,
    PgfFmt,
    CharFmt,
    Color,
    Marker,
    Footnote,
    Frame,
    XRef,
    Menu,
    Command,
    Dialog,
    DialogItem,
};
const char* kindName(Kind k);

// Values stored for codes the host only keeps (32, 388, 1315, 1462, ...).
using StoredValue = std::variant<int32_t, std::string>;
using StoredProps = std::map<int32_t, StoredValue>;

// Character properties of one text position; documents intern them (Document::styles).
struct CharProps {
    std::string tag;       // character format name; "" none
    VsObjectId color = 0;  // direct colour; 0: the colour the formats give
    std::string font;      // "" the format's
    int32_t size = 0;      // metric; 0 the format's
    int32_t weight = 0;    // 0 the format's, else 100..900
    int32_t italic = 0;    // 0 or 1
    auto operator<=>(const CharProps&) const = default;
};

// One position of a paragraph: a character, or an anchored object (variable, marker, footnote,
// frame, table), each occupying exactly one position.
struct Pos {
    char32_t ch = 0;
    VsObjectId anchor = 0;
    VsObjectId ranged = 0;  // the cross-reference whose range covers this character
    uint32_t style = 0;     // index into Document::styles
};

struct Object {
    Kind kind;
    VsObjectId id = 0;
    VsObjectId doc = 0;  // owning document or book; 0 for the application's objects
    StoredProps stored;
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
};

struct Paragraph : Object {
    Paragraph() : Object(Kind::Paragraph) {}
    std::string format = "Body";
    std::vector<Pos> pos;
    VsObjectId container = 0;  // 0: main text; else the cell or the table (title) it belongs to
};

struct Row;
struct Table : Object {
    Table() : Object(Kind::Table) {}
    VsObjectId anchorPgf = 0;
    VsObjectId title = 0;  // paragraph; 0 none
    std::string format;
    int columns = 0;
    std::vector<int32_t> widths;
    std::vector<VsObjectId> rows;
    int headingRows = 0;
    int footingRows = 0;
};

struct Row : Object {
    Row() : Object(Kind::Row) {}
    VsObjectId table = 0;
    std::vector<VsObjectId> cells;
};

struct Cell : Object {
    Cell() : Object(Kind::Cell) {}
    VsObjectId row = 0;
    std::vector<VsObjectId> pgfs;
};

struct VarFmt : Object {
    VarFmt() : Object(Kind::VarFmt) {}
    std::string name, definition;
    bool system = false;
};

// Variables, markers, footnotes and frames: one position in their paragraph.
struct Anchored : Object {
    explicit Anchored(Kind k) : Object(k) {}
    VsObjectId pgf = 0;
    VsObjectId format = 0;  // variables: their variable format
    std::string name;       // markers: type; frames: graphic file; footnotes: unused
    std::string text;       // markers and footnotes: their text
};

struct XRef : Object {
    XRef() : Object(Kind::XRef) {}
    VsObjectId pgf = 0;
    std::string name;  // what it refers to
};

struct Format : Object {  // paragraph and character formats
    explicit Format(Kind k) : Object(k) {}
    std::string name;
    VsObjectId color = 0;
    std::string font;
    int32_t size = 0, weight = 0, italic = 0;
};

struct Color : Object {
    Color() : Object(Kind::Color) {}
    std::string name;
    int32_t cmyk[4] = {0, 0, 0, 0};  // metric percentages
};

struct FileRef {
    std::string kind;  // "graphic" or "text"
    std::string path;  // relative to the document's folder
};

struct Document : Object {
    Document() : Object(Kind::Document) {}
    std::string path;  // as opened; empty for a new document
    std::string key;   // the canonical path, to find an open file again
    std::string name;  // HP_Name
    bool changed = false;
    uint64_t revision = 0;  // counts the changes of the content (to tell what a command changed)
    void markChanged() {
        changed = true;
        ++revision;
    }
    std::vector<VsObjectId> body;  // main text paragraphs in order
    std::vector<VsObjectId> pgfFmts, charFmts, colors, varFmts, vars, tables, ranged;
    std::vector<CharProps> styles;
    std::map<CharProps, uint32_t> styleIndex;
    std::vector<FileRef> files;
    VsTextRange selection{};
    struct TableSelection {
        VsObjectId table = 0;
        int top = 0, bottom = 0, left = 0, right = 0;
    } tableSelection;
    int32_t page[10] = {0};  // width, height, columns, gap, top, bottom, left, right, sides, vis
    bool hasPage = false;
    // Names of variable formats, paragraph and character formats and colours, by object type.
    std::map<int, std::unordered_map<std::string, VsObjectId>> names;
    uint32_t intern(const CharProps& p);
};

struct Component : Object {
    Component() : Object(Kind::Component) {}
    std::string path;      // as written in the book
    std::string resolved;  // relative to the book's folder: what HP_Name answers
};

struct Book : Object {
    Book() : Object(Kind::Book) {}
    std::string path, key, name;
    bool changed = false;
    std::vector<VsObjectId> components;
};

struct Menu : Object {
    Menu() : Object(Kind::Menu) {}
    std::string tag, label;
    VsObjectId parent = 0;
    std::vector<VsObjectId> entries;
};

struct Command : Object {
    Command() : Object(Kind::Command) {}
    int number = 0;
    VsObjectId menu = 0;
    std::string tag, label, shortcut;
};

struct DialogObj : Object {
    DialogObj() : Object(Kind::Dialog) {}
    Dialog dialog;
    std::vector<VsObjectId> itemIds;  // by item position in dialog.items
};

struct DialogItemObj : Object {
    DialogItemObj() : Object(Kind::DialogItem) {}
    int number = 0;  // item number in the dialog
};

class Model {
  public:
    Model();

    // ---- Objects ----
    template <class T, class... A>
    T& make(VsObjectId doc, A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        p->id = nextId_++;
        p->doc = doc;
        T& ref = *p;
        objects_[ref.id] = std::move(p);
        return ref;
    }
    Object* find(VsObjectId id) const;
    template <class T>
    T* get(VsObjectId id, Kind k) const {
        Object* o = find(id);
        return o && o->kind == k ? static_cast<T*>(o) : nullptr;
    }
    Document* doc(VsObjectId id) const { return get<Document>(id, Kind::Document); }
    Book* book(VsObjectId id) const { return get<Book>(id, Kind::Book); }
    Paragraph* pgf(VsObjectId id) const { return get<Paragraph>(id, Kind::Paragraph); }
    // An object of this document (any kind); nullptr when it is not.
    Object* inDoc(VsObjectId docId, VsObjectId id) const;
    void erase(VsObjectId id);
    // Removes a document or book and everything it owns.
    void eraseOwner(VsObjectId owner);
    VsObjectId peekNextId() const { return nextId_; }
    // Makes room for that many more objects at once (a file about to be loaded).
    void reserve(size_t objects) { objects_.reserve(objects_.size() + objects); }

    // ---- Application ----
    std::vector<VsObjectId> openOrder;   // documents and books in open order
    std::vector<VsObjectId> frontOrder;  // most recently brought to front last
    int32_t displaying = 1;
    VsObjectId mainMenu = 0, contextMenu = 0;
    std::vector<VsObjectId> commands;
    int untitled = 0;
    StoredProps appStored;
    // The host's menu (or one a plug-in defined) with this tag; 0 when there is none.
    VsObjectId menuNamed(const std::string& tag) const;
    void bringToFront(VsObjectId id);
    void forget(VsObjectId id);  // leaves the open and front lists
    VsObjectId activeDocument() const;
    VsObjectId activeBook() const;

    // ---- Named objects of a document ----
    VsObjectId namedObject(const Document& d, int type, const std::string& name) const;
    // Keep the name index in step with every creation, renaming and deletion.
    static void addName(Document& d, int type, const std::string& name, VsObjectId id);
    static void dropName(Document& d, int type, const std::string& name);

    // ---- Text ----
    // The paragraphs of a document in search order: each main-text paragraph, then the tables
    // anchored in it (title, then cells row by row, recursively).
    std::vector<VsObjectId> searchOrder(const Document& d) const;
    void appendTableParagraphs(const Table& t, std::vector<VsObjectId>* out) const;
    // The paragraphs a text object stands for: a paragraph itself, or a cell's paragraphs.
    std::vector<VsObjectId> textParagraphs(const Document& d, VsObjectId obj) const;
    // Where an anchored object or range stands.
    int positionOf(const Paragraph& p, VsObjectId anchor) const;
    CharProps propsAt(const Document& d, const Paragraph& p, int offset) const;
    // Effective colour at a location: direct colour, else character format's, else paragraph's.
    VsObjectId effectiveColor(const Document& d, const Paragraph& p, int offset) const;
    Format* charFormat(const Document& d, const std::string& name) const;
    Format* pgfFormat(const Document& d, const std::string& name) const;
    // Deletes positions [from, to) of one paragraph and the objects anchored there.
    void deletePositions(Document& d, Paragraph& p, int from, int to);
    void deleteAnchored(Document& d, VsObjectId anchor);
    void deleteTable(Document& d, Table& t);
    // Removes an id from a document's ordered list.
    static void removeFrom(std::vector<VsObjectId>& list, VsObjectId id);

    // New documents.
    Document& newDocument();

  private:
    VsObjectId nextId_ = 1;
    std::unordered_map<VsObjectId, std::unique_ptr<Object>> objects_;
};

// UTF-8 helpers. decode answers false on malformed input.
bool decodeUtf8(const std::string& s, std::u32string* out);
std::string encodeUtf8(const std::u32string& s);
std::string encodeUtf8(char32_t c);

// Text of positions [from, to) of a paragraph as UTF-8 (characters only).
std::string paragraphText(const Paragraph& p, int from = 0, int to = -1);
// Joined string text of a text object (cells: their paragraphs in order).
std::string textOf(const Model& m, const Document& d, VsObjectId obj);

}  // namespace hostsim
