#include "varlist/language_dialog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"
#include "varlist/read_list.h"

namespace {

// Items of dialog 4.
constexpr int kItemLanguages = 1;
constexpr int kItemChosen = 2;
constexpr int kItemAll = 3;
constexpr int kItemUsedOnly = 4;
constexpr int kItemSet = 5;
constexpr int kItemCancel = 6;

constexpr int kNoSelection = -1;

struct LanguageEntry {
    std::string heading;
    int column;
};

int failWith(const char* message) {
    showMessage(message);
    clientState.continueFlag = 0;
    return 0;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// The languages of the heading line, English first; the column English stands in for a "No trans"
// list as soon as a cell follows it (then no other entry is collected).
struct Languages {
    std::vector<LanguageEntry> entries;
    bool noTranShortcut = false;
    bool unread = false;  // a heading could not be read: the columns cannot be told
};

Languages collectLanguages(ObjectId doc, ObjectId firstCell, ListKind kind) {
    Languages found;
    HostReadCheck check;
    found.unread = true;  // until the walk is through
    int column = 1;
    HostWalk walk;  // a walk that does not end fails as a read does
    for (ObjectId cell = hostGetId(doc, firstCell, HP_NextCell); walk.more(cell);
         cell = hostGetId(doc, cell, HP_NextCell), ++column) {
        std::string heading = cellText(doc, cell);
        if (check.failed()) return found;
        if (found.entries.empty()) {
            if (equalsIgnoringCase(heading, kHeadingEnglish))
                found.entries.push_back({heading, column});
            continue;
        }
        if (kind == ListKind::NoTran) {
            found.noTranShortcut = true;
            found.unread = false;
            return found;
        }
        // Empty headings are not offered but still count as columns.
        if (heading.empty()) continue;
        if (found.entries.size() < static_cast<std::size_t>(kMaxLanguageEntries))
            found.entries.push_back({heading, column});
    }
    found.unread = check.failed();
    // A "No trans" list has one definition only, also when English is its last heading.
    found.noTranShortcut = kind == ListKind::NoTran && !found.entries.empty();
    return found;
}

bool fillLanguageDialog(const std::vector<LanguageEntry>& entries) {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemLanguages);
    if (list == 0) return failWith("Unable to open dialog item.") != 0;
    StringList labels;
    for (const LanguageEntry& e : entries) labels.push_back(e.heading);
    hostSetStrings(dialog, list, HP_ItemLabels, labels);
    hostSetInt(dialog, list, HP_ItemState, 0);

    ObjectId chosen = hostDialogItem(dialog, kItemChosen);
    if (chosen == 0) return failWith("gll_itemId error! ") != 0;
    hostSetString(dialog, chosen, HP_ItemText, entries.front().heading);
    return true;
}

// The selected index of the language list after a run; nullopt (after its message) when the list
// item is missing.
std::optional<int> selectedLanguage() {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemLanguages);
    if (list == 0) {
        failWith("gll_itemId error! ");
        return std::nullopt;
    }
    // A selection that cannot be read is no choice of the first entry.
    std::optional<int32_t> selected = hostReadInt(dialog, list, HP_ItemState);
    if (!selected) failWith("gll_itemId error! ");
    return selected;
}

// The condition radio buttons into settingChoice; false (after its message) when one is missing.
bool recordCondition() {
    ObjectId dialog = clientState.dialogId;
    // A button that cannot be read leaves the condition unknown, not "as before".
    ObjectId all = hostDialogItem(dialog, kItemAll);
    if (all == 0) return failWith("gll_itemId error! ") != 0;
    std::optional<int32_t> allOn = hostReadInt(dialog, all, HP_ItemState);
    if (!allOn) return failWith("gll_itemId error! ") != 0;
    if (*allOn == 1) {
        clientState.settingChoice = kSettingAll;
        return true;
    }
    ObjectId usedOnly = hostDialogItem(dialog, kItemUsedOnly);
    if (usedOnly == 0) return failWith("gll_itemId error! ") != 0;
    std::optional<int32_t> usedOnlyOn = hostReadInt(dialog, usedOnly, HP_ItemState);
    if (!usedOnlyOn) return failWith("gll_itemId error! ") != 0;
    if (*usedOnlyOn == 1) clientState.settingChoice = kSettingUsedOnly;
    return true;
}

