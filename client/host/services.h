// The host's services as the plug-in calls them: one function per operation, over the C boundary.
//
// Every function returns a value; none raises an error of its own, but copying what the host
// answers allocates, and a failed allocation throws (std::bad_alloc). Whatever the host handed out
// is held by an owner meanwhile and given back all the same. A failing call stores the host's
// error number in HostErrorNumber (a successful call leaves it alone): -1 when the host cannot be
// reached, -88 when it reports that it is busy; a call the plug-in refuses itself (an entry out of
// range) answers -43 and leaves HostErrorNumber alone. Failing getters answer 0, an empty value
// or an empty owner; setters and actions answer 0 or the error number.
//
// What the host hands out is copied into std::string / std::vector values and given back to the
// host at once, except text item lists, property lists and property values, which stay in the
// host's memory inside small move-only owners that give them back when they go out of scope.
//
// Typical use:
//   ObjectId doc = hostGetId(0, 0, HP_ActiveDocument);
//   for (ObjectId f = hostGetId(0, doc, HP_FirstVarFmt); f; f = hostGetId(doc, f, HP_NextVarFmt))
//       std::string name = hostGetString(doc, f, HP_Name);
//   PropertyList params = hostNewPropertyList(2);
//   params.setString(0, FIND_Text, definition);
//   params.setInt(1, FIND_Code15, 1);
//   TextRange hit = hostFind(doc, {hostGetId(0, doc, HP_FirstPgf), 0}, params);
//   for (const TextItem& item : hostGetText(doc, hit.beg.obj, TI_String)) text += itemText(item);
//   hostConsolePrint("Missing graphic files in %s\n", path);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/host/abi.h"
#include "client/host/codes.h"

using ObjectId = VsObjectId;
using TextLocation = VsTextLoc;
using TextRange = VsTextRange;
using TextItem = VsTextItem;
using StringList = std::vector<std::string>;
using IntList = std::vector<int32_t>;

inline bool operator==(const TextLocation& a, const TextLocation& b) {
    return a.obj == b.obj && a.offset == b.offset;
}
inline bool operator==(const TextRange& a, const TextRange& b) {
    return a.beg == b.beg && a.end == b.end;
}

// The host's number for the most recent failed host call; 0 until something has failed. Only
// errors the host raised are kept here: the console prints their texts.
extern int32_t HostErrorNumber;

// Failures the plug-in finds itself (a walk over the host's objects that does not end, an entry
// out of range of a host list), counted so that a HostReadCheck sees them as it sees a failed host
// call; never written into HostErrorNumber.
extern uint32_t ClientFailureCount;

// Counts a failure the plug-in found itself and answers its number.
int32_t clientRefuses(int32_t number);

// True when the table is one the plug-in can work with: version 1 or later, spanning at least
// every version-1 member. ApiClientInit refuses any other.
bool hostServicesUsable(const VsHostServices* services);

// True when count elements of elementSize bytes from val lie inside the address space (and val is
// not null): a length from the host is checked with it before val + len is formed, which would
// wrap on a 32-bit machine for a list of 2^30 entries or more.
bool hostSpanFits(const void* val, std::size_t count, std::size_t elementSize);

// The host's services, or null when the plug-in is not connected. ApiClientInit sets them;
// tests set them to a fake host. Setting them does not touch HostErrorNumber. A member past the
// table's size counts as missing: calling it answers -1, as for a host that cannot be reached.
void hostConnect(const VsHostServices* services);
const VsHostServices* hostServices();

// The text of a text item; empty for items without text.
inline std::string_view itemText(const TextItem& item) {
    return item.text ? std::string_view(item.text) : std::string_view();
}

// ---- Owners of host memory --------------------------------------------------------------------

