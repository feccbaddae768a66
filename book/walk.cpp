#include "book/walk.h"

#include <array>
#include <optional>
#include <string>

#include "client/host/read_check.h"
#include "client/host/walk_bound.h"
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

void noteMissingFiles(const PropertyList& returned, const std::string& path) {
    if (hostCheckStatus(returned, OPEN_StatusMissingGraphics))
        hostConsolePrint("%s contains graphic files that could not be found.\n", path);
    if (hostCheckStatus(returned, OPEN_StatusMissingTextFiles))
        hostConsolePrint("%s contains imported text files that could not be found.\n", path);
}

enum class Visit { GoOn, Stop, End };

// Whether the user asked to stop. A check the host did not answer is asked once more: taking it
// for "go on" or for "stop" would decide for the user.
bool stopAsked() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        HostReadCheck check;
        int32_t asked = hostUserCancelled();
        if (!check.failed()) return asked != 0;
    }
    return false;
}

// Opens one component and runs the step on it. End: the command ends here (message shown).
Visit visitComponent(const BookWalk& walk, const PropertyList& params, ObjectId book,
                     ObjectId component) {
    HostReadCheck check;
    std::string path = hostGetString(book, component, HP_Name);
    // A name that cannot be read opens nothing: as a component that does not open.
    if (check.failed()) {
        showMessage(kOpenDocumentFirst);
        clientState.continueFlag = 0;
        return Visit::End;
    }
    PropertyList returned;
    ObjectId doc = hostOpen(path, params, returned);
    // Asked right after the open: the component just opened is still processed.
    bool stop = stopAsked();
    noteMissingFiles(returned, path);
    hostReleasePropertyList(returned);
    {
        DisplayingOff quiet;
        if (doc == 0) {
            showMessage(kOpenDocumentFirst);
            clientState.continueFlag = 0;
            return Visit::End;
        }
        if (walk.step && !walk.step(doc)) return Visit::End;
    }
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
    // A component that cannot be read is not the end of the book: the walk would close as done
    // with components left out.
    std::optional<ObjectId> component = hostReadId(0, book, HP_FirstComponent);
    HostWalk components;  // a walk that does not end fails as a read does
    for (; component && components.more(*component);
         component = hostReadId(book, *component, HP_NextComponent)) {
        Visit visit = visitComponent(walk, params, book, *component);
        if (visit == Visit::End) return;
        if (visit == Visit::Stop) break;
    }
    if (!component || components.stopped()) {
        showMessage(kOpenDocumentFirst);
        clientState.continueFlag = 0;
        return;
    }
    hostReleasePropertyList(params);
    if (walk.close) walk.close(book);
}
