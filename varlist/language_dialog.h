// The language and condition dialog (dialog 4): which column of a list the definitions come from,
// and whether missing variable formats are created ("All") or left out ("Used Only").
#pragma once

#include "client/host/services.h"
#include "varlist/format.h"

inline constexpr int kLanguageDialogNumber = 4;
inline constexpr const char* kLanguageDialogName = "DSP_QUIMDV0100";

// The dialog holds this many languages, English first; later header cells are not offered.
inline constexpr int kMaxLanguageEntries = 30;

// What "All" and "Used Only" leave in settingChoice.
inline constexpr int kSettingAll = 3;
inline constexpr int kSettingUsedOnly = 4;

// The column the definitions are taken from, chosen from the heading line: English (found ignoring
// letter case, from column 1 on) and every non-empty heading after it. A "No trans" list answers
// English's column without a dialog as soon as a cell follows it. 0 when nothing was chosen;
// continueFlag then 2 (cancelled), 0 (failed, after a message) or 1 (the dialog ended otherwise).
int chooseLanguageColumn(ObjectId listDoc, ObjectId headerRow, ListKind kind);

// Events of dialog 4: records the item in lastDialogItem, shows the chosen language, refuses
// "Set" without one.
void languageDialogEvent(int item, int modifiers);
