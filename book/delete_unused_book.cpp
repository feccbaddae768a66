/*
 * Runs deleteUnusedVarFmts on each component the walk opens, then brings the book back to front.
 */
#include "book/delete_unused_book.h"

#include "apply/delete_unused.h"
#include "book/walk.h"
#include "client/state.h"

void deleteUnusedInBook() {
    BookWalk walk;
    walk.step = [](ObjectId doc) {
        deleteUnusedVarFmts(doc);
        // A zero ends the walk before close, which would overwrite the failure with 1.
        return clientState.continueFlag != 0;
    };
    walk.close = [](ObjectId book) {
        hostSetInt(0, book, HP_Code32, 1);
        clientState.settingChoice = 2;
        clientState.continueFlag = 1;
    };
    processBookComponents(walk);
}
