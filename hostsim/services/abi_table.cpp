// The table of host services the plug-in calls. Every entry counts the call (fault injection and
// the call bound), checks its pointers and strings and catches everything: no exception reaches
// the plug-in. A string that is not UTF-8 answers -43 before anything changes.
#include <initializer_list>
#include <string>

#include "hostsim/services/services.h"
#include "hostsim/utf8.h"

namespace hostsim::svc {
namespace {

// The answer when there is no host to ask (null table or null ctx) and when a body throws. Errors
// a service finds for itself come back as their own codes instead.
constexpr int32_t kHostFailure = -1;

// The most entries newPropertyList makes: far more than any parameter list, and few enough that
// a count of INT_MAX is refused instead of tried.
constexpr int32_t kMaxPropertyListEntries = 1 << 16;

// True when the string is absent or valid UTF-8 (what every string from the plug-in must be);
// read where it lies, nothing copied.
bool isUtf8(const char* text) {
    // The qualified call picks the checker from utf8.h; without the qualifier this overload would
    // call itself forever. Null passes here, so an entry that cannot do without a string has to
    // test for null itself or leave that to its callee.
    return !text || hostsim::isUtf8(text);
}

// For entries with several strings at once. A null among them passes, so an entry that needs one
// of them tests it separately, as callClientT does.
bool areUtf8(std::initializer_list<const char*> texts) {
    for (const char* text : texts)
        if (!isUtf8(text)) return false;
    return true;
}

bool areUtf8(const VsStringList& list) {
    // A length without an array must be caught before the loop, which would read through the null
    // pointer.
    if (list.len && !list.val) return true;  // the callee refuses the list itself
    // Null elements pass as absent strings. setStrings, which copies each element, therefore looks
    // for nulls again.
    for (uint32_t i = 0; i < list.len; ++i)
        if (!isUtf8(list.val[i])) return false;
    return true;
}

// The strings of a property value that count: its name and the payload of its kind.
bool isUtf8(const VsPropVal& v) {
    // The kind decides which payload is read as text: one string, a list of strings, or none. For
    // an int value only the name is checked.
    if (!isUtf8(v.name)) return false;
    if (v.value.kind == VS_VAL_STRING) return isUtf8(v.value.sval);
    if (v.value.kind == VS_VAL_STRINGS) return areUtf8(v.value.ssval);
    return true;
}

// A null list passes, because the parameters of openT and findT are handed on as a pointer and may
// be absent. setTextPropsT dereferences its list, so it tests for null before it asks here.
bool isUtf8(const VsPropertyList* list) {
    if (!list || (list->len && !list->val)) return true;  // the callee refuses the list itself
    // One bad entry fails the whole list before the service sees it, so a list is not applied up
    // to the bad entry and then dropped.
    for (uint32_t i = 0; i < list->len; ++i)
        if (!isUtf8(list->val[i])) return false;
    return true;
}

// Undoes what fillServiceTable stored in ctx. The cast holds only for a Host pointer put there,
// and self and ctx must already be known to be non-null, which guarded and releasing see to.
Host& hostOf(const VsHostServices* self) {
    return *static_cast<Host*>(self->ctx);
}

// The way in for the entries that return a code. The body gets the Host and its result goes back
// unchanged, so a body can refuse with an error constant or pass on what a service answered.
template <class F>
int32_t guarded(const VsHostServices* self, F&& body) {
    if (!self || !self->ctx) return kHostFailure;
    Host& h = hostOf(self);
    // Admission comes before the body looks at its arguments, so a call with bad parameters is
    // counted like a good one. When admission is refused the body does not run and the host's
    // chosen error is the answer, even if the arguments were bad too.
    if (!h.admitCall()) return h.failureError();
    try {
        return body(h);
    } catch (...) {
        return kHostFailure;
    }
}

// The way in for the release entries. It does not go through admitCall, so a release is neither
// counted nor refused and still runs when a guarded call would be turned away. With no return
// value, an exception just ends the release.
template <class F>
void releasing(const VsHostServices* self, F&& body) {
    if (!self || !self->ctx) return;
    try {
        body(hostOf(self));
    } catch (...) {
    }
}

// Shared body of the typed getters: read the property into a Value, check that it has the type
// this getter stands for, then let take move the payload to the plug-in's pointer. The output is
// written only in that last step, so it keeps its old content after an error.
template <class Out, class Take>
int32_t getter(const VsHostServices* self, VsObjectId doc, VsObjectId obj, int32_t prop, Out* out,
               Value::Type type, Take take) {
    return guarded(self, [&](Host& h) {
        if (!out) return err::kBadParam;
        Value v;
        if (int32_t e = readProp(h, doc, obj, prop, &v)) return e;
        // The types must match exactly and nothing is converted: getInt on a property that reads
        // as a String answers kWrongFunction, and so does getString on one that reads as an Int.
        if (v.type != type) return err::kWrongFunction;
        take(h, v, out);
        return 0;
    });
}

// Shared last step of the typed setters. No type is compared here; writeProp gets the Value with
// its type tag and its answer is the result.
int32_t setter(const VsHostServices* self, VsObjectId doc, VsObjectId obj, int32_t prop,
               const Value& v) {
    return guarded(self, [&](Host& h) { return writeProp(h, doc, obj, prop, v); });
}

int32_t VS_CALL getInt(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                       int32_t* out) {
    return getter(s, d, o, p, out, Value::Int, [](Host&, const Value& v, int32_t* x) { *x = v.i; });
}
// Ids have a Value type of their own, so a property holding an object id must be read with this
// getter; getInt refuses it even though both are plain numbers.
int32_t VS_CALL getId(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                      VsObjectId* out) {
    return getter(s, d, o, p, out, Value::Id,
                  [](Host&, const Value& v, VsObjectId* x) { *x = v.id; });
}
// The plug-in gets a string made by newString, not a pointer into the Value, which is gone when
// the call returns. It goes back through releaseString.
int32_t VS_CALL getString(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                          char** out) {
    return getter(s, d, o, p, out, Value::String,
                  [](Host& h, const Value& v, char** x) { *x = newString(h, v.s); });
}
// The list comes from newStringList and goes back through releaseStringList, which frees it as a
// whole.
int32_t VS_CALL getStrings(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                           VsStringList** out) {
    return getter(s, d, o, p, out, Value::Strings,
                  [](Host& h, const Value& v, VsStringList** x) { *x = newStringList(h, v.ss); });
}
int32_t VS_CALL getInts(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                        VsIntList** out) {
    return getter(s, d, o, p, out, Value::Ints,
                  [](Host& h, const Value& v, VsIntList** x) { *x = newIntList(h, v.is); });
}
// Locations and ranges are copied by value into the plug-in's own struct, so there is nothing to
// release afterwards.
int32_t VS_CALL getTextLoc(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                           VsTextLoc* out) {
    return getter(s, d, o, p, out, Value::Loc,
                  [](Host&, const Value& v, VsTextLoc* x) { *x = v.loc; });
}
int32_t VS_CALL getTextRange(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                             VsTextRange* out) {
    return getter(s, d, o, p, out, Value::Range,
                  [](Host&, const Value& v, VsTextRange* x) { *x = v.range; });
}
// The type tag is not set here, so writeProp sees the type a fresh Value starts with. The same
// function also fills the setMetric slot of the table.
int32_t VS_CALL setInt(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                       int32_t value) {
    Value v;
    v.i = value;
    return setter(s, d, o, p, v);
}
int32_t VS_CALL setString(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                          const char* value) {
    // The refusal is sent through guarded instead of being returned directly, so it is admitted
    // and counted like other calls, and a refused admission or a missing host still takes
    // precedence over kBadParam.
    if (!value || !isUtf8(value)) return guarded(s, [](Host&) { return err::kBadParam; });
    Value v;
    v.type = Value::String;
    v.s = value;
    return setter(s, d, o, p, v);
}
int32_t VS_CALL setStrings(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                           const VsStringList* value) {
    Value v;
    v.type = Value::Strings;
    // The order matters: areUtf8 takes a reference, so the null test has to come first. A list of
    // length 0 is accepted even when its array pointer is null.
    bool ok = value && (value->len == 0 || value->val) && areUtf8(*value);
    // Stops at the first null element. For {"a", null, "b"} it copies "a", sets ok to false at
    // index 1 and leaves; the call then answers kBadParam and writeProp is not reached with half a
    // list.
    for (uint32_t i = 0; ok && i < value->len; ++i) {
        ok = value->val[i] != nullptr;
        if (ok) v.ss.emplace_back(value->val[i]);
    }
    if (!ok) return guarded(s, [](Host&) { return err::kBadParam; });
    return setter(s, d, o, p, v);
}
int32_t VS_CALL setInts(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t p,
                        const VsIntList* value) {
    // An empty list may have a null array: assign then gets two equal pointers and leaves the
    // vector empty, which writes an empty list.
    if (!value || (value->len && !value->val))
        return guarded(s, [](Host&) { return err::kBadParam; });
    Value v;
    v.type = Value::Ints;
    v.is.assign(value->val, value->val + value->len);
    return setter(s, d, o, p, v);
}

// The T sets the table entry apart from the service of the same name that does the work. A null
// name passes the UTF-8 check, and getNamedObject answers kBadParam for it.
int32_t VS_CALL getNamedObjectT(const VsHostServices* s, VsObjectId d, int32_t t, const char* n,
                                VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        return out && isUtf8(n) ? getNamedObject(h, d, t, n, out) : err::kBadParam;
    });
}
// A null name is left to newNamedObject, which treats it like an empty one.
int32_t VS_CALL newNamedObjectT(const VsHostServices* s, VsObjectId d, int32_t t, const char* n,
                                VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        return out && isUtf8(n) ? newNamedObject(h, d, t, n, out) : err::kBadParam;
    });
}
int32_t VS_CALL deleteObjectT(const VsHostServices* s, VsObjectId d, VsObjectId o) {
    return guarded(s, [&](Host& h) { return deleteObject(h, d, o); });
}
// loc is dereferenced to make the call, so it is tested here; a null f counts as absent and
// reaches newAnchoredObject as null.
int32_t VS_CALL newAnchoredObjectT(const VsHostServices* s, VsObjectId d, int32_t t, const char* f,
                                   const VsTextLoc* loc, VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        return loc && out && isUtf8(f) ? newAnchoredObject(h, d, t, f, *loc, out) : err::kBadParam;
    });
}
int32_t VS_CALL getTextT(const VsHostServices* s, VsObjectId d, VsObjectId o, int32_t mask,
                         VsTextItemList** out) {
    return guarded(s, [&](Host& h) { return out ? getText(h, d, o, mask, out) : err::kBadParam; });
}
int32_t VS_CALL getTextForRangeT(const VsHostServices* s, VsObjectId d, const VsTextRange* r,
                                 int32_t mask, VsTextItemList** out) {
    return guarded(s, [&](Host& h) {
        return r && out ? getTextForRange(h, d, *r, mask, out) : err::kBadParam;
    });
}
// Only loc is required here. A null text and a null after are handed to addText as they are.
int32_t VS_CALL addTextT(const VsHostServices* s, VsObjectId d, const VsTextLoc* loc,
                         const char* text, VsTextLoc* after) {
    return guarded(s, [&](Host& h) {
        return loc && isUtf8(text) ? addText(h, d, *loc, text, after) : err::kBadParam;
    });
}
int32_t VS_CALL deleteTextT(const VsHostServices* s, VsObjectId d, const VsTextRange* r) {
    return guarded(s, [&](Host& h) { return r ? deleteText(h, d, *r) : err::kBadParam; });
}
int32_t VS_CALL getTextPropValT(const VsHostServices* s, VsObjectId d, const VsTextLoc* loc,
                                int32_t p, VsPropVal** out) {
    return guarded(s, [&](Host& h) {
        return loc && out ? getTextPropVal(h, d, *loc, p, out) : err::kBadParam;
    });
}
int32_t VS_CALL setTextPropValT(const VsHostServices* s, VsObjectId d, const VsTextRange* r,
                                const VsPropVal* v) {
    return guarded(s, [&](Host& h) {
        return r && v && isUtf8(*v) ? setTextPropVal(h, d, *r, *v) : err::kBadParam;
    });
}
int32_t VS_CALL getTextPropsT(const VsHostServices* s, VsObjectId d, const VsTextLoc* loc,
                              VsPropertyList** out) {
    return guarded(
        s, [&](Host& h) { return loc && out ? getTextProps(h, d, *loc, out) : err::kBadParam; });
}
// The test of l is needed besides isUtf8, which lets a null list pass, because the list is
// dereferenced for the service.
int32_t VS_CALL setTextPropsT(const VsHostServices* s, VsObjectId d, const VsTextRange* r,
                              const VsPropertyList* l) {
    return guarded(s, [&](Host& h) {
        return r && l && isUtf8(l) ? setTextProps(h, d, *r, *l) : err::kBadParam;
    });
}
// Unlike setTextPropsT this allows a null params, since find takes the pointer itself.
int32_t VS_CALL findT(const VsHostServices* s, VsObjectId d, const VsTextLoc* start,
                      const VsPropertyList* params, VsTextRange* out) {
    return guarded(s, [&](Host& h) {
        return start && out && isUtf8(params) ? find(h, d, *start, params, out) : err::kBadParam;
    });
}
int32_t VS_CALL newTableT(const VsHostServices* s, VsObjectId d, const char* f, int32_t c,
                          int32_t b, int32_t hr, int32_t fr, const VsTextLoc* loc,
                          VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        return loc && out && isUtf8(f) ? newTable(h, d, f, c, b, hr, fr, *loc, out)
                                       : err::kBadParam;
    });
}
int32_t VS_CALL addRowsT(const VsHostServices* s, VsObjectId d, VsObjectId r, int32_t p,
                         int32_t n) {
    return guarded(s, [&](Host& h) { return addRows(h, d, r, p, n); });
}
int32_t VS_CALL selectTableCellsT(const VsHostServices* s, VsObjectId d, VsObjectId t, int32_t top,
                                  int32_t bottom, int32_t left, int32_t right) {
    return guarded(s, [&](Host& h) { return selectTableCells(h, d, t, top, bottom, left, right); });
}
int32_t VS_CALL getOpenDefaultsT(const VsHostServices* s, VsPropertyList** out) {
    return guarded(s, [&](Host& h) { return out ? getOpenDefaults(h, out) : err::kBadParam; });
}
// ret is optional and goes on untested; open fills it only when it is not null and the file was
// opened. A null path passes the UTF-8 check and is refused by open.
int32_t VS_CALL openT(const VsHostServices* s, const char* path, const VsPropertyList* params,
                      VsPropertyList** ret, VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        return out && isUtf8(path) && isUtf8(params) ? open(h, path, params, ret, out)
                                                     : err::kBadParam;
    });
}
// The list is not checked for UTF-8, since checkStatus reads only its int entries. A null list is
// refused there.
int32_t VS_CALL checkStatusT(const VsHostServices* s, const VsPropertyList* ret, int32_t bit,
                             int32_t* out) {
    return guarded(s,
                   [&](Host& h) { return out ? checkStatus(h, ret, bit, out) : err::kBadParam; });
}
int32_t VS_CALL userCancelledT(const VsHostServices* s, int32_t* out) {
    return guarded(s, [&](Host& h) {
        if (!out) return err::kBadParam;
        *out = h.user().stopRequested() ? 1 : 0;
        return 0;
    });
}
int32_t VS_CALL newCustomDocumentT(const VsHostServices* s, int32_t w, int32_t hgt, int32_t c,
                                   int32_t g, int32_t t, int32_t b, int32_t l, int32_t r,
                                   int32_t sides, int32_t vis, VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        // The order of these ten numbers is a contract with newCustomDocument, which tests the
        // first three by index and copies all ten into the document's page.
        const int32_t page[10] = {w, hgt, c, g, t, b, l, r, sides, vis};
        return out ? newCustomDocument(h, page, out) : err::kBadParam;
    });
}
int32_t VS_CALL closeT(const VsHostServices* s, VsObjectId o, int32_t flags) {
    return guarded(s, [&](Host& h) { return close(h, o, flags); });
}
// Nothing is drawn: the call only tells whether the id names a document, 0 if so and kInvalidDoc
// if not.
int32_t VS_CALL redisplayT(const VsHostServices* s, VsObjectId d) {
    return guarded(s, [&](Host& h) { return h.model().doc(d) ? 0 : err::kInvalidDoc; });
}
// A missing property is not an error: the call still returns 0 and the output holds kPropMissing,
// so the caller has to look at the output before using it as an index.
int32_t VS_CALL getPropIndexT(const VsHostServices* s, const VsPropertyList* l, int32_t c,
                              int32_t* out) {
    return guarded(s, [&](Host&) {
        if (!l || !out || (l->len && !l->val)) return err::kBadParam;
        *out = err::kPropMissing;
        for (uint32_t i = 0; i < l->len; ++i)
            if (l->val[i].prop == c) {
                *out = static_cast<int32_t>(i);
                // Among duplicates the first entry wins: for codes 5, 9, 5 a search for 5 gives
                // index 0, and a search for 7 runs through and leaves kPropMissing.
                break;
            }
        return 0;
    });
}
int32_t VS_CALL newPropertyListT(const VsHostServices* s, int32_t count, VsPropertyList** out) {
    return guarded(s, [&](Host& h) {
        // The negative test must come before the cast to size_t, which would turn -1 into a huge
        // count. 0 and 65536 are accepted, 65537 is refused.
        if (!out || count < 0 || count > kMaxPropertyListEntries) return err::kBadParam;
        *out = newPropertyList(h, static_cast<size_t>(count));
        return 0;
    });
}
int32_t VS_CALL propValSetStringT(const VsHostServices* s, VsPropVal* e, const char* v) {
    return guarded(s,
                   [&](Host& h) { return isUtf8(v) ? setEntryString(h, e, v) : err::kBadParam; });
}
// A null list is handed on to setEntryStrings; it has to be tested before areUtf8, which takes a
// reference.
int32_t VS_CALL propValSetStringsT(const VsHostServices* s, VsPropVal* e, const VsStringList* v) {
    return guarded(
        s, [&](Host& h) { return !v || areUtf8(*v) ? setEntryStrings(h, e, v) : err::kBadParam; });
}
int32_t VS_CALL propValSetNameT(const VsHostServices* s, VsPropVal* e, const char* name) {
    return guarded(
        s, [&](Host& h) { return isUtf8(name) ? setEntryName(h, e, name) : err::kBadParam; });
}

