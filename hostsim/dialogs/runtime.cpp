#include "hostsim/dialogs/runtime.h"

#include <exception>

namespace hostsim {
namespace {

std::string itemName(int number) {
    return "item " + std::to_string(number);
}

// The values of every item, to tell which ones the plug-in changed while handling an event.
struct ItemValues {
    int number;
    std::string text;
    int state;
    std::vector<std::string> labels;
    // Compares member by member, so a value added to the struct takes part at once; snapshot and
    // changedItems must then both fill it, in member order.
    bool operator==(const ItemValues&) const = default;
};

// Takes copies, because the callback writes to the same Dialog while it runs.
std::vector<ItemValues> snapshot(const Dialog& dialog) {
    std::vector<ItemValues> values;
    for (const auto& it : dialog.items) values.push_back({it.number, it.text, it.state, it.labels});
    return values;
}

// Pairs items by number, not by position.
std::vector<int> changedItems(const std::vector<ItemValues>& before, const Dialog& dialog) {
    std::vector<int> changed;
    for (const auto& it : dialog.items) {
        ItemValues now{it.number, it.text, it.state, it.labels};
        // Stays false when no old record has this number, so an item that is new since the
        // snapshot counts as changed.
        bool same = false;
        for (const auto& old : before)
            if (old.number == it.number) same = old == now;
        if (!same) changed.push_back(it.number);
    }
    return changed;
}

// The pointer leads into dialog.items and holds only while that vector is not resized. The text in
// what brings its own article, as it completes "item 3 is not ...".
DialogItem* itemOfKind(Dialog& dialog, int number, int kind, const char* what, std::string* why) {
    DialogItem* item = dialog.item(number);
    if (!item) {
        *why = "the dialog has no " + itemName(number);
        return nullptr;
    }
    if (item->kind != kind) {
        *why = itemName(number) + " is not " + what;
        return nullptr;
    }
    return item;
}

int pressButton(Dialog& dialog, int number, bool* ends, std::string* why) {
    if (!itemOfKind(dialog, number, kItemPushButton, "a push button", why)) return -1;
    *ends = true;
    return number;
}

int chooseEntry(Dialog& dialog, const DialogAct& act, std::string* why) {
    DialogItem* list = itemOfKind(dialog, act.item, kItemScrollList, "a scroll list", why);
    if (!list) return -1;
    // -1 is accepted and clears the selection: with 3 entries, -1 to 2 pass. The cast keeps the
    // comparison signed; against an unsigned size, -1 would be a huge number.
    if (act.index < -1 || act.index >= static_cast<int>(list->labels.size())) {
        *why = itemName(act.item) + " has no entry " + std::to_string(act.index) + " (it has " +
               std::to_string(list->labels.size()) + ")";
        return -1;
    }
    list->state = act.index;
    return act.item;
}

int switchRadio(Dialog& dialog, const DialogAct& act, std::string* why) {
    if (!itemOfKind(dialog, act.item, kItemRadioButton, "a radio button", why)) return -1;
    // The group includes the chosen button itself, so it is switched on only after all are off.
    for (int other : dialog.radioGroup(act.item)) dialog.item(other)->state = 0;
    dialog.item(act.item)->state = 1;
    return act.item;
}

int typeText(Dialog& dialog, const DialogAct& act, std::string* why) {
    DialogItem* box = itemOfKind(dialog, act.item, kItemTextBox, "a text box", why);
    if (!box) return -1;
    box->text = act.text;
    return act.item;
}

}  // namespace

int applyDialogAct(Dialog& dialog, const DialogAct& act, bool* ends, std::string* why) {
    *ends = false;
    why->clear();
    switch (act.kind) {
        case DialogAct::Choose:
            return chooseEntry(dialog, act, why);
        case DialogAct::Radio:
            return switchRadio(dialog, act, why);
        case DialogAct::Type:
            return typeText(dialog, act, why);
        case DialogAct::Press:
            return pressButton(dialog, act.item, ends, why);
        case DialogAct::Enter:
            if (dialog.defaultItem < 0) {
                *why = "the dialog has no default button";
                return -1;
            }
            return pressButton(dialog, dialog.defaultItem, ends, why);
        case DialogAct::Escape:
            *ends = true;
            if (dialog.cancelItem < 0) return -1;  // closes without an event
            return pressButton(dialog, dialog.cancelItem, ends, why);
        case DialogAct::Close:
            *ends = true;
            return -1;  // the close box: no item, no event
    }
    *why = "an unknown act";
    return -1;
}

void runModalDialog(Dialog& dialog, int dialogNumber, User& user,
                    const std::function<void(int item, int modifiers)>& deliverEvent) {
    try {
        user.dialogShown(dialogNumber, dialog);
        for (;;) {
            std::optional<DialogAct> act = user.nextDialogAct(dialogNumber, dialog);
            if (!act) {
                act = DialogAct{};
                act->kind = DialogAct::Escape;
            }
            bool ends = false;
            std::string why;
            int item = applyDialogAct(dialog, *act, &ends, &why);
            // Tested before ends, because a refused Escape has already set that flag; the dialog
            // then stays open.
            if (!why.empty()) {
                user.actRefused(why);
                continue;
            }
            user.dialogActTaken(dialogNumber, dialog, *act);
            if (item >= 0) {
                // Taken after the act is applied, so the user's own change is not reported back:
                // if a radio button is chosen and the callback fills a text box, only the text box
                // is listed.
                auto before = snapshot(dialog);
                deliverEvent(item, 0);
                auto changed = changedItems(before, dialog);
                if (!changed.empty()) user.dialogUpdated(dialogNumber, dialog, changed);
            }
            // Comes after the event, so the callback handles the closing button while the dialog
            // is still up.
            if (ends) {
                user.dialogClosed(dialogNumber, dialog, item);
                return;
            }
        }
    } catch (const std::exception& e) {
        user.scriptError(std::string("the dialog run failed: ") + e.what());
    } catch (...) {
        user.scriptError("the dialog run failed");
    }
}

}  // namespace hostsim
