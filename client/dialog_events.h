// Routing the host's dialog events to the handler of the dialog that is up.
#pragma once

// The event handler of one dialog: the item the user acted on, and the modifier keys.
using DialogEventHandler = void (*)(int item, int modifiers);

// The handler of dialog number 1 to 4; null for another number or a dialog whose handler is not
// part of this build.
DialogEventHandler findDialogEventHandler(int dialogNumber);

// Hands the event to the dialog's handler while that dialog runs (runCommandDialog); an event for
// any other dialog, or for one that is not running, is dropped.
void routeDialogEvent(int dialogNumber, int item, int modifiers);
