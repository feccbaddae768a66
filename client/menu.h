// The plug-in's one menu command, installed when the host initialises the plug-in.
#pragma once

// Kind 1 adds the menu "color" with the command "set" (55) to the host's main menu bar; any other
// kind does nothing, and so does kind 1 once the command is defined (a host that initialises the
// plug-in twice gets one menu).
void initializeMenus(int kind);
