// The variable formats a document's variables use: read by the commands that delete unused
// formats and by those that list only the used ones.
#pragma once

#include <unordered_set>

#include "client/host/services.h"

// The variable formats that some variable of doc uses, from one walk over its variables. A walk
// that does not end fails as a read does (a HostReadCheck around the call sees it).
std::unordered_set<ObjectId> usedFormats(ObjectId doc);
