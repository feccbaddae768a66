// Reading the plug-in's two dialog resources. Every read goes through a bounds-checked cursor, so
// that bytes which do not parse end in an error answer and never in a read past the end.
#include "hostsim/dialogs/dialog.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

namespace hostsim {
namespace {

constexpr uint32_t kSetFontStyle = 0x40;  // the template carries a font after its caption
constexpr uint16_t kOrdinalMark = 0xFFFF;

// Reads little-endian fields one after another and remembers the first failure. After it, every
// read answers zero or an empty string and the position stays put, so callers can read a run of
// fields and ask failed() once, before they act on the values.
class Cursor {
  public:
    Cursor(const std::vector<uint8_t>& bytes, std::string what)
        : bytes_(bytes), what_(std::move(what)) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    size_t position() const { return pos_; }

    uint16_t u16(const char* field) {
        if (!need(2, field)) return 0;
        uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    int16_t s16(const char* field) { return static_cast<int16_t>(u16(field)); }
    // Low half first: bytes 01 00 FF FF give 0xFFFF0001. When the data ends between the halves,
    // the low half still comes back, so the value means nothing until failed() has been asked.
    uint32_t u32(const char* field) {
        uint32_t lo = u16(field);
        uint32_t hi = u16(field);
        return lo | (hi << 16);
    }

    // A zero-terminated UTF-16LE string, answered as UTF-8.
    std::string wideString(const char* field) {
        std::string out;
        for (;;) {
            uint32_t unit = u16(field);
            if (failed()) return {};
            if (unit == 0) return out;
            // A high surrogate must be followed by a low one. The units D83D DE00 become 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, which appendUtf8 writes as four bytes.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                uint32_t low = u16(field);
                if (failed()) return {};
                if (low < 0xDC00 || low > 0xDFFF) return fail(field, "a broken surrogate pair"), "";
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return fail(field, "a broken surrogate pair"), "";
            }
            appendUtf8(out, unit);
        }
    }

    // A zero-terminated 8-bit string (the item description's help strings).
    std::string narrowString(const char* field) {
        std::string out;
        for (;;) {
            if (!need(1, field)) return {};
            char c = static_cast<char>(bytes_[pos_++]);
            if (c == 0) return out;
            out += c;
        }
    }

    // A string-or-ordinal field: none, 0xFFFF and a number, or a string.
    void stringOrOrdinal(const char* field, std::string* text, int* ordinal) {
        *ordinal = -1;
        // An ordinal of -1 tells the caller that the field held a string or nothing; an empty text
        // then means nothing.
        text->clear();
        size_t start = pos_;
        uint16_t first = u16(field);
        if (failed()) return;
        if (first == 0) return;
        if (first == kOrdinalMark) {
            *ordinal = u16(field);
            return;
        }
        // The unit just read is already the string's first character, so the cursor goes back and
        // wideString reads it again, with its surrogate check.
        pos_ = start;
        *text = wideString(field);
    }

    void skip(size_t count, const char* field) {
        if (need(count, field)) pos_ += count;
    }
    // The padding is counted from the start of the resource, not from the last field: position 22
    // skips 2 bytes, position 24 none.
    void alignTo4(const char* field) {
        size_t pad = (4 - pos_ % 4) % 4;
        skip(pad, field);
    }

    // The first error wins, since later ones would only follow from it. The position is where the
    // cursor stands now: for data that ends, the start of the unread unit; for a bad value, the
    // byte after what was read.
    void fail(const char* field, const std::string& why) {
        if (failed()) return;
        error_ = what_ + ": " + why + " in " + field + " at byte " + std::to_string(pos_);
    }

  private:
    // Each read passes through here before it touches the bytes. The subtraction cannot wrap,
    // because pos_ moves only over bytes found to be there and so never exceeds the size;
    // comparing pos_ + count instead could overflow.
    bool need(size_t count, const char* field) {
        if (failed()) return false;
        if (bytes_.size() - pos_ >= count) return true;
        fail(field, "the data ends");
        return false;
    }

