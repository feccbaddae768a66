// hostsim's services driven by a hostile plug-in: the fuzz input picks the calls, in any order,
// and their arguments: ids of other documents, of closed or deleted objects and random ones,
// huge and negative counts, strings that are not UTF-8, NULL where a pointer is expected, lists
// whose length has no array, property lists of the wrong kinds. Its callbacks re-enter the host
// (a DialogEvent makes calls of its own, a nested modal dialog included) and its GetResource
// answers odd bytes. The host must hold its side of the boundary, and traps otherwise:
//   - every service answers 0 or a negative error number, and leaves its outputs untouched when
//     it fails;
//   - every block handed out comes back through its release call, and then none is left;
//   - whatever the calls did, every open document and book can still be written, and what is
//     written loads again.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hostsim/host.h"
#include "hostsim/io/files.h"
#include "hostsim/model/model.h"
#include "hostsim/services/services.h"
#include "hostsim/ui/user.h"
#include "resources/dialogs.h"

namespace {

using namespace hostsim;

// Stops the process on the spot, so the fuzzer records a crash and keeps the input that led to it.
// Because it never returns, code after a failed test may rely on that test: onGetResource writes
// through `out` with no further check.
[[noreturn]] void breach() {
    __builtin_trap();
}

// The one source of choices for the whole run. It is a global because the plug-in callbacks get no
// context argument, yet they must draw from the same bytes as the calls around them. It points at
// a local of LLVMFuzzerTestOneInput and is valid only during that call. Once the bytes are used
// up, a ranged draw gives the lower bound of its range, so the later switches here take case 0.
FuzzedDataProvider* gIn = nullptr;

// ---- The files every input starts from --------------------------------------------------

const char* kList = R"({"hdoc": 1,
  "colors": [{"name": "Black", "cmyk": [0, 0, 0, 100]}, {"name": "red", "cmyk": [0, 100, 100, 0]}],
  "characterFormats": [{"name": "Numeric", "color": "red"}],
  "variableFormats": [{"name": "Product", "definition": "Widget"}],
  "text": [
    {"content": ["Widget costs ", {"text": "42", "tag": "Numeric"}, " and ", {"var": "Product"}]},
    {"content": [{"table": {"title": "Variable list", "headingRows": 1,
      "rows": [["Set", "Variable name", "English"], ["Yes", "Product", "Widget"]]}}]},
    "Widget again"
  ]})";
// A second document with names and ids of its own, so that a call can pair one document's id with
// an object of the other.
const char* kOther = R"({"hdoc": 1, "variableFormats": [{"name": "Other", "definition": "x"}],
  "text": ["Other text"]})";

// Set once in LLVMFuzzerInitialize. Both aPath and the opening loop of each run build their paths
// from it.
std::filesystem::path gFolder;

// The temporary stream is closed at the end of the statement, so the text is on disk before a host
// tries to open it. Binary mode keeps the bytes as given on every platform.
void writeFile(const std::filesystem::path& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ---- Inputs ------------------------------------------------------------------------------------

int32_t anInt() {
    // Five of the eight picks go to edge values and small numbers, since an evenly random 32-bit
    // number would almost never be a valid index or a limit. Picks 5 to 7 still cover the full
    // range.
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 7)) {
        case 0:
            return 0;
        case 1:
            return gIn->ConsumeIntegralInRange<int32_t>(-2, 8);
        case 2:
            return INT_MAX;
        case 3:
            return INT_MIN;
        case 4:
            return -1;
        default:
            return gIn->ConsumeIntegral<int32_t>();
    }
}

// Ids the plug-in has seen (answers of the services), the open files, and random ones.
std::vector<VsObjectId> gIds;

// Five picks in eight reuse an id from gIds, so that most calls get past the id checks and reach
// deeper code. The range 1 to 64 may also hit objects that no service has answered yet. Before
// anything is recorded the answer is 0.
VsObjectId anId() {
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 7)) {
        case 0:
            return 0;
        case 1:
            return gIn->ConsumeIntegral<VsObjectId>();
        case 2:
            return gIn->ConsumeIntegralInRange<VsObjectId>(1, 64);
        default:
            return gIds.empty() ? 0 : gIds[gIn->ConsumeIntegralInRange<size_t>(0, gIds.size() - 1)];
    }
}
// Ids are never taken out again, so those of deleted objects and closed files stay in play.
// Duplicates are kept and make an id likelier to be drawn. Zero is not recorded because anId
// yields it by itself, and the cap bounds the memory of one run.
void seen(VsObjectId id) {
    if (id && gIds.size() < 4096) gIds.push_back(id);
}

