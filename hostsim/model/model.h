// The host's object model: the application, documents and books, and every object inside them.
// Objects live in one table indexed by id; ids come from one counter in creation (load) order,
// so the same files and actions give the same ids, and an id is never used again.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "client/host/abi.h"
#include "hostsim/dialogs/dialog.h"
#include "hostsim/model/pool.h"
#include "hostsim/model/positions.h"
#include "hostsim/model/small_vector.h"
#include "hostsim/prefetch.h"

namespace hostsim {

// Host codes, as the host defines them.
namespace code {
inline constexpr int kVar = 28, kVarFmt = 29, kPgfFmt = 32, kCharFmt = 33, kColor = 35,
                     kDialogResource = 43, kMenu = 55;
inline constexpr int kName = 20, kDocPath = 30, kFront = 32, kActiveDocument = 51, kActiveBook = 52,
                     kFirstOpenDoc = 53, kNextOpenDoc = 58,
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

// An object's stored values: most objects have none, and then hold only a null pointer. Reads
// like the map it holds (find, end, count, empty, [] making an entry).
class Stored {
  public:
    Stored() = default;
    Stored(const Stored& o)
        : props_(o.props_ ? std::make_unique<StoredProps>(*o.props_) : nullptr) {}
    Stored& operator=(const Stored& o) {
        if (this != &o) props_ = o.props_ ? std::make_unique<StoredProps>(*o.props_) : nullptr;
        return *this;
    }
    Stored& operator=(StoredProps props) {
        props_ = props.empty() ? nullptr : std::make_unique<StoredProps>(std::move(props));
        return *this;
    }
    operator const StoredProps&() const { return props_ ? *props_ : none(); }
    bool empty() const { return !props_ || props_->empty(); }
    size_t count(int32_t key) const { return props_ ? props_->count(key) : 0; }
    StoredProps::const_iterator find(int32_t key) const {
        return props_ ? props_->find(key) : none().end();
    }
    StoredProps::const_iterator end() const { return props_ ? props_->end() : none().end(); }
    StoredValue& operator[](int32_t key) {
        if (!props_) props_ = std::make_unique<StoredProps>();
        return (*props_)[key];
    }

  private:
    static const StoredProps& none();
    std::unique_ptr<StoredProps> props_;
};

// Character properties of one text position; documents intern them (Document::styles).
struct CharProps {
    std::string tag;       // character format name; "" none
    VsObjectId color = 0;  // direct colour; 0: the colour the formats give
    std::string font;      // "" the format's
    int32_t size = 0;      // metric; 0 the format's
    int32_t weight = 0;    // 0 the format's, else 100..900
    int32_t italic = 0;    // 0 or 1
    // What the file's own style of this text holds besides the above (underline, a raised ®,
    // a language, ...): the name of that style, for the file's writer to keep; "" nothing more.
    // The host never shows it or changes it.
    std::string extra;
    auto operator<=>(const CharProps&) const = default;
};

// An ordered list of object ids that knows each id's place: next, previous, membership, erasing
// an id and inserting next to one take constant time. It reads like a vector of ids: range-for,
// size(), front(), back(), push_back(); a sequence of indexes read in order ([i], i + 1, ...) is
// cheap too, but reaching an arbitrary index walks the list. Each id is in a list at most once.
class IdList {
  public:
    IdList() = default;
    IdList(std::initializer_list<VsObjectId> ids) { assign(ids.begin(), ids.end()); }
    IdList(const std::vector<VsObjectId>& ids) { assign(ids.begin(), ids.end()); }
    IdList& operator=(const std::vector<VsObjectId>& ids) {
        assign(ids.begin(), ids.end());
        return *this;
    }
    IdList(const IdList&) = default;
    IdList& operator=(const IdList&) = default;
    // A list moved from is empty.
    IdList(IdList&& o) noexcept { *this = std::move(o); }
    IdList& operator=(IdList&& o) noexcept;

