#include "book/delete_unused_book.h"

#include <optional>

#include "apply/delete_unused.h"
#include "book/walk.h"
#include "client/host/read_check.h"
#include "client/state.h"

void deleteUnusedInBook() {
    BookWalk walk;
    walk.step = [](ObjectId doc) {
        // A chapter without formats has nothing to delete: it is passed over, not the end of the
        // book.
        std::optional<ObjectId> first = hostReadId(0, doc, HP_FirstVarFmt);
        if (first && *first == 0) return true;
        deleteUnusedVarFmts(doc);
        return clientState.continueFlag != 0;
    };
    walk.close = [](ObjectId book) {
        hostSetInt(0, book, HP_Code32, 1);
        clientState.settingChoice = 2;
        clientState.continueFlag = 1;
    };
    processBookComponents(walk);
}