// Codes of every value type stand side by side, so a getter or setter is often called with a
// property of another type and has to refuse it.
const int32_t kProps[] = {
    code::kName,
    code::kDocPath,
    code::kActiveDocument,
    code::kActiveBook,
    code::kDisplaying,
    code::kTextSelection,
    code::kFirstPgf,
    code::kFirstVar,
    code::kFirstVarFmt,
    code::kFirstTbl,
    code::kFirstComponent,
    code::kNextComponent,
    code::kColor751,
    code::kCharTag,
    code::kAnchorLocation,
    code::kTblTitle,
    code::kNextVar,
    code::kVarFmtOfVar,
    code::kIsSystemFmt,
    code::kDefinition,
    code::kNextVarFmt,
    code::kTextRange,
    code::kNextCell,
    code::kNextRow,
    code::kFirstCell,
    code::kNextTbl,
    code::kFirstRow,
    code::kLastRow,
    code::kColumnWidths,
    code::kCyan,
    code::kBlack,
    code::kItemText,
    code::kItemState,
    code::kItemLabels,
    code::kFontFamily,
    code::kFontWeight,
    code::kFirstRangedObject,
    code::kNextRangedObject,
    8,
    113,
};
// Named object types come first, then bare numbers. Both the lookup and the creating calls draw
// from this table, so either may get a type meant for the other.
const int32_t kTypes[] = {code::kVar,
                          code::kVarFmt,
                          code::kPgfFmt,
                          code::kCharFmt,
                          code::kColor,
                          code::kMenu,
                          code::kDialogResource,
                          0,
                          7,
                          -1};

int32_t aProp() {
    // One draw in eight is an arbitrary number; the other seven come from kProps, where a call has
    // a chance to succeed.
    if (gIn->ConsumeIntegralInRange<uint8_t>(0, 7) == 0) return anInt();
    return gIn->PickValueInArray(kProps);
}
int32_t aType() {
    return gIn->PickValueInArray(kTypes);
}

// Strings live until the end of the input (a deque: growing moves none of them, also while a
// nested callback adds some during a call).
std::deque<std::string> gTexts;

// Gives a pointer that stays valid until the next input starts, or NULL. Callers never free it,
// and must test for NULL before making a std::string of it. When the input has run out the answer
// is NULL.
const char* aString() {
    // Names that occur in the starting files, mixed with an empty string and one with a two-byte
    // UTF-8 character, so that lookups by name can succeed. Only this array of pointers is local;
    // the literals it points to live as long as the program.
    const char* known[] = {"Product",       "Widget", "Numeric",        "red",
                           "!HostMainMenu", "",       "DSP_QUIMEV0100", "DSP_QUIMDV0100",
                           "TableSort",     "Black",  "Variable list",  "Ger\xc3\xa4t"};
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 9)) {
        case 0:
            return nullptr;
        case 1:
        case 2:
        case 3:
            return gIn->PickValueInArray(known);
        case 4:
            // A long string costs the input only the few bytes of its length, which leaves the
            // rest for further calls.
            gTexts.push_back(std::string(gIn->ConsumeIntegralInRange<size_t>(256, 4096), 'x'));
            break;
        default:
            // Arbitrary bytes: invalid UTF-8 and cut sequences come up at once.
            gTexts.push_back(gIn->ConsumeRandomLengthString(40));
            break;
    }
    // The bytes may hold a zero, and a reader of the C string then stops there: "ab\0cd" is passed
    // on as "ab".
    return gTexts.back().c_str();
}

// ---- Lists the plug-in makes -----------------------------------------------------------------

// Storage for what the plug-in builds, alive until the end of the input; nothing moves.
struct PluginLists {
    // The arrays that the lists below point into. Each inner vector is filled completely before
    // its data() is taken, because growing it could move the elements and leave a list with a
    // dangling pointer.
    std::deque<std::vector<char*>> pointerArrays;
    std::deque<std::vector<int32_t>> intArrays;
    std::deque<std::vector<VsPropVal>> entryArrays;
    // The addresses of these elements are themselves handed to services, so the container must not
    // move them when a later list is added. A vector would, a deque does not.
    std::deque<VsStringList> stringLists;
    std::deque<VsPropertyList> propertyLists;
};
// Points at a local of LLVMFuzzerTestOneInput that is declared before the host and so outlives it.
PluginLists* gLists = nullptr;

// The struct is returned by value, but its array belongs to gLists, so copies stay usable for the
// rest of the run. Entries can be NULL, since aString may answer NULL.
VsStringList aStringList() {
    uint32_t n = gIn->ConsumeIntegralInRange<uint32_t>(0, 5);
    VsStringList list{n, nullptr};
    if (gIn->ConsumeIntegralInRange<uint8_t>(0, 7) == 0) return list;  // len > 0, val NULL
    gLists->pointerArrays.emplace_back();
    for (uint32_t i = 0; i < n; ++i)
        gLists->pointerArrays.back().push_back(const_cast<char*>(aString()));
    // Taken only after the loop, when the array has its final size. For n = 0 the list is the
    // regular empty one, with len 0 and val NULL.
    list.val = n ? gLists->pointerArrays.back().data() : nullptr;
    return list;
}
const VsStringList* aStringListPointer() {
    if (gIn->ConsumeIntegralInRange<uint8_t>(0, 15) == 0) return nullptr;
    gLists->stringLists.push_back(aStringList());
    return &gLists->stringLists.back();
}

// Every scalar field is filled whatever the kind says, so a value marked as an int also carries a
// string pointer and an id. A host that looks at a field its kind does not name gets odd data. The
// string list stays zeroed unless the kind is VS_VAL_STRINGS.
VsValue aValue() {
    VsValue v{};
    const int32_t kinds[] = {VS_VAL_INT, VS_VAL_STRING, VS_VAL_ID, VS_VAL_STRINGS, 0, 2, 99};
    v.kind = gIn->PickValueInArray(kinds);
    v.ival = anInt();
    v.idval = anId();
    v.sval = const_cast<char*>(aString());
    if (v.kind == VS_VAL_STRINGS) v.ssval = aStringList();
    return v;
}
VsPropVal aPropVal() {
    VsPropVal e{};
    // Half of the entries get a small number from 0 to 20 as their property, the other half a draw
    // from aProp.
    e.prop = gIn->ConsumeBool() ? gIn->ConsumeIntegralInRange<int32_t>(0, 20) : aProp();
    e.name =
        gIn->ConsumeIntegralInRange<uint8_t>(0, 7) == 0 ? const_cast<char*>(aString()) : nullptr;
    e.value = aValue();
    return e;
}

