#include "hostsim/model/model.h"

#include <algorithm>

namespace hostsim {

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Document:
            return "document";
        case Kind::Book:
            return "book";
        case Kind::Component:
            return "component";
        case Kind::Paragraph:
            return "paragraph";
        case Kind::Table:
            return "table";
        case Kind::Row:
            return "row";
        case Kind::Cell:
            return "cell";
        case Kind::VarFmt:
            return "variable format";
        case Kind::Var:
            return "variable";
        case Kind::PgfFmt:
            return "paragraph format";
        case Kind::CharFmt:
            return "character format";
        case Kind::Color:
            return "colour";
        case Kind::Marker:
            return "marker";
        case Kind::Footnote:
            return "footnote";
        case Kind::Frame:
            return "frame";
        case Kind::XRef:
            return "cross-reference";
        case Kind::Menu:
            return "menu";
        case Kind::Command:
            return "command";
        case Kind::Dialog:
            return "dialog";
        case Kind::DialogItem:
            return "dialog item";
    }
    // Reached only for a value outside the enumerators, since each of them returns above.
    return "object";
}

// One shared empty map stands in for the missing one, so find() and end() of a Stored without
// values return iterators of the same container and compare equal.
const StoredProps& Stored::none() {
    static const StoredProps empty;
    return empty;
}

// Equal properties share one index. The first distinct value gets 0, the next 1, and a repeat of
// the first gets 0 again. Text positions keep these indexes, so entries of styles must not be
// reordered or removed, and styleIndex has to grow in step with it.
uint32_t Document::intern(const CharProps& p) {
    auto it = styleIndex.find(p);
    if (it != styleIndex.end()) return it->second;
    uint32_t index = static_cast<uint32_t>(styles.size());
    styles.push_back(p);
    styleIndex.emplace(p, index);
    return index;
}

// A row's cells and a cell's paragraphs are lists: on 64-bit machines one takes a cache line.
static_assert(sizeof(void*) < 8 || sizeof(IdList) <= 64);

// Serves the short form only: once the list is linked, few_ is empty and the ids are in links_.
long IdList::fewIndex(VsObjectId id) const {
    for (size_t i = 0; i < few_.size(); ++i)
        if (few_[i] == id) return static_cast<long>(i);
    return -1;
}

VsObjectId IdList::front() const {
    if (linked_) return head_;
    return few_.empty() ? 0 : few_.front();
}

VsObjectId IdList::back() const {
    if (linked_) return tail_;
    return few_.empty() ? 0 : few_.back();
}

bool IdList::contains(VsObjectId id) const {
    return linked_ ? links_.find(id) != nullptr : id != 0 && fewIndex(id) >= 0;
}

// Iterators hold just an id and step through this function. If a loop erases the id it stands on,
// the next step finds no neighbour, gets 0 and ends the loop early, so take the next id before
// erasing.
VsObjectId IdList::next(VsObjectId id) const {
    if (!linked_) {
        long i = fewIndex(id);
        return i >= 0 && static_cast<size_t>(i) + 1 < few_.size() ? few_[i + 1] : 0;
    }
    const Links* l = links_.find(id);
    return l ? l->next : 0;
}

VsObjectId IdList::previous(VsObjectId id) const {
    if (!linked_) {
        long i = fewIndex(id);
        return i > 0 ? few_[i - 1] : 0;
    }
    const Links* l = links_.find(id);
    return l ? l->previous : 0;
}

// An index past the end gives 0. In a linked list of 100 ids, index 60 is 60 steps from the front
// and 39 from the back, so the walk would start at the back; if index 59 was read last, it starts
// there and takes one step. Even this const read writes the cursor.
VsObjectId IdList::operator[](size_t i) const {
    if (i >= size()) return 0;
    if (!linked_) return few_[i];
    // Step from the nearest of the front, the back and the index read last.
    size_t from = 0;
    VsObjectId at = head_;
    if (size() - 1 - i < i) {
        from = size() - 1;
        at = tail_;
    }
    if (cursorIndex_ != kNoCursor) {
        size_t distance = cursorIndex_ > i ? cursorIndex_ - i : i - cursorIndex_;
        size_t best = from > i ? from - i : i - from;
        if (distance < best) {
            from = cursorIndex_;
            at = cursorId_;
        }
    }
    for (; from < i; ++from) at = next(at);
    for (; from > i; --from) at = previous(at);
    cursorIndex_ = i;
    cursorId_ = at;
    return at;
}

