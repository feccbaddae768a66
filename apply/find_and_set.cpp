#include "apply/find_and_set.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/replace_with_variable.h"
#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/read_list.h"

namespace {

constexpr int kDialogNumber = 1;
constexpr const char* kDialogName = "DSP_QUIMEV0100";

// Items of dialog 1.
constexpr int kItemName = 0;
constexpr int kItemDefinition = 1;
constexpr int kItemBefore = 2;
constexpr int kItemAfter = 3;
constexpr int kItemFind = 4;
constexpr int kItemChange = 5;
constexpr int kItemChangeFind = 6;
constexpr int kItemNextWord = 7;
constexpr int kItemCancel = 8;
constexpr int kItemNo = 10;

void fail(const std::string& message) {
    showMessage(message);
    clientState.continueFlag = 0;
}

void searchFailed() {
    clientState.continueFlag = 0;
}

// The places of the occurrences the user passed over with "Find": text that stays text. The
// search goes round the document, so meeting one of them again means that every occurrence has
// been offered once. (The first occurrence alone cannot tell: once changed, it is never met
// again; once refused, it is offered again.) Text is only ever changed at or after the occurrence
// being offered, so the places passed before it keep their offsets.
class PassedOccurrences {
  public:
    void add(const TextLocation& at) { places_.push_back(at); }
    bool contains(const TextRange& occurrence) const {
        for (const TextLocation& at : places_)
            if (at.obj == occurrence.beg.obj && at.offset == occurrence.beg.offset) return true;
        return false;
    }