// Property lists handed out by the host, which the plug-in may pass back in.
std::vector<VsPropertyList*> gHostLists;

// Picks 1 and 2 pass back a list the host made, if one is still held; otherwise they fall through
// and build one as picks 4 to 7 do. The caller does not own the result: it belongs to the host or
// to gLists.
const VsPropertyList* aPropertyList() {
    uint8_t pick = gIn->ConsumeIntegralInRange<uint8_t>(0, 7);
    if (pick == 0) return nullptr;
    if (pick <= 2 && !gHostLists.empty())
        return gHostLists[gIn->ConsumeIntegralInRange<size_t>(0, gHostLists.size() - 1)];
    uint32_t n = gIn->ConsumeIntegralInRange<uint32_t>(0, 4);
    gLists->entryArrays.emplace_back();
    // Each entry may add strings and string lists of its own, but these go into other containers,
    // so entryArrays.back() is still the same vector on every turn of the loop.
    for (uint32_t i = 0; i < n; ++i) gLists->entryArrays.back().push_back(aPropVal());
    VsPropertyList list{n, n ? gLists->entryArrays.back().data() : nullptr};
    // With n = 2 this gives len 2 and val NULL. The array stays in gLists, merely unused. With n =
    // 0 the list is an ordinary empty one.
    if (pick == 3) list.val = nullptr;  // len > 0, val NULL
    gLists->propertyLists.push_back(list);
    return &gLists->propertyLists.back();
}

// The offset is drawn without regard to the object, so it may lie past the end, be negative or
// belong to an object that has no text at all.
VsTextLoc aLoc() {
    VsTextLoc loc{anId(), 0};
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 3)) {
        case 0:
            loc.offset = gIn->ConsumeIntegralInRange<int32_t>(0, 20);
            break;
        case 1:
            loc.offset = VS_OFFSET_END;
            break;
        default:
            loc.offset = anInt();
            break;
    }
    return loc;
}
VsTextRange aRange() {
    VsTextRange r{aLoc(), aLoc()};
    // Two independent draws would seldom name the same object, and half of the ranges are
    // therefore put into one. The offsets stay as drawn, so the end may come before the beginning.
    if (gIn->ConsumeBool()) r.end.obj = r.beg.obj;
    return r;
}

// ---- Memory handed out ---------------------------------------------------------------------

const VsHostServices* gS = nullptr;

// Each handed-out block with the call that gives it back.
std::vector<std::function<void()>> gHanded;

// Called after a service succeeded, with the pointer it wrote. The release goes through gS, so
// everything in gHanded must be given back while the host is alive.
void keepString(char* s) {
    gHanded.push_back([s] { gS->releaseString(gS, s); });
}
// A property list is entered twice: in gHostLists, where later calls may pass it back in or edit
// its entries, and in gHanded, which owes its release. The two must stay in step, or a call could
// use a list that is already gone.
void keepList(VsPropertyList* l) {
    gHostLists.push_back(l);
    // The list is struck out of gHostLists before it is released, so no pointer to it is left
    // there. The slots only turn to nullptr here; dropNullLists, which releaseOne calls next,
    // removes them.
    gHanded.push_back([l] {
        for (auto& x : gHostLists)
            if (x == l) x = nullptr;
        gS->releasePropertyList(gS, l);
    });
}
// Has to run before the next draw from gHostLists, because anEntry reads the len of whatever it
// picks without a test for nullptr.
void dropNullLists() {
    std::vector<VsPropertyList*> live;
    for (VsPropertyList* l : gHostLists)
        if (l) live.push_back(l);
    gHostLists.swap(live);
}
// Gives back one block, chosen by the input, so the order of release is independent of the order
// in which blocks were handed out. It is the only place that runs the functions in gHanded, both
// in the middle of a run and in the final sweep.
void releaseOne() {
    if (gHanded.empty()) return;
    size_t i = gIn->ConsumeIntegralInRange<size_t>(0, gHanded.size() - 1);
    // The function is moved out and its slot erased before it runs, so a block can never be drawn
    // a second time. Each call shortens gHanded by one, which is what ends the loop that empties
    // it.
    std::function<void()> release = std::move(gHanded[i]);
    gHanded.erase(gHanded.begin() + static_cast<std::ptrdiff_t>(i));
    release();
    dropNullLists();
}

// A status is 0 or a host error number.
void checkStatus(int32_t status) {
    // Zero and negative numbers pass. Which error comes back is not judged, only that it is not a
    // positive number.
    if (status > 0) breach();
}