long IdList::indexOf(VsObjectId id) const {
    if (!linked_) return fewIndex(id);
    // Without this test an absent id would never end the loop below: past the tail next() gives 0,
    // and next(0) gives 0 again.
    if (!contains(id)) return -1;
    long index = 0;
    for (VsObjectId at = head_; at != id; at = next(at)) ++index;
    return index;
}

// Turns the short form into the linked one. With ids 5 and 9, 5 is entered with no neighbours,
// then 9 with 5 before it, and 5 gets 9 as its next. The list stays linked even if it shrinks
// again, until it is cleared or assigned.
void IdList::link() {
    linked_ = true;
    VsObjectId before = 0;
    for (VsObjectId id : few_) {
        links_.add(id, {before, 0});
        if (before) links_.find(before)->next = id;
        before = id;
    }
    head_ = few_.empty() ? 0 : few_.front();
    tail_ = before;
    few_.clear();
    few_.shrink_to_fit();
}

bool IdList::insertAfter(VsObjectId ref, VsObjectId id) {
    // For an empty list front() is 0, which insertBefore takes as the end, and there that is the
    // same place.
    if (ref == 0) return insertBefore(front(), id);
    // An unknown ref has to be refused here, because next() would answer 0 for it and the id would
    // land at the end of the list.
    if (!contains(ref)) return false;
    return insertBefore(next(ref), id);
}

// Duplicates, id 0 and an unknown ref are refused before anything changes, so a false answer
// leaves the list as it was. The first eight ids stay in few_; the ninth turns the list into the
// linked form.
bool IdList::insertBefore(VsObjectId ref, VsObjectId id) {
    if (linked_ && ref == 0 && id != 0) {
        // At the end: one look-up finds the id absent and makes its entry.
        if (links_.find(id)) return false;
        links_.add(id, {tail_, 0});
        moved();
        if (tail_)
            links_.find(tail_)->next = id;
        else
            head_ = id;
        tail_ = id;
        return true;
    }
    if (id == 0 || contains(id) || (ref != 0 && !contains(ref))) return false;
    // Ids after the insertion point shift by one index, so the remembered cursor would name the
    // wrong id.
    moved();
    if (!linked_ && few_.size() < kFew) {
        few_.insert(ref ? few_.begin() + fewIndex(ref) : few_.end(), id);
        return true;
    }
    if (!linked_) link();
    VsObjectId before = ref ? links_.find(ref)->previous : tail_;
    links_.add(id, {before, ref});
    if (before)
        links_.find(before)->next = id;
    else
        head_ = id;
    if (ref)
        links_.find(ref)->previous = id;
    else
        tail_ = id;
    return true;
}

bool IdList::erase(VsObjectId id) {
    if (!linked_) {
        long i = id ? fewIndex(id) : -1;
        if (i < 0) return false;
        moved();
        few_.erase(few_.begin() + i);
        return true;
    }
    const Links* entry = links_.find(id);
    if (!entry) return false;
    moved();
    // Copied because erasing the entry frees its page when this was the last id there, and the
    // pointer would then dangle.
    Links l = *entry;
    links_.erase(id);
    if (l.previous)
        links_.find(l.previous)->next = l.next;
    else
        head_ = l.next;
    if (l.next)
        links_.find(l.next)->previous = l.previous;
    else
        tail_ = l.previous;
    return true;
}

// Takes the other list's form with its contents. The source must be cleared afterwards, since its
// linked_, head_ and tail_ were only copied and would describe ids it no longer holds.
IdList& IdList::operator=(IdList&& o) noexcept {
    if (this == &o) return *this;
    linked_ = o.linked_;
    few_ = std::move(o.few_);
    links_ = std::move(o.links_);
    head_ = o.head_;
    tail_ = o.tail_;
    moved();
    o.clear();
    return *this;
}

// More than eight ids means the linked form at once, which spares moving the first eight over
// later. Pages are still made as ids arrive.
void IdList::reserve(size_t n) {
    if (n <= kFew) {
        if (!linked_) few_.reserve(n);
        return;
    }
    if (!linked_) link();
}

