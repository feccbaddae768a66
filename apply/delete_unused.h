// Deleting the variable formats that no variable of a document uses.
#pragma once

#include "client/host/services.h"

// Deletes every user variable format of doc that no variable of doc uses; the host's own formats
// stay. Sets continueFlag to 0 when doc has no variable format at all, else leaves it alone.
void deleteUnusedVarFmts(ObjectId doc);
