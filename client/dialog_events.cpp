#include "client/dialog_events.h"

#include "apply/find_and_set.h"
#include "authoring/create_from_selection.h"
#include "authoring/import_from_list.h"
#include "client/state.h"
#include "varlist/language_dialog.h"

namespace {

struct DialogRow {
    int number;
    DialogEventHandler handler;  // null: the dialog's operation is not part of this build
};

// The resource of each dialog is named where the operation opens it.
constexpr DialogRow kDialogs[] = {
    {1, findAndSetEvent},           // DSP_QUIMEV0100: find and set
    {2, createFromSelectionEvent},  // DSP_QUIMEV0200: create from a selection
    {3, importFromListEvent},       // DSP_QUIMEV0300: import from the list
    {4, languageDialogEvent},       // DSP_QUIMDV0100: language and condition
};

}  // namespace

DialogEventHandler findDialogEventHandler(int dialogNumber) {
    for (const DialogRow& row : kDialogs) {
        if (row.number == dialogNumber) return row.handler;
    }
    return nullptr;
}

void routeDialogEvent(int dialogNumber, int item, int modifiers) {
    // An event for a dialog that is not running (no command runs one, or it runs another) would
    // act on a dialog that is not up, or on another command's state.
    if (dialogNumber == 0 || dialogNumber != clientState.runningDialog) return;
    DialogEventHandler handler = findDialogEventHandler(dialogNumber);
    if (handler) handler(item, modifiers);
}