    class const_iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = VsObjectId;
        using difference_type = std::ptrdiff_t;
        using pointer = const VsObjectId*;
        using reference = VsObjectId;
        const_iterator() = default;
        const_iterator(const IdList* list, VsObjectId at) : list_(list), at_(at) {}
        VsObjectId operator*() const { return at_; }
        const_iterator& operator++() {
            at_ = list_->next(at_);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        const_iterator& operator--() {
            at_ = at_ ? list_->previous(at_) : list_->back();
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --*this;
            return was;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

      private:
        const IdList* list_ = nullptr;
        VsObjectId at_ = 0;  // 0: the end
    };
    using iterator = const_iterator;
    using value_type = VsObjectId;

    const_iterator begin() const { return {this, front()}; }
    const_iterator end() const { return {this, 0}; }
    std::reverse_iterator<const_iterator> rbegin() const {
        return std::reverse_iterator<const_iterator>(end());
    }
    std::reverse_iterator<const_iterator> rend() const {
        return std::reverse_iterator<const_iterator>(begin());
    }
    size_t size() const { return linked_ ? links_.size() : few_.size(); }
    bool empty() const { return size() == 0; }
    VsObjectId front() const;  // 0 when empty
    VsObjectId back() const;   // 0 when empty
    bool contains(VsObjectId id) const;
    // The id after / before id; 0 at either end and for an id that is not in the list.
    VsObjectId next(VsObjectId id) const;
    VsObjectId previous(VsObjectId id) const;
    // The id at index i (0-based); reading indexes in order steps from the last one read.
    VsObjectId operator[](size_t i) const;
    VsObjectId at(size_t i) const { return (*this)[i]; }
    // The index of id (walks the list); -1 when it is not in it.
    long indexOf(VsObjectId id) const;

    // Adding an id that is already in the list, or 0, changes nothing and answers false.
    bool push_back(VsObjectId id) { return insertBefore(0, id); }
    bool push_front(VsObjectId id) { return insertAfter(0, id); }
    // Inserts id just after `ref` (ref 0: at the front) / just before `ref` (0: at the end).
    bool insertAfter(VsObjectId ref, VsObjectId id);
    bool insertBefore(VsObjectId ref, VsObjectId id);
    // Answers false when id is not in the list.
    bool erase(VsObjectId id);
    void clear();
    // Room for that many ids, so that a list about to be filled grows once.
    void reserve(size_t n);
    std::vector<VsObjectId> toVector() const { return {begin(), end()}; }
    bool operator==(const IdList& o) const;
    // The one id of a short list of one, else 0; and a new id in its place (only for such a
    // list). A cell's one paragraph is so read and set without moving its list.
    VsObjectId onlyId() const { return !linked_ && few_.size() == 1 ? few_[0] : 0; }
    void setOnlyId(VsObjectId id) {
        few_[0] = id;
        moved();
    }

  private:
    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }
    void moved() const { cursorIndex_ = kNoCursor; }
    long fewIndex(VsObjectId id) const;
    void link();  // from few_ to links_
    struct Links {
        VsObjectId previous = 0, next = 0;
    };
    // Each id's neighbours in a flat table by id, in pages of 64 ids made as ids come (and
    // given back when their last id goes): a look-up is two indexings, no hashing.
    // Only long lists have one: its state lies behind a pointer, so that the many short lists
    // (a row's cells, a cell's paragraphs) stay small.
    class LinkTable {
      public:
        LinkTable() = default;
        LinkTable(const LinkTable& o) { *this = o; }
        LinkTable& operator=(const LinkTable& o);
        LinkTable(LinkTable&&) noexcept = default;
        LinkTable& operator=(LinkTable&&) noexcept = default;
        // The id's links; nullptr when it is not in the list.
        Links* find(VsObjectId id) const {
            if (!s_) return nullptr;
            size_t page = id >> kPageBits;
            if (page < s_->first || page - s_->first >= s_->pages.size()) return nullptr;
            Page* p = s_->pages[page - s_->first].get();
            size_t bit = id & (kPageSize - 1);
            return p && (p->present >> bit & 1) ? &p->links[bit] : nullptr;
        }
        // Enters an id that is not in the list.
        Links& add(VsObjectId id, Links links);
        void erase(VsObjectId id);
        size_t size() const { return s_ ? s_->count : 0; }
        void clear() { s_.reset(); }

      private:
        static constexpr unsigned kPageBits = 6;
        static constexpr size_t kPageSize = size_t{1} << kPageBits;
        struct Page {
            uint64_t present = 0;  // bit k: id k of the page is in the list
            Links links[kPageSize];
        };
        struct State {
            std::vector<std::unique_ptr<Page>> pages;  // from page first on; null: none in it
            size_t first = 0;
            size_t count = 0;
        };
        std::unique_ptr<State> s_;
    };
    static constexpr size_t kNoCursor = static_cast<size_t>(-1);
    // A short list (a row's cells, a cell's paragraphs) is a plain vector, its first four ids
    // held in the list itself; a longer one links each id to its neighbours.
    static constexpr size_t kFew = 8;
    SmallVector<VsObjectId, 4> few_;
    LinkTable links_;
    VsObjectId head_ = 0, tail_ = 0;
    mutable size_t cursorIndex_ = kNoCursor;  // the last index read with [] and its id
    mutable VsObjectId cursorId_ = 0;
    bool linked_ = false;
};

// An object's size as the model made it: what goes back to the model's pool with it. Copying or
// assigning objects leaves it alone (a copy is not one the model made).
class MadeSize {
  public:
    MadeSize() = default;
    MadeSize(const MadeSize&) {}
    MadeSize& operator=(const MadeSize&) { return *this; }
    uint32_t bytes() const { return bytes_; }

