// The plug-in's four dialogs, each described once; the two resource encodings that the host reads
// (the plain dialog template, type 5, and the item description, type 500) and the resource script
// for the Windows resource compiler are all made from these descriptions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t kResourceTypeDialog = 5;
inline constexpr uint16_t kResourceTypeItems = 500;
inline constexpr uint16_t kResourceLanguage = 1041;

// Window styles the encodings look at.
inline constexpr uint32_t kStyleSetFont = 0x40;

// Predefined window classes, by their ordinal in a dialog template.
enum class ControlClass : uint16_t {
    Button = 0x0080,
    Edit = 0x0081,
    Static = 0x0082,
    ListBox = 0x0083,
};

// Item kinds of the item description.
enum ItemKind : int16_t {
    ItemLine = 1,  // a line or a frame
    ItemPushButton = 2,
    ItemLabel = 4,
    ItemScrollList = 8,
    ItemTextBox = 9,
    ItemRadioButton = 10,
};

// One control: its place in the template and its record in the item description.
struct DialogControl {
    uint16_t id;  // item number + 100
    ControlClass controlClass;
    const char* text;  // "" for none
    int16_t x, y, width, height;
    uint32_t style;
    // The item record.
    int16_t kind;  // ItemKind
    int16_t initialState;
    int16_t further;
    const char* help;  // "-1" for none
};

struct DialogDescription {
    int number;        // the dialog number of the modal run (1 to 4)
    const char* name;  // the resource name of both encodings
    const char* caption;
    int16_t x, y, width, height;
    uint32_t style;
    uint32_t extendedStyle;
    const char* fontName;
    uint16_t fontSize;
    // The header of the item description.
    int16_t defaultItem;
    int16_t cancelItem;
    int16_t thirdValue;
    int16_t scrollListItem;  // -1 when the dialog has no scroll list
    int16_t fiveValues[5];
    int16_t hiddenItem;
    std::span<const DialogControl> controls;  // in template order
};

std::span<const DialogDescription> dialogDescriptions();
const DialogDescription* findDialogDescription(std::string_view name);

std::vector<uint8_t> encodeDialogTemplate(const DialogDescription& dialog);
std::vector<uint8_t> encodeItemDescription(const DialogDescription& dialog);

// The bytes of a resource of that type (5 or 500) and name, made once and kept for as long as the
// plug-in is loaded; null when there is none.
const std::vector<uint8_t>* findDialogResource(uint16_t type, std::string_view name);

// A resource script with the four dialogs: each as a DIALOG statement and as a user resource of
// type 500 holding the item description bytes, in language 1041.
std::string dialogResourceScript();
