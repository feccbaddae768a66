#include "apply/delete_unused.h"

#include "client/host/read_check.h"
#include "client/messages.h"
#include "client/state.h"

namespace {

bool isSystemFormat(ObjectId doc, ObjectId format) {
    return hostGetInt(doc, format, HP_IsSystemFmt) != 0;
}

// Stops at the first variable of that format.
bool isFormatUsed(ObjectId doc, ObjectId format) {
    for (ObjectId var = hostGetId(0, doc, HP_FirstVar); var != 0;
         var = hostGetId(doc, var, HP_NextVar)) {
        if (hostGetId(doc, var, HP_VarFmt) == format) return true;
    }
    return false;
}

}  // namespace

void deleteUnusedVarFmts(ObjectId doc) {
    ObjectId format = hostGetId(0, doc, HP_FirstVarFmt);
    if (format == 0) {
        showMessage("Not varfmtId");
        clientState.continueFlag = 0;
        return;
    }
    // A format or a variable the host fails to read ends the walk with its message: a format
    // taken for unused would be deleted, one passed over would stay unseen.
    HostReadCheck check;
    bool refused = false;
    ObjectId previous = 0;
    while (format != 0) {
        bool deletable = !isSystemFormat(doc, format) && !isFormatUsed(doc, format) &&
                         !isSystemFormat(doc, format);
        if (check.failed()) break;
        if (deletable && hostDeleteObject(doc, format) == 0) {
            // The list has closed up: the next one now follows the one before the deleted format.
            format = previous != 0 ? hostGetId(doc, previous, HP_NextVarFmt)
                                   : hostGetId(0, doc, HP_FirstVarFmt);
            continue;
        }
        // A deletion the host refused is passed over, and told at the end.
        if (deletable) refused = true;
        check.clear();
        previous = format;
        format = hostGetId(doc, format, HP_NextVarFmt);
    }
    if (check.failed() || refused) {
        showMessage("Not varfmtId");
        clientState.continueFlag = 0;
    }
}
