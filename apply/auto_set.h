// Commands 1 and 2: every marked row of a list becomes a variable format of the active document
// (created from the row when missing), whose occurrences the user then sets in the find-and-set
// dialog.
#pragma once

#include "client/host/services.h"
#include "varlist/format.h"

// kind: the ListKind as a number, as the command table passes it (another number does nothing).
// continueFlag afterwards: 1 after the last row, 2 when the user cancelled, 0 after a failure.
void autoSetFromList(int kind);

// The target's variable format named in column 1 of the row; created, with the text of the
// definition column as its definition, when the target lacks it. The definition is read first: a
// definition that cannot be had, or that the host will not take, leaves no format behind. 0 on
// failure (continueFlag 0).
ObjectId getOrCreateVarFmt(ObjectId listDoc, ObjectId row, int column, ObjectId target);
