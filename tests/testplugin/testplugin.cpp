// A plug-in for tests only: it connects through ApiClientInit like the real one and exercises the
// host's user interface (alerts, chooser, prompt, console, stop checks) and a dialog of its own
// resources, so that the boundary, the dialog runtime and the scripted user are proven end to end.
//
// Commands (defined in the menu "test" on Initialize kind 1):
//   1 hello: a note, a console line
//   2 ask: a confirmation, then a note with the answer
//   3 files: the chooser, then a prompt, then a note with both answers
//   4 dialog: the dialog TEST_DIALOG as dialog number 7 (list, text box, radio buttons, OK/Cancel)
//   5 steps: five console steps, each after a stop check
//   6 missing: opening a resource that does not exist and one whose bytes are broken
//   7 active: the name of the active document, or the host's error number
//   8 edit: "Edited: " put in front of the active document's first paragraph
#include <cstring>
#include <string>
#include <vector>

#include "client/host/abi.h"
#include "tests/support/dialog_bytes.h"

#if defined(_WIN32)
#define TESTPLUGIN_EXPORT
#else
// Default visibility keeps ApiClientInit in the library's dynamic symbol table even when the build
// hides symbols by default.
#define TESTPLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr int32_t kMenuObjectType = 55;
constexpr int32_t kDialogResourceType = 43;
constexpr int32_t kActiveDocument = 51;
constexpr int32_t kName = 20;
constexpr int32_t kFirstPgf = 113;
constexpr int32_t kItemText = 1701;
constexpr int32_t kItemState = 1702;
constexpr int32_t kItemLabels = 1703;
// Alert kinds. The host passes the user's answer back through the last argument of alert; for
// kConfirm, 0 is read as yes.
constexpr int32_t kNote = 3;
constexpr int32_t kConfirm = 0;
// Handed to modalDialog and compared again in onDialogEvent, so that events of another dialog are
// ignored.
constexpr int kDialogNumber = 7;

// Set by ApiClientInit before the callbacks are registered. The helpers below use it without a
// null check, so none of them may run earlier.
const VsHostServices* host = nullptr;
// The dialog that runDialog has open, 0 otherwise. It is shared because the events arrive through
// onDialogEvent while modalDialog is still running, and the item helpers read it there.
VsObjectId dialog = 0;

// ---- Host access --------------------------------------------------------------------------

void note(const std::string& text) {
    int32_t answer = 0;
    host->alert(host, text.c_str(), kNote, &answer);
}

void console(const std::string& text) {
    host->consolePrint(host, text.c_str());
}

// Takes over a string the host handed out: the text is copied before the release, and s must not
// be used afterwards. A null pointer gives an empty string.
std::string takeString(char* s) {
    std::string out = s ? s : "";
    host->releaseString(host, s);
    return out;
}

// Turns an item number into the object id that the property calls need. A failed lookup gives 0,
// which the callers pass on unchecked.
VsObjectId item(int index) {
    VsObjectId id = 0;
    if (host->dialogItem(host, dialog, index, &id) != 0) return 0;
    return id;
}

// The status is not looked at; -2 is the answer if the host writes no state.
int itemState(int index) {
    int32_t state = -2;
    host->getInt(host, dialog, item(index), kItemState, &state);
    return state;
}

std::string itemText(int index) {
    char* s = nullptr;
    if (host->getString(host, dialog, item(index), kItemText, &s) != 0) return "?";
    return takeString(s);
}

// Copies the labels so that the host's list can be released at once. A failed call or a null list
// gives no labels, and a null entry becomes an empty string, which keeps the indexes in step with
// the list's entries.
std::vector<std::string> itemLabels(int index) {
    VsStringList* list = nullptr;
    std::vector<std::string> out;
    if (host->getStrings(host, dialog, item(index), kItemLabels, &list) != 0 || !list) return out;
    for (uint32_t i = 0; i < list->len; ++i) out.push_back(list->val[i] ? list->val[i] : "");
    host->releaseStringList(host, list);
    return out;
}

// ---- The dialog's resources ---------------------------------------------------------------

