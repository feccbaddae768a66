// The stand-in host: owns the open documents and books, the user, the connection to the plug-in
// and the table of host services the plug-in calls. One Host per process run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/host/abi.h"
#include "hostsim/io/odf/odf.h"
#include "hostsim/ui/user.h"

namespace hostsim {

class Model;

// Exit status of the process when the plug-in exceeds the call bound (it cannot be returned from).
inline constexpr int kCallBoundExitStatus = 3;

// The default call bound grows with what the files opened in the run hold, so that no command
// that is not looping meets it on documents and books of any size: kCallBoundBase calls, plus
// kCallBoundPerObject for each object the files brought (paragraphs, variables, formats, table
// cells, a book's components, ...), plus kCallBoundPerObject for each file times the objects of
// the largest file (a command that walks one document, a list say, for every other).
inline constexpr uint64_t kCallBoundBase = 20000000;
inline constexpr uint64_t kCallBoundPerObject = 16;

// A set of addresses (the blocks handed to the plug-in): open addressing in one table, so that
// entering and erasing a block allocates nothing, as a set of nodes would on every host call
// that answers a string or a list.
class BlockSet {
  public:
    // Entering a null address or one that is in the set changes nothing.
    void insert(void* block);
    // False when the block is not in the set.
    bool erase(void* block);
    bool contains(void* block) const;
    size_t size() const { return used_; }
    template <class F>
    void forEach(F f) const {
        for (void* block : slots_)
            if (block) f(block);
    }

  private:
    size_t home(const void* block) const;
    // The slot that holds the block, or the empty slot where its probe ends.
    size_t slotOf(const void* block) const;
    void grow();
    std::vector<void*> slots_;  // a power of two long (or empty), at most half full
    size_t used_ = 0;
};

// One open document or book, as the program lists them.
struct OpenFile {
    VsObjectId id = 0;
    bool isBook = false;
    std::string path;  // empty for a new custom document that was never saved
    bool changed = false;
};

class Host {
  public:
    explicit Host(User& user);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- Files ----
    // Opens a .hdoc or .hbook (or .odt, .fodt, .odm) as the user would: it becomes the active
    // document (or book). An already open file answers its id. 0 on failure, *error = one line
    // naming file and position.
    VsObjectId open(const std::string& path, std::string* error);
    // Saves atomically (temporary file in the same folder, then rename). An empty path means the
    // document's own path. Saving to the own path clears the changed flag; a copy written to
    // another path leaves it as it was. Never throws: whatever goes wrong is answered as false
    // with *error.
    bool save(VsObjectId doc, const std::string& path, std::string* error);
    // The bytes a save to target would write, in the form its extension names, checked as a save
    // checks them; false with *error as a save's. Nothing is written, the changed flag stays.
    bool bytesToSave(VsObjectId doc, const std::string& target, std::string* bytes,
                     std::string* error);
    // A variable format's definition changed: the texts of the document's notes that show its
    // fields follow (an OpenDocument file's notes; see odf::followNoteFields).
    void fieldValueChanged(VsObjectId doc, VsObjectId varFmt);
    // A new document without a path that was just saved to path takes it as its own: its path
    // and name from now on, and it is no longer changed (the file holds it).
    void adoptPath(VsObjectId doc, const std::string& path);
    // How the user knows an open file: its path, or for a new document its name with the title
    // of its first table ("Untitled1 (Variable list)").
    std::string displayName(VsObjectId docOrBook) const;
    // Readable dump of a document (runs with their colours, variables, anchors, tables, formats)
    // or of a book (its components).
    std::string show(VsObjectId docOrBook) const;
    // Brings a document or book to the front.
    void activate(VsObjectId docOrBook);
    VsObjectId activeDocument() const;
    VsObjectId activeBook() const;
    std::vector<OpenFile> openFiles() const;             // in open order
    VsObjectId findOpen(const std::string& path) const;  // 0 when not open

    // ---- Text selection ----
    bool select(VsObjectId doc, const VsTextRange& range, std::string* error);
    // The range of characters [from, to) of the paragraph with this index in search order (the
    // main text in order, table titles and cells at their anchor). 0-based.
    bool selectInParagraph(VsObjectId doc, int paragraphIndex, int from, int to,
                           std::string* error);
    // The n-th (1-based) plain-text occurrence of text in search order.
    bool selectOccurrence(VsObjectId doc, const std::string& text, int n, std::string* error);
    // The same resolutions without selecting; answer false with *error when not found.
    bool paragraphRange(VsObjectId doc, int paragraphIndex, int from, int to, VsTextRange* out,
                        std::string* error) const;
    bool occurrenceRange(VsObjectId doc, const std::string& text, int n, VsTextRange* out,
                         std::string* error) const;