// Copies page by page and keeps null pages as null, because a page's place in the vector, counted
// from first, is its number. The copy is complete before it replaces the old state, so a failed
// allocation leaves this table unchanged.
IdList::LinkTable& IdList::LinkTable::operator=(const LinkTable& o) {
    if (this == &o) return *this;
    if (!o.s_) {
        s_.reset();
        return *this;
    }
    auto copy = std::make_unique<State>();
    copy->pages.reserve(o.s_->pages.size());
    for (const auto& p : o.s_->pages)
        copy->pages.push_back(p ? std::make_unique<Page>(*p) : nullptr);
    copy->first = o.s_->first;
    copy->count = o.s_->count;
    s_ = std::move(copy);
    return *this;
}

// The id must not be present, or count would rise twice for it. Id 130 is bit 2 of page 2; as the
// first entry it sets first to 2 with one page. Adding id 70 then, bit 6 of page 1, puts one slot
// in front and lowers first to 1.
IdList::Links& IdList::LinkTable::add(VsObjectId id, Links links) {
    if (!s_) s_ = std::make_unique<State>();
    State& s = *s_;
    size_t page = id >> kPageBits;
    if (s.pages.empty()) {
        s.first = page;
    } else if (page < s.first) {
        std::vector<std::unique_ptr<Page>> below(s.first - page);
        s.pages.insert(s.pages.begin(), std::make_move_iterator(below.begin()),
                       std::make_move_iterator(below.end()));
        s.first = page;
    }
    if (page - s.first >= s.pages.size()) s.pages.resize(page - s.first + 1);
    std::unique_ptr<Page>& p = s.pages[page - s.first];
    if (!p) p = std::make_unique<Page>();
    size_t bit = id & (kPageSize - 1);
    p->present |= uint64_t{1} << bit;
    ++s.count;
    return p->links[bit] = links;
}

// The id must be present, as neither the state nor the page is tested for null. An emptied page is
// freed but its slot stays, so the other pages keep their places.
void IdList::LinkTable::erase(VsObjectId id) {
    State& s = *s_;
    size_t page = (id >> kPageBits) - s.first;
    std::unique_ptr<Page>& p = s.pages[page];
    p->present &= ~(uint64_t{1} << (id & (kPageSize - 1)));
    --s.count;
    if (!p->present) p.reset();
}

void IdList::clear() {
    moved();
    linked_ = false;
    few_.clear();
    links_.clear();
    head_ = tail_ = 0;
}

// Compares through the iterators, so a short list and a linked one with the same ids in the same
// order are equal.
bool IdList::operator==(const IdList& o) const {
    return size() == o.size() && std::equal(begin(), end(), o.begin());
}

// With rows 10, 11, 12, 13, one heading row and one footing row, 10 is Heading, 13 is Footing and
// the others are Body. Headings are tested first and win where the two counts overlap. An id that
// is not in the table also comes out as Body.
RowPart rowPart(const Table& t, VsObjectId row) {
    VsObjectId at = t.rows.front();
    for (int i = 0; i < t.headingRows && at; ++i, at = t.rows.next(at))
        if (at == row) return RowPart::Heading;
    at = t.rows.back();
    for (int i = 0; i < t.footingRows && at; ++i, at = t.rows.previous(at))
        if (at == row) return RowPart::Footing;
    return RowPart::Body;
}

// These two menus take ids 1 and 2. Made with owner 0, they are recorded for no document and
// outlive each of them.
Model::Model() {
    auto& bar = make<Menu>(0);
    bar.tag = bar.label = "!HostMainMenu";
    mainMenu = bar.id;
    auto& context = make<Menu>(0);
    context.tag = context.label = "!TextContextMenu";
    contextMenu = context.id;
}

// The two built-in menus are tried first. The commands list can hold commands as well as menus, so
// each id is looked up by kind.
VsObjectId Model::menuNamed(const std::string& tag) const {
    for (VsObjectId id : {mainMenu, contextMenu})
        if (const Menu* menu = get<Menu>(id, Kind::Menu); menu && menu->tag == tag) return id;
    for (VsObjectId id : commands)
        if (const Menu* menu = get<Menu>(id, Kind::Menu); menu && menu->tag == tag) return id;
    return 0;
}

Model::~Model() {
    pool_.closing();
    // Each object is asked for a few steps before its destructor reads it.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (i + kAhead < objects_.size()) prefetch(objects_[i + kAhead]);
        if (Object* o = objects_[i]) destroy(o);
    }
}

