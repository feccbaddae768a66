#include "client/state.h"

#include <utility>

#include "client/messages.h"

ClientState clientState;

void resetClientState() {
    clientState = ClientState{};
}

ObjectId openCommandDialog(const char* name) {
    closeCommandDialog();
    clientState.dialogId = hostOpenResource(HO_DialogResource, name);
    return clientState.dialogId;
}

void closeCommandDialog() {
    if (clientState.dialogId == 0) return;
    // A dialog left behind stays in the host for as long as the plug-in is loaded: a close the
    // host did not carry out is asked for once more.
    if (hostClose(clientState.dialogId, CLOSE_Flags) != 0)
        hostClose(clientState.dialogId, CLOSE_Flags);
    clientState.dialogId = 0;
}

int32_t runCommandDialog(int dialogNumber) {
    ClientState& state = clientState;
    state.lastDialogItem = 0;
    int previous = std::exchange(state.runningDialog, dialogNumber);
    // Put back also when the run ends in an exception.
    struct Restore {
        int previous;
        ~Restore() { clientState.runningDialog = previous; }
    } restore{previous};
    return hostModalDialog(dialogNumber, state.dialogId);
}

bool bringTargetToFront(ObjectId doc) {
    // A refusal is asked again once: the list a command opened would otherwise stay in front, and
    // the user's next command would take it for the document to work on.
    return hostSetInt(0, doc, HP_Code32, 1) == 0 || hostSetInt(0, doc, HP_Code32, 1) == 0;
}