  private:
    friend class Model;
    uint32_t bytes_ = 0;
};

struct Object {
    Kind kind;
    VsObjectId id = 0;
    VsObjectId doc = 0;  // owning document or book; 0 for the application's objects
    MadeSize made;
    Stored stored;
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
};

struct Paragraph : Object {
    Paragraph() : Object(Kind::Paragraph) {}
    std::string format = "Body";
    Positions pos;
    // 0: main text; else the cell or the table (title) it belongs to, or, for a paragraph of a
    // text outside the main text (Document::outside), the footnote or frame whose text it is, or
    // the document itself for the headers and footers of its page styles.
    VsObjectId container = 0;
};

struct Row;
struct Table : Object {
    Table() : Object(Kind::Table) {}
    VsObjectId anchorPgf = 0;
    VsObjectId title = 0;  // paragraph; 0 none
    std::string format;
    int columns = 0;
    std::vector<int32_t> widths;
    IdList rows;
    int headingRows = 0;
    int footingRows = 0;
};

// The part of its table a row belongs to: the first headingRows rows, the last footingRows, or
// the body between them. Steps over those rows only.
enum class RowPart { Heading, Body, Footing };
RowPart rowPart(const Table& t, VsObjectId row);

struct Row : Object {
    Row() : Object(Kind::Row) {}
    VsObjectId table = 0;
    IdList cells;
};

struct Cell : Object {
    Cell() : Object(Kind::Cell) {}
    VsObjectId row = 0;
    IdList pgfs;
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
    // The exact "#rrggbb" a file gave, which whole percentages cannot always hold: it stands
    // for the colour while cmyk is still what it was read as (see exactRgb); "" none.
    std::string rgb;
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
    // Counts the changes of the content: what a command changed, and whether a save of a file
    // kept beside the model has anything to compare.
    uint64_t revision = 0;
    void markChanged() {
        changed = true;
        ++revision;
    }
    IdList body;  // main text paragraphs in order
    // The paragraphs of the texts outside the main text: of footnotes (and endnotes) and frames,
    // in the order of their anchors, then of the page styles' headers and footers; each text's
    // paragraphs together and in order. What they hold is the document's as much as the main
    // text's (their variables are among vars), but the search order and the paragraph walk are
    // of the main text.
    IdList outside;
    IdList pgfFmts, charFmts, colors, varFmts, vars, tables, ranged;
    std::vector<CharProps> styles;
    std::map<CharProps, uint32_t> styleIndex;
    std::vector<FileRef> files;
    VsTextRange selection{};
    // The text locations the document keeps from one call to the next, each a paragraph and an
    // offset in it: the two ends of the selection. They follow the edits of their text (see
    // Model::textInserted); a new one joins this list.
    std::array<VsTextLoc*, 2> keptLocations() { return {&selection.beg, &selection.end}; }
    struct TableSelection {
        VsObjectId table = 0;
        int top = 0, bottom = 0, left = 0, right = 0;
    } tableSelection;
    int32_t page[10] = {0};  // width, height, columns, gap, top, bottom, left, right, sides, vis
    bool hasPage = false;
    // Names of variable formats, paragraph and character formats and colours, by object type
    // (four types: each found by a short walk).
    std::vector<std::pair<int, std::unordered_map<std::string, VsObjectId>>> names;
    uint32_t intern(const CharProps& p);

