// The find-and-set dialog (dialog 1): every place where a format's definition stands as plain text
// is shown to the user, who turns it into a variable of that format or passes it.
#pragma once

#include "client/host/services.h"

// One run over the document for one format. mode is the ListKind of the calling command; it
// becomes the colour mode when "Yes" is on under "Color Set". continueFlag afterwards: 1 the run
// is over for this format, 2 the user cancelled the command, 0 failed after a message.
void findAndSet(ObjectId doc, ObjectId format, int mode);

// Events of dialog 1: records the push button for findAndSet.
void findAndSetEvent(int item, int modifiers);

// The range without the anchors that stand right at its start or right before its end.
// continueFlag 1: the trimmed range, plain text of one paragraph; 0: the range holds anything
// else (an anchor inside, a variable, a character of a cross-reference, a paragraph break, a part
// of another object), or its text could not be read, and the answer is all zero.
TextRange trimAnchors(ObjectId doc, TextRange range);
