// Deleting the variable formats that no variable of a document uses.
#pragma once

#include "client/host/services.h"

// Deletes every user variable format of doc that no variable of doc uses; the host's own formats
// stay, and so does a format whose deletion the host refuses. Sets continueFlag to 0 (after "Not
// varfmtId") when doc has no variable format at all or a format or variable cannot be read, else
// leaves it alone.
void deleteUnusedVarFmts(ObjectId doc);