// A text item list handed out by hostGetText / hostGetTextForRange.
class TextItemList {
  public:
    TextItemList() = default;
    explicit TextItemList(VsTextItemList* list) : list_(list) {}
    TextItemList(TextItemList&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
    TextItemList& operator=(TextItemList&& other) noexcept;
    TextItemList(const TextItemList&) = delete;
    TextItemList& operator=(const TextItemList&) = delete;
    ~TextItemList() { release(); }

    // 0 also for a list whose length does not fit (hostSpanFits).
    std::size_t size() const {
        return list_ && hostSpanFits(list_->val, list_->len, sizeof(TextItem)) ? list_->len : 0;
    }
    bool empty() const { return size() == 0; }
    const TextItem& operator[](std::size_t i) const { return list_->val[i]; }
    const TextItem* begin() const { return size() ? list_->val : nullptr; }
    const TextItem* end() const { return begin() + size(); }
    // Gives the list back to the host now; the owner is empty afterwards.
    void release();

  private:
    VsTextItemList* list_ = nullptr;
};

// A property value handed out by hostGetTextPropVal.
class PropVal {
  public:
    PropVal() = default;
    explicit PropVal(VsPropVal* value) : value_(value) {}
    PropVal(PropVal&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    PropVal& operator=(PropVal&& other) noexcept;
    PropVal(const PropVal&) = delete;
    PropVal& operator=(const PropVal&) = delete;
    ~PropVal() { release(); }

    bool empty() const { return value_ == nullptr; }
    int32_t prop() const { return value_ ? value_->prop : 0; }
    int32_t kind() const { return value_ ? value_->value.kind : 0; }
    // The value of the matching kind; 0 or empty for another kind.
    int32_t intValue() const;
    ObjectId idValue() const;
    std::string stringValue() const;
    StringList stringsValue() const;
    const VsPropVal* get() const { return value_; }
    void release();

  private:
    VsPropVal* value_ = nullptr;
};

// A property value made by the plug-in, for hostSetTextPropVal.
struct PropValue {
    int32_t prop = 0;
    std::optional<std::string> name;  // none: no property name
    int32_t kind = VAL_Int;
    int32_t intValue = 0;
    ObjectId idValue = 0;
    std::string stringValue;
    StringList stringsValue;

    static PropValue ofId(int32_t prop, ObjectId value);
};

// A property list made by the host (hostNewPropertyList, hostGetOpenDefaults, hostGetTextProps,
// the return parameters of hostOpen). Scalar fields may be changed in place; strings (values and
// names) go through the host so that its allocator stays their owner, and the host always reads
// the very list it made.
class PropertyList {
  public:
    PropertyList() = default;
    explicit PropertyList(VsPropertyList* list) : list_(list) {}
    PropertyList(PropertyList&& other) noexcept;
    PropertyList& operator=(PropertyList&& other) noexcept;
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;
    ~PropertyList() { release(); }

    // 0 also for a list whose length does not fit (hostSpanFits).
    std::size_t size() const {
        return list_ && hostSpanFits(list_->val, list_->len, sizeof(VsPropVal)) ? list_->len : 0;
    }
    bool empty() const { return size() == 0; }
    VsPropVal& operator[](std::size_t i) { return list_->val[i]; }
    const VsPropVal& operator[](std::size_t i) const { return list_->val[i]; }

    // Each sets entry i to (prop, value); answers 0, or the error number (also when i is out of
    // range: -43). setString and setStrings go through the host.
    int32_t setInt(std::size_t i, int32_t prop, int32_t value);
    int32_t setString(std::size_t i, int32_t prop, const std::string& value);
    int32_t setStrings(std::size_t i, int32_t prop, const StringList& value);
    // The int value of the entry with that code (looked up with hostGetPropIndex); answers 0, or
    // PROPINDEX_Absent when the list has no such entry.
    int32_t setIntOf(int32_t code, int32_t value);
    // Entry i's property name, set through the host.
    int32_t setName(std::size_t i, const std::string& name);

    // The list as the host is to read it during one call (null for an empty owner).
    const VsPropertyList* view() const { return list_; }
    VsPropertyList* get() { return list_; }
    // Gives the list back to the host now; the owner is empty afterwards.
    void release();