// An output slot with a sentinel: a failing call must leave it as it was, and a call that was
// given NULL for a required output must fail.
template <class T>
struct Out {
    // Both start with the same bytes. Only `value` is offered to the host, so any difference
    // between them after a failing call was written by the host.
    T value;
    T sentinel;
    // False for outputs the caller may leave out, such as the end location of addText: there NULL
    // and success go together.
    bool required = true;
    bool givenNull = false;
    explicit Out(T s, bool isRequired = true) : value(s), sentinel(s), required(isRequired) {}
    T* get() {
        // Call this once per object and before check, since it records whether the host got a
        // NULL. One draw in 32 does, seldom enough for most calls to go on to their real work.
        givenNull = gIn->ConsumeIntegralInRange<uint8_t>(0, 31) == 0;
        return givenNull ? nullptr : &value;
    }
    void check(int32_t status) {
        checkStatus(status);
        // Judges the call. The order matters to the callers: they use `value` on success only
        // after this, when a success with a NULL for a required output has already trapped.
        if (status != 0 && std::memcmp(&value, &sentinel, sizeof(T)) != 0) breach();
        if (status == 0 && required && givenNull) breach();
    }
};

// An address to compare with and never to read. Unlike nullptr, it also shows up a host that
// clears the output while failing.
char* const kStringSentinel = reinterpret_cast<char*>(0x5a5a5a);

// Raised by onDialogEvent around the calls it makes and read before modalDialog. Modal dialogs can
// therefore open at depths 0, 1 and 2, and at depth 3 the call is skipped, which bounds the
// recursion on the stack.
int gDepth = 0;  // nested callbacks
void someCalls(int count);

// ---- The calls -------------------------------------------------------------------------------

void getters() {
    VsObjectId doc = anId(), obj = anId();
    int32_t prop = aProp();
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 6)) {
        case 0: {
            Out<int32_t> out(0x5a5a);
            int32_t st = gS->getInt(gS, doc, obj, prop, out.get());
            out.check(st);
            break;
        }
        case 1: {
            Out<VsObjectId> out(0x5a5a);
            int32_t st = gS->getId(gS, doc, obj, prop, out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
        case 2: {
            Out<char*> out(kStringSentinel);
            int32_t st = gS->getString(gS, doc, obj, prop, out.get());
            out.check(st);
            if (st == 0) keepString(out.value);
            break;
        }
        case 3: {
            Out<VsStringList*> out(nullptr);
            int32_t st = gS->getStrings(gS, doc, obj, prop, out.get());
            out.check(st);
            // The pointer is captured by value because `out` is gone when the release runs.
            if (st == 0) gHanded.push_back([l = out.value] { gS->releaseStringList(gS, l); });
            break;
        }
        case 4: {
            Out<VsIntList*> out(nullptr);
            int32_t st = gS->getInts(gS, doc, obj, prop, out.get());
            out.check(st);
            if (st == 0) gHanded.push_back([l = out.value] { gS->releaseIntList(gS, l); });
            break;
        }
        case 5: {
            Out<VsTextLoc> out({0x5a5a, 0x5a5a});
            int32_t st = gS->getTextLoc(gS, doc, obj, prop, out.get());
            out.check(st);
            if (st == 0) seen(out.value.obj);
            break;
        }
        default: {
            Out<VsTextRange> out({{0x5a5a, 1}, {0x5a5a, 2}});
            int32_t st = gS->getTextRange(gS, doc, obj, prop, out.get());
            out.check(st);
            break;
        }
    }
}

void setters() {
    VsObjectId doc = anId(), obj = anId();
    int32_t prop = aProp();
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 4)) {
        case 0:
            checkStatus(gS->setInt(gS, doc, obj, prop, anInt()));
            break;
        case 1:
            checkStatus(gS->setMetric(gS, doc, obj, prop, anInt()));
            break;
        case 2:
            checkStatus(gS->setString(gS, doc, obj, prop, aString()));
            break;
        case 3:
            checkStatus(gS->setStrings(gS, doc, obj, prop, aStringListPointer()));
            break;
        default: {
            gLists->intArrays.emplace_back();
            uint32_t n = gIn->ConsumeIntegralInRange<uint32_t>(0, 6);
            for (uint32_t i = 0; i < n; ++i) gLists->intArrays.back().push_back(anInt());
            // An empty list has a NULL array. A filled one has it in one draw of eight, for
            // example len 3 with val NULL. The struct is a local and lives for the length of the
            // call, while the numbers it points to stay in gLists.
            VsIntList list{n, n && gIn->ConsumeIntegralInRange<uint8_t>(0, 7) != 0
                                  ? gLists->intArrays.back().data()
                                  : nullptr};
            checkStatus(gS->setInts(gS, doc, obj, prop, gIn->ConsumeBool() ? &list : nullptr));
            break;
        }
    }
}

