#include "client/host/services.h"

#include <algorithm>
#include <limits>
#include <utility>

int32_t HostErrorNumber = 0;
uint32_t ClientFailureCount = 0;

int32_t clientRefuses(int32_t number) {
    ++ClientFailureCount;
    return number;
}

namespace {

// The error numbers of a host that cannot be reached, and of one that is busy.
constexpr int32_t kUnreachable = -1;
// Recorded when this code turns an argument down itself, before the host is called: an index past
// the end of a property list, or an empty PropVal.
constexpr int32_t kInvalidParameter = -43;

// Borrowed from the host and never freed here. Only the pointer is kept, so the table has to stay
// in place for as long as it is connected.
const VsHostServices* gServices = nullptr;

// Writes only non-zero statuses, so a later success cannot wipe out an earlier error. It hands the
// status back so that a caller can record and return in one step.
int32_t record(int32_t status) {
    if (status != 0) HostErrorNumber = status;
    return status;
}

// True when the host's table spans the member and the member is set.
template <typename Fn>
bool offered(Fn VsHostServices::*member) {
    // Before hostConnect, or after a null was connected, no service is offered.
    if (!gServices) return false;
    // The table may be shorter than the struct this code was built with. The distance from its
    // start to the end of the member tells how many bytes it must have: a pointer of 8 bytes at
    // offset 16 needs a size of at least 24.
    const auto* table = reinterpret_cast<const char*>(gServices);
    const auto* at = reinterpret_cast<const char*>(&(gServices->*member));
    std::size_t through = static_cast<std::size_t>(at - table) + sizeof(Fn);
    // The size is compared first, because reading the member of a table that ends before it would
    // read foreign memory.
    return gServices->size >= through && gServices->*member != nullptr;
}

// Calls one service of the host and records its failure; a missing host or a missing service
// counts as a host that cannot be reached.
template <typename Fn, typename... Args>
int32_t call(Fn VsHostServices::*member, Args... args) {
    // A service that is not offered ends as -1 in HostErrorNumber, the same as a missing table, so
    // callers need no test of their own.
    if (!offered(member)) return record(kUnreachable);
    // The host's function gets its own table as the first argument, ahead of the arguments of the
    // wrapper.
    return record((gServices->*member)(gServices, args...));
}

// Hands host memory back; without a release call it is left alone, never freed here.
template <typename Fn, typename T>
void giveBack(Fn VsHostServices::*member, T* value) {
    // A skipped release records nothing, so cleaning up after a call leaves the error number of
    // that call readable.
    if (!value || !offered(member)) return;
    (gServices->*member)(gServices, value);
}

// Host memory held while the plug-in copies it: given back when the copy is done, also when the
// copy ends in an exception (no memory is left for the strings, say).
template <typename T, auto Release>
class HandedOut {
  public:
    explicit HandedOut(T* value) : value_(value) {}
    HandedOut(const HandedOut&) = delete;
    HandedOut& operator=(const HandedOut&) = delete;
    ~HandedOut() { giveBack(Release, value_); }

  private:
    T* value_;
};

std::string takeString(char* value) {
    HandedOut<char, &VsHostServices::releaseString> owned(value);
    return value ? std::string(value) : std::string();
}

// A string list that points into the plug-in's strings, for the length of one call.
struct StringListView {
    // Backs list.val, so it must live as long as the list is in use. A copy of the whole view
    // would still point into the vector of the first one; build a new view instead.
    std::vector<char*> pointers;
    VsStringList list{};