// Like the release entries after it, this passes the pointer on untested, null included, and
// leaves the rest to the matching free function. Each kind of result needs its own release entry,
// because lists and values are freed by different functions.
void VS_CALL releaseStringT(const VsHostServices* s, char* v) {
    releasing(s, [&](Host& h) { freeString(h, v); });
}
void VS_CALL releaseStringListT(const VsHostServices* s, VsStringList* v) {
    releasing(s, [&](Host& h) { freeStringList(h, v); });
}
void VS_CALL releaseIntListT(const VsHostServices* s, VsIntList* v) {
    releasing(s, [&](Host& h) { freeIntList(h, v); });
}
void VS_CALL releaseTextItemsT(const VsHostServices* s, VsTextItemList* v) {
    releasing(s, [&](Host& h) { freeTextItems(h, v); });
}
void VS_CALL releasePropValT(const VsHostServices* s, VsPropVal* v) {
    releasing(s, [&](Host& h) { freePropVal(h, v); });
}
void VS_CALL releasePropertyListT(const VsHostServices* s, VsPropertyList* v) {
    releasing(s, [&](Host& h) { freePropertyList(h, v); });
}

int32_t VS_CALL alertT(const VsHostServices* s, const char* message, int32_t kind,
                       int32_t* answer) {
    return guarded(s, [&](Host& h) {
        // The message must be present because it becomes a std::string, which cannot be built from
        // a null pointer.
        if (!message || !answer || !isUtf8(message)) return err::kBadParam;
        *answer = h.user().alert(kind, message);
        return 0;
    });
}
int32_t VS_CALL chooseFileT(const VsHostServices* s, const char* title, const char* dir,
                            const char* initial, int32_t mode, const char* help, char** path,
                            int32_t* answer) {
    return guarded(s, [&](Host& h) {
        // The two outputs are required, while the four strings may be null. The help text is only
        // checked for UTF-8; the user is not given it.
        if (!path || !answer || !areUtf8({title, dir, initial, help})) return err::kBadParam;
        // Null strings become empty ones first, since the user's interface takes std::string.
        auto chosen =
            h.user().chooseFile(title ? title : "", dir ? dir : "", initial ? initial : "", mode);
        *answer = chosen ? 0 : 1;
        // On a cancelled choice the call still returns 0, with answer 1 and the path left as it
        // was. The plug-in must read answer before it touches or releases the path.
        if (chosen) *path = newString(h, *chosen);
        return 0;
    });
}
int32_t VS_CALL promptStringT(const VsHostServices* s, const char* message, const char* initial,
                              char** text, int32_t* answer) {
    return guarded(s, [&](Host& h) {
        if (!text || !answer || !areUtf8({message, initial})) return err::kBadParam;
        // Same convention as chooseFileT: answer 0 with a text, 1 without. An empty text that was
        // confirmed is still an answer: the optional holds "", so answer is 0 and a new empty
        // string is handed out.
        auto given = h.user().prompt(message ? message : "", initial ? initial : "");
        *answer = given ? 0 : 1;
        if (given) *text = newString(h, *given);
        return 0;
    });
}
int32_t VS_CALL openResourceT(const VsHostServices* s, int32_t t, const char* n, VsObjectId* out) {
    return guarded(
        s, [&](Host& h) { return out && isUtf8(n) ? openResource(h, t, n, out) : err::kBadParam; });
}
int32_t VS_CALL modalDialogT(const VsHostServices* s, int32_t number, VsObjectId dialog) {
    return guarded(s, [&](Host& h) { return modalDialog(h, number, dialog); });
}
// The index is not checked here; dialogItem gets it as the plug-in gave it.
int32_t VS_CALL dialogItemT(const VsHostServices* s, VsObjectId dialog, int32_t index,
                            VsObjectId* out) {
    return guarded(
        s, [&](Host& h) { return out ? dialogItem(h, dialog, index, out) : err::kBadParam; });
}
int32_t VS_CALL defineMenuT(const VsHostServices* s, VsObjectId parent, const char* tag,
                            const char* label, VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        return out && areUtf8({tag, label}) ? defineMenu(h, parent, tag, label, out)
                                            : err::kBadParam;
    });
}
// A null tag, label or shortcut passes the check and reaches defineCommand as null; only out is
// required here.
int32_t VS_CALL defineCommandT(const VsHostServices* s, int32_t number, VsObjectId menu,
                               const char* tag, const char* label, const char* shortcut,
                               VsObjectId* out) {
    return guarded(s, [&](Host& h) {
        if (!out || !areUtf8({tag, label, shortcut})) return err::kBadParam;
        return defineCommand(h, number, menu, tag, label, shortcut, out);
    });
}
int32_t VS_CALL callClientT(const VsHostServices* s, const char* client, const char* argument) {
    return guarded(s, [&](Host& h) {
        if (!client || !argument || !areUtf8({client, argument})) return err::kBadParam;
        // TableSort is the one client there is. Making a std::string compares the characters, not
        // the pointers, and the match is case-sensitive. The argument goes to tableSort unread,
        // and its answer is the result of the call.
        if (std::string(client) != "TableSort") return err::kNameNotFound;
        return tableSort(h, argument);
    });
}
int32_t VS_CALL consolePrintT(const VsHostServices* s, const char* text) {
    return guarded(s, [&](Host& h) {
        if (!text || !isUtf8(text)) return err::kBadParam;
        h.user().console(text);
        return 0;
    });
}

}  // namespace