void showChosenLanguage() {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemLanguages);
    if (list == 0) {
        failWith("he4_itemId error! ");
        return;
    }
    StringList labels = hostGetStrings(dialog, list, HP_ItemLabels);
    int selected = hostGetInt(dialog, list, HP_ItemState);
    ObjectId chosen = hostDialogItem(dialog, kItemChosen);
    if (chosen == 0) {
        failWith("he4_itemId error! ");
        return;
    }
    if (selected < 0 || static_cast<std::size_t>(selected) >= labels.size()) return;
    hostSetString(dialog, chosen, HP_ItemText, labels[selected]);
}

void refuseSetWithoutLanguage() {
    ObjectId dialog = clientState.dialogId;
    ObjectId list = hostDialogItem(dialog, kItemLanguages);
    if (list == 0) {
        failWith("itemId error! ");
        return;
    }
    if (hostGetInt(dialog, list, HP_ItemState) == kNoSelection) showMessage("Not Select! ");
}

}  // namespace

int chooseLanguageColumn(ObjectId listDoc, ObjectId headerRow, ListKind kind) {
    ClientState& state = clientState;
    ObjectId firstCell = hostGetId(listDoc, headerRow, HP_FirstCell);
    if (firstCell == 0) return failWith("No cell! ");

    Languages languages = collectLanguages(listDoc, firstCell, kind);
    if (languages.unread) return failWith("No cell! ");
    if (languages.noTranShortcut) {
        state.continueFlag = 1;
        return languages.entries.front().column;
    }
    if (languages.entries.empty()) return failWith("Not language!.");

    openCommandDialog(kLanguageDialogName);
    if (state.dialogId == 0) return failWith("Unable to open dialog resource.");
    if (!fillLanguageDialog(languages.entries)) return 0;

    // A dialog that the host cannot show ends like a cancelled one: otherwise the item of an
    // earlier event would be acted on without the user, or "Set" asked again for ever.
    auto show = [&] {
        if (runCommandDialog(kLanguageDialogNumber) == 0) return true;
        state.continueFlag = 2;
        return false;
    };
    if (!show()) return 0;
    std::optional<int> selected = selectedLanguage();
    if (!selected) return 0;
    // "Set" with nothing selected has been refused by the event handler: ask again.
    while (state.lastDialogItem == kItemSet && *selected == kNoSelection) {
        if (!show()) return 0;
        selected = selectedLanguage();
        if (!selected) return 0;
    }

    if (state.lastDialogItem == kItemSet) {
        if (!recordCondition()) return 0;
        state.continueFlag = 1;
        // The list holds only the entries given to it; any other index chooses nothing.
        if (*selected < 0 || static_cast<std::size_t>(*selected) >= languages.entries.size())
            return 0;
        return languages.entries[*selected].column;
    }
    if (state.lastDialogItem == kItemCancel) {
        state.continueFlag = 2;
        return 0;
    }
    state.continueFlag = 1;
    return 0;
}

void languageDialogEvent(int item, int /*modifiers*/) {
    ClientState& state = clientState;
    switch (item) {
        case kItemLanguages:
            state.lastDialogItem = kItemLanguages;
            showChosenLanguage();
            break;
        case kItemSet:
            state.lastDialogItem = kItemSet;
            refuseSetWithoutLanguage();
            break;
        case kItemCancel:
            state.lastDialogItem = kItemCancel;
            state.continueFlag = 2;
            break;
        default:
            state.lastDialogItem = 0;
            break;
    }
}
