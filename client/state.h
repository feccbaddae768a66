// The plug-in's process-wide state: it lives as long as the plug-in is loaded and keeps its values
// from one command to the next.
#pragma once

#include <cstdint>

#include "client/host/services.h"

struct ClientState {
    // 1 go on (the command completed), 0 failed (the user has been told why), 2 stopped by the
    // user.
    int continueFlag = 1;
    // The dialog that the running command opened; 0 when it opened none.
    ObjectId dialogId = 0;
    // The item that the open dialog's event handler recorded last; 0 again before each run.
    int lastDialogItem = 0;
    // The number of the dialog that is running modally now, 0 when none is: events for any other
    // dialog are not handed on.
    int runningDialog = 0;
    // The remembered setting choice of the language and the selection dialogs.
    int settingChoice = 2;
    // The variable list documents remembered between commands, by list kind.
    ObjectId listDocByKind[2] = {0, 0};
    // Rows added to each generated list by the running collection, by list kind.
    int rowsAddedByKind[2] = {0, 0};
    // The menu command has been defined with the host: a later Initialize defines no second one.
    bool menuDefined = false;
};

extern ClientState clientState;

// Back to the values the plug-in starts with (on Quit and on a new connection, too).
void resetClientState();

// Opens the named dialog resource as the running command's dialog (dialogId), closing the one it
// held before: a command closes every dialog it opens. 0 when the host cannot open it.
ObjectId openCommandDialog(const char* name);
// Closes the running command's dialog, if any, and forgets it.
void closeCommandDialog();

// Runs the command's dialog (dialogId) modally as dialogNumber, with runningDialog set for the
// length of the run. The item of an earlier run is forgotten first (lastDialogItem 0): a run the
// user ends without an item event, by the window's close box, never acts on an earlier one.
// Answers hostModalDialog's status.
int32_t runCommandDialog(int dialogNumber);

// Asks the host to bring the document a command works on to the front (property 32), a second
// time after a refusal; false when it did not. The commands address their document by its id, so
// a refusal stops none of them:
// only the table sort works on the document in front, and it checks that itself.
bool bringTargetToFront(ObjectId doc);