    // Collects pointers into the given strings without copying their text. The strings must
    // outlive the view and stay unchanged until the host call has returned.
    explicit StringListView(const StringList& strings) {
        pointers.reserve(strings.size());
        for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
        list.len = static_cast<uint32_t>(pointers.size());
        // An empty list goes out as length 0 with a null pointer.
        list.val = pointers.empty() ? nullptr : pointers.data();
    }
};

// The most entries reserved ahead from a length the host gave: a longer list grows as it is read.
constexpr std::size_t kReserveAhead = 4096;

// A list whose length does not fit the address space from its start reads as empty.
StringList copyStrings(const VsStringList& list) {
    StringList result;
    if (!hostSpanFits(list.val, list.len, sizeof(char*))) return result;
    result.reserve(std::min<std::size_t>(list.len, kReserveAhead));
    for (uint32_t i = 0; i < list.len; ++i) result.emplace_back(list.val[i] ? list.val[i] : "");
    return result;
}

}  // namespace

bool hostSpanFits(const void* val, std::size_t len, std::size_t elementSize) {
    if (!val || elementSize == 0) return false;
    if (len > std::numeric_limits<std::size_t>::max() / elementSize) return false;
    auto start = reinterpret_cast<std::uintptr_t>(val);
    return len * elementSize <= std::numeric_limits<std::uintptr_t>::max() - start;
}

// To be asked before hostConnect, which stores whatever it gets without a check.
bool hostServicesUsable(const VsHostServices* services) {
    return VS_TABLE_USABLE(services, 1, VS_HOST_SERVICES_SIZE_1);
}

// Null disconnects, and calls then fail with -1. Let go of the owners first: once the table is
// gone, their release finds no service and the memory is not handed back; after a change of tables
// it would go to the new one.
void hostConnect(const VsHostServices* services) {
    gServices = services;
}
const VsHostServices* hostServices() {
    return gServices;
}

// ---- Owners ------------------------------------------------------------------------------------