    static void appendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Held by reference, so the vector must outlive the cursor.
    const std::vector<uint8_t>& bytes_;
    std::string what_;
    size_t pos_ = 0;
    std::string error_;
};

// The numbers by which a Windows dialog template names its predefined window classes. Null means
// an unknown ordinal, which readControl turns into an error.
const char* classForOrdinal(int ordinal) {
    switch (ordinal) {
        case 0x80:
            return "BUTTON";
        case 0x81:
            return "EDIT";
        case 0x82:
            return "STATIC";
        case 0x83:
            return "LISTBOX";
        case 0x84:
            return "SCROLLBAR";
        case 0x85:
            return "COMBOBOX";
        default:
            return nullptr;
    }
}

bool readControl(Cursor& in, DialogControl* control) {
    // Each control's header starts on a 4-byte boundary, and the strings and creation data before
    // it can end anywhere. Without this step all fields of the next control would be read shifted.
    in.alignTo4("control");
    control->style = in.u32("control style");
    in.u32("control extended style");
    control->x = in.s16("control x");
    control->y = in.s16("control y");
    control->width = in.s16("control width");
    control->height = in.s16("control height");
    control->id = in.u16("control id");
    int ordinal = -1;
    in.stringOrOrdinal("control class", &control->className, &ordinal);
    // Asked before the class is judged; otherwise data that ended early would look like an empty
    // class.
    if (in.failed()) return false;
    if (ordinal >= 0) {
        const char* name = classForOrdinal(ordinal);
        if (!name) {
            in.fail("control class", "an unknown class ordinal " + std::to_string(ordinal));
            return false;
        }
        control->className = name;
    } else if (control->className.empty()) {
        in.fail("control class", "an empty class");
        return false;
    }
    int titleOrdinal = -1;
    in.stringOrOrdinal("control text", &control->text, &titleOrdinal);
    // A text given by number is kept as "#" and the number, so ordinal 7 becomes "#7".
    if (titleOrdinal >= 0) control->text = "#" + std::to_string(titleOrdinal);
    // Creation data: a size word, counting itself, then the data.
    uint16_t extra = in.u16("control creation data");
    // The size word is already consumed, so a size of 6 leaves 4 bytes to skip. Sizes 0 and 1 skip
    // nothing, which also keeps the subtraction from wrapping.
    if (extra >= 2) in.skip(extra - 2u, "control creation data");
    return !in.failed();
}

bool readTemplate(Cursor& in, Dialog* dialog, std::vector<DialogControl>* controls) {
    dialog->style = in.u32("template style");
    dialog->extendedStyle = in.u32("template extended style");
    // An extended template opens with the words 1 and 0xFFFF, which read together as a style give
    // this value. Its fields lie in another order, so reading on would yield nonsense.
    if (!in.failed() && dialog->style == 0xFFFF0001u) {
        in.fail("template style", "the extended template form, which is not read");
        return false;
    }
    int count = in.u16("template control count");
    dialog->x = in.s16("template x");
    dialog->y = in.s16("template y");
    dialog->width = in.s16("template width");
    dialog->height = in.s16("template height");
    std::string ignored;
    int ordinal = -1;
    // Menu and class are read only to move the cursor past them, since their length is known only
    // by reading them. A caption given as an ordinal leaves the dialog's caption empty.
    in.stringOrOrdinal("template menu", &ignored, &ordinal);
    in.stringOrOrdinal("template class", &ignored, &ordinal);
    int captionOrdinal = -1;
    in.stringOrOrdinal("template caption", &dialog->caption, &captionOrdinal);
    // The font fields exist only when the style bit is set; reading them regardless would eat the
    // start of the first control.
    if (dialog->style & kSetFontStyle) {
        dialog->fontSize = in.u16("template font size");
        dialog->fontName = in.wideString("template font name");
    }
    for (int i = 0; i < count && !in.failed(); ++i) {
        DialogControl control;
        if (!readControl(in, &control)) return false;
        controls->push_back(std::move(control));
    }
    return !in.failed();
}

// One entry of the item description, kept apart until joinItems has matched it to its control.
struct ItemRecord {
    int id = 0;
    int kind = 0;
    int state = 0;
    int further = 0;
    std::string help;
};

bool validKind(int kind) {
    switch (kind) {
        case kItemLine:
        case kItemPushButton:
        case kItemLabel:
        case kItemScrollList:
        case kItemTextBox:
        case kItemRadioButton:
            return true;
        default:
            return false;
    }
}

// Reads the header and then the records in stored order. The item numbers in the header are only
// stored here; checkHeaderItems can judge them once the items exist.
bool readDescription(Cursor& in, Dialog* dialog, std::vector<ItemRecord>* records) {
    dialog->defaultItem = in.s16("default item");
    dialog->cancelItem = in.s16("cancel item");
    dialog->thirdValue = in.s16("third header value");
    int count = in.s16("item count");
    dialog->scrollListItem = in.s16("scroll list item");
    for (int& v : dialog->fiveValues) v = in.s16("header values");
    dialog->hiddenItem = in.s16("hidden item");
    in.narrowString("header string");
    if (in.failed()) return false;
    // The count is read as signed, so 0xFFFF arrives as -1 and is refused instead of passing for
    // an empty list.
    if (count < 0) {
        in.fail("item count", "a negative count");
        return false;
    }
    for (int i = 0; i < count && !in.failed(); ++i) {
        ItemRecord r;
        r.id = in.u16("item control id");
        r.kind = in.u16("item kind");
        r.state = in.s16("item initial state");
        r.further = in.s16("item further value");
        r.help = in.narrowString("item help string");
        if (in.failed()) return false;
        // Later steps rely on this check: kindFitsClass takes every kind it does not name for one
        // shown by a STATIC control.
        if (!validKind(r.kind)) {
            in.fail("item kind", "an unknown item kind " + std::to_string(r.kind));
            return false;
        }
        records->push_back(std::move(r));
    }
    return !in.failed();
}

// The default branch serves lines and labels, the two kinds left after validKind that have no case
// of their own.
bool kindFitsClass(int kind, const std::string& className) {
    switch (kind) {
        case kItemPushButton:
        case kItemRadioButton:
            return className == "BUTTON";
        case kItemTextBox:
            return className == "EDIT";
        case kItemScrollList:
            return className == "LISTBOX";
        default:
            return className == "STATIC";
    }
}

// Joins controls and records by control id; both must name the same set of items.
bool joinItems(const std::vector<DialogControl>& controls, const std::vector<ItemRecord>& records,
               Dialog* dialog, std::string* error) {
    // Maps each control id to its place in the template; emplace refuses an id that is already
    // there.
    std::map<int, size_t> byId;
    for (size_t i = 0; i < controls.size(); ++i) {
        const DialogControl& c = controls[i];
        if (c.id < 100) {
            *error = "control id " + std::to_string(c.id) + " is below 100";
            return false;
        }
        if (!byId.emplace(c.id, i).second) {
            *error = "control id " + std::to_string(c.id) + " appears twice in the template";
            return false;
        }
    }
    // With equal counts, no id twice on either side and every record's id found in the template,
    // no control can be left without a record, so that needs no search of its own.
    if (records.size() != controls.size()) {
        *error = "the item description has " + std::to_string(records.size()) +
                 " items, the template " + std::to_string(controls.size()) + " controls";
        return false;
    }
    std::map<int, bool> seen;
    for (const auto& r : records) {
        auto found = byId.find(r.id);
        if (found == byId.end()) {
            *error = "item description names control id " + std::to_string(r.id) +
                     ", which the template lacks";
            return false;
        }
        if (seen[r.id]) {
            *error =
                "control id " + std::to_string(r.id) + " appears twice in the item description";
            return false;
        }
        seen[r.id] = true;
        const DialogControl& control = controls[found->second];
        if (!kindFitsClass(r.kind, control.className)) {
            *error = "control id " + std::to_string(r.id) + " is a " + control.className +
                     " but its item kind is " + std::to_string(r.kind);
            return false;
        }
        DialogItem item;
        // Items are numbered from control id 100 up: id 103 is item 3. The check above for ids
        // below 100 keeps numbers from going negative, so -1 stays free to mean no item.
        item.number = r.id - 100;
        item.control = control;
        // The sort below loses the template's order, which radioGroup needs to find where a group
        // starts and ends.
        item.templateIndex = static_cast<int>(found->second);
        item.kind = r.kind;
        item.initialState = r.state;
        item.further = r.further;
        item.help = r.help;
        // Only an initial state of exactly 1 presses a radio button; any other value leaves it
        // unpressed.
        if (item.kind == kItemRadioButton) item.state = r.state == 1 ? 1 : 0;
        if (item.kind == kItemScrollList) item.state = -1;
        dialog->items.push_back(std::move(item));
    }
    std::stable_sort(dialog->items.begin(), dialog->items.end(),
                     [](const DialogItem& a, const DialogItem& b) { return a.number < b.number; });
    return true;
}

// Runs after joinItems, since it looks the numbers up among the finished items. A number of -1
// means the dialog has no such item, and a wanted kind of 0 accepts any kind.
bool checkHeaderItems(const Dialog& dialog, std::string* error) {
    auto check = [&](int number, int kind, const char* what) {
        if (number == -1) return true;
        const DialogItem* item = dialog.item(number);
        if (item && (kind == 0 || item->kind == kind)) return true;
        *error = std::string("the ") + what + " " + std::to_string(number) + " is not " +
                 (item ? "of the right kind" : "an item of the dialog");
        return false;
    };
    return check(dialog.defaultItem, kItemPushButton, "default item") &&
           check(dialog.cancelItem, kItemPushButton, "cancel item") &&
           check(dialog.scrollListItem, kItemScrollList, "scroll list item") &&
           check(dialog.hiddenItem, 0, "hidden item");
}

}  // namespace

// Finds the group by template order: back from the button to the nearest control with the group
// style, or to the first control, then forward to the next one with that style. If radio buttons
// 1, 2 and 3 stand in a row and button 1 and the push button after them carry the style, asking
// for 3 answers 1, 2, 3. Any item that is not a radio button gets an empty answer.
std::vector<int> Dialog::radioGroup(int number) const {
    const DialogItem* self = item(number);
    if (!self || self->kind != kItemRadioButton) return {};
    // Puts the items, sorted by number, back in template order. A place that no item claims stays
    // null and ends both walks below.
    std::vector<const DialogItem*> byTemplate(items.size(), nullptr);
    for (const auto& it : items)
        if (it.templateIndex >= 0 && static_cast<size_t>(it.templateIndex) < items.size())
            byTemplate[it.templateIndex] = &it;
    int first = self->templateIndex;
    while (first > 0 && byTemplate[first] && !(byTemplate[first]->control.style & kStyleGroup))
        --first;
    std::vector<int> group;
    for (size_t i = first; i < byTemplate.size() && byTemplate[i]; ++i) {
        // The first control usually carries the group style itself, so it must not end its own
        // group.
        if (static_cast<int>(i) != first && (byTemplate[i]->control.style & kStyleGroup)) break;
        if (byTemplate[i]->kind == kItemRadioButton) group.push_back(byTemplate[i]->number);
    }
    return group;
}

namespace {

// A label's text as a person reads it: no mnemonic marks, no blanks at the ends.
std::string labelText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A single mark is dropped and a doubled one stands for the character itself: "Save &&
        // &Quit" becomes "Save & Quit".
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
        if (text[i] == '&') ++i;
        out += text[i];
    }
    size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool isLabelled(const DialogItem& item) {
    return item.kind == kItemTextBox || item.kind == kItemScrollList ||
           item.kind == kItemRadioButton;
}

// How far the label stands from the control it belongs to, when it stands beside it: right above
// it (left edges close), or on its row to its left. -1 otherwise.
int labelDistance(const DialogControl& label, const DialogControl& control) {
    constexpr int kAboveGap = 12, kLeftGap = 20, kSlack = 8;
    // A label at y 20 with height 8 over a control at y 32 leaves a gap of 4; with left edges 3
    // apart the distance is 7. This test comes first, so a label that passes both is measured as
    // standing above.
    int gapAbove = control.y - (label.y + label.height);
    if (gapAbove >= -2 && gapAbove <= kAboveGap && std::abs(label.x - control.x) <= kSlack)
        return gapAbove + std::abs(label.x - control.x);
    int gapLeft = control.x - (label.x + label.width);
    // Same row means that the two vertical spans overlap: a label from 22 to 30 shares the row of
    // a control from 20 to 32.
    bool sameRow = label.y + label.height > control.y && label.y < control.y + control.height;
    if (sameRow && gapLeft >= -2 && gapLeft <= kLeftGap) return gapLeft;
    return -1;
}

// Gives each item that holds a value the nearest label beside it; the buttons of a radio group
// share the label of the group's first button.
void attachLabels(Dialog& dialog) {
    for (auto& item : dialog.items) {
        if (!isLabelled(item)) continue;
        int best = -1;
        for (const auto& other : dialog.items) {
            if (other.kind != kItemLabel || labelText(other.control.text).empty()) continue;
            int distance = labelDistance(other.control, item.control);
            // On equal distances the earlier item keeps its place, which is the one with the lower
            // number because the items are sorted.
            if (distance < 0 || (best >= 0 && distance >= best)) continue;
            best = distance;
            item.label = labelText(other.control.text);
        }
    }
    // A second pass, because the first button's label must be settled before it is copied. It
    // replaces whatever label another button of the group found for itself, even with an empty
    // one.
    for (auto& item : dialog.items) {
        if (item.kind != kItemRadioButton) continue;
        std::vector<int> group = dialog.radioGroup(item.number);
        if (!group.empty() && group.front() != item.number)
            item.label = dialog.item(group.front())->label;
    }
}

}  // namespace