Object* Model::find(VsObjectId id) const {
    return id < objects_.size() ? objects_[id] : nullptr;
}

Object* Model::inDoc(VsObjectId docId, VsObjectId id) const {
    Object* o = find(id);
    // Application objects have doc 0, so a docId of 0 must not match them.
    return o && o->doc == docId && docId != 0 ? o : nullptr;
}

// Frees the object and empties its slot, nothing more: lists, name indexes and positions that
// mention the id are the caller's to update. Erasing an id twice does nothing the second time.
void Model::erase(VsObjectId id) {
    if (id < objects_.size() && objects_[id]) {
        Object* o = objects_[id];
        objects_[id] = nullptr;
        destroy(o);
    }
}

void Model::eraseOwner(VsObjectId owner) {
    if (auto it = owned_.find(owner); it != owned_.end()) {
        for (VsObjectId id : it->second)
            if (id != owner) erase(id);
        owned_.erase(it);
        // lastOwned_ points into the map entry just removed, so ownedBy must not find it again.
        if (lastOwner_ == owner) {
            lastOwner_ = 0;
            lastOwned_ = nullptr;
        }
    }
    erase(owner);
}

void Model::bringToFront(VsObjectId id) {
    // Needed first, because push_back refuses an id already in the list and would leave it at its
    // old place.
    removeFrom(frontOrder, id);
    frontOrder.push_back(id);
}

// Call this before the object is erased: the key is read from the object itself.
void Model::forget(VsObjectId id) {
    removeFrom(frontOrder, id);
    removeFrom(openOrder, id);
    const Document* d = doc(id);
    const Book* b = book(id);
    const std::string* key = d ? &d->key : b ? &b->key : nullptr;
    if (key) {
        auto it = openKeys_.find(*key);
        // Another object may have taken over the key since, and its entry has to stay.
        if (it != openKeys_.end() && it->second == id) openKeys_.erase(it);
    }
}

VsObjectId Model::openWithKey(const std::string& key) const {
    auto it = openKeys_.find(key);
    // An entry can outlast its object. As ids are not used again, a stale one finds nothing rather
    // than some other file.
    if (it == openKeys_.end() || !(doc(it->second) || book(it->second))) return 0;
    return it->second;
}

void Model::setOpenKey(VsObjectId id, const std::string& key) {
    if (Document* d = doc(id)) d->key = key;
    if (Book* b = book(id)) b->key = key;
    // An empty key is stored on the object but not entered here, so files without a path do not
    // compete for one entry.
    if (!key.empty()) openKeys_[key] = id;
}

VsObjectId Model::activeDocument() const {
    for (auto it = frontOrder.rbegin(); it != frontOrder.rend(); ++it)
        if (doc(*it)) return *it;
    return 0;
}

VsObjectId Model::activeBook() const {
    for (auto it = frontOrder.rbegin(); it != frontOrder.rend(); ++it)
        if (book(*it)) return *it;
    return 0;
}

VsObjectId Model::namedObject(const Document& d, int type, const std::string& name) const {
    for (const auto& [t, names] : d.names) {
        if (t != type) continue;
        auto it = names.find(name);
        return it == names.end() ? 0 : it->second;
    }
    return 0;
}

// Makes an empty index for a type not seen before. That can move the elements of d.names, so do
// not hold a returned reference while asking for another type.
std::unordered_map<std::string, VsObjectId>& Model::namesOf(Document& d, int type) {
    for (auto& [t, names] : d.names)
        if (t == type) return names;
    return d.names.emplace_back(type, std::unordered_map<std::string, VsObjectId>{}).second;
}

void Model::addName(Document& d, int type, const std::string& name, VsObjectId id) {
    namesOf(d, type)[name] = id;
}

void Model::dropName(Document& d, int type, const std::string& name) {
    namesOf(d, type).erase(name);
}

Format* Model::charFormat(const Document& d, const std::string& name) const {
    if (name.empty()) return nullptr;
    return get<Format>(namedObject(d, code::kCharFmt, name), Kind::CharFmt);
}

Format* Model::pgfFormat(const Document& d, const std::string& name) const {
    return get<Format>(namedObject(d, code::kPgfFmt, name), Kind::PgfFmt);
}

