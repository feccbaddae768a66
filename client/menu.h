// The plug-in's one menu command, installed when the host initialises the plug-in.
#pragma once

// Kind 1 adds the menu "color" with the command "set" (55) to the host's main menu bar; any other
// kind does nothing.
void initializeMenus(int kind);