    // ---- The plug-in ----
    // A host that offers no service interface (getInterface answers NULL). Default: offered.
    void offerServices(bool offer);
    bool servicesOffered() const { return offerServices_; }
    // Takes the main menu bar ("!HostMainMenu") away, as in a host that has none.
    void removeMainMenu();
    // Loads the plug-in and calls ApiClientInit(module, host, VS_PROTOCOL_VERSION, NULL).
    bool loadClient(const std::string& path, std::string* error);
    int32_t clientInitResult() const;
    bool clientConnected() const;  // the plug-in registered its callbacks
    // The callbacks; each does nothing when the plug-in registered none.
    void initialize(int kind);
    void command(int number);
    void quit();
    // "menu/command (number)" lines of what the plug-in defined, in definition order.
    std::vector<std::string> menuCommands() const;
    // The plug-in's own file path (GetResource type 0); empty when it answers none.
    std::string clientPath() const;

    // ---- Fault injection and bounds ----
    // The k-th (1-based) counted service call fails; release calls are never counted.
    void failCall(uint64_t k);
    // Every counted call from the k-th on fails.
    void failFrom(uint64_t k);
    uint64_t callCount() const;
    // More than n counted calls: the host reports to stderr and ends the process with
    // kCallBoundExitStatus. 0 = no bound.
    void setCallBound(uint64_t n);
    // The default bound instead: kCallBoundBase and what the files opened so far, and those opened
    // from now on, hold (see kCallBoundPerObject).
    void useScaledCallBound();
    // The bound now in force; 0 = none.
    uint64_t callBound() const { return callBound_; }
    // The error number a failing call answers (default -1, a host that cannot be reached).
    void setFailureError(int32_t error);
    int32_t failureError() const { return failureError_; }

    // Every call into the plug-in (ApiClientInit and the callbacks) is counted on the way in and
    // on the way back, so that a run can show that each one came back to the host.
    struct CallbackCounts {
        uint64_t entered = 0;
        uint64_t returned = 0;
        uint64_t failed = 0;  // Initialize, Quit, Command, DialogEvent answering non-zero
    };
    const CallbackCounts& callbackCounts() const { return callbackCounts_; }
    // Calls into the plug-in through f (which answers the plug-in's status) and counts the call;
    // mustSucceed: a non-zero answer counts as failed.
    template <class F>
    int32_t callIntoClient(bool mustSucceed, F&& f) const {
        ++callbackCounts_.entered;
        int32_t status = f();
        ++callbackCounts_.returned;
        if (mustSucceed && status != 0) ++callbackCounts_.failed;
        return status;
    }

    const VsHostServices* services() const;
    const VsHost* host() const;

    // ---- Inside the host ----
    User& user() { return user_; }
    Model& model() { return *model_; }
    const Model& model() const { return *model_; }
    // Registers callbacks directly (what ApiClientInit does through VsHost::registerClient, which
    // first refuses a table that is too old or too short).
    void registerCallbacks(const VsClientCallbacks* callbacks);
    const VsClientCallbacks* callbacks() const { return callbacks_; }
    // Counts a service call; false when this call is to fail by fault injection. Inline: every
    // host call passes here.
    bool admitCall() {
        ++calls_;
        if (callBound_ && calls_ > callBound_) stopAtCallBound();
        if (failAt_ && calls_ == failAt_) return false;
        return !(failFrom_ && calls_ >= failFrom_);
    }
    // Memory handed to the plug-in, released only through the release calls.
    void* track(void* block);
    bool untrack(void* block);
    size_t trackedBlocks() const { return owned_.size(); }
    // Why the last open, save or dialog resource failed (for the program's messages).
    const std::string& lastError() const { return lastError_; }
    void setLastError(const std::string& e) { lastError_ = e; }
    // Dialogs that are running modally; closing one of them waits until its run ends.
    std::vector<VsObjectId> modalDialogs;
    std::vector<VsObjectId> closedWhileModal;
    // The plug-in opened this path as doc: tells the user when it is a component of an open
    // book. A book walk that goes on to the next component lets the one before go (below).
    void reportComponent(const std::string& path, VsObjectId doc);
    // A chapter that a book walk opened, left unchanged and went past costs little: its objects
    // and trees go, and only what reading it again needs stays (its file's bytes as they were
    // read, and the ids its objects had). Whatever addresses it reads it back first, into the
    // same ids, so that the plug-in, the transcript and a save see it as it was. Every service
    // that takes a document or an object of one asks here; so do show, save and the selections.
    void ensureLoaded(VsObjectId id) const {
        if (!letGo_.empty() && id) readBack(id);
    }
    // A chapter the walk changed goes too, once written into the bytes its save to its own file
    // would write: its save writes them (or reads it back first, for another form), and reading
    // it back reads them. Before it goes, the host hands those bytes here, with the model still
    // there (the run's check that a save opens again as it was).
    std::function<void(VsObjectId doc, const std::string& target, const std::string& bytes)>
        beforeChangedGo;
    // Documents let go and not read back since (for tests and figures).
    size_t documentsLetGo() const { return letGo_.size(); }
    // Keeps every chapter loaded (the host as it was before chapters were let go: for tests
    // that compare the two).
    void keepChaptersLoaded(bool keep) { keepChapters_ = keep; }
    // Dialogs the plug-in opened (openResource) and has not closed yet.
    std::unordered_set<VsObjectId> openDialogs;
    // Opens as hostOpen does; *status receives the open status bits (47, 50, ...).
    VsObjectId openFile(const std::string& path, std::vector<int>* status, std::string* error);

