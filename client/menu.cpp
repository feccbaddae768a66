#include "client/menu.h"

#include "client/host/services.h"
#include "client/state.h"

namespace {
constexpr int kSetCommand = 55;
}

void initializeMenus(int kind) {
    if (kind != 1 || clientState.menuDefined) return;
    ObjectId menuBar = hostGetNamedObject(0, HO_Menu, "!HostMainMenu");
    if (menuBar != 0) {
        // A failed menu still gets the command, in menu 0.
        ObjectId menu = hostDefineMenu(menuBar, "color", "color");
        clientState.menuDefined = hostDefineCommand(kSetCommand, menu, "set", "set", "\\!YV") != 0;
    }
    // Asked for whether or not the menu bar was there; the answer is not needed.
    hostGetNamedObject(0, HO_Menu, "!TextContextMenu");
}