  private:
    std::vector<TextLocation> places_;
};

bool isAnchor(int32_t kind) {
    return kind == TI_FnAnchor || kind == TI_FrameAnchor || kind == TI_MarkerAnchor ||
           kind == TI_TblAnchor;
}

// The characters (code points) of UTF-8 text: the bytes that begin one.
int64_t characterCount(std::string_view text) {
    int64_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// True when the stretches of characters cover every offset from `from` up to `to`; an empty
// range is covered.
bool coveredByText(std::vector<std::pair<int64_t, int64_t>> runs, int64_t from, int64_t to) {
    std::sort(runs.begin(), runs.end());
    for (const auto& [beg, end] : runs) {
        if (from >= to) break;
        if (beg > from) return false;
        if (end > from) from = end;
    }
    return from >= to;
}

// Whether a cross-reference (a ranged object) covers any character of the range, which lies in one
// paragraph; nullopt when the host cannot tell.
std::optional<bool> holdsCrossReference(ObjectId doc, const TextRange& range) {
    HostReadCheck check;
    HostWalk walk;
    for (ObjectId x = hostGetId(0, doc, HP_FirstRangedObject); walk.more(x);
         x = hostGetId(doc, x, HP_NextRangedObject)) {
        TextRange covered = hostGetTextRange(doc, x, HP_TextRange);
        if (check.failed()) return std::nullopt;
        if (covered.beg.obj == range.beg.obj && covered.end.obj == range.beg.obj &&
            covered.beg.offset < range.end.offset && range.beg.offset < covered.end.offset)
            return true;
    }
    if (walk.stopped() || check.failed()) return std::nullopt;
    return false;
}

PropertyList findParams(ObjectId doc, ObjectId format) {
    PropertyList params = hostNewPropertyList(2);
    params.setString(0, FIND_Text, hostGetString(doc, format, HP_Definition));
    params.setInt(1, FIND_Code15, 1);
    return params;
}

bool setItemText(int index, const std::string& text) {
    ObjectId dialog = clientState.dialogId;
    ObjectId item = hostDialogItem(dialog, index);
    if (item == 0) {
        fail("Unable to open dialog item.");
        return false;
    }
    hostSetString(dialog, item, HP_ItemText, text);
    return true;
}

bool fillDialog(ObjectId doc, ObjectId format, const TextRange& occurrence) {
    return setItemText(kItemName, hostGetString(doc, format, HP_Name)) &&
           setItemText(kItemDefinition, hostGetString(doc, format, HP_Definition)) &&
           setItemText(kItemBefore, cellText(doc, occurrence.beg.obj)) &&
           setItemText(kItemAfter, "");
}

// The colour mode chosen under "Color Set"; -1 (after its message) when "No" is missing.
int chosenColourMode(int mode) {
    ObjectId dialog = clientState.dialogId;
    ObjectId no = hostDialogItem(dialog, kItemNo);
    if (no == 0) {
        fail("ft_itemId error! ");
        return -1;
    }
    std::optional<int32_t> noOn = hostReadInt(dialog, no, HP_ItemState);
    // A button that cannot be read chooses no colour.
    if (!noOn) {
        fail("ft_itemId error! ");
        return -1;
    }
    return *noOn == 1 ? ColourOwn : mode;
}

// Shows dialog 1 once. A dialog that the host cannot show ends the run as a cancelled one would
// (continueFlag 2, no message): otherwise the item of an earlier showing would be acted on again
// and again without the user.
bool showDialog() {
    if (runCommandDialog(kDialogNumber) == 0) return true;
    clientState.continueFlag = 2;
    return false;
}

enum class Replaced { Done, Refused, Failed };

// Replaces the occurrence, trimmed of its anchors, by a variable of the format.
Replaced replaceOccurrence(ObjectId doc, ObjectId format, TextRange& occurrence, int colourMode) {
    occurrence = trimAnchors(doc, occurrence);
    if (clientState.continueFlag == 0) {
        showMessage("No Variable set! ");
        return Replaced::Refused;
    }
    replaceWithVariable(doc, format, occurrence, colourMode);
    if (clientState.continueFlag == 0) {
        fail("No Variable set! ");
        return Replaced::Failed;
    }
    return Replaced::Done;
}

// After "Change": the paragraph as it reads now, shown until a button other than "Change"
// closes the dialog. False when the run is to end here.
bool showAfter(ObjectId doc, const TextRange& occurrence) {
    if (!setItemText(kItemAfter, cellText(doc, occurrence.beg.obj))) return false;
    do {
        if (!showDialog()) return false;
    } while (clientState.lastDialogItem == kItemChange);
    return true;
}

// What follows one showing of the dialog.
enum class Next { SearchOn, End };

// The run comes to its end with the command done (continueFlag 1).
Next runDone() {
    clientState.continueFlag = 1;
    return Next::End;
}

// "Find": the occurrence is passed over, the search goes on one character past its begin.
// Nothing can follow a hit at the last offset there is: the search is through.
Next passOver(const TextRange& occurrence, PassedOccurrences& passed, TextLocation& start) {
    if (occurrence.beg.offset == std::numeric_limits<int32_t>::max()) return runDone();
    passed.add(occurrence.beg);
    start = {occurrence.end.obj, occurrence.beg.offset + 1};
    return Next::SearchOn;
}

// "Change": the occurrence is replaced and the result shown until another button is pressed.
Next changeAndShow(ObjectId doc, ObjectId format, TextRange& occurrence, int colourMode) {
    Replaced r = replaceOccurrence(doc, format, occurrence, colourMode);
    if (r == Replaced::Failed) return Next::End;
    if (r == Replaced::Done && !showAfter(doc, occurrence)) return Next::End;
    return Next::SearchOn;
}

// "Change Find": the occurrence is replaced and the search goes on at once.
Next changeAndSearchOn(ObjectId doc, ObjectId format, TextRange& occurrence, int colourMode) {
    if (replaceOccurrence(doc, format, occurrence, colourMode) == Replaced::Failed)
        return Next::End;
    return Next::SearchOn;
}

// What the item that ended the showing asks for; any other item searches on from the same start.
Next actOnItem(ObjectId doc, ObjectId format, TextRange& occurrence, int colourMode,
               PassedOccurrences& passed, TextLocation& start) {
    switch (clientState.lastDialogItem) {
        case kItemFind:
            return passOver(occurrence, passed, start);
        case kItemChange:
            return changeAndShow(doc, format, occurrence, colourMode);
        case kItemChangeFind:
            return changeAndSearchOn(doc, format, occurrence, colourMode);
        case kItemNextWord:
            return runDone();
        case kItemCancel:
            clientState.continueFlag = 2;
            return Next::End;
        default:
            return Next::SearchOn;
    }
}

// One showing of the dialog for the occurrence and what its item asks for.
Next offer(ObjectId doc, ObjectId format, int mode, TextRange& occurrence,
           PassedOccurrences& passed, TextLocation& start) {
    openCommandDialog(kDialogName);
    if (clientState.dialogId == 0) {
        fail("Unable to open dialog resource.");
        return Next::End;
    }
    if (!fillDialog(doc, format, occurrence)) return Next::End;
    if (!showDialog()) return Next::End;
    int colourMode = chosenColourMode(mode);
    if (colourMode < 0) return Next::End;
    return actOnItem(doc, format, occurrence, colourMode, passed, start);
}

}  // namespace

void findAndSet(ObjectId doc, ObjectId format, int mode) {
    hostRedisplay(doc);
    TextLocation start{hostGetId(0, doc, HP_FirstPgf), 0};
    if (start.obj == 0) return fail("Not first text range ! ");
    // A search the host could not make is no search that found nothing: the run would end as
    // done with the occurrences left as text.
    HostReadCheck check;
    PropertyList params = findParams(doc, format);
    if (check.failed()) return fail("Not first text range ! ");
    TextRange occurrence = hostFind(doc, start, params);
    // The caller tells the user ("Not Find! ").
    if (check.failedSearch()) return searchFailed();
    PassedOccurrences passed;
    while (occurrence.beg.obj != 0) {
        if (offer(doc, format, mode, occurrence, passed, start) == Next::End) return;
        check.clear();
        occurrence = hostFind(doc, start, params);
        if (check.failedSearch()) return searchFailed();
        hostRedisplay(doc);
        // The search has come round to an occurrence that was offered already.
        if (passed.contains(occurrence)) {
            runDone();
            return;
        }
        hostRedisplay(doc);
    }
    runDone();
}

void findAndSetEvent(int item, int /*modifiers*/) {
    bool button = item >= kItemFind && item <= kItemCancel;
    clientState.lastDialogItem = button ? item : 0;
}

TextRange trimAnchors(ObjectId doc, TextRange range) {
    auto refuse = [] {
        clientState.continueFlag = 0;
        return TextRange{};
    };
    // A range over a paragraph break, or from one text object into another, is no text of one
    // paragraph: replacing it would join the paragraphs and delete whatever lies between.
    if (range.beg.obj != range.end.obj) return refuse();
    std::vector<int> anchors;                     // anchor offsets, in text order
    std::vector<std::pair<int64_t, int64_t>> runs;  // the characters' stretches, [from, to)
    {
        HostReadCheck check;
        TextItemList items = hostGetText(doc, range.beg.obj, TI_Anchors | TI_String);
        for (const TextItem& item : items) {
            if (isAnchor(item.kind))
                anchors.push_back(hostGetTextLoc(doc, item.obj, HP_AnchorLocation).offset);
            else if (item.kind == TI_String)
                runs.emplace_back(item.offset, item.offset + characterCount(itemText(item)));
        }
        // Anchors that cannot be told are refused like one inside: the replacement would delete
        // them with the text.
        if (check.failed()) return refuse();
    }
    // Offsets are counted wide: a host may answer any int, the last one included.
    for (int offset : anchors)
        if (offset == range.beg.offset && offset < std::numeric_limits<int32_t>::max())
            ++range.beg.offset;
    for (auto it = anchors.rbegin(); it != anchors.rend(); ++it)
        if (int64_t{*it} + 1 == range.end.offset) --range.end.offset;
    for (int offset : anchors)
        if (offset > range.beg.offset && offset < range.end.offset) return refuse();
    // What is left must be characters from end to end. A position that no string covers holds
    // something else, a variable most often, which the replacement would delete with its
    // definition.
    if (!coveredByText(runs, range.beg.offset, range.end.offset)) return refuse();
    // Characters of a cross-reference are its content: replaced, they would take it with them.
    std::optional<bool> crossed = holdsCrossReference(doc, range);
    if (!crossed || *crossed) return refuse();
    clientState.continueFlag = 1;
    return range;
}
