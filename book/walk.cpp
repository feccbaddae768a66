#include "book/walk.h"

#include <array>
#include <string>

#include "client/messages.h"
#include "client/state.h"

namespace {

// Overwritten on top of the host's defaults, in this order.
constexpr std::array<OpenParam, 17> kBookOpenParams{{
    {5, 1},
    {24, 11},
    {20, 4},
    {23, 4},
    {28, 4},
    {22, 4},
    {25, 1},
    {19, 4},
    {35, 3},
    {36, 3},
    {15, 3},
    {14, 3},
    {2, 0},
    {32, 1},
    {17, 7},
    {21, 4},
    {40, 4},
}};

void setDisplaying(int32_t on) {
    hostSetInt(0, 0, HP_Displaying, on);
}

void noteMissingFiles(const PropertyList& returned, const std::string& path) {
    if (hostCheckStatus(returned, OPEN_StatusMissingGraphics))
        hostConsolePrint("%s contains graphic files that could not be found.\n", path);
    if (hostCheckStatus(returned, OPEN_StatusMissingTextFiles))
        hostConsolePrint("%s contains imported text files that could not be found.\n", path);
}

enum class Visit { GoOn, Stop, End };

// Opens one component and runs the step on it. End: the command ends here (message shown).
Visit visitComponent(const BookWalk& walk, const PropertyList& params, ObjectId book,
                     ObjectId component) {
    std::string path = hostGetString(book, component, HP_Name);
    PropertyList returned;
    ObjectId doc = hostOpen(path, params, returned);
    // Asked right after the open: the component just opened is still processed.
    bool stop = hostUserCancelled() != 0;
    noteMissingFiles(returned, path);
    hostReleasePropertyList(returned);
    setDisplaying(0);
    if (doc == 0) {
        showMessage(kOpenDocumentFirst);
        clientState.continueFlag = 0;
        setDisplaying(1);
        return Visit::End;
    }
    if (walk.step && !walk.step(doc)) {
        setDisplaying(1);
        return Visit::End;
    }
    setDisplaying(1);
    hostRedisplay(doc);
    return stop ? Visit::Stop : Visit::GoOn;
}

}  // namespace

PropertyList bookOpenParams() {
    return openDefaultsWith(kBookOpenParams);
}

void processBookComponents(const BookWalk& walk) {
    PropertyList params = bookOpenParams();
    ObjectId book = hostGetId(0, 0, HP_ActiveBook);
    if (book == 0) {
        showMessage("Please open a book before invoking this command.");
        clientState.continueFlag = 0;
        return;
    }
    if (walk.prepare && !walk.prepare(book)) return;
    for (ObjectId component = hostGetId(0, book, HP_FirstComponent); component != 0;
         component = hostGetId(book, component, HP_NextComponent)) {
        Visit visit = visitComponent(walk, params, book, component);
        if (visit == Visit::End) return;
        if (visit == Visit::Stop) break;
    }
    hostReleasePropertyList(params);
    if (walk.close) walk.close(book);
}
