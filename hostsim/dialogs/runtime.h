// The modal run of a dialog: the user acts, the plug-in hears of each act through its DialogEvent
// callback, and a push button ends the run.
#pragma once

#include <functional>

#include "hostsim/dialogs/dialog.h"
#include "hostsim/ui/user.h"

namespace hostsim {

// Shows the dialog to the user and carries out the user's acts until a push button ends the run.
// Every act is followed by deliverEvent(item, modifiers). No act (a script that ran out) ends the
// run as Escape does. Never throws: whatever goes wrong is told to the user as a script error.
// The dialog must stay alive for the whole run, also while the plug-in handles an event.
void runModalDialog(Dialog& dialog, int dialogNumber, User& user,
                    const std::function<void(int item, int modifiers)>& deliverEvent);

// Carries out one act on the dialog's values (not the event). Answers the item that the act
// concerns (for Enter and Escape the default and cancel items), or -1 with *why set when the act
// does not fit the dialog. *ends is set when the act ends the modal run.
int applyDialogAct(Dialog& dialog, const DialogAct& act, bool* ends, std::string* why);

}  // namespace hostsim
