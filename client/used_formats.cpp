/*
 * Gathers format ids along the document's chain of variables, each id once.
 */
#include "client/used_formats.h"

#include "client/host/walk_bound.h"

std::unordered_set<ObjectId> usedFormats(ObjectId doc) {
    std::unordered_set<ObjectId> used;
    HostWalk walk;
    for (ObjectId var = hostGetId(0, doc, HP_FirstVar); walk.more(var);
         var = hostGetId(doc, var, HP_NextVar))
        used.insert(hostGetId(doc, var, HP_VarFmt));
    // A stopped walk still returns the formats gathered up to then.
    return used;
}