// Finds an item by number, by a button's text or by its label, in that order, and answers -1 if
// none fits. A wanted kind of 0 stands for any kind but lines and labels. Names must match
// exactly, without mnemonic marks: "Yes" finds a button written "&Yes".
int Dialog::findItem(const std::string& name, int wantedKind) const {
    auto fits = [&](const DialogItem& it) {
        if (wantedKind) return it.kind == wantedKind;
        return isLabelled(it) || it.kind == kItemPushButton;
    };
    int number = -1;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // A name that is a number as a whole is looked up only as a number, with no fallback to texts.
    // "3 x" or a number too large for int goes on to the text searches.
    if (ec == std::errc() && end == name.data() + name.size())
        return item(number) && fits(*item(number)) ? number : -1;
    // A button's own text first ("Yes" is a radio button, not the group labelled "Color Set").
    for (const auto& it : items)
        if (fits(it) && (it.kind == kItemPushButton || it.kind == kItemRadioButton) &&
            labelText(it.control.text) == name)
            return it.number;
    // Radio buttons are left out, since their label names the whole group and would pick an
    // arbitrary button of it.
    for (const auto& it : items)
        if (fits(it) && it.kind != kItemRadioButton && !it.label.empty() && it.label == name)
            return it.number;
    return -1;
}

// The order of the steps matters: both resources are read, joined into items, and only then can
// the header's item numbers be checked and labels attached. The first failure ends the work, so a
// half-filled dialog is never handed out. The error pointer may be null; on success the message is
// cleared.
std::optional<Dialog> parseDialog(const std::string& name,
                                  const std::vector<uint8_t>& dialogTemplate,
                                  const std::vector<uint8_t>& itemDescription, std::string* error) {
    auto answer = [&](std::string message) -> std::optional<Dialog> {
        if (error) *error = "dialog " + name + ": " + message;
        return std::nullopt;
    };
    Dialog dialog;
    dialog.name = name;
    std::vector<DialogControl> controls;
    Cursor templ(dialogTemplate, "dialog template");
    if (!readTemplate(templ, &dialog, &controls)) return answer(templ.error());
    std::vector<ItemRecord> records;
    Cursor desc(itemDescription, "item description");
    if (!readDescription(desc, &dialog, &records)) return answer(desc.error());
    std::string why;
    if (!joinItems(controls, records, &dialog, &why)) return answer(why);
    if (!checkHeaderItems(dialog, &why)) return answer(why);
    attachLabels(dialog);
    if (error) error->clear();
    return dialog;
}

}  // namespace hostsim
