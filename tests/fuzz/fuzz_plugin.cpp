// The plug-in's callbacks, driven by a host whose every answer comes from the fuzz input: any
// call may fail with any error number, ids are random, strings and lists are empty, huge or odd,
// property values come with the wrong kind, dialogs deliver random events (nested too). The host
// checks the plug-in's side of the boundary as it goes and traps on a breach:
//   - every string the plug-in passes is readable and zero-terminated, every list it passes is
//     as long as it says;
//   - every release call hands back a block this host handed out and has not had back yet;
//   - after each input, every block handed out has come back;
//   - every callback except GetResource answers 0, and none throws (the process would end);
//   - a services table that is too old or too short is refused, and a member past the size of
//     the table the plug-in works with is never called.
// The host also answers lists whose length has no array, string lists with NULL entries,
// successes that leave an output unwritten, ids that stay the same for the same question (so
// that next-links can run in a cycle, also after the input is used up), and a Command,
// Initialize or Quit delivered inside a modal dialog, an alert or a stop check.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "client/entry.h"
#include "client/host/services.h"
#include "client/state.h"

namespace {

[[noreturn]] void breach() {
    __builtin_trap();
}

struct FuzzHost {
    FuzzedDataProvider* in = nullptr;
    std::unordered_set<void*> handed;
    std::vector<VsPropertyList*> lists;  // handed-out property lists, for propValSetString
    const VsClientCallbacks* callbacks = nullptr;
    int modalDepth = 0;
    int nestedDepth = 0;
    uint64_t calls = 0;
    // Answers given to (document, object, property): asked again, the host mostly answers the
    // same, so that walks meet the ids they saw before.
    std::map<std::tuple<VsObjectId, VsObjectId, int32_t>, VsObjectId> links;
};

FuzzHost gHost;

// ---- Inputs the host draws ---------------------------------------------------------------

const int32_t kErrors[] = {-1, -2, -3, -4, -5, -17, -20, -32, -36, -43, -44, -45, -88, -95, 7};

// The next call fails: one byte in sixteen, and always once the input is used up, except an id
// asked for before (see getId): every walk of the plug-in must end on its own bound.
bool fails() {
    ++gHost.calls;
    if (gHost.in->remaining_bytes() == 0) return true;
    return gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15) == 0;
}
int32_t error() {
    return gHost.in->PickValueInArray(kErrors);
}
char* copy(const std::string& s);

// A success that leaves the output as it was: one call in thirty-two.
bool unwritten() {
    return gHost.in->ConsumeIntegralInRange<uint8_t>(0, 31) == 0;
}
// A list whose length comes without an array: one list in sixteen.
bool withoutArray() {
    return gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15) == 0;
}
// A string list entry that is NULL: one in sixteen.
char* anEntry(const std::string& text) {
    return gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15) == 0 ? nullptr : copy(text);
}

int32_t anInt() {
    switch (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 3)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return gHost.in->ConsumeIntegralInRange<int32_t>(-4, 64);
        default:
            return gHost.in->ConsumeIntegral<int32_t>();
    }
}
VsObjectId anId() {
    if (gHost.in->ConsumeBool()) return gHost.in->ConsumeIntegralInRange<VsObjectId>(0, 12);
    return gHost.in->ConsumeIntegral<VsObjectId>();
}

char* copy(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}
// Texts are mostly short; one in sixteen is huge (far beyond any name or definition, and beyond
// one console piece), kept below a megabyte so that a run stays fast.
std::string aText() {
    switch (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15)) {
        case 0:
        case 1:
            return "";
        case 2:
            return std::string(gHost.in->ConsumeIntegralInRange<size_t>(256, 1 << 16), 'x');
        case 3:
            return "Variable list";
        case 4:
            return "Yes";
        case 5:
            return "red";
        default:
            return gHost.in->ConsumeRandomLengthString(64);
    }
}
uint32_t aLength() {
    switch (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15)) {
        case 0:
        case 1:
            return 0;
        case 2:
            return gHost.in->ConsumeIntegralInRange<uint32_t>(1000, 5000);
        default:
            return gHost.in->ConsumeIntegralInRange<uint32_t>(1, 6);
    }
}

