// A small dialog in the layout the plug-in's resources use: a list, a text box, a group of two
// radio buttons, two push buttons, labels, a line and the hidden zero-size control, with the
// hidden control last in the template (so that template order and item order differ).
#pragma once

#include "tests/support/dialog_bytes.h"

namespace fixture {

inline testsupport::TemplateLayout languageTemplate() {
    testsupport::TemplateLayout t;
    t.width = 153;
    t.height = 90;
    t.caption = "Pick a language";
    t.controls = {
        {101, 0x83, "", "", 0x50a30053, 3, 11, 76, 59},
        {102, 0x81, "", "", 0x50830080, 82, 11, 68, 12},
        {103, 0x80, "", "All", 0x50030009, 85, 38, 21, 10},
        {104, 0x80, "", "Used Only", 0x50000009, 85, 48, 46, 10},
        {105, 0x80, "", "Set", 0x50030001, 27, 76, 36, 12},
        {106, 0x80, "", "Cancel", 0x50030000, 87, 76, 36, 12},
        {107, 0x82, "", "", 0x50020010, 3, 72, 147, 1},
        {108, 0x82, "", "Language ", 0x5002000c, 3, 2, 35, 8},
        {109, 0x82, "", "Outside", 0x5002000c, 437, -6, 40, 8},
        {100, 0x82, "", "", 0x5802000c, 0, 0, 0, 0},
    };
    return t;
}

inline testsupport::DescriptionLayout languageDescription() {
    testsupport::DescriptionLayout d;
    d.defaultItem = 5;
    d.cancelItem = 6;
    d.thirdValue = 5;
    d.scrollListItem = 1;
    d.hiddenItem = 0;
    d.items = {
        {100, 4, 0, 0, "-1"},
        {101, 8, 0, -1, "-1"},
        {102, 9, 0, -1, "clnthelp:edit box"},
        {103, 10, 1, -1, "clnthelp:radio"},
        {104, 10, 0, -1, "clnthelp:radio"},
        {105, 2, 0, 0, "-1"},
        {106, 2, 0, 0, "-1"},
        {107, 1, 0, 0, "-1"},
        {108, 4, 0, 0, "-1"},
        {109, 4, 0, 0, "-1"},
    };
    return d;
}

}  // namespace fixture