void objects() {
    VsObjectId doc = anId();
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 3)) {
        case 0:
        case 1: {
            Out<VsObjectId> out(0x5a5a);
            int32_t st = gIn->ConsumeBool()
                             ? gS->getNamedObject(gS, doc, aType(), aString(), out.get())
                             : gS->newNamedObject(gS, doc, aType(), aString(), out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
        case 2:
            // The id stays in gIds whether or not this succeeds, so later calls will use the
            // deleted object again.
            checkStatus(gS->deleteObject(gS, doc, anId()));
            break;
        default: {
            VsTextLoc loc = aLoc();
            Out<VsObjectId> out(0x5a5a);
            int32_t st = gS->newAnchoredObject(gS, doc, aType(), aString(),
                                               gIn->ConsumeBool() ? &loc : nullptr, out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
    }
}

void text() {
    VsObjectId doc = anId();
    VsTextLoc loc = aLoc();
    VsTextRange range = aRange();
    // One draw in 16 passes NULL in place of the location, and the same goes for the range below.
    // Both structs are locals that outlive the call made in the switch.
    const VsTextLoc* at = gIn->ConsumeIntegralInRange<uint8_t>(0, 15) ? &loc : nullptr;
    const VsTextRange* in = gIn->ConsumeIntegralInRange<uint8_t>(0, 15) ? &range : nullptr;
    int32_t mask = gIn->ConsumeBool() ? 0x7801 : anInt();
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 8)) {
        case 0:
        case 1: {
            Out<VsTextItemList*> out(nullptr);
            int32_t st = gIn->ConsumeBool() ? gS->getText(gS, doc, loc.obj, mask, out.get())
                                            : gS->getTextForRange(gS, doc, in, mask, out.get());
            out.check(st);
            if (st != 0) break;
            // The ids are copied out at once, because the list may be released by any later call.
            // They are taken from every item, whatever its type.
            for (uint32_t i = 0; i < out.value->len; ++i) seen(out.value->val[i].obj);
            gHanded.push_back([l = out.value] { gS->releaseTextItems(gS, l); });
            break;
        }
        case 2: {
            // This output is optional, so a success with NULL is accepted. A failure must still
            // leave it untouched.
            Out<VsTextLoc> after({0x5a5a, 0x5a5a}, false);
            int32_t st = gS->addText(gS, doc, at, aString(), after.get());
            after.check(st);
            break;
        }
        case 3:
            checkStatus(gS->deleteText(gS, doc, in));
            break;
        case 4: {
            Out<VsPropVal*> out(nullptr);
            int32_t st = gS->getTextPropVal(gS, doc, at, aProp(), out.get());
            out.check(st);
            if (st == 0) gHanded.push_back([v = out.value] { gS->releasePropVal(gS, v); });
            break;
        }
        case 5: {
            VsPropVal v = aPropVal();
            checkStatus(gS->setTextPropVal(gS, doc, in, gIn->ConsumeBool() ? &v : nullptr));
            break;
        }
        case 6: {
            Out<VsPropertyList*> out(nullptr);
            int32_t st = gS->getTextProps(gS, doc, at, out.get());
            out.check(st);
            if (st == 0) keepList(out.value);
            break;
        }
        case 7:
            checkStatus(gS->setTextProps(gS, doc, in, aPropertyList()));
            break;
        default: {
            Out<VsTextRange> out({{0x5a5a, 1}, {0x5a5a, 2}});
            int32_t st = gS->find(gS, doc, at, aPropertyList(), out.get());
            // Nothing found is the one failure that writes its output: the empty range.
            if (st == -95) {
                // Out::check would trap here because the output has changed, so this case is
                // judged by itself: the range must have object 0 at its beginning. A call that was
                // given a NULL output has to fail with some other number than this one.
                if (out.givenNull || out.value.beg.obj != 0) breach();
                break;
            }
            out.check(st);
            break;
        }
    }
}

// Row and column counts: mostly small, else ones the host must refuse or just takes. A table
// within the host's limit still costs its cells, so no run makes many large ones.
int32_t aCount() {
    const int32_t odd[] = {INT_MAX, INT_MIN, -2, 1000001, 4096};
    if (gIn->ConsumeIntegralInRange<uint8_t>(0, 3) == 0) return gIn->PickValueInArray(odd);
    // Three draws in four land between -1 and 3, so most tables are small and many are valid, with
    // zero and one negative count among them.
    return gIn->ConsumeIntegralInRange<int32_t>(-1, 3);
}

void tables() {
    VsObjectId doc = anId();
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 2)) {
        case 0: {
            VsTextLoc loc = aLoc();
            Out<VsObjectId> out(0x5a5a);
            // Drawn on its own line, ahead of the other counts.
            int32_t columns = aCount();
            int32_t st = gS->newTable(gS, doc, aString(), columns, aCount(), aCount(), aCount(),
                                      gIn->ConsumeIntegralInRange<uint8_t>(0, 15) ? &loc : nullptr,
                                      out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
        case 1: {
            int32_t position = gIn->ConsumeBool() ? code::kRowsBelow : anInt();
            int32_t count = aCount();
            // The object is any id, not only that of a row, so the service must check what it has
            // been given.
            checkStatus(gS->addRows(gS, doc, anId(), position, count));
            break;
        }
        default:
            checkStatus(gS->selectTableCells(gS, doc, anId(), anInt(), anInt(), anInt(), anInt()));
            break;
    }
}

std::string aPath() {
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 3)) {
        case 0:
            return (gFolder / "list.hdoc").string();
        case 1:
            return (gFolder / "other.hdoc").string();
        case 2:
            return (gFolder / "book.hbook").string();
        // The string may be NULL, and a std::string must not be made from a null pointer, so NULL
        // becomes the empty path.
        default: {
            const char* s = aString();
            return s ? s : "";
        }
    }
}