TextItemList& TextItemList::operator=(TextItemList&& other) noexcept {
    // Moving an object onto itself must do nothing; otherwise release() would hand back the very
    // list that is to be kept.
    if (this != &other) {
        release();
        // Emptying the other object leaves one owner, so the list is given back once.
        list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
}

// The member is already null when the host's release runs, so a second call finds nothing to do.
void TextItemList::release() {
    giveBack(&VsHostServices::releaseTextItems, std::exchange(list_, nullptr));
}

// Follows the same steps as the move of TextItemList: give back the old value, take the new one,
// empty the source.
PropVal& PropVal::operator=(PropVal&& other) noexcept {
    if (this != &other) {
        release();
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

// Answers 0 for a value of another kind, which looks the same as a stored 0. Check kind() where
// the difference matters.
int32_t PropVal::intValue() const {
    return kind() == VAL_Int ? value_->value.ival : 0;
}
ObjectId PropVal::idValue() const {
    return kind() == VAL_Id ? value_->value.idval : 0;
}
// The null test comes first because a std::string must not be built from a null pointer. The
// result is a copy and outlives this object.
std::string PropVal::stringValue() const {
    if (kind() != VAL_String || !value_->value.sval) return {};
    return value_->value.sval;
}
// Copies the strings, so the result stays valid after release().
StringList PropVal::stringsValue() const {
    if (kind() != VAL_Strings) return {};
    return copyStrings(value_->value.ssval);
}

void PropVal::release() {
    giveBack(&VsHostServices::releasePropVal, std::exchange(value_, nullptr));
}

PropValue PropValue::ofId(int32_t prop, ObjectId value) {
    PropValue v;
    v.prop = prop;
    v.kind = VAL_Id;
    v.idValue = value;
    return v;
}

// Leaves the source without a list, so only the new object will give it back.
PropertyList::PropertyList(PropertyList&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)) {}

PropertyList& PropertyList::operator=(PropertyList&& other) noexcept {
    if (this != &other) {
        release();
        list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
}

int32_t PropertyList::setInt(std::size_t i, int32_t prop, int32_t value) {
    if (i >= size()) return clientRefuses(kInvalidParameter);
    VsPropVal& entry = list_->val[i];
    entry.prop = prop;
    entry.value.kind = VAL_Int;
    entry.value.ival = value;
    return 0;
}

int32_t PropertyList::setString(std::size_t i, int32_t prop, const std::string& value) {
    if (i >= size()) return clientRefuses(kInvalidParameter);
    list_->val[i].prop = prop;
    return call(&VsHostServices::propValSetString, &list_->val[i], value.c_str());
}

int32_t PropertyList::setStrings(std::size_t i, int32_t prop, const StringList& value) {
    if (i >= size()) return clientRefuses(kInvalidParameter);
    list_->val[i].prop = prop;
    StringListView strings(value);
    const VsStringList* list = &strings.list;
    return call(&VsHostServices::propValSetStrings, &list_->val[i], list);
}

// Finds the entry by its property code instead of its position. It adds no entry: when the code is
// absent the list stays as it is and the answer is PROPINDEX_Absent, which is not an error number
// of the host.
int32_t PropertyList::setIntOf(int32_t code, int32_t value) {
    int32_t index = hostGetPropIndex(*this, code);
    if (index < 0 || static_cast<std::size_t>(index) >= size()) return PROPINDEX_Absent;
    list_->val[index].value.kind = VAL_Int;
    list_->val[index].value.ival = value;
    return 0;
}

int32_t PropertyList::setName(std::size_t i, const std::string& name) {
    if (i >= size()) return clientRefuses(kInvalidParameter);
    return call(&VsHostServices::propValSetName, &list_->val[i], name.c_str());
}

void PropertyList::release() {
    giveBack(&VsHostServices::releasePropertyList, std::exchange(list_, nullptr));
}

DisplayingOff::DisplayingOff() {
    hostSetInt(0, 0, HP_Displaying, 0);
}

DisplayingOff::~DisplayingOff() {
    hostSetInt(0, 0, HP_Displaying, 1);
}

// ---- Properties --------------------------------------------------------------------------------

int32_t hostGetInt(ObjectId doc, ObjectId obj, int32_t prop) {
    // The status decides, not the variable: on failure the answer is 0 even if the host wrote
    // something. hostReadInt tells that 0 from a real one.
    int32_t value = 0;
    if (call(&VsHostServices::getInt, doc, obj, prop, &value) != 0) return 0;
    return value;
}

// 0 stands for no object as well as for a failed read; hostReadId keeps the two apart.
ObjectId hostGetId(ObjectId doc, ObjectId obj, int32_t prop) {
    ObjectId value = 0;
    if (call(&VsHostServices::getId, doc, obj, prop, &value) != 0) return 0;
    return value;
}

std::string hostGetString(ObjectId doc, ObjectId obj, int32_t prop) {
    char* value = nullptr;
    if (call(&VsHostServices::getString, doc, obj, prop, &value) != 0) return {};
    return takeString(value);
}

StringList hostGetStrings(ObjectId doc, ObjectId obj, int32_t prop) {
    VsStringList* list = nullptr;
    if (call(&VsHostServices::getStrings, doc, obj, prop, &list) != 0 || !list) return {};
    HandedOut<VsStringList, &VsHostServices::releaseStringList> owned(list);
    return copyStrings(*list);
}

IntList hostGetInts(ObjectId doc, ObjectId obj, int32_t prop) {
    VsIntList* list = nullptr;
    if (call(&VsHostServices::getInts, doc, obj, prop, &list) != 0 || !list) return {};
    HandedOut<VsIntList, &VsHostServices::releaseIntList> owned(list);
    if (!hostSpanFits(list->val, list->len, sizeof(int32_t))) return {};
    return IntList(list->val, list->val + list->len);
}

TextLocation hostGetTextLoc(ObjectId doc, ObjectId obj, int32_t prop) {
    // Starts out zeroed, so a service that succeeds without writing still gives defined fields.
    TextLocation value{};
    if (call(&VsHostServices::getTextLoc, doc, obj, prop, &value) != 0) return {};
    return value;
}

TextRange hostGetTextRange(ObjectId doc, ObjectId obj, int32_t prop) {
    TextRange value{};
    if (call(&VsHostServices::getTextRange, doc, obj, prop, &value) != 0) return {};
    return value;
}

// The setters return the status that call() has already recorded, so a caller may test the result
// at once or look at HostErrorNumber later.
int32_t hostSetInt(ObjectId doc, ObjectId obj, int32_t prop, int32_t value) {
    return call(&VsHostServices::setInt, doc, obj, prop, value);
}

int32_t hostSetMetric(ObjectId doc, ObjectId obj, int32_t prop, int32_t value) {
    return call(&VsHostServices::setMetric, doc, obj, prop, value);
}

int32_t hostSetString(ObjectId doc, ObjectId obj, int32_t prop, const std::string& value) {
    return call(&VsHostServices::setString, doc, obj, prop, value.c_str());
}

int32_t hostSetStrings(ObjectId doc, ObjectId obj, int32_t prop, const StringList& value) {
    StringListView strings(value);
    const VsStringList* list = &strings.list;
    return call(&VsHostServices::setStrings, doc, obj, prop, list);
}

int32_t hostSetInts(ObjectId doc, ObjectId obj, int32_t prop, const IntList& value) {
    // Points directly at the vector's numbers; no array of pointers is needed as it is for
    // strings. The cast only satisfies the field type.
    VsIntList list{static_cast<uint32_t>(value.size()),
                   value.empty() ? nullptr : const_cast<int32_t*>(value.data())};
    const VsIntList* in = &list;
    return call(&VsHostServices::setInts, doc, obj, prop, in);
}

// ---- Named and anchored objects
// ------------------------------------------------------------------

ObjectId hostGetNamedObject(ObjectId doc, int32_t objType, const std::string& name) {
    // A name that does not exist also ends as 0, with -20 recorded. HostReadCheck::failedLookUp
    // treats that case as an answer and not as a failure.
    ObjectId value = 0;
    if (call(&VsHostServices::getNamedObject, doc, objType, name.c_str(), &value) != 0) return 0;
    return value;
}

ObjectId hostNewNamedObject(ObjectId doc, int32_t objType, const std::string& name) {
    ObjectId value = 0;
    if (call(&VsHostServices::newNamedObject, doc, objType, name.c_str(), &value) != 0) return 0;
    return value;
}

int32_t hostDeleteObject(ObjectId doc, ObjectId obj) {
    return call(&VsHostServices::deleteObject, doc, obj);
}

ObjectId hostNewAnchoredObject(ObjectId doc, int32_t objType, const std::string& formatName,
                               const TextLocation& loc) {
    ObjectId value = 0;
    const VsTextLoc* at = &loc;
    if (call(&VsHostServices::newAnchoredObject, doc, objType, formatName.c_str(), at, &value) != 0)
        return 0;
    return value;
}

// ---- Text --------------------------------------------------------------------------------------

TextItemList hostGetText(ObjectId doc, ObjectId obj, int32_t mask) {
    // Stays null if the host delivers no list, and the owner returned is then empty. Otherwise the
    // owner gives the list back.
    VsTextItemList* list = nullptr;
    if (call(&VsHostServices::getText, doc, obj, mask, &list) != 0) return {};
    return TextItemList(list);
}

TextItemList hostGetTextForRange(ObjectId doc, const TextRange& range, int32_t mask) {
    VsTextItemList* list = nullptr;
    const VsTextRange* in = &range;
    if (call(&VsHostServices::getTextForRange, doc, in, mask, &list) != 0) return {};
    return TextItemList(list);
}

int32_t hostAddText(ObjectId doc, const TextLocation& loc, const std::string& text,
                    TextLocation* after) {
    const VsTextLoc* at = &loc;
    // The pointer for the end position goes to the host as it came, null included. After a
    // failure, do not rely on what it points to.
    return call(&VsHostServices::addText, doc, at, text.c_str(), after);
}

int32_t hostDeleteText(ObjectId doc, const TextRange& range) {
    const VsTextRange* in = &range;
    return call(&VsHostServices::deleteText, doc, in);
}

PropVal hostGetTextPropVal(ObjectId doc, const TextLocation& loc, int32_t prop) {
    VsPropVal* value = nullptr;
    const VsTextLoc* at = &loc;
    if (call(&VsHostServices::getTextPropVal, doc, at, prop, &value) != 0) return {};
    return PropVal(value);
}

int32_t hostSetTextPropVal(ObjectId doc, const TextRange& range, const PropValue& value) {
    StringListView strings(value.stringsValue);
    // Built on the stack with pointers into the caller's value, so it is good for this one call.
    // All value fields are filled and the kind says which of them counts.
    VsPropVal in{};
    in.prop = value.prop;
    in.name = value.name ? const_cast<char*>(value.name->c_str()) : nullptr;
    in.value.kind = value.kind;
    in.value.ival = value.intValue;
    in.value.idval = value.idValue;
    in.value.sval = const_cast<char*>(value.stringValue.c_str());
    in.value.ssval = strings.list;
    const VsTextRange* r = &range;
    const VsPropVal* v = &in;
    return call(&VsHostServices::setTextPropVal, doc, r, v);
}

int32_t hostSetTextPropVal(ObjectId doc, const TextRange& range, const PropVal& value) {
    if (value.empty()) return clientRefuses(kInvalidParameter);
    const VsTextRange* r = &range;
    return call(&VsHostServices::setTextPropVal, doc, r, value.get());
}

PropertyList hostGetTextProps(ObjectId doc, const TextLocation& loc) {
    VsPropertyList* list = nullptr;
    const VsTextLoc* at = &loc;
    if (call(&VsHostServices::getTextProps, doc, at, &list) != 0) return {};
    return PropertyList(list);
}

int32_t hostSetTextProps(ObjectId doc, const TextRange& range, const PropertyList& props) {
    const VsTextRange* r = &range;
    return call(&VsHostServices::setTextProps, doc, r, props.view());
}

TextRange hostFind(ObjectId doc, const TextLocation& start, const PropertyList& params) {
    // Both a failed search and one without a match give an empty range. Ask
    // HostReadCheck::failedSearch, which lets the -95 for nothing found pass.
    TextRange value{};
    const VsTextLoc* at = &start;
    if (call(&VsHostServices::find, doc, at, params.view(), &value) != 0) return {};
    return value;
}

// ---- Tables ------------------------------------------------------------------------------------

ObjectId hostNewTable(ObjectId doc, const std::optional<std::string>& formatName, int32_t columns,
                      int32_t bodyRows, int32_t headingRows, int32_t footingRows,
                      const TextLocation& loc) {
    ObjectId value = 0;
    // No format name and an empty one are different things to the host: the first goes out as a
    // null pointer, the second as an empty string.
    const char* format = formatName ? formatName->c_str() : nullptr;
    const VsTextLoc* at = &loc;
    if (call(&VsHostServices::newTable, doc, format, columns, bodyRows, headingRows, footingRows,
             at, &value) != 0)
        return 0;
    return value;
}

int32_t hostAddRows(ObjectId doc, ObjectId refRow, int32_t position, int32_t count) {
    return call(&VsHostServices::addRows, doc, refRow, position, count);
}

int32_t hostSelectTableCells(ObjectId doc, ObjectId table, int32_t topRow, int32_t bottomRow,
                             int32_t leftColumn, int32_t rightColumn) {
    return call(&VsHostServices::selectTableCells, doc, table, topRow, bottomRow, leftColumn,
                rightColumn);
}

// ---- Documents and books -----------------------------------------------------------------------

PropertyList hostGetOpenDefaults() {
    VsPropertyList* list = nullptr;
    if (call(&VsHostServices::getOpenDefaults, &list) != 0) return {};
    return PropertyList(list);
}

PropertyList openDefaultsWith(std::span<const OpenParam> overrides) {
    PropertyList params = hostGetOpenDefaults();
    // An override changes an entry that the defaults already have; one whose code is not among
    // them is passed over.
    for (const OpenParam& p : overrides) params.setIntOf(p.code, p.value);
    return params;
}

ObjectId hostOpen(const std::string& path, const PropertyList& params, PropertyList& returnParams) {
    // Filled by the host with a list of its own, which may happen on failure too, so it goes into
    // an owner whatever the status is.
    VsPropertyList* back = nullptr;
    ObjectId value = 0;
    int32_t status = call(&VsHostServices::open, path.c_str(), params.view(), &back, &value);
    // A host that hands out a list although the open failed gets it back at once.
    PropertyList handedOut(back);
    // The caller's old list is given back in either case. After a failure it holds an empty list,
    // not the one from an earlier open.
    returnParams = status == 0 ? std::move(handedOut) : PropertyList();
    return status == 0 ? value : 0;
}

int32_t hostCheckStatus(const PropertyList& returnParams, int32_t bit) {
    // Without a list there is nothing to ask, and HostErrorNumber stays as it is.
    if (returnParams.empty()) return 0;
    int32_t value = 0;
    if (call(&VsHostServices::checkStatus, returnParams.view(), bit, &value) != 0) return 0;
    // Any non-zero answer of the host becomes 1, so callers may compare with 1.
    return value != 0 ? 1 : 0;
}

int32_t hostUserCancelled() {
    int32_t value = 0;
    // A failed question counts as not cancelled, so the work goes on.
    if (call(&VsHostServices::userCancelled, &value) != 0) return 0;
    return value;
}

ObjectId hostNewCustomDocument(int32_t width, int32_t height, int32_t columns, int32_t columnGap,
                               int32_t top, int32_t bottom, int32_t left, int32_t right,
                               int32_t sidedness, int32_t visible) {
    ObjectId value = 0;
    // All ten numbers have the same type, so the compiler will not notice two that are swapped.
    // The margins go in the order top, bottom, left, right.
    if (call(&VsHostServices::newCustomDocument, width, height, columns, columnGap, top, bottom,
             left, right, sidedness, visible, &value) != 0)
        return 0;
    return value;
}

int32_t hostClose(ObjectId obj, int32_t flags) {
    return call(&VsHostServices::close, obj, flags);
}

int32_t hostRedisplay(ObjectId doc) {
    return call(&VsHostServices::redisplay, doc);
}

// ---- Property lists ----------------------------------------------------------------------------

int32_t hostGetPropIndex(const PropertyList& list, int32_t code) {
    // Preset to absent, because 0 would be the index of the first entry.
    int32_t value = PROPINDEX_Absent;
    if (call(&VsHostServices::getPropIndex, list.view(), code, &value) != 0)
        return PROPINDEX_Absent;
    return value;
}

PropertyList hostNewPropertyList(int32_t count) {
    VsPropertyList* list = nullptr;
    if (call(&VsHostServices::newPropertyList, count, &list) != 0) return {};
    return PropertyList(list);
}

// Gives the list back before its owner goes out of scope. The owner stays usable but empty, so its
// later cleanup does nothing.
void hostReleaseTextItems(TextItemList& items) {
    items.release();
}
void hostReleasePropVal(PropVal& value) {
    value.release();
}
void hostReleasePropertyList(PropertyList& list) {
    list.release();
}

// ---- User interface ----------------------------------------------------------------------------

std::optional<int32_t> hostAsk(const std::string& message, int32_t kind) {
    int32_t answer = 0;
    if (call(&VsHostServices::alert, message.c_str(), kind, &answer) != 0) return std::nullopt;
    return answer;
}

int32_t hostAlert(const std::string& message, int32_t kind) {
    // A question the host could not show was not answered yes, whatever the reason: a yes would
    // let a command change documents without the user's word.
    return hostAsk(message, kind).value_or(HostErrorNumber);
}

int32_t hostChooseFile(std::string& path, const std::string& title, const std::string& directory,
                       const std::string& initial, int32_t mode, const std::string& helpLink) {
    char* chosen = nullptr;
    int32_t answer = 0;
    int32_t status = call(&VsHostServices::chooseFile, title.c_str(), directory.c_str(),
                          initial.c_str(), mode, helpLink.c_str(), &chosen, &answer);
    if (status != 0) return status;
    // Taken over before the answer is looked at, so the host gets its string back even when the
    // user chose nothing.
    std::string text = takeString(chosen);
    // The path changes only on answer 0. As it is written last, the caller may pass the same
    // string as path and initial.
    if (answer == 0) path = std::move(text);
    return answer;
}

int32_t hostPromptString(std::string& answer, const std::string& message,
                         const std::string& initial) {
    char* text = nullptr;
    int32_t result = 0;
    int32_t status =
        call(&VsHostServices::promptString, message.c_str(), initial.c_str(), &text, &result);
    if (status != 0) return status;
    // Works as in hostChooseFile: the text is released in any case, but reaches the caller only on
    // result 0.
    std::string given = takeString(text);
    if (result == 0) answer = std::move(given);
    return result;
}

ObjectId hostOpenResource(int32_t objType, const std::string& name) {
    ObjectId value = 0;
    if (call(&VsHostServices::openResource, objType, name.c_str(), &value) != 0) return 0;
    return value;
}

int32_t hostModalDialog(int32_t dialogNumber, ObjectId dialog) {
    return call(&VsHostServices::modalDialog, dialogNumber, dialog);
}

ObjectId hostDialogItem(ObjectId dialog, int32_t index) {
    ObjectId value = 0;
    if (call(&VsHostServices::dialogItem, dialog, index, &value) != 0) return 0;
    return value;
}

ObjectId hostDefineMenu(ObjectId parent, const std::string& tag, const std::string& label) {
    ObjectId value = 0;
    if (call(&VsHostServices::defineMenu, parent, tag.c_str(), label.c_str(), &value) != 0)
        return 0;
    return value;
}

// The menu id can be one from hostDefineMenu; test that for 0 first, as 0 there means the menu was
// not made.
ObjectId hostDefineCommand(int32_t number, ObjectId menu, const std::string& tag,
                           const std::string& label, const std::string& shortcut) {
    ObjectId value = 0;
    if (call(&VsHostServices::defineCommand, number, menu, tag.c_str(), label.c_str(),
             shortcut.c_str(), &value) != 0)
        return 0;
    return value;
}

int32_t hostCallClient(const std::string& client, const std::string& argument) {
    return call(&VsHostServices::callClient, client.c_str(), argument.c_str());
}

// Fills each %s with the next argument and turns %% into one percent sign. With the single
// argument "a", the format "%s of %s: 5%%" gives "a of : 5%". Surplus arguments are ignored.
std::string consoleFormat(std::string_view format, const std::vector<std::string_view>& args) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                // A %s with no argument left prints nothing. Inserted text is not scanned again,
                // so percent signs inside an argument stay as they are.
                if (next < args.size()) out += args[next++];
                // Skips the second character of the pair; the loop itself steps past the percent
                // sign.
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // Also takes a percent sign at the very end and pairs such as %d, which come out
        // unchanged.
        out += format[i];
    }
    return out;
}

// Sends the text in pieces of at most kConsolePieceBytes, which must be above 0 for the loop to
// advance.
int32_t hostConsoleWrite(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos + kConsolePieceBytes;
        if (end >= text.size()) {
            end = text.size();
        } else {
            // Step back over UTF-8 continuation bytes so that no character is cut in two.
            std::size_t cut = end;
            while (cut > pos && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            // With a limit of 8 and a two-byte character at bytes 7 and 8, the cut moves back to 7
            // and the next piece starts with the whole character. If the step back reached pos,
            // the full piece is kept, because an empty one would repeat forever.
            if (cut > pos) end = cut;
        }
        // The copy supplies the closing zero byte that the host's C string needs and a string_view
        // does not have.
        std::string piece(text.substr(pos, end - pos));
        int32_t status = call(&VsHostServices::consolePrint, piece.c_str());
        // Stops at the first failure; the pieces before it are already on the console.
        if (status != 0) return status;
        pos = end;
    }
    return 0;
}