template <class T>
T* hand(T* block) {
    gHost.handed.insert(block);
    return block;
}
// A block given back must be one of ours, given back once.
void takeBack(void* block) {
    if (!block) return;
    if (gHost.handed.erase(block) == 0) breach();
}

// What the plug-in passes in must be readable.
void readString(const char* s) {
    if (!s) return;
    volatile size_t n = std::strlen(s);
    (void)n;
}
// A list without an array is one this host handed out and the plug-in passed back unchanged.
void readStrings(const VsStringList* l) {
    if (!l || !l->val) return;
    for (uint32_t i = 0; i < l->len; ++i) readString(l->val[i]);
}
void readValue(const VsValue& v) {
    if (v.kind == VS_VAL_STRING) readString(v.sval);
    if (v.kind == VS_VAL_STRINGS) readStrings(&v.ssval);
}
void readPropertyList(const VsPropertyList* l) {
    if (!l || !l->val) return;
    for (uint32_t i = 0; i < l->len; ++i) {
        readString(l->val[i].name);
        readValue(l->val[i].value);
    }
}

// ---- Values handed out ---------------------------------------------------------------------

void fillValue(VsValue* v) {
    *v = VsValue{};
    const int32_t kinds[] = {VS_VAL_INT, VS_VAL_STRING, VS_VAL_ID, VS_VAL_STRINGS, 0, 99};
    v->kind = gHost.in->PickValueInArray(kinds);
    if (v->kind == VS_VAL_INT) v->ival = anInt();
    if (v->kind == VS_VAL_ID) v->idval = anId();
    if (v->kind == VS_VAL_STRING && gHost.in->ConsumeIntegralInRange<uint8_t>(0, 7) != 0)
        v->sval = copy(aText());
    if (v->kind == VS_VAL_STRINGS) {
        uint32_t n = aLength() % 64;
        v->ssval.len = n;
        if (n && withoutArray()) return;
        v->ssval.val = n ? static_cast<char**>(std::calloc(n, sizeof(char*))) : nullptr;
        for (uint32_t i = 0; i < n; ++i) v->ssval.val[i] = anEntry(aText());
    }
}
void freeValue(VsValue* v) {
    std::free(v->sval);
    for (uint32_t i = 0; v->ssval.val && i < v->ssval.len; ++i) std::free(v->ssval.val[i]);
    std::free(v->ssval.val);
    *v = VsValue{};
}

VsPropertyList* newList(uint32_t n, bool random) {
    auto* l = static_cast<VsPropertyList*>(std::calloc(1, sizeof(VsPropertyList)));
    l->len = n;
    l->val = n && !(random && withoutArray())
                 ? static_cast<VsPropVal*>(std::calloc(n, sizeof(VsPropVal)))
                 : nullptr;
    for (uint32_t i = 0; random && l->val && i < n; ++i) {
        l->val[i].prop = gHost.in->ConsumeIntegralInRange<int32_t>(0, 60);
        fillValue(&l->val[i].value);
    }
    gHost.lists.push_back(l);
    return hand(l);
}
void freeList(VsPropertyList* l) {
    for (uint32_t i = 0; l->val && i < l->len; ++i) {
        std::free(l->val[i].name);
        freeValue(&l->val[i].value);
    }
    std::free(l->val);
    std::free(l);
    for (auto& x : gHost.lists)
        if (x == l) x = nullptr;
}
VsPropVal* entryOfOurLists(VsPropVal* e) {
    for (VsPropertyList* l : gHost.lists)
        if (l && l->val && gHost.handed.count(l) && e >= l->val && e < l->val + l->len) return e;
    return nullptr;
}

// ---- The services ----------------------------------------------------------------------------

#define FAIL_OR_GO \
    if (fails()) return error()
#define FAIL_OR_LEAVE_OR_GO      \
    if (fails()) return error(); \
    if (unwritten()) return 0

void nestedCallback();