void documents() {
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 6)) {
        case 0: {
            Out<VsPropertyList*> out(nullptr);
            int32_t st = gS->getOpenDefaults(gS, out.get());
            out.check(st);
            if (st == 0) keepList(out.value);
            break;
        }
        case 1: {
            // The path is a temporary, so it is stored where its characters outlive the call.
            // Strings added while the property list is built do not disturb it, since the deque
            // moves no element.
            gTexts.push_back(aPath());
            const char* path =
                gIn->ConsumeIntegralInRange<uint8_t>(0, 15) ? gTexts.back().c_str() : nullptr;
            // The returned list is optional while the id below is required. Both are checked
            // against the same status before the early exit, so a failing open must have left both
            // alone.
            Out<VsPropertyList*> ret(nullptr, false);
            Out<VsObjectId> out(0x5a5a);
            int32_t st = gS->open(gS, path, aPropertyList(), ret.get(), out.get());
            ret.check(st);
            out.check(st);
            if (st != 0) break;
            seen(out.value);
            // May be NULL after a success, if the call was given no slot for it; only a real list
            // has to be released.
            if (ret.value) keepList(ret.value);
            break;
        }
        case 2: {
            Out<int32_t> out(0x5a5a);
            const VsPropertyList* list = aPropertyList();
            // This service happens to share its name with the function above. `st` tells whether
            // the call worked, and is judged like any other status; the answer itself arrives in
            // `out`.
            int32_t st = gS->checkStatus(gS, list, anInt(), out.get());
            out.check(st);
            break;
        }
        case 3: {
            Out<VsObjectId> out(0x5a5a);
            int32_t st =
                gS->newCustomDocument(gS, anInt(), anInt(), anInt(), anInt(), anInt(), anInt(),
                                      anInt(), anInt(), anInt(), anInt(), out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
        case 4:
            // The ids of a closed file and of its objects remain in gIds, so the calls that follow
            // keep using them.
            checkStatus(gS->close(gS, anId(), anInt()));
            break;
        case 5:
            checkStatus(gS->redisplay(gS, anId()));
            break;
        default: {
            Out<int32_t> out(0x5a5a);
            int32_t st = gS->userCancelled(gS, out.get());
            out.check(st);
            break;
        }
    }
}

// An entry of a list the host handed out, or one the plug-in made, or NULL.
VsPropVal* anEntry() {
    // Yields a pointer into a list that the host handed out, or nullptr: once in eight draws, when
    // no list is held, or when the chosen one is empty. The pointer is good until that list is
    // released, so callers use it at once and do not keep it.
    if (!gHostLists.empty() && gIn->ConsumeIntegralInRange<uint8_t>(0, 7) != 0) {
        VsPropertyList* l =
            gHostLists[gIn->ConsumeIntegralInRange<size_t>(0, gHostLists.size() - 1)];
        // An empty list has no last entry, and len - 1 would wrap around to a huge index.
        if (l->len) return &l->val[gIn->ConsumeIntegralInRange<uint32_t>(0, l->len - 1)];
    }
    return nullptr;
}

void propertyLists() {
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 5)) {
        case 0: {
            Out<int32_t> out(0x5a5a);
            int32_t st = gS->getPropIndex(gS, aPropertyList(), aProp(), out.get());
            out.check(st);
            break;
        }
        case 1: {
            Out<VsPropertyList*> out(nullptr);
            // Half of the counts are 0 to 8, so that lists with entries to edit come about; the
            // rest include negative and huge ones.
            int32_t count =
                gIn->ConsumeBool() ? gIn->ConsumeIntegralInRange<int32_t>(0, 8) : anInt();
            int32_t st = gS->newPropertyList(gS, count, out.get());
            out.check(st);
            if (st == 0) keepList(out.value);
            break;
        }
        case 2:
            checkStatus(gS->propValSetString(gS, anEntry(), aString()));
            break;
        case 3:
            checkStatus(gS->propValSetStrings(gS, anEntry(), aStringListPointer()));
            break;
        case 4:
            checkStatus(gS->propValSetName(gS, anEntry(), aString()));
            break;
        default: {
            // Scalar fields of a host list are the plug-in's to change.
            if (VsPropVal* e = anEntry()) {
                // The edits are made straight in the host's memory, with no service in between. A
                // later call may get this same list as its argument, with a property and values
                // that no longer fit each other.
                e->prop = aProp();
                if (gIn->ConsumeBool()) e->value.ival = anInt();
                if (gIn->ConsumeBool()) e->value.idval = anId();
                if (gIn->ConsumeIntegralInRange<uint8_t>(0, 3) == 0) {
                    // Only a kind whose payload is empty may change by hand.
                    if (!e->value.sval && e->value.ssval.len == 0)
                        e->value.kind = gIn->ConsumeBool() ? VS_VAL_INT : VS_VAL_ID;
                }
            }
            break;
        }
    }
}

