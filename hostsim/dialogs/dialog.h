// A dialog as hostsim holds it: built from the plug-in's two resources of one name (the plain
// dialog template, type 5, and the item description, type 500).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// Window styles the host looks at.
constexpr uint32_t kStyleGroup = 0x00020000;  // starts a group of controls (radio buttons)

// Item kinds of the item description.
enum ItemKind : int {
    kItemLine = 1,
    kItemPushButton = 2,
    kItemLabel = 4,
    kItemScrollList = 8,
    kItemTextBox = 9,
    kItemRadioButton = 10,
};

// One control of the dialog template.
struct DialogControl {
    int id = 0;
    std::string className;  // "BUTTON", "EDIT", "LISTBOX", "STATIC"
    std::string text;
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// One item: the template's control plus its record of the item description, and its live values.
struct DialogItem {
    int number = 0;  // item number = control id - 100
    DialogControl control;
    int templateIndex = 0;  // position of the control in the template (radio groups follow it)
    int kind = 0;           // ItemKind
    int initialState = 0;   // from the item description
    int further = 0;
    std::string help;
    // The text of the label the template puts beside this item (above it or to its left), without
    // its mnemonic "&" and trailing blanks; for a radio button, its group's label. "" when none.
    std::string label;
    // Live values, read and written through the property services.
    std::string text;                 // text box
    int state = 0;                    // radio button: 1 on; scroll list: selected index, -1 none
    std::vector<std::string> labels;  // scroll list entries
};

struct Dialog {
    std::string name;
    // Template header.
    uint32_t style = 0;
    uint32_t extendedStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string caption;
    std::string fontName;
    int fontSize = 0;
    // Item description header.
    int defaultItem = -1;
    int cancelItem = -1;
    int thirdValue = -1;
    int scrollListItem = -1;
    int fiveValues[5] = {-1, -1, -1, -1, -1};
    int hiddenItem = -1;
    std::vector<DialogItem> items;  // in item number order

    // The radio buttons of the group that the given one belongs to, in template order: from the
    // nearest control at or before it that starts a group up to the next one that does.
    std::vector<int> radioGroup(int number) const;

    // The item a person names: by its number, by its own text (push buttons, radio buttons) or by
    // the label beside it; only items of the wanted kind (0: any kind with a value or a button).
    // -1 when none fits.
    int findItem(const std::string& name, int wantedKind = 0) const;

    DialogItem* item(int number) {
        for (auto& it : items)
            if (it.number == number) return &it;
        return nullptr;
    }
    const DialogItem* item(int number) const {
        for (auto& it : items)
            if (it.number == number) return &it;
        return nullptr;
    }
};

// Parses the two resources; on failure answers nullopt and sets *error to one line.
std::optional<Dialog> parseDialog(const std::string& name,
                                  const std::vector<uint8_t>& dialogTemplate,
                                  const std::vector<uint8_t>& itemDescription, std::string* error);

}  // namespace hostsim