// Each paragraph is put out before the tables anchored in it, and those are followed to any depth.
// The recursion ends only if no table is anchored, directly or through others, inside itself.
void Model::appendTableParagraphs(const Table& t, std::vector<VsObjectId>* out) const {
    auto withTables = [&](VsObjectId pid) {
        out->push_back(pid);
        const Paragraph* p = pgf(pid);
        if (!p) return;
        for (const Positions::Anchor& a : p->pos.anchors())
            if (const Table* inner = get<Table>(a.id, Kind::Table))
                appendTableParagraphs(*inner, out);
    };
    if (t.title) withTables(t.title);
    for (VsObjectId rid : t.rows) {
        const Row* r = get<Row>(rid, Kind::Row);
        if (!r) continue;
        for (VsObjectId cid : r->cells)
            if (const Cell* c = get<Cell>(cid, Kind::Cell))
                for (VsObjectId pid : c->pgfs) withTables(pid);
    }
}

// If paragraph 10 anchors a table with title 20 and cell paragraphs 21 and 22, and paragraph 11
// follows, the order is 10, 20, 21, 22, 11. The result refers to the list kept in the document, so
// do not hold it across a call that drops the order, such as deleteTable.
const std::vector<VsObjectId>& Model::searchOrder(const Document& d) const {
    Document::SearchOrder& kept = d.searchOrderKept;
    if (kept.valid) return kept.pgfs;
    std::vector<VsObjectId>& out = kept.pgfs;
    out.clear();
    out.reserve(d.body.size());
    for (VsObjectId pid : d.body) {
        out.push_back(pid);
        const Paragraph* p = pgf(pid);
        if (!p) continue;
        for (const Positions::Anchor& a : p->pos.anchors())
            if (const Table* t = get<Table>(a.id, Kind::Table)) appendTableParagraphs(*t, &out);
    }
    kept.index.clear();
    kept.index.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) kept.index.emplace(out[i], i);
    kept.valid = true;
    return out;
}

long Model::searchIndex(const Document& d, VsObjectId pgf) const {
    // Called for its effect: it fills the index read below if that was dropped.
    searchOrder(d);
    auto it = d.searchOrderKept.index.find(pgf);
    return it == d.searchOrderKept.index.end() ? -1 : static_cast<long>(it->second);
}

size_t Model::usesOfFormat(const Document& d, VsObjectId format) const {
    Document::FormatUses& kept = d.formatUsesKept;
    // The size test catches variables added to or taken from the list directly. It can't see one
    // added and another removed, or a changed format; those must go through the counting
    // functions.
    if (!kept.valid || kept.variables != d.vars.size()) {
        kept.byFormat.clear();
        for (VsObjectId v : d.vars)
            if (const Anchored* a = get<Anchored>(v, Kind::Var)) ++kept.byFormat[a->format];
        kept.variables = d.vars.size();
        kept.valid = true;
    }
    auto it = kept.byFormat.find(format);
    return it == kept.byFormat.end() ? 0 : it->second;
}

void Model::countUse(const Document& d, VsObjectId format, bool added) {
    Document::FormatUses& kept = d.formatUsesKept;
    // Nothing has been counted yet, and the first use will count the list as it then stands.
    if (!kept.valid) return;
    if (added) {
        ++kept.byFormat[format];
        ++kept.variables;
        return;
    }
    if (auto it = kept.byFormat.find(format); it != kept.byFormat.end() && it->second) --it->second;
    --kept.variables;
}

void Model::addVariable(Document& d, Anchored& var) {
    // A variable already in the list is refused by push_back and so isn't counted twice.
    if (d.vars.push_back(var.id)) countUse(d, var.format, true);
}

void Model::setVariableFormat(Document& d, Anchored& var, VsObjectId format) {
    if (d.vars.contains(var.id)) {
        // The old format is still needed here, so the field is set last. One use goes and one
        // comes, which leaves the number of variables as it was.
        countUse(d, var.format, false);
        countUse(d, format, true);
    }
    var.format = format;
}

std::vector<VsObjectId> Model::textParagraphs(const Document& d, VsObjectId obj) const {
    Object* o = inDoc(d.id, obj);
    if (!o) return {};
    if (o->kind == Kind::Paragraph) return {obj};
    if (o->kind == Kind::Cell) return static_cast<Cell*>(o)->pgfs.toVector();
    return {};
}