void userInterface() {
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 9)) {
        case 0: {
            Out<int32_t> answer(0x5a5a);
            int32_t st = gS->alert(gS, aString(), anInt(), answer.get());
            answer.check(st);
            break;
        }
        case 1: {
            Out<char*> path(kStringSentinel);
            Out<int32_t> answer(0x5a5a);
            // One call with two outputs, checked separately. Both are required, so a NULL slot for
            // the path must be refused even if the user would have cancelled.
            int32_t st = gS->chooseFile(gS, aString(), aString(), aString(), anInt(), aString(),
                                        path.get(), answer.get());
            path.check(st);
            answer.check(st);
            if (st != 0) break;
            if (answer.value == 0) keepString(path.value);
            // Out::check looks for stray writes only when a call fails. A cancelled choice is a
            // success with a nonzero answer, so the untouched path has to be tested here. No block
            // is kept in that case, and one handed out anyway would also show in the final count.
            if (answer.value != 0 && path.value != kStringSentinel) breach();
            break;
        }
        case 2: {
            Out<char*> text(kStringSentinel);
            Out<int32_t> answer(0x5a5a);
            int32_t st = gS->promptString(gS, aString(), aString(), text.get(), answer.get());
            text.check(st);
            answer.check(st);
            if (st != 0) break;
            if (answer.value == 0) keepString(text.value);
            // The same rule as for chooseFile: text comes back only with answer 0, and any other
            // answer leaves the slot at its sentinel.
            if (answer.value != 0 && text.value != kStringSentinel) breach();
            break;
        }
        case 3: {
            Out<VsObjectId> out(0x5a5a);
            int32_t st = gS->openResource(gS, gIn->ConsumeBool() ? code::kDialogResource : anInt(),
                                          aString(), out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
        case 4:
            // The depth test comes first, so when it fails neither argument is drawn from the
            // input.
            if (gDepth < 3) checkStatus(gS->modalDialog(gS, anInt(), anId()));
            break;
        case 5: {
            Out<VsObjectId> out(0x5a5a);
            int32_t st =
                gS->dialogItem(gS, anId(), gIn->ConsumeIntegralInRange<int32_t>(-1, 12), out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
        case 6: {
            Out<VsObjectId> out(0x5a5a);
            int32_t st = gIn->ConsumeBool()
                             ? gS->defineMenu(gS, anId(), aString(), aString(), out.get())
                             : gS->defineCommand(gS, anInt(), anId(), aString(), aString(),
                                                 aString(), out.get());
            out.check(st);
            if (st == 0) seen(out.value);
            break;
        }
        case 7:
            checkStatus(
                gS->callClient(gS, gIn->ConsumeBool() ? "TableSort" : aString(), aString()));
            break;
        case 8:
            checkStatus(gS->consolePrint(gS, aString()));
            break;
        default:
            // Releases in the middle of a run change which host lists the following calls can
            // still pass in.
            releaseOne();
            break;
    }
}

void oneCall() {
    // Getters and text calls have two picks in ten each, the other groups one. They yield most of
    // the ids and blocks that the other calls work with.
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 9)) {
        case 0:
        case 1:
            getters();
            break;
        case 2:
            setters();
            break;
        case 3:
            objects();
            break;
        case 4:
        case 5:
            text();
            break;
        case 6:
            tables();
            break;
        case 7:
            documents();
            break;
        case 8:
            propertyLists();
            break;
        default:
            userInterface();
            break;
    }
}

void someCalls(int count) {
    // Stops as soon as the input is used up, also in a nested callback, so a short input does not
    // repeat the same case 0 calls up to the count.
    for (int i = 0; i < count && gIn->remaining_bytes() > 0; ++i) oneCall();
}

// ---- The plug-in's callbacks -------------------------------------------------------------------

int32_t VS_CALL onDialogEvent(int32_t, int32_t, int32_t) {
    // Runs while the host is inside a dialog. The calls made here may close the very document or
    // dialog the host is working on, and the host must cope when control comes back to it.
    ++gDepth;
    someCalls(gIn->ConsumeIntegralInRange<int>(0, 4));
    --gDepth;
    return 0;
}

int32_t VS_CALL onGetResource(int32_t type, const char* name, VsResource* out) {
    // The slot for the answer is the host's to supply, so a NULL here is the host's breach.
    if (!out) breach();
    switch (gIn->ConsumeIntegralInRange<uint8_t>(0, 5)) {
        case 0:
            return 1;
        case 1: {
            gTexts.push_back(gIn->ConsumeRandomLengthString(600));
            // Kept in gTexts, so the pointer stays valid after this function has returned. The
            // length can be anything up to 600, zero included.
            out->data = gTexts.back().data();
            out->size = static_cast<uint32_t>(gTexts.back().size());
            return 0;
        }
        case 2:
            // Claims success with no data and a size from 0 to 63, so a host that trusts the size
            // alone would read from NULL.
            out->data = nullptr;
            out->size = gIn->ConsumeIntegral<uint32_t>() % 64;
            return 0;
        default: {
            // Half of the answers use the real dialog resources, so that dialogs do open and their
            // items can be reached. The type is compared at full width before it is narrowed to 16
            // bits below; otherwise a larger number could be cut down to a known type.
            if (!name || (type != kResourceTypeDialog && type != kResourceTypeItems)) return 1;
            const std::vector<uint8_t>* bytes =
                findDialogResource(static_cast<uint16_t>(type), name);
            if (!bytes) return 1;
            out->data = bytes->data();
            out->size = static_cast<uint32_t>(bytes->size());
            return 0;
        }
    }
}

// The entries follow the field order of the struct, so a new field there must get its place here
// too. The object has static storage, and the pointer passed to registerCallbacks stays valid
// through every run.
const VsClientCallbacks kCallbacks = {VS_CLIENT_CALLBACKS_VERSION,
                                      sizeof(VsClientCallbacks),
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      onDialogEvent,
                                      nullptr,
                                      onGetResource};

// A user whose every answer comes from the input; a dialog ends after a few acts.
class FuzzUser : public User {
  public:
    int alert(int, const std::string&) override { return gIn->ConsumeBool() ? 0 : 1; }
    // No value means the user cancelled. Otherwise the answer may be a real file or any string, an
    // empty one included.
    std::optional<std::string> chooseFile(const std::string&, const std::string&,
                                          const std::string&, int) override {
        if (gIn->ConsumeBool()) return std::nullopt;
        return aPath();
    }
    std::optional<std::string> prompt(const std::string&, const std::string&) override {
        if (gIn->ConsumeBool()) return std::nullopt;
        const char* s = aString();
        return std::string(s ? s : "");
    }
    void dialogShown(int, const Dialog&) override {}
    std::optional<DialogAct> nextDialogAct(int, const Dialog& dialog) override {
        // No value ends the turn of acts. With one chance in four each time, a dialog sees about
        // three acts on average, and none once the input is used up.
        if (gIn->remaining_bytes() == 0 || gIn->ConsumeIntegralInRange<uint8_t>(0, 3) == 0)
            return std::nullopt;
        DialogAct act;
        // The number is cast to the enum without naming the kinds, so the range must be kept in
        // line with DialogAct::Kind.
        act.kind = static_cast<DialogAct::Kind>(gIn->ConsumeIntegralInRange<int>(0, 5));
        // Seven times in eight the act names an item that exists, so most acts have an effect. An
        // empty dialog is tested first, because its size() - 1 would wrap around; it then gets an
        // arbitrary number.
        act.item =
            dialog.items.empty() || gIn->ConsumeIntegralInRange<uint8_t>(0, 7) == 0
                ? anInt()
                : dialog.items[gIn->ConsumeIntegralInRange<size_t>(0, dialog.items.size() - 1)]
                      .number;
        act.index = gIn->ConsumeIntegralInRange<int>(-1, 4);
        const char* s = aString();
        act.text = s ? s : "";
        return act;
    }
    // Can change from one question to the next, so a stop may be reported at one call and be gone
    // at the following one.
    bool stopRequested() override { return gIn->ConsumeIntegralInRange<uint8_t>(0, 7) == 0; }
    void console(const std::string&) override {}
    void scriptError(const std::string&) override {}
};

}  // namespace