// Clearing the struct first leaves a slot that gets no assignment below null, so a service added
// to VsHostServices needs its line here as well. The table only borrows the host: the Host must
// live as long as the plug-in can call through the table.
void fillServiceTable(VsHostServices* t, Host* host) {
    *t = VsHostServices{};
    // Version and size describe the struct as this host was compiled, so the other side can
    // compare them with its own.
    t->version = VS_HOST_SERVICES_VERSION;
    t->size = sizeof(VsHostServices);
    // What hostOf casts back to a Host on each call; without it guarded answers kHostFailure and
    // releasing does nothing.
    t->ctx = host;
    t->getInt = getInt;
    t->getId = getId;
    t->getString = getString;
    t->getStrings = getStrings;
    t->getInts = getInts;
    t->getTextLoc = getTextLoc;
    t->getTextRange = getTextRange;
    t->setInt = setInt;
    // Metric values travel as the same int32_t, so both slots share one function.
    t->setMetric = setInt;
    t->setString = setString;
    t->setStrings = setStrings;
    t->setInts = setInts;
    t->getNamedObject = getNamedObjectT;
    t->newNamedObject = newNamedObjectT;
    t->deleteObject = deleteObjectT;
    t->newAnchoredObject = newAnchoredObjectT;
    t->getText = getTextT;
    t->getTextForRange = getTextForRangeT;
    t->addText = addTextT;
    t->deleteText = deleteTextT;
    t->getTextPropVal = getTextPropValT;
    t->setTextPropVal = setTextPropValT;
    t->getTextProps = getTextPropsT;
    t->setTextProps = setTextPropsT;
    t->find = findT;
    t->newTable = newTableT;
    t->addRows = addRowsT;
    t->selectTableCells = selectTableCellsT;
    t->getOpenDefaults = getOpenDefaultsT;
    t->open = openT;
    t->checkStatus = checkStatusT;
    t->userCancelled = userCancelledT;
    t->newCustomDocument = newCustomDocumentT;
    t->close = closeT;
    t->redisplay = redisplayT;
    t->getPropIndex = getPropIndexT;
    t->newPropertyList = newPropertyListT;
    t->propValSetString = propValSetStringT;
    t->propValSetStrings = propValSetStringsT;
    t->propValSetName = propValSetNameT;
    t->releaseString = releaseStringT;
    t->releaseStringList = releaseStringListT;
    t->releaseIntList = releaseIntListT;
    t->releaseTextItems = releaseTextItemsT;
    t->releasePropVal = releasePropValT;
    t->releasePropertyList = releasePropertyListT;
    t->alert = alertT;
    t->chooseFile = chooseFileT;
    t->promptString = promptStringT;
    t->openResource = openResourceT;
    t->modalDialog = modalDialogT;
    t->dialogItem = dialogItemT;
    t->defineMenu = defineMenuT;
    t->defineCommand = defineCommandT;
    t->callClient = callClientT;
    t->consolePrint = consolePrintT;
}

}  // namespace hostsim::svc
