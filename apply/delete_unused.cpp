#include "apply/delete_unused.h"

#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
#include "client/messages.h"
#include "client/state.h"
#include "client/used_formats.h"

namespace {

bool isSystemFormat(ObjectId doc, ObjectId format) {
    return hostGetInt(doc, format, HP_IsSystemFmt) != 0;
}

}  // namespace

void deleteUnusedVarFmts(ObjectId doc) {
    ObjectId format = hostGetId(0, doc, HP_FirstVarFmt);
    if (format == 0) {
        showMessage("Not varfmtId");
        clientState.continueFlag = 0;
        return;
    }
    // One walk over the variables tells every format's use, so that the formats are not each
    // looked for among the variables. A format or a variable the host fails to read ends the
    // command with its message: a format taken for unused would be deleted, one passed over would
    // stay unseen.
    HostReadCheck check;
    const std::unordered_set<ObjectId> used = usedFormats(doc);
    if (check.failed()) {
        showMessage("Not varfmtId");
        clientState.continueFlag = 0;
        return;
    }
    ObjectId previous = 0;
    HostWalk walk;  // a walk that does not end fails as a read does
    while (walk.more(format)) {
        bool deletable =
            !isSystemFormat(doc, format) && !used.count(format) && !isSystemFormat(doc, format);
        if (check.failed()) break;
        // A refusal is asked again once: a host that refuses for good keeps the format.
        if (deletable &&
            (hostDeleteObject(doc, format) == 0 || hostDeleteObject(doc, format) == 0)) {
            check.clear();  // a refusal that was asked again is no failed read
            // The list has closed up: the next one now follows the one before the deleted format.
            format = previous != 0 ? hostGetId(doc, previous, HP_NextVarFmt)
                                   : hostGetId(0, doc, HP_FirstVarFmt);
            walk.restart();  // the walk goes on from a format it has passed
            continue;
        }
        // A deletion the host refused is passed over: the format stays, as a used one does, and
        // the walk goes on from it.
        check.clear();
        previous = format;
        format = hostGetId(doc, format, HP_NextVarFmt);
    }
    if (check.failed()) {
        showMessage("Not varfmtId");
        clientState.continueFlag = 0;
    }
}
