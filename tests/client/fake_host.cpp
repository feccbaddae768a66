/*
 * Plays the host in memory, so that client code can run against a table of plain function
 * pointers. The Host constructor fills that table and makes itself current; the service functions
 * find their state through Host::current and not through their first argument, so one Host answers
 * at a time. A service call first writes itself to log, then returns a configured failure or
 * answers from maps and hooks that the test has filled, and the property setters write to the same
 * maps that the getters read. Memory handed to the client raises live and the release functions
 * lower it, so a balance other than zero reveals a leak or a double release.
 */
#include "fake_host.h"

#include <cstdlib>
#include <cstring>

namespace fake {

Host* Host::current = nullptr;

namespace {

// Needs a living Host: current is null before the first one is constructed and after the current
// one is destroyed.
Host& H() {
    return *Host::current;
}

std::string keyText(VsObjectId doc, VsObjectId obj, int32_t prop) {
    return std::to_string(doc) + "," + std::to_string(obj) + "," + std::to_string(prop);
}

// The error of a property access: failAll, then the per-key error.
int32_t failureOf(const Key& key) {
    if (H().failAll) return H().failAll;
    // find() is used so that a query adds no entry to errors. An entry with the value 0 counts as
    // success, like a missing one.
    auto it = H().errors.find(key);
    return it == H().errors.end() ? 0 : it->second;
}

// Shared path of the property getters. The call is logged before the failure check, so refused
// calls appear in the log as well. On failure *out stays untouched; a key that is not in the map
// is no failure but gives the value of none.
template <typename Map, typename Out>
int32_t getFrom(const char* name, const Map& map, VsObjectId doc, VsObjectId obj, int32_t prop,
                Out* out, Out none) {
    H().log.push_back(std::string(name) + "(" + keyText(doc, obj, prop) + ")");
    Key key{doc, obj, prop};
    if (int32_t e = failureOf(key)) return e;
    auto it = map.find(key);
    *out = it == map.end() ? none : it->second;
    return 0;
}

int32_t VS_CALL getInt(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p, int32_t* out) {
    int32_t e = getFrom("getInt", H().ints, d, o, p, out, 0);
    // The hook replaces the value from the map, but it is asked after a successful read, so
    // configured errors still win and the call is logged in either case.
    if (e == 0 && H().onGetInt) *out = H().onGetInt(Key{d, o, p});
    return e;
}

int32_t VS_CALL getId(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                      VsObjectId* out) {
    // The typed zero lets both arguments deduce the same Out; a plain 0 would be deduced as int.
    return getFrom("getId", H().ids, d, o, p, out, VsObjectId{0});
}

int32_t VS_CALL getString(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                          char** out) {
    std::string value;
    // The value is read into a local string first, so a failure allocates nothing. An unset
    // property gives an allocated empty string, not null, and the caller has to release it.
    int32_t e = getFrom("getString", H().strings, d, o, p, &value, std::string());
    if (e) return e;
    *out = H().newString(value);
    return 0;
}

int32_t VS_CALL getStrings(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                           VsStringList** out) {
    std::vector<std::string> value;
    // The bare braces take no part in deduction, so Out comes from &value alone.
    int32_t e = getFrom("getStrings", H().stringLists, d, o, p, &value, {});
    if (e) return e;
    auto* list = new VsStringList{static_cast<uint32_t>(value.size()), nullptr};
    // The list counts as one and newString adds one per string: two strings raise live by 3, and
    // releaseStringList takes the same 3 off again.
    H().live++;
    if (!value.empty()) list->val = new char*[value.size()];
    for (std::size_t i = 0; i < value.size(); ++i) list->val[i] = H().newString(value[i]);
    *out = list;
    return 0;
}

int32_t VS_CALL getInts(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                        VsIntList** out) {
    std::vector<int32_t> value;
    int32_t e = getFrom("getInts", H().intLists, d, o, p, &value, {});
    if (e) return e;
    auto* list = new VsIntList{static_cast<uint32_t>(value.size()), nullptr};
    // One count covers the list and its array together, whatever the length, to match
    // releaseIntList.
    H().live++;
    if (!value.empty()) {
        list->val = new int32_t[value.size()];
        std::memcpy(list->val, value.data(), value.size() * sizeof(int32_t));
    }
    *out = list;
    return 0;
}

int32_t VS_CALL getTextLoc(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                           VsTextLoc* out) {
    return getFrom("getTextLoc", H().locs, d, o, p, out, VsTextLoc{});
}

int32_t VS_CALL getTextRange(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                             VsTextRange* out) {
    return getFrom("getTextRange", H().ranges, d, o, p, out, VsTextRange{});
}

// Shared path of the property setters. The caller passes the log text in shown because V may be a
// vector. A failure leaves the map as it was, so a later get still returns the old value.
template <typename Map, typename V>
int32_t setIn(const char* name, Map& map, VsObjectId doc, VsObjectId obj, int32_t prop, V value,
              const std::string& shown) {
    H().log.push_back(std::string(name) + "(" + keyText(doc, obj, prop) + "," + shown + ")");
    Key key{doc, obj, prop};
    if (int32_t e = failureOf(key)) return e;
    map[key] = value;
    return 0;
}

int32_t VS_CALL setInt(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p, int32_t v) {
    return setIn("setInt", H().ints, d, o, p, v, std::to_string(v));
}

// Stores in the same map as setInt, so getInt reads the value back; the two differ in the name
// they log.
int32_t VS_CALL setMetric(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p, int32_t v) {
    return setIn("setMetric", H().ints, d, o, p, v, std::to_string(v));
}

int32_t VS_CALL setString(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                          const char* v) {
    return setIn("setString", H().strings, d, o, p, std::string(v), v);
}

int32_t VS_CALL setStrings(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                           const VsStringList* v) {
    std::vector<std::string> value;
    std::string shown;
    for (uint32_t i = 0; i < v->len; ++i) {
        value.emplace_back(v->val[i]);
        // The separator depends on the index and not on shown being empty, so an empty first
        // string stays visible: "" and "b" are logged as "|b".
        shown += (i ? "|" : "") + value.back();
    }
    return setIn("setStrings", H().stringLists, d, o, p, value, shown);
}

int32_t VS_CALL setInts(const VsHostServices*, VsObjectId d, VsObjectId o, int32_t p,
                        const VsIntList* v) {
    std::vector<int32_t> value(v->val, v->val + v->len);
    std::string shown;
    // A number is never printed as empty text, so here an empty shown reliably marks the first
    // element: 1 and 2 give "1|2".
    for (int32_t x : value) shown += (shown.empty() ? "" : "|") + std::to_string(x);
    return setIn("setInts", H().intLists, d, o, p, value, shown);
}

// Objects are found by document, type and name together. The errors map is keyed by property and
// has no say here; an unknown name gives -20 and leaves *out alone.
int32_t VS_CALL getNamedObject(const VsHostServices*, VsObjectId doc, int32_t type,
                               const char* name, VsObjectId* out) {
    H().log.push_back("getNamedObject(" + std::to_string(doc) + "," + std::to_string(type) + "," +
                      name + ")");
    if (H().failAll) return H().failAll;
    auto it = H().named.find({doc, type, name});
    if (it == H().named.end()) return -20;
    *out = it->second;
    return 0;
}

int32_t VS_CALL newNamedObject(const VsHostServices*, VsObjectId doc, int32_t type,
                               const char* name, VsObjectId* out) {
    H().log.push_back("newNamedObject(" + std::to_string(doc) + "," + std::to_string(type) + "," +
                      name + ")");
    if (H().failAll) return H().failAll;
    // A taken name is refused with -32 before an id is used up. Otherwise the new id goes into
    // named as well, so getNamedObject finds the object afterwards.
    if (H().named.count({doc, type, name})) return -32;
    *out = H().named[{doc, type, name}] = H().nextId++;
    return 0;
}

int32_t VS_CALL deleteObject(const VsHostServices*, VsObjectId doc, VsObjectId obj) {
    H().log.push_back("deleteObject(" + std::to_string(doc) + "," + std::to_string(obj) + ")");
    if (H().failAll) return H().failAll;
    // The hook decides the result, and deleted records successful deletions alone. Nothing is
    // removed from named or ranges, so a deleted object can still be looked up by its name.
    int32_t e = H().onDelete ? H().onDelete(doc, obj) : 0;
    if (e == 0) H().deleted.emplace_back(doc, obj);
    return e;
}

int32_t VS_CALL newAnchoredObject(const VsHostServices*, VsObjectId doc, int32_t type,
                                  const char* format, const VsTextLoc* loc, VsObjectId* out) {
    H().log.push_back("newAnchoredObject(" + std::to_string(doc) + "," + std::to_string(type) +
                      "," + format + "," + std::to_string(loc->obj) + ":" +
                      std::to_string(loc->offset) + ")");
    if (H().failAll) return H().failAll;
    *out = H().nextId++;
    // It stands where it was put, one position long.
    H().ranges[Key{doc, *out, 1071}] =
        VsTextRange{*loc, {loc->obj, loc->offset + 1}};  // HP_TextRange
    return 0;
}

// The struct copy would share the text pointer with the test's own item, so the text is duplicated
// after it; releaseTextItems then frees the copy. live rises by one for the list and by one per
// item that has a text.
VsTextItemList* copyItems(const std::vector<VsTextItem>& items) {
    auto* list = new VsTextItemList{static_cast<uint32_t>(items.size()), nullptr};
    H().live++;
    if (!items.empty()) list->val = new VsTextItem[items.size()];
    for (std::size_t i = 0; i < items.size(); ++i) {
        list->val[i] = items[i];
        list->val[i].text = items[i].text ? H().newString(items[i].text) : nullptr;
    }
    return list;
}

int32_t VS_CALL getText(const VsHostServices*, VsObjectId doc, VsObjectId obj, int32_t mask,
                        VsTextItemList** out) {
    H().log.push_back("getText(" + std::to_string(doc) + "," + std::to_string(obj) + "," +
                      std::to_string(mask) + ")");
    if (H().failAll) return H().failAll;
    std::vector<VsTextItem> items;
    // An object without texts gives an empty list and success, because operator[] creates an empty
    // entry for it.
    for (const VsTextItem& item : H().texts[{doc, obj}])
        if (item.kind & mask) items.push_back(item);
    *out = copyItems(items);
    return 0;
}

int32_t VS_CALL getTextForRange(const VsHostServices*, VsObjectId doc, const VsTextRange* r,
                                int32_t mask, VsTextItemList** out) {
    H().log.push_back("getTextForRange(" + std::to_string(doc) + "," + std::to_string(r->beg.obj) +
                      "," + std::to_string(mask) + ")");
    if (H().failAll) return H().failAll;
    std::vector<VsTextItem> items;
    // The object in which the range begins selects the texts. The offsets and the end of the range
    // are not looked at, so items of the whole object come back.
    for (const VsTextItem& item : H().texts[{doc, r->beg.obj}])
        if (item.kind & mask) items.push_back(item);
    *out = copyItems(items);
    return 0;
}

int32_t VS_CALL addText(const VsHostServices*, VsObjectId doc, const VsTextLoc* loc,
                        const char* text, VsTextLoc* after) {
    H().log.push_back("addText(" + std::to_string(doc) + "," + std::to_string(loc->obj) + ":" +
                      std::to_string(loc->offset) + "," + text + ")");
    if (H().failAll) return H().failAll;
    // The text is logged but not stored in texts. The position after it counts bytes: "abc" added
    // at offset 4 gives 7. Callers that do not need it may pass null.
    if (after) *after = {loc->obj, loc->offset + static_cast<int32_t>(std::strlen(text))};
    return 0;
}

int32_t VS_CALL deleteText(const VsHostServices*, VsObjectId doc, const VsTextRange* r) {
    H().log.push_back("deleteText(" + std::to_string(doc) + "," + std::to_string(r->beg.obj) + ")");
    // failAll is 0 when no failure is set, so returning it directly means success. Several calls
    // below that have nothing to hand out do the same.
    return H().failAll;
}

int32_t VS_CALL getTextPropVal(const VsHostServices*, VsObjectId doc, const VsTextLoc* loc,
                               int32_t prop, VsPropVal** out) {
    H().log.push_back("getTextPropVal(" + std::to_string(doc) + "," + std::to_string(loc->obj) +
                      "," + std::to_string(prop) + ")");
    if (H().failAll) return H().failAll;
    // The braces zero the entry. freePropVal later goes by the pointers and the length, so unused
    // members must start out as null and 0.
    auto* v = new VsPropVal{};
    H().live++;
    v->prop = prop;
    Key key{doc, loc->obj, prop};
    // A string set for this object and property wins over an id. With neither, the answer is id 0
    // and still a success.
    if (H().strings.count(key)) {
        v->value.kind = VS_VAL_STRING;
        v->value.sval = H().newString(H().strings[key]);
    } else {
        v->value.kind = VS_VAL_ID;
        v->value.idval = H().ids[key];
    }
    *out = v;
    return 0;
}

int32_t VS_CALL setTextPropVal(const VsHostServices*, VsObjectId doc, const VsTextRange* r,
                               const VsPropVal* v) {
    H().log.push_back("setTextPropVal(" + std::to_string(doc) + "," + std::to_string(r->beg.obj) +
                      "," + std::to_string(v->prop) + "," + std::to_string(v->value.kind) + "," +
                      std::to_string(v->value.idval) + ")");
    return H().failAll;
}

int32_t VS_CALL getTextProps(const VsHostServices*, VsObjectId doc, const VsTextLoc* loc,
                             VsPropertyList** out) {
    H().log.push_back("getTextProps(" + std::to_string(doc) + "," + std::to_string(loc->obj) + ")");
    if (H().failAll) return H().failAll;
    *out = H().newPropertyList(2);
    return 0;
}

int32_t VS_CALL setTextProps(const VsHostServices*, VsObjectId doc, const VsTextRange* r,
                             const VsPropertyList* props) {
    // A null list is allowed and is logged with length 0.
    H().log.push_back("setTextProps(" + std::to_string(doc) + "," + std::to_string(r->beg.obj) +
                      "," + std::to_string(props ? props->len : 0) + ")");
    return H().failAll;
}

int32_t VS_CALL find(const VsHostServices*, VsObjectId doc, const VsTextLoc* start,
                     const VsPropertyList* params, VsTextRange* out) {
    H().log.push_back("find(" + std::to_string(doc) + "," + std::to_string(start->obj) + ":" +
                      std::to_string(start->offset) + ")");
    if (H().failAll) return H().failAll;
    // onFind sees the parameters before findError and findAnswer are considered, so it also runs
    // for a search that is set up to fail, though not under failAll. With neither of those set,
    // the match is one position long: a start at offset 3 gives 3 to 4.
    if (H().onFind) H().onFind(doc, params);
    if (H().findError) return H().findError;
    if (H().findAnswer) {
        *out = H().findAnswer(*start);
        return 0;
    }
    *out = {{start->obj, start->offset}, {start->obj, start->offset + 1}};
    return 0;
}

int32_t VS_CALL newTable(const VsHostServices*, VsObjectId doc, const char* format, int32_t c,
                         int32_t b, int32_t h, int32_t f, const VsTextLoc*, VsObjectId* out) {
    // Null cannot be appended to a std::string, so a missing format is logged as a fixed word.
    H().log.push_back("newTable(" + std::to_string(doc) + "," + (format ? format : "<none>") + "," +
                      std::to_string(c) + "," + std::to_string(b) + "," + std::to_string(h) + "," +
                      std::to_string(f) + ")");
    if (H().failAll) return H().failAll;
    *out = H().nextId++;
    return 0;
}

int32_t VS_CALL addRows(const VsHostServices*, VsObjectId doc, VsObjectId row, int32_t pos,
                        int32_t count) {
    H().log.push_back("addRows(" + std::to_string(doc) + "," + std::to_string(row) + "," +
                      std::to_string(pos) + "," + std::to_string(count) + ")");
    return H().failAll;
}

int32_t VS_CALL selectTableCells(const VsHostServices*, VsObjectId doc, VsObjectId t, int32_t,
                                 int32_t, int32_t, int32_t) {
    H().log.push_back("selectTableCells(" + std::to_string(doc) + "," + std::to_string(t) + ")");
    return H().failAll;
}

int32_t VS_CALL getOpenDefaults(const VsHostServices*, VsPropertyList** out) {
    H().log.push_back("getOpenDefaults()");
    if (H().failAll) return H().failAll;
    *out = H().newPropertyList(3);
    // Gives the properties 1, 2 and 3 as integers; their values stay 0 from the zeroed list.
    for (uint32_t i = 0; i < 3; ++i) {
        (*out)->val[i].prop = static_cast<int32_t>(i + 1);
        (*out)->val[i].value.kind = VS_VAL_INT;
    }
    return 0;
}

int32_t VS_CALL open(const VsHostServices*, const char* path, const VsPropertyList*,
                     VsPropertyList** back, VsObjectId* out) {
    H().log.push_back(std::string("open(") + path + ")");
    if (H().failAll) {
        // With openHandsOutOnFailure even a failed open hands out a list. The caller has to
        // release it on that path too, or live stays raised.
        if (H().openHandsOutOnFailure) *back = H().newPropertyList(1);
        return H().failAll;
    }
    *back = H().newPropertyList(1);
    *out = H().nextId++;
    return 0;
}

int32_t VS_CALL checkStatus(const VsHostServices*, const VsPropertyList*, int32_t bit,
                            int32_t* out) {
    H().log.push_back("checkStatus(" + std::to_string(bit) + ")");
    if (H().failAll) return H().failAll;
    *out = bit == 47 ? 7 : 0;  // any non-zero answer means set
    return 0;
}

int32_t VS_CALL userCancelled(const VsHostServices*, int32_t* out) {
    H().log.push_back("userCancelled()");
    if (H().failAll) return H().failAll;
    *out = 0;
    return 0;
}

int32_t VS_CALL newCustomDocument(const VsHostServices*, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  VsObjectId* out) {
    H().log.push_back("newCustomDocument()");
    if (H().failAll) return H().failAll;
    *out = H().nextId++;
    return 0;
}

int32_t VS_CALL close(const VsHostServices*, VsObjectId obj, int32_t flags) {
    H().log.push_back("close(" + std::to_string(obj) + "," + std::to_string(flags) + ")");
    if (H().failAll) return H().failAll;
    // Reached on success alone, so closed lists completed closes while log also has the refused
    // ones.
    H().closed.emplace_back(obj, flags);
    return 0;
}

int32_t VS_CALL redisplay(const VsHostServices*, VsObjectId doc) {
    H().log.push_back("redisplay(" + std::to_string(doc) + ")");
    return H().failAll;
}

int32_t VS_CALL getPropIndex(const VsHostServices*, const VsPropertyList* list, int32_t code,
                             int32_t* out) {
    H().log.push_back("getPropIndex(" + std::to_string(code) + ")");
    if (H().failAll) return H().failAll;
    *out = -4;
    // A missing property is reported through the index, -4, while the call itself returns 0, so
    // callers must look at *out. A null list gives -4 as well, and with duplicates the first match
    // counts.
    for (uint32_t i = 0; list && i < list->len; ++i)
        if (list->val[i].prop == code) {
            *out = static_cast<int32_t>(i);
            break;
        }
    return 0;
}

int32_t VS_CALL newPropertyListFn(const VsHostServices*, int32_t count, VsPropertyList** out) {
    H().log.push_back("newPropertyList(" + std::to_string(count) + ")");
    if (H().failAll) return H().failAll;
    // Must come before the cast below, which would turn -1 into 4294967295 entries.
    if (count < 0) return -43;
    *out = H().newPropertyList(static_cast<uint32_t>(count));
    return 0;
}

int32_t VS_CALL propValSetString(const VsHostServices*, VsPropVal* entry, const char* value) {
    H().log.push_back(std::string("propValSetString(") + value + ")");
    if (H().failAll) return H().failAll;
    // Releases what the entry held, so that overwriting it leaks nothing. The name is cleared
    // along with the value, so a name lasts if it is set after the value.
    H().freePropVal(*entry);
    entry->value.kind = VS_VAL_STRING;
    entry->value.sval = H().newString(value);
    return 0;
}

int32_t VS_CALL propValSetName(const VsHostServices*, VsPropVal* entry, const char* name) {
    H().log.push_back(std::string("propValSetName(") + (name ? name : "NULL") + ")");
    if (H().failAll) return H().failAll;
    if (entry->name) H().freeString(entry->name);
    // Null removes the name; the old one has already been freed above in either case.
    entry->name = name ? H().newString(name) : nullptr;
    return 0;
}

int32_t VS_CALL propValSetStrings(const VsHostServices*, VsPropVal* entry,
                                  const VsStringList* value) {
    H().log.push_back("propValSetStrings(" + std::to_string(value->len) + ")");
    if (H().failAll) return H().failAll;
    H().freePropVal(*entry);
    entry->value.kind = VS_VAL_STRINGS;
    entry->value.ssval.len = value->len;
    // The entry gets its own array and its own copies, so the caller keeps ownership of value.
    // Each copied string counts in live, the array does not.
    entry->value.ssval.val = value->len ? new char*[value->len] : nullptr;
    for (uint32_t i = 0; i < value->len; ++i)
        entry->value.ssval.val[i] = H().newString(value->val[i]);
    return 0;
}

void VS_CALL releaseString(const VsHostServices*, char* value) {
    // freeString lowers live even for null, so null has to be filtered out here to keep the
    // balance.
    if (value) H().freeString(value);
}

// Counterpart of getStrings: takes off one count per string and one for the list. The strings must
// come from newString and the arrays from new[], as they do there.
void VS_CALL releaseStringList(const VsHostServices*, VsStringList* list) {
    if (!list) return;
    for (uint32_t i = 0; i < list->len; ++i) H().freeString(list->val[i]);
    delete[] list->val;
    delete list;
    H().live--;
}

void VS_CALL releaseIntList(const VsHostServices*, VsIntList* list) {
    if (!list) return;
    delete[] list->val;
    delete list;
    H().live--;
}

void VS_CALL releaseTextItems(const VsHostServices*, VsTextItemList* list) {
    if (!list) return;
    for (uint32_t i = 0; i < list->len; ++i)
        if (list->val[i].text) H().freeString(list->val[i].text);
    delete[] list->val;
    delete list;
    H().live--;
}

void VS_CALL releasePropVal(const VsHostServices*, VsPropVal* v) {
    if (!v) return;
    H().freePropVal(*v);
    delete v;
    H().live--;
}

void VS_CALL releasePropertyList(const VsHostServices*, VsPropertyList* list) {
    if (!list) return;
    // Entries have no count of their own; freePropVal takes off their strings, and the list as a
    // whole takes off one.
    for (uint32_t i = 0; i < list->len; ++i) H().freePropVal(list->val[i]);
    delete[] list->val;
    delete list;
    H().live--;
}

int32_t VS_CALL alert(const VsHostServices*, const char* message, int32_t kind, int32_t* answer) {
    H().log.push_back("alert(" + std::to_string(kind) + "," + message + ")");
    // The hook takes over the call completely: it comes before failAll, and neither alerts nor
    // alertAnswers is touched when it is set.
    if (H().onAlert) return H().onAlert(message, kind, answer);
    if (H().failAll) return H().failAll;
    H().alerts.push_back({message, kind});
    *answer = 0;
    // Answers are used up from the front, and 0 is given once they run out: with 1 and 2 queued,
    // three alerts answer 1, 2 and 0.
    if (!H().alertAnswers.empty()) {
        *answer = H().alertAnswers.front();
        H().alertAnswers.erase(H().alertAnswers.begin());
    }
    return 0;
}

int32_t VS_CALL chooseFile(const VsHostServices*, const char* title, const char*, const char*,
                           int32_t, const char*, char** path, int32_t* answer) {
    H().log.push_back(std::string("chooseFile(") + title + ")");
    if (H().failAll) return H().failAll;
    *answer = H().chooserAnswer;
    // A path is handed out for answer 0 alone, and the caller then has to release it. For other
    // answers *path keeps what the caller put there.
    if (*answer == 0) *path = H().newString("/lists/chosen.hdoc");
    return 0;
}

int32_t VS_CALL promptString(const VsHostServices*, const char* message, const char* initial,
                             char** text, int32_t* answer) {
    H().log.push_back(std::string("promptString(") + message + ")");
    if (H().failAll) return H().failAll;
    *answer = H().promptAnswer;
    // The added mark makes the entered text differ from the initial one: "abc" comes back as
    // "abc!".
    if (*answer == 0) *text = H().newString(std::string(initial) + "!");
    return 0;
}

int32_t VS_CALL openResource(const VsHostServices*, int32_t type, const char* name,
                             VsObjectId* out) {
    H().log.push_back("openResource(" + std::to_string(type) + "," + name + ")");
    if (H().failAll) return H().failAll;
    *out = H().nextId++;
    return 0;
}

int32_t VS_CALL modalDialog(const VsHostServices*, int32_t number, VsObjectId dialog) {
    H().log.push_back("modalDialog(" + std::to_string(number) + "," + std::to_string(dialog) + ")");
    return H().failAll;
}

// Item ids are computed, not drawn from nextId, so a test can work them out: item 4 of dialog 3 is
// 305. With indexes 0 to 99 the ids of two dialogs do not overlap.
int32_t VS_CALL dialogItem(const VsHostServices*, VsObjectId dialog, int32_t index,
                           VsObjectId* out) {
    H().log.push_back("dialogItem(" + std::to_string(dialog) + "," + std::to_string(index) + ")");
    if (H().failAll) return H().failAll;
    *out = dialog * 100 + static_cast<VsObjectId>(index) + 1;
    return 0;
}

int32_t VS_CALL defineMenu(const VsHostServices*, VsObjectId parent, const char* tag,
                           const char* label, VsObjectId* out) {
    H().log.push_back("defineMenu(" + std::to_string(parent) + "," + tag + "," + label + ")");
    if (H().failAll) return H().failAll;
    // A menu needs a parent. Id 0, which getId also gives for an unset property, is refused with
    // -72.
    if (parent == 0) return -72;
    *out = H().nextId++;
    return 0;
}

int32_t VS_CALL defineCommand(const VsHostServices*, int32_t number, VsObjectId menu,
                              const char* tag, const char* label, const char* shortcut,
                              VsObjectId* out) {
    H().log.push_back("defineCommand(" + std::to_string(number) + "," + std::to_string(menu) + "," +
                      tag + "," + label + "," + shortcut + ")");
    if (H().failAll) return H().failAll;
    *out = H().nextId++;
    return 0;
}

int32_t VS_CALL callClient(const VsHostServices*, const char* client, const char* argument) {
    H().log.push_back(std::string("callClient(") + client + "," + argument + ")");
    return H().failAll;
}

int32_t VS_CALL consolePrint(const VsHostServices*, const char* text) {
    H().log.push_back(std::string("consolePrint(") + text + ")");
    // As with alert, the hook comes before failAll and replaces the rest. Without it, each
    // accepted call adds one entry to console, so tests can count the pieces.
    if (H().onConsole) return H().onConsole(text);
    if (H().failAll) return H().failAll;
    H().console.emplace_back(text);
    return 0;
}

const void* VS_CALL getInterfaceOffered(const VsHost* self, const char* id) {
    if (std::strcmp(id, VS_HOST_SERVICES_ID) != 0) return nullptr;
    // Goes through ctx and not through Host::current, so this answer belongs to the very host that
    // was asked.
    return static_cast<Host*>(self->ctx)->services();
}

// Used by host(false) to play a host that does not know the requested interface.
const void* VS_CALL getInterfaceNone(const VsHost*, const char*) {
    return nullptr;
}

int32_t VS_CALL registerClient(const VsHost* self, const VsClientCallbacks* callbacks) {
    Host* host = static_cast<Host*>(self->ctx);
    // The pointer is kept, not a copy, so the callbacks must outlive their use through the Host. A
    // second registration replaces the first, and registerCalls shows that it happened.
    host->registered = callbacks;
    host->registerCalls++;
    return 0;
}

}  // namespace

// The Host constructed last becomes the current one. A new service function has to be assigned
// here as well, or clients cannot reach it through the table.
Host::Host() {
    current = this;
    VsHostServices& s = services_;
    s.version = VS_HOST_SERVICES_VERSION;
    s.size = sizeof(VsHostServices);
    s.ctx = this;
    s.getInt = getInt;
    s.getId = getId;
    s.getString = getString;
    s.getStrings = getStrings;
    s.getInts = getInts;
    s.getTextLoc = getTextLoc;
    s.getTextRange = getTextRange;
    s.setInt = setInt;
    s.setMetric = setMetric;
    s.setString = setString;
    s.setStrings = setStrings;
    s.setInts = setInts;
    s.getNamedObject = getNamedObject;
    s.newNamedObject = newNamedObject;
    s.deleteObject = deleteObject;
    s.newAnchoredObject = newAnchoredObject;
    s.getText = getText;
    s.getTextForRange = getTextForRange;
    s.addText = addText;
    s.deleteText = deleteText;
    s.getTextPropVal = getTextPropVal;
    s.setTextPropVal = setTextPropVal;
    s.getTextProps = getTextProps;
    s.setTextProps = setTextProps;
    s.find = find;
    s.newTable = newTable;
    s.addRows = addRows;
    s.selectTableCells = selectTableCells;
    s.getOpenDefaults = getOpenDefaults;
    s.open = open;
    s.checkStatus = checkStatus;
    s.userCancelled = userCancelled;
    s.newCustomDocument = newCustomDocument;
    s.close = close;
    s.redisplay = redisplay;
    s.getPropIndex = getPropIndex;
    // The function carries the suffix because the plain name would find the member
    // Host::newPropertyList inside this constructor.
    s.newPropertyList = newPropertyListFn;
    s.propValSetString = propValSetString;
    s.propValSetStrings = propValSetStrings;
    s.propValSetName = propValSetName;
    s.releaseString = releaseString;
    s.releaseStringList = releaseStringList;
    s.releaseIntList = releaseIntList;
    s.releaseTextItems = releaseTextItems;
    s.releasePropVal = releasePropVal;
    s.releasePropertyList = releasePropertyList;
    s.alert = alert;
    s.chooseFile = chooseFile;
    s.promptString = promptString;
    s.openResource = openResource;
    s.modalDialog = modalDialog;
    s.dialogItem = dialogItem;
    s.defineMenu = defineMenu;
    s.defineCommand = defineCommand;
    s.callClient = callClient;
    s.consolePrint = consolePrint;
}

Host::~Host() {
    // An older Host that is destroyed after a newer one was constructed must not disconnect the
    // newer one. The reverse does not restore the older Host: current becomes null.
    if (current == this) current = nullptr;
}

// Fills and returns the same member on each call, so a later call with another argument also
// changes what an earlier pointer offers. The pointer is valid as long as this Host lives.
const VsHost* Host::host(bool offerServices) {
    host_.version = VS_HOST_VERSION;
    host_.size = sizeof(VsHost);
    host_.ctx = this;
    host_.getInterface = offerServices ? getInterfaceOffered : getInterfaceNone;
    host_.registerClient = registerClient;
    return &host_;
}

std::string Host::consoleText() const {
    std::string all;
    for (const std::string& piece : console) all += piece;
    return all;
}

char* Host::newString(const std::string& s) {
    char* p = new char[s.size() + 1];
    // The extra byte copies the terminator that c_str() guarantees.
    std::memcpy(p, s.c_str(), s.size() + 1);
    live++;
    return p;
}

// Takes strings made by newString, the counterpart that raised live.
void Host::freeString(char* s) {
    delete[] s;
    live--;
}

VsPropertyList* Host::newPropertyList(uint32_t count) {
    // The parentheses zero the entries, which freePropVal relies on. A count of 0 gives a null
    // array, and delete[] accepts that on release.
    auto* list = new VsPropertyList{count, count ? new VsPropVal[count]() : nullptr};
    live++;
    return list;
}

// Goes by the pointers and the length and ignores the kind, so it suits any entry that began
// zeroed. Members are reset after being freed, so a second call does nothing and the entry can be
// filled again. The kind stays as it was and is for the caller to set.
void Host::freePropVal(VsPropVal& v) {
    if (v.name) freeString(v.name);
    v.name = nullptr;
    if (v.value.sval) freeString(v.value.sval);
    v.value.sval = nullptr;
    for (uint32_t i = 0; i < v.value.ssval.len; ++i) freeString(v.value.ssval.val[i]);
    delete[] v.value.ssval.val;
    v.value.ssval = {};
}

}  // namespace fake
