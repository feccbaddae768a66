/*
 * Runs markColours on each component the walk opens, then brings the book back to front.
 */
#include "book/mark_book.h"

#include "authoring/colour_marks.h"
#include "book/walk.h"

void markBookColours() {
    BookWalk walk;
    walk.step = [](ObjectId doc) {
        markColours(doc);
        return true;
    };
    walk.close = [](ObjectId book) { hostSetInt(0, book, HP_Code32, 1); };
    processBookComponents(walk);
}