int Model::positionOf(const Paragraph& p, VsObjectId anchor) const {
    if (!anchor) {  // the first position that holds no object
        size_t i = 0;
        for (const Positions::Anchor& a : p.pos.anchors())
            if (a.at == i) ++i;
        return i < p.pos.size() ? static_cast<int>(i) : -1;
    }
    // From where the last look-up in this paragraph ended: a command that goes along the
    // objects of a paragraph finds each one at once, in a paragraph of any number of them.
    const Positions::AnchorList& anchors = p.pos.anchors();
    size_t n = anchors.size();
    size_t start = anchorHint_.pgf == &p && anchorHint_.next < n ? anchorHint_.next : 0;
    for (size_t k = 0; k < n; ++k) {
        size_t i = start + k < n ? start + k : start + k - n;
        if (anchors[i].id == anchor) {
            anchorHint_ = {&p, i + 1};
            return static_cast<int>(anchors[i].at);
        }
    }
    return -1;
}

CharProps Model::propsAt(const Document& d, const Paragraph& p, int offset) const {
    if (p.pos.empty()) return {};
    // An offset at the paragraph's end takes the last position's properties: with 5 positions, 5
    // becomes 4, and -2 becomes 0.
    size_t i = static_cast<size_t>(std::clamp(offset, 0, static_cast<int>(p.pos.size()) - 1));
    uint32_t s = p.pos.style(i);
    return s < d.styles.size() ? d.styles[s] : CharProps{};
}

VsObjectId Model::effectiveColor(const Document& d, const Paragraph& p, int offset) const {
    CharProps props = propsAt(d, p, offset);
    if (props.color) return props.color;
    // A character format without a colour of its own does not stop the search; the paragraph's
    // format decides then.
    if (Format* cf = charFormat(d, props.tag); cf && cf->color) return cf->color;
    if (Format* pf = pgfFormat(d, p.format); pf) return pf->color;
    return 0;
}

void Model::deleteAnchored(Document& d, VsObjectId anchor) {
    Object* o = find(anchor);
    if (!o) return;
    if (o->kind == Kind::Table) {
        deleteTable(d, *static_cast<Table*>(o));
        return;
    }
    if (o->kind == Kind::Var && d.vars.erase(anchor))
        countUse(d, static_cast<Anchored*>(o)->format, false);
    if ((o->kind == Kind::Footnote || o->kind == Kind::Frame) && !d.outside.empty()) {
        std::vector<VsObjectId> own;
        for (VsObjectId pid : d.outside)
            if (const Paragraph* p = pgf(pid); p && p->container == anchor) own.push_back(pid);
        for (VsObjectId pid : own) {
            Positions positions = pgf(pid)->pos;
            for (const Pos& ps : positions) {
                if (ps.anchor) deleteAnchored(d, ps.anchor);
                if (ps.ranged && find(ps.ranged)) {
                    removeFrom(d.ranged, ps.ranged);
                    erase(ps.ranged);
                }
            }
            d.outside.erase(pid);
            erase(pid);
        }
    }
    erase(anchor);
}

// The paragraph ids are gathered first, as they can't be reached once rows and cells are gone. The
// table's anchor in the surrounding paragraph is left to the caller.
void Model::deleteTable(Document& d, Table& t) {
    std::vector<VsObjectId> own;
    if (t.title) own.push_back(t.title);
    for (VsObjectId rid : t.rows)
        if (Row* r = get<Row>(rid, Kind::Row))
            for (VsObjectId cid : r->cells)
                if (Cell* c = get<Cell>(cid, Kind::Cell))
                    own.insert(own.end(), c->pgfs.begin(), c->pgfs.end());
    // What is anchored in the table's own paragraphs (tables included) goes with it.
    for (VsObjectId pid : own) {
        Paragraph* p = pgf(pid);
        if (!p) continue;
        Positions positions = p->pos;
        for (const Pos& ps : positions) {
            if (ps.anchor) deleteAnchored(d, ps.anchor);
            // A ranged object can be named by several positions; after the first has erased it,
            // find() gives null for the rest.
            if (ps.ranged && find(ps.ranged)) {
                removeFrom(d.ranged, ps.ranged);
                erase(ps.ranged);
            }
        }
    }
    for (VsObjectId rid : t.rows) {
        if (Row* r = get<Row>(rid, Kind::Row))
            for (VsObjectId cid : r->cells) erase(cid);
        erase(rid);
    }
    for (VsObjectId pid : own) erase(pid);
    removeFrom(d.tables, t.id);
    // This destroys t, so nothing after it may use the table.
    erase(t.id);
    dropSearchOrder(d);
}

