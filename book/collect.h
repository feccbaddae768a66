// Command 13: the user variable formats of every document of the book, collected into a new
// "No trans" list and a new "Variable list", each sorted by name.
#pragma once

// Asks "Used only?" first (Yes: only formats a variable uses), then walks the book. The lists stay
// open and unsaved; the command reports its own end.
void collectBookVariables();
