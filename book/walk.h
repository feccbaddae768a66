// The walk over the documents of the active book that the book commands share: each component
// opened in turn, handed to the command's step with display updating off, and left open.
#pragma once

#include <functional>

#include "client/host/services.h"

// The host's default open parameters with the entries for book components overwritten.
PropertyList bookOpenParams();

struct BookWalk {
    // Runs once the book is known, before the first component; false ends the command there.
    std::function<bool(ObjectId book)> prepare;
    // The step for one opened document; false ends the command without its closing work.
    std::function<bool(ObjectId doc)> step;
    // Runs after the last component, or after the user asked to stop.
    std::function<void(ObjectId book)> close;
};

// Walks the active book. No book: "Please open a book before invoking this command." and
// continueFlag 0. A component that does not open: "Please open a document before invoking this
// command.", continueFlag 0, the closing work skipped. Display updating is on again on every way
// out.
void processBookComponents(const BookWalk& walk);
