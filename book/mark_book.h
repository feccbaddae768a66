// Command 65: the colour marks of command 55 in every document of the book.
#pragma once

// A document where marking fails (after its message) does not end the walk. continueFlag 0 only
// when there is no book or a component does not open.
void markBookColours();