testsupport::TemplateLayout dialogTemplate() {
    testsupport::TemplateLayout t;
    t.width = 160;
    t.height = 96;
    t.caption = "Test Dialog";
    // Control 100 stands last here but first in dialogDescription, so the two resources correspond
    // by control id and not by position.
    t.controls = {
        {101, 0x83, "", "", 0x50a30053, 4, 12, 70, 60},
        {102, 0x81, "", "", 0x50830080, 80, 12, 76, 12},
        {103, 0x80, "", "Small", 0x50020009, 80, 32, 40, 10},
        {104, 0x80, "", "Large", 0x50010009, 80, 44, 40, 10},
        {105, 0x80, "", "OK", 0x50030001, 30, 78, 36, 12},
        {106, 0x80, "", "Cancel", 0x50030000, 90, 78, 36, 12},
        {107, 0x82, "", "Colour", 0x5002000c, 4, 2, 40, 8},
        {100, 0x82, "", "", 0x5802000c, 0, 0, 0, 0},
    };
    return t;
}

// Must agree with dialogTemplate on the control ids and with the item numbers used in runDialog
// and dialogEvent.
testsupport::DescriptionLayout dialogDescription() {
    testsupport::DescriptionLayout d;
    d.defaultItem = 5;
    d.cancelItem = 6;
    d.thirdValue = 5;
    d.scrollListItem = 1;
    d.hiddenItem = 0;
    // The position gives the item number: 0 is control 100, 1 the list, 2 the text box, 3 and 4
    // the radio buttons, 5 OK, 6 Cancel and 7 the label. Item 3 starts with state 1, so "Small" is
    // the button chosen at first.
    d.items = {
        {100, 4, 0, 0, "-1"},   {101, 8, 0, -1, "-1"},  {102, 9, 0, -1, "clnthelp:edit box"},
        {103, 10, 1, -1, "-1"}, {104, 10, 0, -1, "-1"}, {105, 2, 0, 0, "-1"},
        {106, 2, 0, 0, "-1"},   {107, 4, 0, 0, "-1"},
    };
    return d;
}

// Built on first use and kept until the program ends, because onGetResource hands out a bare
// pointer into the vector.
const std::vector<uint8_t>& templateBytes() {
    static const std::vector<uint8_t> bytes = testsupport::dialogTemplateBytes(dialogTemplate());
    return bytes;
}

const std::vector<uint8_t>& descriptionBytes() {
    static const std::vector<uint8_t> bytes =
        testsupport::itemDescriptionBytes(dialogDescription());
    return bytes;
}

// The same dialog cut short in the middle of its third control.
const std::vector<uint8_t>& brokenTemplateBytes() {
    // Header, caption and font take 76 bytes, so 90 bytes end just before the first control's
    // height. The header still announces eight controls, and a reader that follows the count runs
    // out of data.
    static const std::vector<uint8_t> bytes(templateBytes().begin(), templateBytes().begin() + 90);
    return bytes;
}

// ---- Commands -----------------------------------------------------------------------------

void hello() {
    note("Hello from the test plug-in.");
    console("hello, console");
}

// The answer starts at 1, so a host that writes nothing counts as a no.
void ask() {
    int32_t answer = 1;
    host->alert(host, "Go on?", kConfirm, &answer);
    note(answer == 0 ? "You said yes." : "You said no.");
}

// Both answers start as cancelled, and a string is taken over only when its answer is 0. The
// prompt is shown even after a cancelled chooser.
void files() {
    char* path = nullptr;
    int32_t answer = 1;
    host->chooseFile(host, "Pick a file", "", "*.hdoc", 0, "", &path, &answer);
    std::string chosen = answer == 0 ? takeString(path) : "(cancelled)";
    char* text = nullptr;
    answer = 1;
    host->promptString(host, "Your name?", "nobody", &text, &answer);
    std::string name = answer == 0 ? takeString(text) : "(cancelled)";
    note("File: " + chosen + "; name: " + name);
}

