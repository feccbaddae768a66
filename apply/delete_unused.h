// Deleting the variable formats that no variable of a document uses.
#pragma once

#include <unordered_set>

#include "client/host/services.h"

// The variable formats that some variable of doc uses, from one walk over its variables.
std::unordered_set<ObjectId> usedFormats(ObjectId doc);

// Deletes every user variable format of doc that no variable of doc uses; the host's own formats
// stay. Sets continueFlag to 0 when doc has no variable format at all, else leaves it alone.
void deleteUnusedVarFmts(ObjectId doc);