void Model::deletePositions(Document& d, Paragraph& p, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(p.pos.size()));
    if (from >= to) return;
    std::vector<VsObjectId> anchors, ranged;
    for (auto it = p.pos.begin() + from; it.index() < static_cast<size_t>(to); ++it) {
        Pos ps = *it;
        if (ps.anchor) anchors.push_back(ps.anchor);
        if (ps.ranged) ranged.push_back(ps.ranged);
    }
    p.pos.erase(p.pos.begin() + from, p.pos.begin() + to);
    for (VsTextLoc* l : d.keptLocations())
        if (l->obj == p.id && l->offset > from)
            l->offset = l->offset >= to ? l->offset - (to - from) : from;
    // A table's text goes with its anchor: its locations (nested tables' too) to the deletion.
    for (VsObjectId a : anchors) {
        const Table* t = get<Table>(a, Kind::Table);
        if (!t) continue;
        std::vector<VsObjectId> own;
        appendTableParagraphs(*t, &own);
        for (VsObjectId pid : own) paragraphGone(d, pid, {p.id, from});
    }
    for (VsObjectId a : anchors) deleteAnchored(d, a);
    // A cross-reference whose whole range went goes too.
    for (VsObjectId r : ranged) {
        bool left =
            std::any_of(p.pos.begin(), p.pos.end(), [&](const Pos& ps) { return ps.ranged == r; });
        if (left || !find(r)) continue;
        removeFrom(d.ranged, r);
        erase(r);
    }
}

void Model::textInserted(Document& d, VsObjectId pgf, int at, int count) {
    for (VsTextLoc* l : d.keptLocations())
        if (l->obj == pgf && l->offset >= at) l->offset += count;
}

void Model::textJoined(Document& d, VsObjectId from, VsObjectId into, int shift) {
    for (VsTextLoc* l : d.keptLocations())
        if (l->obj == from) *l = {into, l->offset + shift};
}

void Model::paragraphGone(Document& d, VsObjectId pgf, VsTextLoc to) {
    for (VsTextLoc* l : d.keptLocations())
        if (l->obj == pgf) *l = to;
}

namespace {

// What a document holds of its own rather than of its file, moved from one to the other.
void moveOwnState(Document& from, Document& to) {
    to.path = std::move(from.path);
    to.key = std::move(from.key);
    to.name = std::move(from.name);
    to.changed = from.changed;
    to.revision = from.revision;
    to.selection = from.selection;
    to.tableSelection = from.tableSelection;
    to.stored = std::move(from.stored);
}

}  // namespace

bool Model::dropContent(VsObjectId docId, VsObjectId first, VsObjectId end, bool anywhere) {
    Document* d = doc(docId);
    if (!d || (!anywhere && (docId < first || docId >= end)) || end > objects_.size()) return false;
    if (auto it = owned_.find(docId); it != owned_.end()) {
        for (VsObjectId id : it->second) {
            if (id >= first && id < end) continue;
            if (!anywhere) return false;
            if (id != docId) erase(id);
        }
        owned_.erase(it);
        if (lastOwner_ == docId) {
            lastOwner_ = 0;
            lastOwned_ = nullptr;
        }
    }
    for (VsObjectId id = first; id < end; ++id)
        if (id != docId) erase(id);
    Document empty;
    moveOwnState(*d, empty);
    MadeSize made = d->made;
    *d = std::move(empty);
    d->id = docId;
    d->doc = docId;
    d->made = made;
    return true;
}

VsObjectId Model::readBack(const std::function<VsObjectId()>& load) {
    readingBack_ = true;
    VsObjectId loaded = 0;
    try {
        loaded = load();
    } catch (...) {
        loaded = 0;
    }
    readingBack_ = false;
    return loaded;
}