    // What the model derives from the document and keeps until it changes (see Model): the
    // paragraphs in search order with each one's index, and the number of variables of each
    // variable format.
    struct SearchOrder {
        bool valid = false;
        std::vector<VsObjectId> pgfs;
        std::unordered_map<VsObjectId, size_t> index;
    };
    mutable SearchOrder searchOrderKept;
    struct FormatUses {
        bool valid = false;
        size_t variables = 0;  // how many variables were counted
        std::unordered_map<VsObjectId, size_t> byFormat;
    };
    mutable FormatUses formatUsesKept;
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
    IdList components;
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
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // ---- Objects ----
    template <class T, class... A>
    T& make(VsObjectId doc, A&&... args) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        VsObjectId id = nextId_;
        // A document read back takes the ids it is to have (see reloadContent).
        bool fresh = true;
        if (readingBack_) id = readBackId(&fresh);
        if (objects_.size() <= id) objects_.resize(id + 1);
        std::vector<VsObjectId>* owned = doc ? &ownedBy(doc) : nullptr;
        void* room = pool_.allocate(sizeof(T));
        T* p;
        try {
            p = new (room) T(std::forward<A>(args)...);
        } catch (...) {
            pool_.release(room, sizeof(T));
            throw;
        }
        p->made.bytes_ = sizeof(T);
        if constexpr (std::is_same_v<T, Paragraph>) p->pos.usePool(&pool_);
        p->id = id;
        p->doc = doc;
        objects_[id] = p;
        nextId_ += fresh;
        if (owned) owned->push_back(id);
        return *p;
    }
    Object* find(VsObjectId id) const;
    // Asks early for the memory that find(id) reads first (where the object's address is kept),
    // so that a loop over many objects can have their look-ups overlap.
    void prefetchSlot(VsObjectId id) const {
        if (id < objects_.size()) prefetch(&objects_[id]);
    }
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
    // Where the objects' memory comes from (for tests and figures).
    const ObjectPool& pool() const { return pool_; }
    // Makes room for that many more objects at once (a file about to be loaded). The room grows
    // at least twofold, so that loading file after file does not copy the table each time.
    void reserve(size_t objects) {
        size_t needed = objects_.size() + objects;
        if (needed > objects_.capacity())
            objects_.reserve(std::max(needed, 2 * objects_.capacity()));
    }

    // ---- Application ----
    IdList openOrder;   // documents and books in open order
    IdList frontOrder;  // most recently brought to front last
    int32_t displaying = 1;
    VsObjectId mainMenu = 0, contextMenu = 0;
    std::vector<VsObjectId> commands;
    int untitled = 0;
    StoredProps appStored;
    // The host's menu (or one a plug-in defined) with this tag; 0 when there is none.
    VsObjectId menuNamed(const std::string& tag) const;
    void bringToFront(VsObjectId id);
    void forget(VsObjectId id);  // leaves the open and front lists, and the open files' keys
    // The open document or book with this canonical path (its key); 0 when none.
    VsObjectId openWithKey(const std::string& key) const;
    void setOpenKey(VsObjectId id, const std::string& key);
    VsObjectId activeDocument() const;
    VsObjectId activeBook() const;

    // ---- Named objects of a document ----
    VsObjectId namedObject(const Document& d, int type, const std::string& name) const;
    // Keep the name index in step with every creation, renaming and deletion.
    static void addName(Document& d, int type, const std::string& name, VsObjectId id);
    static void dropName(Document& d, int type, const std::string& name);
    // Room for that many names of a type (a file about to be loaded).
    static void reserveNames(Document& d, int type, size_t n) { namesOf(d, type).reserve(n); }

    // ---- Text ----
    // The paragraphs of a document in search order: each main-text paragraph, then the tables
    // anchored in it (title, then cells row by row, recursively). The order is kept with the
    // document until dropSearchOrder: whatever adds or removes paragraphs (main text, cells,
    // titles), rows or tables, or moves a table's anchor, calls it once the document is loaded
    // (a loader that is still building the document need not).
    const std::vector<VsObjectId>& searchOrder(const Document& d) const;
    // The paragraph's index in search order; -1 when it has none.
    long searchIndex(const Document& d, VsObjectId pgf) const;
    static void dropSearchOrder(const Document& d) { d.searchOrderKept = {}; }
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
    // Deletes positions [from, to) of one paragraph and the objects anchored there (a table's
    // paragraphs with its anchor). The document's kept locations go with their text: one after
    // the deleted positions moves back by their count, one inside them (or in a deleted table) to
    // `from`.
    void deletePositions(Document& d, Paragraph& p, int from, int to);
    // The kept locations after positions inserted into a paragraph: `count` positions inserted at
    // `at` move every location at or after `at` on by `count`, so that a location stays before the
    // position it stood before (text inserted at the end of the selection joins it, text inserted
    // at its beginning stays out of it).
    static void textInserted(Document& d, VsObjectId pgf, int at, int count);
    // Paragraph `from` was joined to the end of `into`, whose positions numbered `shift`: its
    // locations stand at their offset plus `shift` in `into`.
    static void textJoined(Document& d, VsObjectId from, VsObjectId into, int shift);
    // A paragraph goes with all its text: its locations move to `to`, where that text stood.
    static void paragraphGone(Document& d, VsObjectId pgf, VsTextLoc to);
    // An object anchored in a paragraph goes; a footnote or frame with the paragraphs of its text
    // and what is anchored there.
    void deleteAnchored(Document& d, VsObjectId anchor);
    void deleteTable(Document& d, Table& t);
    // Removes an id from an ordered list.
    static void removeFrom(IdList& list, VsObjectId id) { list.erase(id); }