// Run once by libFuzzer before the first input. The files are written here and not for each input,
// which keeps runs fast; each run opens them in a host of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The process id keeps fuzzers running side by side out of each other's files.
    gFolder = std::filesystem::temp_directory_path() /
              ("varsync-fuzz-services-" + std::to_string(::getpid()));
    std::filesystem::create_directories(gFolder);
    writeFile(gFolder / "list.hdoc", kList);
    writeFile(gFolder / "other.hdoc", kOther);
    writeFile(gFolder / "book.hbook", R"({"hbook": 1, "components": ["list.hdoc", "other.hdoc"]})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lives for this call only, like `lists` below. The globals that point to them are set before
    // anything draws from the input, and cleared at the end.
    FuzzedDataProvider in(data, size);
    gIn = &in;
    PluginLists lists;
    gLists = &lists;
    // These survive from one input to the next, so they are emptied here. Otherwise the result
    // would depend on earlier inputs, a saved input might not reproduce its crash, and gHanded
    // could hold blocks of a host that is gone.
    gIds.clear();
    gTexts.clear();
    gHostLists.clear();
    gHanded.clear();
    gDepth = 0;
    {
        // Declared before the host and so destroyed after it, as the host refers to it. The
        // enclosing block ends both while gIn and gLists are still set.
        FuzzUser user;
        Host host(user);
        gS = host.services();
        std::string error;
        for (const char* name : {"list.hdoc", "other.hdoc", "book.hbook"}) {
            // The starting files are fixed, so a failure here comes from the set-up or the loader
            // and not from the input; the message is printed before the trap for that reason. The
            // ids recorded below give the first calls something to work on.
            VsObjectId id = host.open((gFolder / name).string(), &error);
            if (!id) {
                std::fprintf(stderr, "%s\n", error.c_str());
                breach();
            }
            seen(id);
        }
        // Only after the files are open, so that opening them takes place without the plug-in
        // taking part.
        host.registerCallbacks(&kCallbacks);
        // A bounded number of calls at the top: every run ends, whatever the input.
        someCalls(200);
        while (!gHanded.empty()) releaseOne();
        // Every block received has been given back by now, so a remainder was allocated without
        // reaching the plug-in, for example by a call that reported an error.
        if (host.trackedBlocks() != 0) breach();
        // Whatever the plug-in did, every open file can be written, and what is written loads.
        for (const OpenFile& f : host.openFiles()) {
            // Books are written too, which exercises their output, but only documents are read
            // back below.
            std::string text = serialize(host.model(), f.id);
            // A new model for each file, so that what is loaded cannot lean on objects of another
            // document or of the running host.
            Model fresh;
            std::string why;
            // Compares nothing with the original: the text only has to be accepted by the loader.
            if (!f.isBook && !loadDocumentText(fresh, text, "fuzz.hdoc", &why)) breach();
        }
    }
    // The host and the locals are gone or about to go. With null pointers a stray late use fails
    // at once and does not read old memory.
    gS = nullptr;
    gLists = nullptr;
    gIn = nullptr;
    return 0;
}