int32_t VS_CALL getInt(const VsHostServices*, VsObjectId, VsObjectId, int32_t, int32_t* out) {
    FAIL_OR_LEAVE_OR_GO;
    *out = anInt();
    return 0;
}
int32_t VS_CALL getId(const VsHostServices*, VsObjectId doc, VsObjectId obj, int32_t prop,
                      VsObjectId* out) {
    auto key = std::make_tuple(doc, obj, prop);
    auto known = gHost.links.find(key);
    // Once the input is used up, the links given stay as they were: a walk over them runs in the
    // cycle they form (if any) for as long as the plug-in keeps asking.
    if (gHost.in->remaining_bytes() == 0 && known != gHost.links.end()) {
        ++gHost.calls;
        *out = known->second;
        return 0;
    }
    FAIL_OR_LEAVE_OR_GO;
    if (known != gHost.links.end() && gHost.in->ConsumeIntegralInRange<uint8_t>(0, 7) != 0) {
        *out = known->second;
        return 0;
    }
    // A new answer, often an object asked about before (or this one): next-links may close a
    // cycle.
    switch (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 3)) {
        case 0:
            *out = obj;
            break;
        case 1:
            if (!gHost.links.empty()) {
                auto at = std::next(gHost.links.begin(),
                                    gHost.in->ConsumeIntegralInRange<std::ptrdiff_t>(
                                        0, static_cast<std::ptrdiff_t>(gHost.links.size()) - 1));
                *out = std::get<1>(at->first);
                break;
            }
            [[fallthrough]];
        default:
            *out = anId();
            break;
    }
    if (gHost.links.size() < 4096) gHost.links[key] = *out;
    return 0;
}
int32_t VS_CALL getString(const VsHostServices*, VsObjectId, VsObjectId, int32_t, char** out) {
    FAIL_OR_LEAVE_OR_GO;
    *out = gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15) == 0 ? nullptr : hand(copy(aText()));
    return 0;
}
int32_t VS_CALL getStrings(const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                           VsStringList** out) {
    FAIL_OR_GO;
    auto* l = static_cast<VsStringList*>(std::calloc(1, sizeof(VsStringList)));
    l->len = aLength();
    if (l->len && withoutArray()) {
        *out = hand(l);
        return 0;
    }
    l->val = l->len ? static_cast<char**>(std::calloc(l->len, sizeof(char*))) : nullptr;
    for (uint32_t i = 0; i < l->len; ++i) l->val[i] = anEntry(i < 32 ? aText() : "entry");
    *out = hand(l);
    return 0;
}
int32_t VS_CALL getInts(const VsHostServices*, VsObjectId, VsObjectId, int32_t, VsIntList** out) {
    FAIL_OR_GO;
    auto* l = static_cast<VsIntList*>(std::calloc(1, sizeof(VsIntList)));
    l->len = aLength();
    l->val = l->len && !withoutArray() ? static_cast<int32_t*>(std::calloc(l->len, sizeof(int32_t)))
                                       : nullptr;
    for (uint32_t i = 0; l->val && i < l->len && i < 32; ++i) l->val[i] = anInt();
    *out = hand(l);
    return 0;
}
int32_t VS_CALL getTextLoc(const VsHostServices*, VsObjectId, VsObjectId, int32_t, VsTextLoc* out) {
    FAIL_OR_LEAVE_OR_GO;
    *out = {anId(), anInt()};
    return 0;
}
int32_t VS_CALL getTextRange(const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                             VsTextRange* out) {
    FAIL_OR_LEAVE_OR_GO;
    *out = {{anId(), anInt()}, {anId(), anInt()}};
    return 0;
}
int32_t VS_CALL setInt(const VsHostServices*, VsObjectId, VsObjectId, int32_t, int32_t) {
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL setString(const VsHostServices*, VsObjectId, VsObjectId, int32_t, const char* v) {
    readString(v);
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL setStrings(const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                           const VsStringList* v) {
    readStrings(v);
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL setInts(const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                        const VsIntList* v) {
    if (v && v->len) {
        volatile int32_t last = v->val[v->len - 1];
        (void)last;
    }
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL namedObject(const VsHostServices*, VsObjectId, int32_t, const char* name,
                            VsObjectId* out) {
    readString(name);
    FAIL_OR_LEAVE_OR_GO;
    *out = anId();
    return 0;
}
int32_t VS_CALL deleteObject(const VsHostServices*, VsObjectId, VsObjectId) {
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL newAnchoredObject(const VsHostServices*, VsObjectId, int32_t, const char* f,
                                  const VsTextLoc*, VsObjectId* out) {
    readString(f);
    FAIL_OR_GO;
    *out = anId();
    return 0;
}
VsTextItemList* newTextItems() {
    auto* l = static_cast<VsTextItemList*>(std::calloc(1, sizeof(VsTextItemList)));
    l->len = aLength() % 200;
    if (l->len && withoutArray()) return hand(l);
    l->val = l->len ? static_cast<VsTextItem*>(std::calloc(l->len, sizeof(VsTextItem))) : nullptr;
    const int32_t kinds[] = {VS_TI_STRING,     VS_TI_FRAME_ANCHOR,  VS_TI_FN_ANCHOR,
                             VS_TI_TBL_ANCHOR, VS_TI_MARKER_ANCHOR, 0x2};
    for (uint32_t i = 0; i < l->len; ++i) {
        VsTextItem& it = l->val[i];
        it.offset = anInt();
        it.kind = gHost.in->PickValueInArray(kinds);
        if (it.kind == VS_TI_STRING && gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15) != 0)
            it.text = copy(aText());
        if (it.kind != VS_TI_STRING) it.obj = anId();
    }
    return hand(l);
}
int32_t VS_CALL getText(const VsHostServices*, VsObjectId, VsObjectId, int32_t,
                        VsTextItemList** out) {
    FAIL_OR_LEAVE_OR_GO;
    *out = newTextItems();
    return 0;
}
int32_t VS_CALL getTextForRange(const VsHostServices*, VsObjectId, const VsTextRange*, int32_t,
                                VsTextItemList** out) {
    FAIL_OR_GO;
    *out = newTextItems();
    return 0;
}
int32_t VS_CALL addText(const VsHostServices*, VsObjectId, const VsTextLoc* loc, const char* text,
                        VsTextLoc* after) {
    readString(text);
    FAIL_OR_GO;
    if (after) *after = {loc ? loc->obj : 0, anInt()};
    return 0;
}
int32_t VS_CALL deleteText(const VsHostServices*, VsObjectId, const VsTextRange*) {
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL getTextPropVal(const VsHostServices*, VsObjectId, const VsTextLoc*, int32_t prop,
                               VsPropVal** out) {
    FAIL_OR_GO;
    auto* v = static_cast<VsPropVal*>(std::calloc(1, sizeof(VsPropVal)));
    v->prop = prop;
    fillValue(&v->value);
    *out = hand(v);
    return 0;
}
int32_t VS_CALL setTextPropVal(const VsHostServices*, VsObjectId, const VsTextRange*,
                               const VsPropVal* v) {
    if (v) readValue(v->value);
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL getTextProps(const VsHostServices*, VsObjectId, const VsTextLoc*,
                             VsPropertyList** out) {
    FAIL_OR_GO;
    *out = newList(aLength() % 64, true);
    return 0;
}
int32_t VS_CALL setTextProps(const VsHostServices*, VsObjectId, const VsTextRange*,
                             const VsPropertyList* l) {
    readPropertyList(l);
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL find(const VsHostServices*, VsObjectId, const VsTextLoc*,
                     const VsPropertyList* params, VsTextRange* out) {
    readPropertyList(params);
    FAIL_OR_LEAVE_OR_GO;
    *out =
        gHost.in->ConsumeBool() ? VsTextRange{} : VsTextRange{{anId(), anInt()}, {anId(), anInt()}};
    return 0;
}
int32_t VS_CALL newTable(const VsHostServices*, VsObjectId, const char* f, int32_t, int32_t,
                         int32_t, int32_t, const VsTextLoc*, VsObjectId* out) {
    readString(f);
    FAIL_OR_GO;
    *out = anId();
    return 0;
}
int32_t VS_CALL addRows(const VsHostServices*, VsObjectId, VsObjectId, int32_t, int32_t) {
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL selectTableCells(const VsHostServices*, VsObjectId, VsObjectId, int32_t, int32_t,
                                 int32_t, int32_t) {
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL getOpenDefaults(const VsHostServices*, VsPropertyList** out) {
    FAIL_OR_GO;
    *out = newList(gHost.in->ConsumeBool() ? 43 : aLength() % 64, true);
    return 0;
}
int32_t VS_CALL open(const VsHostServices*, const char* path, const VsPropertyList* params,
                     VsPropertyList** ret, VsObjectId* out) {
    readString(path);
    readPropertyList(params);
    if (gHost.in->ConsumeBool() && ret) *ret = newList(aLength() % 8, true);
    FAIL_OR_GO;
    *out = anId();
    return 0;
}
int32_t VS_CALL checkStatus(const VsHostServices*, const VsPropertyList* ret, int32_t,
                            int32_t* out) {
    readPropertyList(ret);
    FAIL_OR_LEAVE_OR_GO;
    *out = gHost.in->ConsumeBool();
    return 0;
}
int32_t VS_CALL userCancelled(const VsHostServices*, int32_t* out) {
    nestedCallback();
    FAIL_OR_LEAVE_OR_GO;
    *out = gHost.in->ConsumeIntegralInRange<uint8_t>(0, 7) == 0;
    return 0;
}
int32_t VS_CALL newCustomDocument(const VsHostServices*, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  VsObjectId* out) {
    FAIL_OR_GO;
    *out = anId();
    return 0;
}
int32_t VS_CALL closeObject(const VsHostServices*, VsObjectId, int32_t) {
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL redisplay(const VsHostServices*, VsObjectId) {
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL getPropIndex(const VsHostServices*, const VsPropertyList* l, int32_t code,
                             int32_t* out) {
    readPropertyList(l);
    FAIL_OR_GO;
    *out = -4;
    for (uint32_t i = 0; l && l->val && i < l->len; ++i)
        if (l->val[i].prop == code) {
            *out = static_cast<int32_t>(i);
            break;
        }
    if (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15) == 0) *out = anInt();  // a host gone odd
    return 0;
}
int32_t VS_CALL newPropertyList(const VsHostServices*, int32_t count, VsPropertyList** out) {
    FAIL_OR_GO;
    if (count < 0 || count > 100000) return -43;
    *out = newList(static_cast<uint32_t>(count), false);
    return 0;
}
int32_t VS_CALL propValSetString(const VsHostServices*, VsPropVal* e, const char* v) {
    readString(v);
    if (!e || !entryOfOurLists(e)) breach();  // only entries of a list the host handed out
    FAIL_OR_GO;
    freeValue(&e->value);
    e->value.kind = VS_VAL_STRING;
    e->value.sval = copy(v ? v : "");
    return 0;
}
int32_t VS_CALL propValSetStrings(const VsHostServices*, VsPropVal* e, const VsStringList* v) {
    readStrings(v);
    if (!e || !entryOfOurLists(e)) breach();
    FAIL_OR_GO;
    freeValue(&e->value);
    e->value.kind = VS_VAL_STRINGS;
    uint32_t n = v ? v->len : 0;
    e->value.ssval.len = n;
    e->value.ssval.val = n ? static_cast<char**>(std::calloc(n, sizeof(char*))) : nullptr;
    for (uint32_t i = 0; i < n; ++i) e->value.ssval.val[i] = copy(v->val[i] ? v->val[i] : "");
    return 0;
}
int32_t VS_CALL propValSetName(const VsHostServices*, VsPropVal* e, const char* name) {
    readString(name);
    if (!e || !entryOfOurLists(e)) breach();
    FAIL_OR_GO;
    std::free(e->name);
    e->name = name ? copy(name) : nullptr;
    return 0;
}

void VS_CALL releaseString(const VsHostServices*, char* v) {
    takeBack(v);
    std::free(v);
}
void VS_CALL releaseStringList(const VsHostServices*, VsStringList* v) {
    takeBack(v);
    if (!v) return;
    for (uint32_t i = 0; v->val && i < v->len; ++i) std::free(v->val[i]);
    std::free(v->val);
    std::free(v);
}
void VS_CALL releaseIntList(const VsHostServices*, VsIntList* v) {
    takeBack(v);
    if (!v) return;
    std::free(v->val);
    std::free(v);
}
void VS_CALL releaseTextItems(const VsHostServices*, VsTextItemList* v) {
    takeBack(v);
    if (!v) return;
    for (uint32_t i = 0; v->val && i < v->len; ++i) std::free(v->val[i].text);
    std::free(v->val);
    std::free(v);
}
void VS_CALL releasePropVal(const VsHostServices*, VsPropVal* v) {
    takeBack(v);
    if (!v) return;
    std::free(v->name);
    freeValue(&v->value);
    std::free(v);
}
void VS_CALL releasePropertyList(const VsHostServices*, VsPropertyList* v) {
    takeBack(v);
    if (v) freeList(v);
}

int32_t VS_CALL alert(const VsHostServices*, const char* message, int32_t, int32_t* answer) {
    readString(message);
    nestedCallback();
    FAIL_OR_LEAVE_OR_GO;
    *answer = gHost.in->ConsumeBool() ? 0 : anInt();
    return 0;
}
int32_t VS_CALL chooseFile(const VsHostServices*, const char* title, const char* dir,
                           const char* initial, int32_t, const char* help, char** path,
                           int32_t* answer) {
    readString(title);
    readString(dir);
    readString(initial);
    readString(help);
    FAIL_OR_GO;
    *answer = gHost.in->ConsumeBool() ? 0 : 1;
    if (*answer == 0) *path = hand(copy(aText()));
    return 0;
}
int32_t VS_CALL promptString(const VsHostServices*, const char* message, const char* initial,
                             char** text, int32_t* answer) {
    readString(message);
    readString(initial);
    FAIL_OR_GO;
    *answer = gHost.in->ConsumeBool() ? 0 : 1;
    if (*answer == 0) *text = hand(copy(aText()));
    return 0;
}
int32_t VS_CALL openResource(const VsHostServices*, int32_t, const char* name, VsObjectId* out) {
    readString(name);
    FAIL_OR_GO;
    // The host reads the resources as it would, to see that they answer sanely.
    if (gHost.callbacks && name) {
        for (int32_t type : {5, 500}) {
            VsResource r{nullptr, 0};
            if (gHost.callbacks->getResource(type, name, &r) == 0 && r.size) {
                volatile uint8_t last = static_cast<const uint8_t*>(r.data)[r.size - 1];
                (void)last;
            }
        }
    }
    *out = anId();
    return 0;
}
void dialogEvent(int32_t number);
int32_t VS_CALL modalDialog(const VsHostServices*, int32_t number, VsObjectId) {
    FAIL_OR_GO;
    if (gHost.modalDepth >= 3) return 0;
    ++gHost.modalDepth;
    int events = gHost.in->ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < events; ++i) {
        nestedCallback();
        dialogEvent(number);
    }
    --gHost.modalDepth;
    return 0;
}
int32_t VS_CALL dialogItem(const VsHostServices*, VsObjectId, int32_t, VsObjectId* out) {
    FAIL_OR_LEAVE_OR_GO;
    *out = anId();
    return 0;
}
int32_t VS_CALL defineMenu(const VsHostServices*, VsObjectId, const char* tag, const char* label,
                           VsObjectId* out) {
    readString(tag);
    readString(label);
    FAIL_OR_GO;
    *out = anId();
    return 0;
}
int32_t VS_CALL defineCommand(const VsHostServices*, int32_t, VsObjectId, const char* tag,
                              const char* label, const char* shortcut, VsObjectId* out) {
    readString(tag);
    readString(label);
    readString(shortcut);
    FAIL_OR_GO;
    *out = anId();
    return 0;
}
int32_t VS_CALL callClient(const VsHostServices*, const char* client, const char* argument) {
    readString(client);
    readString(argument);
    FAIL_OR_GO;
    return 0;
}
int32_t VS_CALL consolePrint(const VsHostServices*, const char* text) {
    readString(text);
    FAIL_OR_GO;
    return 0;
}

VsHostServices makeServices() {
    VsHostServices t{};
    t.version = VS_HOST_SERVICES_VERSION;
    t.size = sizeof(VsHostServices);
    t.getInt = getInt;
    t.getId = getId;
    t.getString = getString;
    t.getStrings = getStrings;
    t.getInts = getInts;
    t.getTextLoc = getTextLoc;
    t.getTextRange = getTextRange;
    t.setInt = setInt;
    t.setMetric = setInt;
    t.setString = setString;
    t.setStrings = setStrings;
    t.setInts = setInts;
    t.getNamedObject = namedObject;
    t.newNamedObject = namedObject;
    t.deleteObject = deleteObject;
    t.newAnchoredObject = newAnchoredObject;
    t.getText = getText;
    t.getTextForRange = getTextForRange;
    t.addText = addText;
    t.deleteText = deleteText;
    t.getTextPropVal = getTextPropVal;
    t.setTextPropVal = setTextPropVal;
    t.getTextProps = getTextProps;
    t.setTextProps = setTextProps;
    t.find = find;
    t.newTable = newTable;
    t.addRows = addRows;
    t.selectTableCells = selectTableCells;
    t.getOpenDefaults = getOpenDefaults;
    t.open = open;
    t.checkStatus = checkStatus;
    t.userCancelled = userCancelled;
    t.newCustomDocument = newCustomDocument;
    t.close = closeObject;
    t.redisplay = redisplay;
    t.getPropIndex = getPropIndex;
    t.newPropertyList = newPropertyList;
    t.propValSetString = propValSetString;
    t.propValSetStrings = propValSetStrings;
    t.propValSetName = propValSetName;
    t.releaseString = releaseString;
    t.releaseStringList = releaseStringList;
    t.releaseIntList = releaseIntList;
    t.releaseTextItems = releaseTextItems;
    t.releasePropVal = releasePropVal;
    t.releasePropertyList = releasePropertyList;
    t.alert = alert;
    t.chooseFile = chooseFile;
    t.promptString = promptString;
    t.openResource = openResource;
    t.modalDialog = modalDialog;
    t.dialogItem = dialogItem;
    t.defineMenu = defineMenu;
    t.defineCommand = defineCommand;
    t.callClient = callClient;
    t.consolePrint = consolePrint;
    return t;
}

const VsHostServices kServices = makeServices();

// ---- Connecting and calling back -------------------------------------------------------------

[[noreturn]] void calledPastTheSize() {
    breach();
}

// The services table as this input shapes it: of another version, grown at its end, or cut
// short, with every member past its size a trap.
struct ShapedServices {
    VsHostServices table;
    void* later;
};
ShapedServices gShaped;

// Cuts the table at a member boundary from `from` on (bytes) and lets every member behind trap.
void cutAt(std::size_t size) {
    gShaped.table.size = static_cast<uint32_t>(size);
    void (*trap)() = calledPastTheSize;
    auto* bytes = reinterpret_cast<unsigned char*>(&gShaped.table);
    for (std::size_t at = size; at + sizeof trap <= sizeof(VsHostServices); at += sizeof trap)
        std::memcpy(bytes + at, &trap, sizeof trap);
}

// A pointer-aligned size from `from` to the end of the version-1 members, exclusive.
std::size_t aSizeFrom(std::size_t from) {
    std::size_t steps = (VS_HOST_SERVICES_SIZE_1 - from) / sizeof(void*);
    return from + sizeof(void*) * gHost.in->ConsumeIntegralInRange<std::size_t>(0, steps - 1);
}

enum class Shape { Current, Grown, Older, Short };

Shape shapeServices() {
    gShaped = ShapedServices{kServices, nullptr};
    switch (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15)) {
        case 0:
            gShaped.table.version = 2;
            gShaped.table.size = sizeof(ShapedServices);
            return Shape::Grown;
        case 1:
            gShaped.table.version = 0;
            return Shape::Older;
        case 2:
            cutAt(aSizeFrom(offsetof(VsHostServices, getInt)));
            return Shape::Short;
        default:
            return Shape::Current;
    }
}

bool gOffer = true;
bool gRegisterFails = false;

const void* VS_CALL getInterface(const VsHost*, const char* id) {
    readString(id);
    return gOffer ? &gShaped.table : nullptr;
}
int32_t VS_CALL registerClient(const VsHost*, const VsClientCallbacks* callbacks) {
    if (gRegisterFails) return -1;
    gHost.callbacks = callbacks;
    return 0;
}
const VsHost kHost = {VS_HOST_VERSION, sizeof(VsHost), nullptr, getInterface, registerClient};

void mustAnswerZero(int32_t status) {
    if (status != 0) breach();
}

const int32_t kCommands[] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 20, 21, 55, 65};

// Now and then a Command, Initialize or Quit arrives while the plug-in waits in a host call
// (a modal dialog, an alert, a stop check): it must answer 0 and leave the running command be.
void nestedCallback() {
    if (!gHost.callbacks || gHost.nestedDepth >= 2) return;
    if (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 15) != 0) return;
    ++gHost.nestedDepth;
    switch (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 2)) {
        case 0:
            mustAnswerZero(gHost.callbacks->command(gHost.in->PickValueInArray(kCommands)));
            break;
        case 1:
            mustAnswerZero(gHost.callbacks->initialize(1));
            break;
        default:
            mustAnswerZero(gHost.callbacks->quit());
            break;
    }
    --gHost.nestedDepth;
}

void dialogEvent(int32_t number) {
    if (!gHost.callbacks) return;
    int32_t dialog = gHost.in->ConsumeIntegralInRange<uint8_t>(0, 7) == 0 ? anInt() : number;
    int32_t item = gHost.in->ConsumeIntegralInRange<int32_t>(-2, 20);
    mustAnswerZero(gHost.callbacks->dialogEvent(dialog, item, anInt()));
}

void oneCallback() {
    const VsClientCallbacks* cb = gHost.callbacks;
    switch (gHost.in->ConsumeIntegralInRange<uint8_t>(0, 7)) {
        case 0:
            mustAnswerZero(cb->initialize(gHost.in->ConsumeBool() ? 1 : anInt()));
            break;
        case 1:
        case 2:
        case 3: {
            int32_t n = gHost.in->ConsumeIntegralInRange<uint8_t>(0, 7) == 0
                            ? anInt()
                            : gHost.in->PickValueInArray(kCommands);
            mustAnswerZero(cb->command(n));
            break;
        }
        case 4:
            dialogEvent(gHost.in->ConsumeIntegralInRange<int32_t>(0, 5));
            break;
        case 5: {
            const char* names[] = {"DSP_QUIMEV0100", "DSP_QUIMEV0200", "DSP_QUIMEV0300",
                                   "DSP_QUIMDV0100", ""};
            const int32_t types[] = {0, 5, 500, 6, 65541};
            std::string random = gHost.in->ConsumeRandomLengthString(20);
            const char* name = gHost.in->ConsumeBool()   ? gHost.in->PickValueInArray(names)
                               : gHost.in->ConsumeBool() ? random.c_str()
                                                         : nullptr;
            VsResource r{nullptr, 0};
            if (cb->getResource(gHost.in->PickValueInArray(types), name, &r) == 0) {
                if (!r.data) breach();
                volatile uint8_t last =
                    static_cast<const uint8_t*>(r.data)[r.size ? r.size - 1 : 0];
                (void)last;
            }
            break;
        }
        case 6:
            mustAnswerZero(cb->message(anInt(), anInt(), anInt()));
            mustAnswerZero(cb->notify(anInt(), anId(), "", anInt()));
            break;
        default:
            mustAnswerZero(cb->quit());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    gHost = FuzzHost{};
    gHost.in = &in;
    resetClientState();
    HostErrorNumber = 0;
    hostConnect(nullptr);
    gOffer = in.ConsumeIntegralInRange<uint8_t>(0, 31) != 0;
    gRegisterFails = in.ConsumeIntegralInRange<uint8_t>(0, 31) == 0;
    Shape shape = shapeServices();
    int32_t connected = ApiClientInit(nullptr, &kHost, VS_PROTOCOL_VERSION, nullptr);
    if (connected != 0 && connected != -1) breach();
    if (connected == 0 && !gHost.callbacks) breach();
    // A table the plug-in cannot read is refused before anything is registered.
    if ((shape == Shape::Older || shape == Shape::Short) && (connected == 0 || gHost.callbacks))
        breach();
    // A table that lacks only members past the release calls, as an older host's might, put in
    // by hand: the plug-in works with what is there and never calls a member past the size.
    if (connected != 0 && gOffer && in.ConsumeIntegralInRange<uint8_t>(0, 3) == 0) {
        gShaped = ShapedServices{kServices, nullptr};
        cutAt(aSizeFrom(VS_SIZE_THROUGH(VsHostServices, releasePropertyList)));
        hostConnect(&gShaped.table);
        gHost.callbacks = &clientCallbacks();
        connected = 0;
    }
    if (connected == 0) {
        for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps) oneCallback();
    }
    // Everything the plug-in was handed has come back.
    if (!gHost.handed.empty()) breach();
    return 0;
}
