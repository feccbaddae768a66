// Command 12: the definitions of one language column of a list, set in every document of the
// book.
#pragma once

// The list and its column are chosen once; every document receives every marked row. With "All"
// missing formats are created. continueFlag 1 after the whole book, 2 when the user cancelled the
// language dialog, 0 after a failure.
void setBookFromList();