// Opens the dialog, fills it, runs it and reads the items back before closing, since the item
// helpers need the open dialog. The final note appears whichever button ended the dialog.
void runDialog() {
    dialog = 0;
    if (host->openResource(host, kDialogResourceType, "TEST_DIALOG", &dialog) != 0 || !dialog) {
        note("The dialog did not open.");
        return;
    }
    const char* colours[] = {"Red", "Green", "Blue"};
    VsStringList labels{3, const_cast<char**>(colours)};
    // The labels go in before the state, so that entry 0 exists when it is selected. The text box
    // gets the same word as that entry, as dialogEvent would set it.
    host->setStrings(host, dialog, item(1), kItemLabels, &labels);
    host->setInt(host, dialog, item(1), kItemState, 0);
    host->setString(host, dialog, item(2), kItemText, "Red");
    host->modalDialog(host, kDialogNumber, dialog);
    std::string size = itemState(3) == 1 ? "small" : itemState(4) == 1 ? "large" : "none";
    note("After the dialog: text " + itemText(2) + ", size " + size + ", entry " +
         std::to_string(itemState(1)));
    // A dialog is always closed: a close the host did not carry out is asked for once more.
    if (host->close(host, dialog, 1) != 0) host->close(host, dialog, 1);
    dialog = 0;
}

// Keeps the text box in step with the list and reports the two buttons. The parameter hides the
// function item, hence the ::item below.
void dialogEvent(int item) {
    if (item == 1) {
        int chosen = itemState(1);
        auto labels = itemLabels(1);
        // The state is an index into the labels, so entry 2 puts "Blue" into the text box. The
        // range check covers a negative state as well as an empty label list after a failed read.
        if (chosen >= 0 && chosen < static_cast<int>(labels.size()))
            host->setString(host, dialog, ::item(2), kItemText, labels[chosen].c_str());
    } else if (item == 5) {
        note("OK pressed with " + itemText(2) + ".");
    } else if (item == 6) {
        console("cancelled");
    }
}

// The check comes before the step's output: a stop first reported at the third check leaves "step
// 1" and "step 2", then "stopped before step 3".
void steps() {
    for (int i = 1; i <= 5; ++i) {
        int32_t stop = 0;
        host->userCancelled(host, &stop);
        if (stop) {
            console("stopped before step " + std::to_string(i));
            return;
        }
        console("step " + std::to_string(i));
    }
}

// NO_SUCH_DIALOG fails because onGetResource has no bytes for it, BROKEN_DIALOG because its
// template ends early. The id is reset in between so that the second note can't show a value left
// by the first call.
void missing() {
    VsObjectId id = 0;
    int32_t status = host->openResource(host, kDialogResourceType, "NO_SUCH_DIALOG", &id);
    note("Missing dialog: status " + std::to_string(status) + ", id " + std::to_string(id));
    id = 0;
    status = host->openResource(host, kDialogResourceType, "BROKEN_DIALOG", &id);
    note("Broken dialog: status " + std::to_string(status) + ", id " + std::to_string(id));
}

// An error status and a zero id are told apart, so the note shows whether the host refused the
// question or answered that nothing is open.
void active() {
    VsObjectId doc = 0;
    int32_t status = host->getId(host, 0, 0, kActiveDocument, &doc);
    if (status != 0) return note("No active document: error " + std::to_string(status));
    if (!doc) return note("No active document.");
    char* name = nullptr;
    status = host->getString(host, doc, doc, kName, &name);
    if (status != 0) return note("No name: error " + std::to_string(status));
    note("Active document: " + takeString(name));
}

// Inserts at offset 0 of the first paragraph, which leaves the existing text behind the new words.
// The note shows the status and the location the host gave back.
void edit() {
    VsObjectId doc = 0, pgf = 0;
    if (host->getId(host, 0, 0, kActiveDocument, &doc) != 0 || !doc)
        return note("No active document.");
    if (host->getId(host, doc, doc, kFirstPgf, &pgf) != 0 || !pgf) return note("No paragraph.");
    VsTextLoc at{pgf, 0}, after{0, 0};
    int32_t status = host->addText(host, doc, &at, "Edited: ", &after);
    note("Edited: status " + std::to_string(status) + ", now at offset " +
         std::to_string(after.offset));
}

// ---- Callbacks ------------------------------------------------------------------------------