  private:
    [[noreturn]] void stopAtCallBound() const;
    // Whether a book's master document is to take declarations from its open chapters (apply:
    // takes them), as odf::alignMasterDeclarations tells.
    bool alignMaster(const Book& book, bool apply) const;
    bool bookChanged(const Book& book) const { return book.changed || alignMaster(book, false); }
    User& user_;
    std::unique_ptr<Model> model_;
    VsHostServices services_{};
    VsHost host_{};
    bool offerServices_ = true;
    const VsClientCallbacks* callbacks_ = nullptr;
    void* module_ = nullptr;
    int32_t clientInitResult_ = 0;
    uint64_t calls_ = 0;
    uint64_t failAt_ = 0;
    uint64_t failFrom_ = 0;
    uint64_t callBound_ = 0;
    bool scaledBound_ = false;
    // What the files opened in the run hold, for the scaled bound: their objects, how many files,
    // and the objects of the largest.
    uint64_t filesObjects_ = 0, filesOpened_ = 0, largestFile_ = 0;
    void rescaleCallBound();
    int32_t failureError_ = -1;
    mutable CallbackCounts callbackCounts_;  // counting a call changes nothing of the host
    BlockSet owned_;
    std::string lastError_;
    // What the OpenDocument files opened keep besides the model, by document or book.
    mutable std::map<VsObjectId, odf::SourcePtr> odfSources_;
    std::pair<VsObjectId, size_t> lastComponent_{0, 0};  // book and index last reported
    // What loading a file made and what reading it again needs, for the document last loaded
    // (until the next load or its report as a component) and for the component a book walk
    // opened last, which it lets go when it opens the next one.
    struct Loaded {
        VsObjectId doc = 0, first = 0, end = 0;  // the ids its load made: [first, end)
        std::string path;
        std::string bytes;  // a .hdoc's text; an .odt's package bytes are in its Source
        bool reReadable = false;
        // A walk found it let go: what it keeps is in letGo_, or in readBack_ once read back.
        bool found = false;
        // Let go changed: bytes are what a save to its own file writes (in that file's form),
        // with what its Source told of them: marked read-only, its declarations as read.
        bool written = false, readOnly = false;
        // Its file links others relatively: the bytes fit a save into its own folder only.
        bool linksFiles = false;
        std::map<std::string, std::string> readDeclarations;
        // Its objects then, in the order of its structure (see objectsInOrder), and their kinds:
        // what reading it back from bytes that list them otherwise gives the same ids again.
        std::vector<VsObjectId> objects;
        std::string kinds;
        // The names of its variable formats, paragraph and character formats and colours in the
        // order of its lists then, each name ended by a NUL: its file may list them otherwise.
        std::string order;
        // A chapter of an OpenDocument file: what it declared when it went (alignMaster).
        std::unique_ptr<odf::ChapterDeclarations> declared;
    };
    Loaded lastLoaded_, walkComponent_;
    bool keepChapters_ = false;
    // Let-go documents by id; read back on demand (from const members too: reading back is
    // what the host keeps, not a change).
    mutable std::unordered_map<VsObjectId, Loaded> letGo_;
    // Documents read back: what reading them again needs stays, for the next walk to go past.
    mutable std::unordered_map<VsObjectId, Loaded> readBack_;
    void letGo(Loaded& component);
    void readBack(VsObjectId id) const;

    // A save of a changed document let go to target, when its bytes are of target's form: true
    // with *done and *error as a save's.
    bool saveLetGo(VsObjectId doc, const std::string& path, bool* done, std::string* error);
};

}  // namespace hostsim