  private:
    VsPropertyList* list_ = nullptr;
};

// The host's display updating (HP_Displaying of the application) off for as long as the owner
// lives, and on again when it goes out of scope, also through an exception.
class DisplayingOff {
  public:
    DisplayingOff();
    DisplayingOff(const DisplayingOff&) = delete;
    DisplayingOff& operator=(const DisplayingOff&) = delete;
    ~DisplayingOff();
};

// ---- Properties: (document, object, property code) ---------------------------------------------
int32_t hostGetInt(ObjectId doc, ObjectId obj, int32_t prop);
ObjectId hostGetId(ObjectId doc, ObjectId obj, int32_t prop);
std::string hostGetString(ObjectId doc, ObjectId obj, int32_t prop);
StringList hostGetStrings(ObjectId doc, ObjectId obj, int32_t prop);
IntList hostGetInts(ObjectId doc, ObjectId obj, int32_t prop);
TextLocation hostGetTextLoc(ObjectId doc, ObjectId obj, int32_t prop);
TextRange hostGetTextRange(ObjectId doc, ObjectId obj, int32_t prop);
int32_t hostSetInt(ObjectId doc, ObjectId obj, int32_t prop, int32_t value);
int32_t hostSetMetric(ObjectId doc, ObjectId obj, int32_t prop, int32_t value);
int32_t hostSetString(ObjectId doc, ObjectId obj, int32_t prop, const std::string& value);
int32_t hostSetStrings(ObjectId doc, ObjectId obj, int32_t prop, const StringList& value);
int32_t hostSetInts(ObjectId doc, ObjectId obj, int32_t prop, const IntList& value);

// ---- Named and anchored objects
// ------------------------------------------------------------------
ObjectId hostGetNamedObject(ObjectId doc, int32_t objType, const std::string& name);
ObjectId hostNewNamedObject(ObjectId doc, int32_t objType, const std::string& name);
int32_t hostDeleteObject(ObjectId doc, ObjectId obj);
ObjectId hostNewAnchoredObject(ObjectId doc, int32_t objType, const std::string& formatName,
                               const TextLocation& loc);

// ---- Text --------------------------------------------------------------------------------------
TextItemList hostGetText(ObjectId doc, ObjectId obj, int32_t mask);
TextItemList hostGetTextForRange(ObjectId doc, const TextRange& range, int32_t mask);
// *after, when given, receives the location just after the inserted text.
int32_t hostAddText(ObjectId doc, const TextLocation& loc, const std::string& text,
                    TextLocation* after = nullptr);
int32_t hostDeleteText(ObjectId doc, const TextRange& range);
PropVal hostGetTextPropVal(ObjectId doc, const TextLocation& loc, int32_t prop);
int32_t hostSetTextPropVal(ObjectId doc, const TextRange& range, const PropValue& value);
int32_t hostSetTextPropVal(ObjectId doc, const TextRange& range, const PropVal& value);
PropertyList hostGetTextProps(ObjectId doc, const TextLocation& loc);
int32_t hostSetTextProps(ObjectId doc, const TextRange& range, const PropertyList& props);
// The first hit from start on; a begin object of 0 when nothing was found.
TextRange hostFind(ObjectId doc, const TextLocation& start, const PropertyList& params);

// ---- Tables ------------------------------------------------------------------------------------
// No format name: no table format. Row counts of TABLE_DefaultRows take the format's default.
ObjectId hostNewTable(ObjectId doc, const std::optional<std::string>& formatName, int32_t columns,
                      int32_t bodyRows, int32_t headingRows, int32_t footingRows,
                      const TextLocation& loc);
int32_t hostAddRows(ObjectId doc, ObjectId refRow, int32_t position, int32_t count);
int32_t hostSelectTableCells(ObjectId doc, ObjectId table, int32_t topRow, int32_t bottomRow,
                             int32_t leftColumn, int32_t rightColumn);

// ---- Documents and books -----------------------------------------------------------------------
PropertyList hostGetOpenDefaults();
// One integer open parameter that a command sets on top of the host's defaults.
struct OpenParam {
    int32_t code;
    int32_t value;
};
// The host's default open parameters with these entries overwritten, in their order (codes the
// defaults lack are passed over). Empty when the host gives no defaults.
PropertyList openDefaultsWith(std::span<const OpenParam> overrides);
// The document or book, 0 on failure. returnParams receives the host's return parameters on
// success; on failure the host hands none out and returnParams is left empty.
ObjectId hostOpen(const std::string& path, const PropertyList& params, PropertyList& returnParams);
// 1 when the status bit is set in the return parameters, else 0 (also, without a host call, for
// empty return parameters).
int32_t hostCheckStatus(const PropertyList& returnParams, int32_t bit);
// Non-zero when the user asked to stop.
int32_t hostUserCancelled();
ObjectId hostNewCustomDocument(int32_t width, int32_t height, int32_t columns, int32_t columnGap,
                               int32_t top, int32_t bottom, int32_t left, int32_t right,
                               int32_t sidedness, int32_t visible);
int32_t hostClose(ObjectId obj, int32_t flags);
int32_t hostRedisplay(ObjectId doc);

// ---- Property lists ----------------------------------------------------------------------------
// The entry's index; PROPINDEX_Absent (-4) when the code is absent or the call failed.
int32_t hostGetPropIndex(const PropertyList& list, int32_t code);
// A list of count zeroed entries.
PropertyList hostNewPropertyList(int32_t count);

// ---- Release calls: give host memory back before its owner goes out of scope ----------------
void hostReleaseTextItems(TextItemList& items);
void hostReleasePropVal(PropVal& value);
void hostReleasePropertyList(PropertyList& list);

// ---- User interface ----------------------------------------------------------------------------
// The user's answer (0: accepted; any other number, negative ones included, declined); none when
// the host could not show the alert. The answer and the host's error are never mixed.
std::optional<int32_t> hostAsk(const std::string& message, int32_t kind);
// 0 when the user accepted; an alert the host could not show answers its error (declined).
int32_t hostAlert(const std::string& message, int32_t kind);
// 0 when a file was chosen (then in path); non-zero when cancelled or failed.
int32_t hostChooseFile(std::string& path, const std::string& title, const std::string& directory,
                       const std::string& initial, int32_t mode, const std::string& helpLink);
// 0 when the user confirmed (then the text is in answer); non-zero when cancelled or failed.
int32_t hostPromptString(std::string& answer, const std::string& message,
                         const std::string& initial);
// The dialog, 0 when it cannot be opened.
ObjectId hostOpenResource(int32_t objType, const std::string& name);
int32_t hostModalDialog(int32_t dialogNumber, ObjectId dialog);
// The item (index = control id - 100), 0 when missing.
ObjectId hostDialogItem(ObjectId dialog, int32_t index);
ObjectId hostDefineMenu(ObjectId parent, const std::string& tag, const std::string& label);
ObjectId hostDefineCommand(int32_t number, ObjectId menu, const std::string& tag,
                           const std::string& label, const std::string& shortcut);
int32_t hostCallClient(const std::string& client, const std::string& argument);

// The longest text that one console call carries.
inline constexpr std::size_t kConsolePieceBytes = 255;

// Replaces each %s of format by the next argument (%% gives one %; anything else stays as it is;
// a %s without argument gives nothing).
std::string consoleFormat(std::string_view format, const std::vector<std::string_view>& args);
// Writes a finished text to the console, in pieces of at most 255 bytes that never split a UTF-8
// character. Answers 0, or the error number of the first piece that failed.
int32_t hostConsoleWrite(std::string_view text);

// Formats like printf with %s only, then writes the text to the host's console.
template <typename... Args>
int32_t hostConsolePrint(std::string_view format, const Args&... args) {
    return hostConsoleWrite(consoleFormat(format, {std::string_view(args)...}));
}