int32_t VS_CALL onInitialize(int32_t kind) {
    // The callbacks are called through a C table, so exceptions are stopped here and in the other
    // callbacks that run commands or handle events.
    try {
        if (kind != 1) return 0;
        VsObjectId bar = 0, menu = 0, command = 0;
        host->getNamedObject(host, 0, kMenuObjectType, "!HostMainMenu", &bar);
        host->defineMenu(host, bar, "test", "test", &menu);
        // The order fixes the command numbers: names[0] becomes command 1, "dialog" at index 3
        // becomes command 4. It must match the cases in onCommand and the count in the loop.
        const char* names[] = {"hello", "ask",     "files",  "dialog",
                               "steps", "missing", "active", "edit"};
        for (int i = 0; i < 8; ++i)
            host->defineCommand(host, i + 1, menu, names[i], names[i], "", &command);
    } catch (...) {
    }
    return 0;
}

int32_t VS_CALL onQuit() {
    return 0;
}

// Unknown numbers are ignored, and the result is 0 even when a command throws.
int32_t VS_CALL onCommand(int32_t number) {
    try {
        switch (number) {
            case 1:
                hello();
                break;
            case 2:
                ask();
                break;
            case 3:
                files();
                break;
            case 4:
                runDialog();
                break;
            case 5:
                steps();
                break;
            case 6:
                missing();
                break;
            case 7:
                active();
                break;
            case 8:
                edit();
                break;
            default:
                break;
        }
    } catch (...) {
    }
    return 0;
}

int32_t VS_CALL onMessage(int32_t, int32_t, int32_t) {
    return 0;
}

int32_t VS_CALL onDialogEvent(int32_t dialogNumber, int32_t item, int32_t) {
    try {
        if (dialogNumber == kDialogNumber) dialogEvent(item);
    } catch (...) {
    }
    return 0;
}

int32_t VS_CALL onNotify(int32_t, VsObjectId, const char*, int32_t) {
    return 0;
}

// Supplies the bytes when the host asks for a resource. Returning 1 means there is none, and out
// is then left as it was.
int32_t VS_CALL onGetResource(int32_t type, const char* name, VsResource* out) {
    if (!name || !out) return 1;
    const std::vector<uint8_t>* bytes = nullptr;
    bool known = std::strcmp(name, "TEST_DIALOG") == 0;
    bool broken = std::strcmp(name, "BROKEN_DIALOG") == 0;
    // One dialog name covers two resources, type 5 for the template and type 500 for the
    // description. The broken dialog gets the intact description, so only its template can make it
    // fail.
    if (type == 5 && known) bytes = &templateBytes();
    if (type == 5 && broken) bytes = &brokenTemplateBytes();
    if (type == 500 && (known || broken)) bytes = &descriptionBytes();
    if (!bytes) return 1;
    out->data = bytes->data();
    out->size = static_cast<uint32_t>(bytes->size());
    return 0;
}

// Filled by position, so the entries must stay in the order in which VsClientCallbacks declares
// them. The object has static storage, and the pointer given to registerClient stays valid while
// the plug-in is loaded.
const VsClientCallbacks callbacks = {
    VS_CLIENT_CALLBACKS_VERSION,
    sizeof(VsClientCallbacks),
    onInitialize,
    onQuit,
    onCommand,
    onMessage,
    onDialogEvent,
    onNotify,
    onGetResource,
};

}  // namespace

// Called by the host to connect the plug-in. It returns 0 once the callbacks are registered and -1
// on any refusal.
extern "C" TESTPLUGIN_EXPORT int32_t VS_EXPORT_CALL ApiClientInit(void*, const VsHost* hostIn,
                                                                  int32_t protocol, void*) {
    if (protocol != VS_PROTOCOL_VERSION) return -1;
    // The table is checked before its members are read; the short circuit keeps getInterface
    // untouched when the check fails.
    if (!VS_TABLE_USABLE(hostIn, 1, VS_HOST_SIZE_1) || !hostIn->getInterface) return -1;
    auto* services =
        static_cast<const VsHostServices*>(hostIn->getInterface(hostIn, VS_HOST_SERVICES_ID));
    if (!VS_TABLE_USABLE(services, 1, VS_HOST_SERVICES_SIZE_1)) return -1;
    // Stored before registerClient, so that a callback made during registration already finds the
    // services.
    host = services;
    return hostIn->registerClient(hostIn, &callbacks) == 0 ? 0 : -1;
}