    // ---- Variables ----
    // How many variables of the document have this variable format. Counted on first use;
    // variables created, deleted or given another format after that go through the three
    // functions below (or the count is dropped with dropFormatUses).
    size_t usesOfFormat(const Document& d, VsObjectId format) const;
    // Appends the variable to the document's variables.
    void addVariable(Document& d, Anchored& var);
    void setVariableFormat(Document& d, Anchored& var, VsObjectId format);
    static void dropFormatUses(const Document& d) { d.formatUsesKept = {}; }

    // New documents.
    Document& newDocument();

    // ---- Letting a loaded document go, and reading it back ----
    // A document that loading its file made as the ids [first, end) can let its content go:
    // every object of those ids but the document is erased, and the document is left empty with
    // what is its own rather than its file's (id, path, key, name, changed flag, revision,
    // selections, stored properties). Nothing of a document that owns an object outside the
    // ids is let go (false), unless anywhere: then those go too.
    bool dropContent(VsObjectId doc, VsObjectId first, VsObjectId end, bool anywhere = false);
    // Reads it back into the same ids: load() must make the document again as its first load
    // did (the same bytes through the same loader), which it does at the ids from first on.
    // The document then takes back what was its own. False when load() failed or made other
    // ids; the document stays as it was, empty.
    bool reloadContent(VsObjectId doc, VsObjectId first, VsObjectId end,
                       const std::function<VsObjectId()>& load);
    // Reads it back from bytes that are not those its ids were made from (what a save of a
    // changed document writes): the n-th object load() makes takes ids[n], a new id where that
    // is 0 or ids has no more (the document among them, at its own id). keepSelections
    // false: the document takes the selections of the document just read (the ids they named
    // are gone). False as reloadContent's.
    bool reloadContentAs(VsObjectId doc, const std::vector<VsObjectId>& ids, bool keepSelections,
                         const std::function<VsObjectId()>& load);
    // The ids made for an owner so far, in the order they were made; null for none.
    const std::vector<VsObjectId>* madeFor(VsObjectId owner) const {
        auto it = owned_.find(owner);
        return it == owned_.end() ? nullptr : &it->second;
    }

  private:
    static std::unordered_map<std::string, VsObjectId>& namesOf(Document& d, int type);
    // The one place the kept count of format uses changes: a variable of the document with that
    // format came (added) or went.
    static void countUse(const Document& d, VsObjectId format, bool added);
    // The ids made for each owner, kept at hand for the owner last asked for.
    std::vector<VsObjectId>& ownedBy(VsObjectId owner) {
        if (owner != lastOwner_) {
            lastOwned_ = &owned_[owner];
            lastOwner_ = owner;
        }
        return *lastOwned_;
    }
    void destroy(Object* o) {
        size_t bytes = o->made.bytes();
        o->~Object();
        pool_.release(o, bytes);
    }
    VsObjectId nextId_ = 1;
    VsObjectId idLimit_ = 0;  // while a document is read back: the end of its ids
    // While a document is read back: its ids are [nextId_, idLimit_), or, where readBackIds_
    // is given, the n-th object made takes readBackIds_[n] (readBackAt_ made so far).
    bool readingBack_ = false;
    const std::vector<VsObjectId>* readBackIds_ = nullptr;
    size_t readBackAt_ = 0;
    VsObjectId readBackId(bool* fresh);
    // load(), with the ids taken as set; 0 when it fails or throws.
    VsObjectId readBack(const std::function<VsObjectId()>& load);
    // Where positionOf last found an anchor: the paragraph (only compared, never read) and the
    // anchor after it.
    mutable struct {
        const Paragraph* pgf = nullptr;
        size_t next = 0;
    } anchorHint_;
    ObjectPool pool_;  // ~Model destroys every object of the table before the pool goes
    std::vector<Object*> objects_;  // by id, each from pool_; null: erased (or never made)
    // The ids made for each owner (some may be erased already: ids are never used again).
    std::unordered_map<VsObjectId, std::vector<VsObjectId>> owned_;
    VsObjectId lastOwner_ = 0;
    std::vector<VsObjectId>* lastOwned_ = nullptr;  // owned_[lastOwner_] (a map's node stays put)
    std::unordered_map<std::string, VsObjectId> openKeys_;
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