bool Model::reloadContent(VsObjectId docId, VsObjectId first, VsObjectId end,
                          const std::function<VsObjectId()>& load) {
    Document* held = doc(docId);
    if (!held || docId < first || docId >= end || end > objects_.size()) return false;
    for (VsObjectId id = first; id < end; ++id)
        if (id != docId && objects_[id]) return false;
    objects_[docId] = nullptr;  // the loader makes the document at its id again
    VsObjectId next = nextId_;
    nextId_ = first;
    idLimit_ = end;
    VsObjectId loaded = readBack(load);
    idLimit_ = 0;
    bool same = loaded == docId && nextId_ == end;
    if (!same) {
        owned_.erase(docId);
        lastOwner_ = 0;
        lastOwned_ = nullptr;
        for (VsObjectId id = first; id < nextId_; ++id) erase(id);
    }
    nextId_ = next;
    if (!same) {
        objects_[docId] = held;
        return false;
    }
    moveOwnState(*held, *doc(docId));
    destroy(held);
    return true;
}

VsObjectId Model::readBackId(bool* fresh) {
    if (!readBackIds_) {
        // A document read back into its ids stays inside them.
        if (nextId_ >= idLimit_) throw std::length_error("a document read back grew");
        return nextId_;
    }
    size_t n = readBackAt_++;
    VsObjectId id = n < readBackIds_->size() ? (*readBackIds_)[n] : 0;
    if (!id) return nextId_;
    if (id < objects_.size() && objects_[id]) throw std::logic_error("an id read back is taken");
    *fresh = false;
    return id;
}

bool Model::reloadContentAs(VsObjectId docId, const std::vector<VsObjectId>& ids,
                            bool keepSelections, const std::function<VsObjectId()>& load) {
    Document* held = doc(docId);
    if (!held || owned_.count(docId) || std::find(ids.begin(), ids.end(), docId) == ids.end())
        return false;
    for (VsObjectId id : ids)
        if (id && id != docId && id < objects_.size() && objects_[id]) return false;
    objects_[docId] = nullptr;
    VsObjectId from = nextId_;
    readBackIds_ = &ids;
    readBackAt_ = 0;
    VsObjectId loaded = readBack(load);
    readBackIds_ = nullptr;
    if (loaded != docId || !doc(docId)) {
        eraseOwner(docId);
        for (VsObjectId id : ids)
            if (id != docId) erase(id);
        for (VsObjectId id = from; id < nextId_; ++id) erase(id);
        objects_[docId] = held;
        return false;
    }
    Document& d = *doc(docId);
    VsTextRange selection = d.selection;
    Document::TableSelection tableSelection = d.tableSelection;
    moveOwnState(*held, d);
    destroy(held);
    if (!keepSelections) {
        d.selection = selection;
        d.tableSelection = tableSelection;
    }
    return true;
}

Document& Model::newDocument() {
    Document& d = make<Document>(0);
    // Made with owner 0, the document is not among its own owned ids; setting doc to its own id
    // lets inDoc find it as well.
    d.doc = d.id;
    return d;
}

// On malformed input out keeps the characters decoded so far, so test the answer before using it.
// Bytes E2 82 AC give 2, then 0x82, then 0x20AC.
bool decodeUtf8(const std::string& s, std::u32string* out) {
    out->clear();
    out->reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; a continuation byte in this place gives 0 and
        // is refused.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // The smallest code point for each length, indexed by length. It refuses overlong forms:
        // C0 80 decodes to 0, below the 0x80 that two bytes require.
        static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        out->push_back(cp);
        i += len;
    }
    return true;
}

// Expects a valid code point, as decodeUtf8 delivers, and does not test for one. 0x20AC takes the
// three-byte branch and gives E2 82 AC.
std::string encodeUtf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xc0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xe0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        s += static_cast<char>(0xf0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    return s;
}

std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += encodeUtf8(c);
    return out;
}

std::string paragraphText(const Paragraph& p, int from, int to) {
    if (to < 0 || to > static_cast<int>(p.pos.size())) to = static_cast<int>(p.pos.size());
    std::string out;
    for (auto it = p.pos.begin() + std::max(from, 0); it.index() < static_cast<size_t>(to); ++it)
        if (Pos ps = *it; !ps.anchor) out += encodeUtf8(ps.ch);
    return out;
}

// Paragraphs are joined with no separator between them. An object that is not in this document, or
// is neither paragraph nor cell, gives an empty string.
std::string textOf(const Model& m, const Document& d, VsObjectId obj) {
    std::string out;
    for (VsObjectId pid : m.textParagraphs(d, obj))
        if (const Paragraph* p = m.pgf(pid)) out += paragraphText(*p);
    return out;
}

}  // namespace hostsim
