#include "hostsim/host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "hostsim/io/files.h"
#include "hostsim/io/system_path.h"
#include "hostsim/model/model.h"
#include "hostsim/services/services.h"
#include "hostsim/ui/transcript.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostsim {
namespace {

// A plain function in a C table has no object of its own, so the Host is recovered from ctx. An
// unknown id and withheld services both answer null.
const void* VS_CALL getInterface(const VsHost* self, const char* id) {
    if (!self || !id) return nullptr;
    auto* h = static_cast<Host*>(self->ctx);
    if (std::string(id) != VS_HOST_SERVICES_ID || !h->servicesOffered()) return nullptr;
    return h->services();
}

// A callbacks table older than version 1 or too short for its members is refused: the host
// would call past its end.
int32_t VS_CALL registerClient(const VsHost* self, const VsClientCallbacks* callbacks) {
    if (!self || !self->ctx) return -43;
    if (!VS_TABLE_USABLE(callbacks, 1, VS_CLIENT_CALLBACKS_SIZE_1)) return -43;
    static_cast<Host*>(self->ctx)->registerCallbacks(callbacks);
    return 0;
}

std::string canonical(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(systemPath(path), ec);
    return ec ? path : utf8Path(p);
}

}  // namespace

#if !HOSTSIM_ODF
// Without OpenDocument support no Source is ever made.
void odf::SourceDeleter::operator()(Source*) const {}
#endif

Host::Host(User& user) : user_(user), model_(std::make_unique<Model>()) {
    svc::fillServiceTable(&services_, this);
    host_.version = VS_HOST_VERSION;
    host_.size = sizeof(VsHost);
    // Both tables lead back to this object, so a Host must stay at its address while the plug-in
    // can call it.
    host_.ctx = this;
    host_.getInterface = getInterface;
    host_.registerClient = registerClient;
}

Host::~Host() {
    // Blocks passed to track must therefore come from malloc or its relatives.
    owned_.forEach([](void* p) { std::free(p); });
}

VsObjectId Host::openFile(const std::string& path, std::vector<int>* status, std::string* error) {
    lastLoaded_ = Loaded{};
    if (VsObjectId id = findOpen(path)) {
        model_->bringToFront(id);
        return id;
    }
    odf::SourcePtr source;
    VsObjectId firstId = model_->peekNextId();
    std::string text;
    VsObjectId id = 0;
    bool hdoc = std::filesystem::path(path).extension() == ".hdoc";
    if (hdoc) {
        // Read here, so that the text can stay for reading the document again.
        if (readRegularFile(path, LoadOptions{}.fileBytes, &text, error))
            id = loadDocumentText(*model_, text, path, error);
    } else {
        id = odf::loadAnyFile(*model_, path, &source, error);
    }
    bool reReadable = hdoc;
#if HOSTSIM_ODF
    reReadable = reReadable || (source && !odf::packageBytes(*source).empty());
#endif
    if (id && source) odfSources_[id] = std::move(source);
    if (!id) {
        user_.openFailed(path, error ? *error : std::string());
        return 0;
    }
    lastLoaded_ = Loaded{};
    lastLoaded_.doc = id;
    lastLoaded_.first = firstId;
    lastLoaded_.end = model_->peekNextId();
    lastLoaded_.path = path;
    lastLoaded_.bytes = std::move(text);
    lastLoaded_.reReadable = reReadable;
    // Ids are handed out in load order: the file's objects are those made since.
    uint64_t objects = model_->peekNextId() - firstId;
    filesObjects_ += objects;
    ++filesOpened_;
    largestFile_ = std::max(largestFile_, objects);
    rescaleCallBound();
    model_->setOpenKey(id, canonical(path));
    if (Document* d = model_->doc(id)) {
        for (const FileRef& f : d->files) {
            if (!referencedFileMissing(*d, f)) continue;
            status->push_back(f.kind == "graphic" ? svc::kStatusMissingGraphics
                                                  : svc::kStatusMissingText);
        }
    }
    model_->openOrder.push_back(id);
    model_->bringToFront(id);
    return id;
}

namespace {

// Test hook: with HOSTSIM_COMPONENT_PAUSE=K:FILE the host, right after telling the user that the
// K-th component of a book is open, creates FILE and waits until it is gone (a minute at most),
// so that a test can press Ctrl-C while a book command is at a known component.
void pauseAtComponentForTest(int index) {
    const char* hook = std::getenv("HOSTSIM_COMPONENT_PAUSE");
    if (!hook || !*hook) return;
    std::string text = hook;
    size_t colon = text.find(':');
    // K is compared as text, so "03" does not match component 3. Only the first colon divides, so
    // FILE may contain colons itself.
    if (colon == std::string::npos || text.substr(0, colon) != std::to_string(index)) return;
    std::string marker = text.substr(colon + 1);
    if (std::FILE* f = std::fopen(marker.c_str(), "w")) std::fclose(f);
    std::error_code ec;
    // 6000 rounds of 10 ms make the minute. If the marker could not be created, the loop ends at
    // once; passing ec keeps exists from throwing.
    for (int i = 0; i < 6000 && std::filesystem::exists(marker, ec); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

namespace {

// The form a save to path writes: 0 a .hdoc, 1 a flat OpenDocument file, 2 a package.
int formOf(const std::string& path) {
#if HOSTSIM_ODF
    if (odf::isOdfPath(path)) return path.size() >= 5 && path.compare(path.size() - 5, 5, ".fodt") == 0 ? 1 : 2;
#else
    (void)path;
#endif
    return 0;
}

template <class T>
const std::string* nameOf(const Model& m, VsObjectId id, Kind kind) {
    const T* o = m.get<T>(id, kind);
    return o ? &o->name : nullptr;
}

// The named lists of a document, with the name of an object of each.
template <class F>
void forNamedLists(Document& d, F f) {
    f(d.varFmts, [](const Model& m, VsObjectId id) { return nameOf<VarFmt>(m, id, Kind::VarFmt); });
    f(d.pgfFmts, [](const Model& m, VsObjectId id) { return nameOf<Format>(m, id, Kind::PgfFmt); });
    f(d.charFmts, [](const Model& m, VsObjectId id) { return nameOf<Format>(m, id, Kind::CharFmt); });
    f(d.colors, [](const Model& m, VsObjectId id) { return nameOf<Color>(m, id, Kind::Color); });
}

std::string namedOrder(Model& m, VsObjectId doc) {
    std::string out;
    Document* d = m.doc(doc);
    if (!d) return out;
    forNamedLists(*d, [&](const IdList& list, auto name) {
        for (VsObjectId id : list)
            if (const std::string* n = name(m, id)) out.append(*n).push_back('\0');
        out.push_back('\1');  // the end of a list
    });
    return out;
}

// Puts the named lists of the document in the order namedOrder gave (what it does not name
// after, as they are).
void restoreNamedOrder(Model& m, VsObjectId doc, const std::string& order) {
    Document* d = m.doc(doc);
    if (!d) return;
    size_t at = 0;
    forNamedLists(*d, [&](IdList& list, auto name) {
        std::unordered_map<std::string, VsObjectId> byName;
        std::vector<VsObjectId> was(list.begin(), list.end());
        for (VsObjectId id : was)
            if (const std::string* n = name(m, id)) byName.emplace(*n, id);
        std::vector<VsObjectId> now;
        std::unordered_set<VsObjectId> placed;
        while (at < order.size() && order[at] != '\1') {
            size_t nul = order.find('\0', at);
            if (nul == std::string::npos) nul = order.size();
            auto it = byName.find(order.substr(at, nul - at));
            if (it != byName.end() && placed.insert(it->second).second) now.push_back(it->second);
            at = nul + 1;
        }
        ++at;
        for (VsObjectId id : was)
            if (!placed.count(id)) now.push_back(id);
        if (now != was) list = IdList(now);
    });
}

// The objects of a document in the order of its structure, which its bytes give whatever ids
// they were made with: the document, its colours and formats in their lists' order, the
// paragraphs of its main text and of its other texts in order, each followed by what is
// anchored there (a table with its title, rows, cells and their paragraphs), then what only
// its lists hold. *kinds: each one's kind.
std::vector<VsObjectId> objectsInOrder(const Model& m, VsObjectId doc, std::string* kinds) {
    std::vector<VsObjectId> out;
    kinds->clear();
    const Document* d = m.doc(doc);
    if (!d) return out;
    std::unordered_set<VsObjectId> seen;
    auto add = [&](VsObjectId id) {
        const Object* o = id ? m.find(id) : nullptr;
        if (!o || !seen.insert(id).second) return false;
        out.push_back(id);
        kinds->push_back(static_cast<char>(o->kind));
        return true;
    };
    add(doc);
    for (const IdList* l : {&d->colors, &d->pgfFmts, &d->charFmts, &d->varFmts})
        for (VsObjectId id : *l) add(id);
    std::function<void(VsObjectId)> paragraph, anchored;
    paragraph = [&](VsObjectId pid) {
        if (!add(pid)) return;
        if (const Paragraph* p = m.pgf(pid))
            for (const Pos& ps : p->pos)
                if (ps.anchor) anchored(ps.anchor);
    };
    anchored = [&](VsObjectId a) {
        if (!add(a)) return;
        const Table* t = m.get<Table>(a, Kind::Table);
        if (!t) return;
        paragraph(t->title);
        for (VsObjectId r : t->rows) {
            add(r);
            if (const Row* row = m.get<Row>(r, Kind::Row))
                for (VsObjectId c : row->cells) {
                    add(c);
                    if (const Cell* cell = m.get<Cell>(c, Kind::Cell))
                        for (VsObjectId pid : cell->pgfs) paragraph(pid);
                }
        }
    };
    for (VsObjectId pid : d->body) paragraph(pid);
    for (VsObjectId pid : d->outside) paragraph(pid);
    for (const IdList* l : {&d->vars, &d->tables, &d->ranged})
        for (VsObjectId id : *l) anchored(id);
    return out;
}

}  // namespace

void Host::letGo(Loaded& component) {
    Loaded going = std::move(component);
    component = Loaded{};
    if (going.found) {
        // Let go before the walk came to it: it goes again if the walk read it back.
        auto back = readBack_.find(going.doc);
        if (back == readBack_.end()) return;
        going = std::move(back->second);
        readBack_.erase(back);
    }
    Document* d = model_->doc(going.doc);
    // Only what the walk itself loaded: a document open before keeps whatever the plug-in may
    // hold of it.
    if (!d || going.doc == model_->activeDocument() || keepChapters_) return;
    bool changed = d->changed || d->revision != 0;
    if (!changed && !going.reReadable) return;
#if HOSTSIM_ODF
    auto source = odfSources_.find(going.doc);
    const odf::Source* src = source == odfSources_.end() ? nullptr : source->second.get();
    // What it declares, for a master document's save: a changed chapter's for any master that
    // links it, an unchanged one's when the book walked is a master (another master linking an
    // unchanged chapter let go finds it not open).
    bool walkingMaster = odfSources_.count(lastComponent_.first) && model_->book(lastComponent_.first);
    if (src && (changed || walkingMaster))
        going.declared = std::make_unique<odf::ChapterDeclarations>(
            odf::chapterDeclarations(*model_, going.doc, *src));
#endif
    if (changed) {
        // A changed one is written into what its save is to write, now, while it is at hand;
        // one that cannot be (its save will tell why) or has no file of its own stays.
        if (d->path.empty()) return;
        std::string bytes, error;
        if (!bytesToSave(going.doc, d->path, &bytes, &error)) return;
        if (beforeChangedGo) beforeChangedGo(going.doc, d->path, bytes);
        going.bytes = std::move(bytes);
        going.written = true;
#if HOSTSIM_ODF
        going.readOnly = odf::markedReadOnly(src);
        going.linksFiles = odf::linksFilesRelatively(src);
        if (src) going.readDeclarations = odf::declarationsAsRead(*src);
#endif
        going.objects = objectsInOrder(*model_, going.doc, &going.kinds);
        going.order = namedOrder(*model_, going.doc);
    } else {
#if HOSTSIM_ODF
        if (src) {
            going.bytes = odf::packageBytes(*src);
            if (going.bytes.empty()) return;
        }
#endif
    }
    if (!model_->dropContent(going.doc, going.first, going.end, changed)) return;
#if HOSTSIM_ODF
    if (source != odfSources_.end()) odfSources_.erase(source);
#endif
    going.bytes.shrink_to_fit();
    letGo_[going.doc] = std::move(going);
}

void Host::readBack(VsObjectId id) const {
    auto it = letGo_.find(id);
    if (it == letGo_.end()) return;
    Loaded going = std::move(it->second);
    letGo_.erase(it);
    if (!model_->doc(going.doc)) return;  // closed since
    odf::SourcePtr source;
    std::string error;
    bool hdoc = going.written ? formOf(going.path) == 0
                              : std::filesystem::path(going.path).extension() == ".hdoc";
    auto read = [&](Model& into, odf::SourcePtr* kept) -> VsObjectId {
        kept->reset();
        if (hdoc) return loadDocumentText(into, going.bytes, going.path, &error);
#if HOSTSIM_ODF
        return odf::loadBytes(into, going.bytes, going.path, kept, &error);
#else
        return 0;
#endif
    };
    // What a changed document's file lists in another order than its lists had it, they have
    // again.
    auto load = [&]() -> VsObjectId {
        VsObjectId made = read(*model_, &source);
        if (made && going.written) restoreNamedOrder(*model_, made, going.order);
        return made;
    };
    auto sameObjects = [&] {
        std::string kinds;
        return objectsInOrder(*model_, going.doc, &kinds) == going.objects && kinds == going.kinds;
    };
    bool back = false;
    if (!going.written) {
        back = model_->reloadContent(going.doc, going.first, going.end, load);
    } else {
        // The bytes of a changed document give its objects the ids they had where they make
        // them in the same order: then it is read back as an unchanged one is.
        bool inRange = std::all_of(going.objects.begin(), going.objects.end(), [&](VsObjectId o) {
            return o >= going.first && o < going.end;
        });
        if (inRange && model_->reloadContent(going.doc, going.first, going.end, load)) {
            back = sameObjects();
            if (!back) model_->dropContent(going.doc, going.first, going.end, true);
        }
        if (!back) {
            // Else they are read once on their own, to see in which order they make what: the
            // n-th object made takes the id of the object that stood where it stands.
            Model apart;
            VsObjectId base = apart.peekNextId();
            odf::SourcePtr ignored;
            VsObjectId made = read(apart, &ignored);
            std::vector<VsObjectId> ids(apart.peekNextId() - base, 0);
            bool same = false;
            if (made) {
                restoreNamedOrder(apart, made, going.order);
                std::string kinds;
                std::vector<VsObjectId> order = objectsInOrder(apart, made, &kinds);
                same = kinds == going.kinds;
                for (size_t k = 0; same && k < order.size(); ++k) ids[order[k] - base] = going.objects[k];
                if (!same) ids[made - base] = going.doc;  // the rest new
            }
            back = made && model_->reloadContentAs(going.doc, ids, same, load);
            // Objects that the bytes make otherwise than it had them (a fault of the writer or
            // the reader) take new ids: the next read back begins from them.
            if (back && !same) {
                going.objects = objectsInOrder(*model_, going.doc, &going.kinds);
                going.first = going.end = 0;
            }
        }
    }
    if (!back) {
        // Nothing is lost: what it was let go with stays for its save and the next try.
        if (going.written) letGo_[going.doc] = std::move(going);
        return;
    }
    going.order.clear();
#if HOSTSIM_ODF
    if (source && going.written) {
        // What was read is what the command wrote: the declarations it was read with stay, for
        // the master document, and the trees are in line with the model as it is.
        if (const Document* d = model_->doc(going.doc))
            odf::readFromSaved(*model_, *d, *source, std::move(going.readDeclarations));
    }
#endif
    if (source) odfSources_[going.doc] = std::move(source);
#if HOSTSIM_ODF
    if (odfSources_.count(going.doc)) going.bytes.clear();  // in the Source again
#endif
    going.declared.reset();
    readBack_[going.doc] = std::move(going);
}

void Host::reportComponent(const std::string& path, VsObjectId doc) {
    // A book walk opens its components in order: look at the one after the last found first.
    auto matches = [&](const Book& b, size_t i) {
        const auto* c = model_->get<Component>(b.components[i], Kind::Component);
        return c && c->resolved == path;
    };
    for (VsObjectId id : model_->openOrder) {
        const Book* b = model_->book(id);
        if (!b) continue;
        size_t n = b->components.size();
        size_t hint = lastComponent_.first == id ? lastComponent_.second + 1 : 0;
        for (size_t k = 0; k < n; ++k) {
            size_t i = (hint + k) % n;
            if (!matches(*b, i)) continue;
            lastComponent_ = {id, i};
            // The walk went past the component before: it may go (when this is another one).
            if (walkComponent_.doc != doc) letGo(walkComponent_);
            if (lastLoaded_.doc == doc) {
                walkComponent_ = std::move(lastLoaded_);
            } else if (auto back = readBack_.find(doc); back != readBack_.end()) {
                walkComponent_ = std::move(back->second);
                readBack_.erase(back);
            } else if (letGo_.count(doc)) {
                walkComponent_ = Loaded{};
                walkComponent_.doc = doc;
                walkComponent_.found = true;
            }
            lastLoaded_ = Loaded{};
            user_.componentOpened(static_cast<int>(i + 1), static_cast<int>(n), path);
            pauseAtComponentForTest(static_cast<int>(i + 1));
            return;
        }
    }
    lastLoaded_ = Loaded{};
}

std::string Host::displayName(VsObjectId id) const {
    if (const Book* b = model_->book(id)) return b->path;
    const Document* d = model_->doc(id);
    if (!d) return {};
    if (!d->path.empty()) return d->path;
    // A new document is known by its name, and by its first table's title when it has one (the
    // lists the plug-in generates), so that two new documents can be told apart.
    for (VsObjectId t : d->tables) {
        const Table* table = model_->get<Table>(t, Kind::Table);
        const Paragraph* title = table && table->title ? model_->pgf(table->title) : nullptr;
        std::string text = title ? paragraphText(*title) : "";
        // A table with no title or an empty one is passed over, so a later table may supply the
        // text.
        if (!text.empty()) return d->name + " (" + text + ")";
    }
    return d->name;
}

void Host::adoptPath(VsObjectId doc, const std::string& path) {
    Document* d = model_->doc(doc);
    // Books and documents that already have a path are left as they are.
    if (!d || !d->path.empty()) return;
    d->path = d->name = path;
    model_->setOpenKey(doc, canonical(path));
    d->changed = false;
}

VsObjectId Host::open(const std::string& path, std::string* error) {
    std::vector<int> status;
    std::string e;
    VsObjectId id = openFile(path, &status, &e);
    lastLoaded_ = Loaded{};  // the user's open: no walk's component
    if (!id && error) *error = e;
    return id;
}

bool Host::alignMaster(const Book& book, bool apply) const {
#if HOSTSIM_ODF
    auto master = odfSources_.find(book.id);
    if (master == odfSources_.end()) return false;
    std::vector<odf::OpenChapter> chapters;
    for (VsObjectId c : book.components)
        if (const Component* comp = model_->get<Component>(c, Kind::Component))
            if (VsObjectId doc = findOpen(comp->resolved)) {
                if (auto gone = letGo_.find(doc); gone != letGo_.end()) {
                    if (gone->second.declared) chapters.push_back({doc, nullptr, gone->second.declared.get()});
                    continue;
                }
                auto source = odfSources_.find(doc);
                chapters.push_back({doc, source == odfSources_.end() ? nullptr : source->second.get()});
            }
    return odf::alignMasterDeclarations(*model_, *master->second, chapters, apply);
#else
    (void)book;
    (void)apply;
    return false;
#endif
}

bool Host::bytesToSave(VsObjectId id, const std::string& target, std::string* bytes,
                       std::string* error) {
    // Nothing thrown while writing (a text the model should never hold, memory) leaves here: it
    // is this save's error.
    try {
        // A changed document let go has its bytes in target's form made; else it is read back.
        if (auto gone = letGo_.find(id);
            gone != letGo_.end() && gone->second.written && formOf(target) == formOf(gone->second.path)) {
            *bytes = gone->second.bytes;
            return true;
        }
        ensureLoaded(id);
        // A document the loader would refuse is never written, in any form.
        if (std::string refused = refusedSave(*model_, id, target); !refused.empty()) {
            if (error) *error = refused;
            return false;
        }
#if HOSTSIM_ODF
        if (odf::isOdfPath(target)) {
            auto source = odfSources_.find(id);
            if (!odf::serialize(*model_, id,
                                source == odfSources_.end() ? nullptr : source->second.get(),
                                target, bytes, error))
                return false;
            if (source != odfSources_.end()) odf::refreshNoteTexts(*model_, id, source->second.get());
        } else
#endif
            *bytes = serialize(*model_, id);
        // What cannot be opened again is not written.
        if (size_t most = LoadOptions{}.fileBytes; bytes->size() > most) {
            if (error)
                *error = target + ": not saved: the file would be " + std::to_string(bytes->size()) +
                         " bytes, more than hostsim opens again (" + std::to_string(most >> 20) + " MiB)";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (error) *error = target + ": cannot be saved: " + e.what();
    } catch (...) {
        if (error) *error = target + ": cannot be saved";
    }
    return false;
}

void Host::fieldValueChanged(VsObjectId doc, VsObjectId varFmt) {
#if HOSTSIM_ODF
    if (auto source = odfSources_.find(doc); source != odfSources_.end())
        odf::followNoteFields(*model_, doc, source->second.get(), varFmt);
#else
    (void)doc;
    (void)varFmt;
#endif
}

namespace {

std::string readOnlyRefusal(const std::string& target) {
    return target + ": the document is marked read-only; it is not saved (save a copy under "
                    "another name)";
}

// Writes a save's bytes; nothing thrown leaves here.
bool writeSaved(const std::string& target, const std::string& bytes, std::string* error) {
    try {
        return writeFileAtomically(target, bytes, error);
    } catch (const std::exception& e) {
        if (error) *error = target + ": cannot be saved: " + e.what();
    } catch (...) {
        if (error) *error = target + ": cannot be saved";
    }
    return false;
}

}  // namespace

namespace {

// The folder a file is in, as a whole path.
std::filesystem::path folderOfFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::absolute(pathOf(path), ec).lexically_normal().parent_path();
}

}  // namespace

bool Host::saveLetGo(VsObjectId id, const std::string& path, bool* done, std::string* error) {
    auto gone = letGo_.find(id);
    Document* d = model_->doc(id);
    if (gone == letGo_.end() || !gone->second.written || !d) return false;
    std::string target = path.empty() ? d->path : path;
    if (formOf(target) != formOf(gone->second.path)) return false;
    // A copy into another folder names the linked files from there: written as other saves.
    if (gone->second.linksFiles && folderOfFile(target) != folderOfFile(d->path)) return false;
    *done = false;
    bool own = !d->key.empty() && canonical(target) == d->key;
    if (own && gone->second.readOnly) {
        if (error) *error = readOnlyRefusal(target);
        return true;
    }
    if (!writeSaved(target, gone->second.bytes, error)) return true;
    // A copy written elsewhere leaves the document as changed as it was.
    if (path.empty() || own) d->changed = false;
    *done = true;
    return true;
}

bool Host::save(VsObjectId id, const std::string& path, std::string* error) {
    if (bool done = false; saveLetGo(id, path, &done, error)) return done;
    ensureLoaded(id);
    Document* d = model_->doc(id);
    Book* b = model_->book(id);
    if (!d && !b) {
        if (error) *error = "no such document or book";
        return false;
    }
    std::string target = path.empty() ? (d ? d->path : b->path) : path;
    if (target.empty()) {
        if (error) *error = (d ? d->name : b->name) + ": no path to save to";
        return false;
    }
    // A master document takes what was written into its chapters' declarations: it is changed
    // until it is saved to its own file.
    if (b) {
        try {
            bool changed = bookChanged(*b);
            alignMaster(*b, true);
            b->changed = changed;
        } catch (const std::exception& e) {
            if (error) *error = target + ": cannot be saved: " + e.what();
            return false;
        }
    }
#if HOSTSIM_ODF
    // A document its writer marked read-only keeps its own file; a copy may be saved.
    if (auto source = odfSources_.find(id); source != odfSources_.end() && odf::isOdfPath(target)) {
        const std::string& own = d ? d->key : b->key;
        if (!own.empty() && canonical(target) == own && odf::markedReadOnly(source->second.get())) {
            if (error) *error = readOnlyRefusal(target);
            return false;
        }
    }
#endif
    std::string bytes;
    if (!bytesToSave(id, target, &bytes, error)) return false;
    if (!writeSaved(target, bytes, error)) return false;
    // A copy written elsewhere leaves the document as changed as it was.
    const std::string& key = d ? d->key : b->key;
    if (!path.empty() && (key.empty() || canonical(path) != key)) return true;
    if (d) d->changed = false;
    if (b) b->changed = false;
    return true;
}

std::string Host::show(VsObjectId id) const {
    ensureLoaded(id);
    return showObject(*model_, id);
}

void Host::activate(VsObjectId id) {
    if (model_->doc(id) || model_->book(id)) model_->bringToFront(id);
}

VsObjectId Host::activeDocument() const {
    return model_->activeDocument();
}
VsObjectId Host::activeBook() const {
    return model_->activeBook();
}

std::vector<OpenFile> Host::openFiles() const {
    std::vector<OpenFile> out;
    for (VsObjectId id : model_->openOrder) {
        if (const Document* d = model_->doc(id))
            out.push_back({id, false, d->path, d->changed});
        else if (const Book* b = model_->book(id))
            out.push_back({id, true, b->path, bookChanged(*b)});
    }
    return out;
}

VsObjectId Host::findOpen(const std::string& path) const {
    return model_->openWithKey(canonical(path));
}

bool Host::select(VsObjectId doc, const VsTextRange& range, std::string* error) {
    ensureLoaded(doc);
    Document* d = model_->doc(doc);
    if (!d) {
        if (error) *error = "no such document";
        return false;
    }
    svc::Value v;
    v.type = svc::Value::Range;
    v.range = range;
    if (int32_t e = svc::writeProp(*this, 0, doc, 109, v)) {
        if (error) *error = "invalid text range (host error " + std::to_string(e) + ")";
        return false;
    }
    return true;
}

bool Host::paragraphRange(VsObjectId doc, int index, int from, int to, VsTextRange* out,
                          std::string* error) const {
    ensureLoaded(doc);
    const Document* d = model_->doc(doc);
    if (!d) {
        if (error) *error = "no such document";
        return false;
    }
    const std::vector<VsObjectId>& order = model_->searchOrder(*d);
    if (index < 0 || index >= static_cast<int>(order.size())) {
        if (error) *error = "no paragraph " + std::to_string(index);
        return false;
    }
    int len = static_cast<int>(model_->pgf(order[index])->pos.size());
    if (from < 0 || to < from || to > len) {
        if (error)
            *error =
                "paragraph " + std::to_string(index) + " has " + std::to_string(len) + " positions";
        return false;
    }
    *out = {{order[index], from}, {order[index], to}};
    return true;
}

bool Host::occurrenceRange(VsObjectId doc, const std::string& text, int n, VsTextRange* out,
                           std::string* error) const {
    ensureLoaded(doc);
    const Document* d = model_->doc(doc);
    std::u32string want;
    if (!d || n < 1 || !decodeUtf8(text, &want) || want.empty()) {
        if (error) *error = "no such document or text";
        return false;
    }
    int seen = 0;
    for (VsObjectId pid : model_->searchOrder(*d)) {
        const Paragraph* p = model_->pgf(pid);
        for (size_t i = 0; i + want.size() <= p->pos.size(); ++i) {
            size_t k = 0;
            while (k < want.size() && !p->pos[i + k].anchor && p->pos[i + k].ch == want[k]) ++k;
            if (k == want.size() && ++seen == n) {
                *out = {{pid, static_cast<int>(i)}, {pid, static_cast<int>(i + k)}};
                return true;
            }
        }
    }
    if (error) *error = "\"" + text + "\" occurs " + std::to_string(seen) + " times";
    return false;
}

bool Host::selectInParagraph(VsObjectId doc, int index, int from, int to, std::string* error) {
    VsTextRange r;
    return paragraphRange(doc, index, from, to, &r, error) && select(doc, r, error);
}

bool Host::selectOccurrence(VsObjectId doc, const std::string& text, int n, std::string* error) {
    VsTextRange r;
    return occurrenceRange(doc, text, n, &r, error) && select(doc, r, error);
}

void Host::offerServices(bool offer) {
    // Looked at on each getInterface call, so a table the plug-in already holds keeps working
    // after a change.
    offerServices_ = offer;
}

void Host::removeMainMenu() {
    model_->erase(model_->mainMenu);
    // Cleared so that the model does not go on naming an erased object.
    model_->mainMenu = 0;
}

bool Host::loadClient(const std::string& path, std::string* error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        if (error) *error = path + ": cannot be loaded";
        return false;
    }
    // Through void*: GCC warns about casting FARPROC straight to another function type.
    auto init = reinterpret_cast<VsApiClientInitFn>(
        reinterpret_cast<void*>(GetProcAddress(module, VS_CLIENT_INIT_SYMBOL)));
#else
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at its first use.
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error) *error = path + ": " + dlerror();
        return false;
    }
    auto init = reinterpret_cast<VsApiClientInitFn>(dlsym(module, VS_CLIENT_INIT_SYMBOL));
#endif
    if (!init) {
        if (error) *error = path + ": no " VS_CLIENT_INIT_SYMBOL " export";
        return false;
    }
    module_ = module;
    // The plug-in may call registerClient during this call. A non-zero status does not make
    // loadClient fail and is not counted as failed; callers read it from clientInitResult.
    clientInitResult_ =
        callIntoClient(false, [&] { return init(module, &host_, VS_PROTOCOL_VERSION, nullptr); });
    return true;
}

int32_t Host::clientInitResult() const {
    return clientInitResult_;
}
bool Host::clientConnected() const {
    return callbacks_ != nullptr;
}
void Host::registerCallbacks(const VsClientCallbacks* callbacks) {
    // Keeps the address, not a copy, so the plug-in's table must stay valid for as long as the
    // host may call it.
    callbacks_ = callbacks;
}

void Host::initialize(int kind) {
    if (callbacks_ && callbacks_->initialize)
        callIntoClient(true, [&] { return callbacks_->initialize(kind); });
}
void Host::command(int number) {
    if (!callbacks_ || !callbacks_->command) return;
    // Revisions are noted before the call so that changes show by comparison afterwards. Books are
    // left out, as they have no entry here.
    std::unordered_map<VsObjectId, uint64_t> before;
    for (VsObjectId id : model_->openOrder)
        if (const Document* d = model_->doc(id)) before[id] = d->revision;
    callIntoClient(true, [&] { return callbacks_->command(number); });
    std::vector<std::string> changed;
    for (VsObjectId id : model_->openOrder) {
        const Document* d = model_->doc(id);
        if (!d) continue;
        auto old = before.find(id);
        // A document opened by the command has no earlier revision and counts as changed once its
        // own is above 0. One known before counts when the number differs, say 4 before and 6
        // after.
        if (old == before.end() ? d->revision > 0 : old->second != d->revision)
            changed.push_back(displayName(id));
    }
    user_.documentsChanged(changed);
}
void Host::quit() {
    if (callbacks_ && callbacks_->quit) callIntoClient(true, [&] { return callbacks_->quit(); });
}

std::vector<std::string> Host::menuCommands() const {
    std::vector<std::string> out;
    auto menuTag = [&](VsObjectId id) {
        const Menu* m = model_->get<Menu>(id, Kind::Menu);
        return m ? m->tag : std::string();
    };
    for (VsObjectId id : model_->commands) {
        MenuEvent e;
        if (const Menu* m = model_->get<Menu>(id, Kind::Menu)) {
            e.kind = MenuEvent::DefineMenu;
            e.name = m->tag;
            e.label = m->label;
            e.menu = menuTag(m->parent);
        } else if (const Command* c = model_->get<Command>(id, Kind::Command)) {
            e.kind = MenuEvent::DefineCommand;
            e.number = c->number;
            e.name = c->tag;
            e.label = c->label;
            e.menu = menuTag(c->menu);
            e.shortcut = c->shortcut;
        } else {
            // An id that is neither a menu nor a command gives no line.
            continue;
        }
        out.push_back(Transcript::menuEntry(e));
    }
    return out;
}

std::string Host::clientPath() const {
    if (!callbacks_ || !callbacks_->getResource) return "";
    VsResource r{nullptr, 0};
    const VsClientCallbacks* cb = callbacks_;
    if (callIntoClient(false, [&] { return cb->getResource(0, "", &r); }) != 0 || !r.data)
        return "";
    // Built from the given size, so the data needs no terminating zero, and copied, so the answer
    // does not depend on the plug-in's memory.
    return std::string(static_cast<const char*>(r.data), r.size);
}

void Host::failCall(uint64_t k) {
    failAt_ = k;
}
void Host::failFrom(uint64_t k) {
    failFrom_ = k;
}
uint64_t Host::callCount() const {
    return calls_;
}
void Host::setCallBound(uint64_t n) {
    scaledBound_ = false;
    callBound_ = n;
}
void Host::useScaledCallBound() {
    scaledBound_ = true;
    rescaleCallBound();
}
void Host::rescaleCallBound() {
    if (!scaledBound_) return;
    callBound_ = kCallBoundBase + kCallBoundPerObject * filesObjects_ +
                 kCallBoundPerObject * filesOpened_ * largestFile_;
}
void Host::setFailureError(int32_t error) {
    failureError_ = error;
}

void Host::stopAtCallBound() const {
    std::fprintf(stderr, "hostsim: the plug-in made more than %llu host calls; stopping\n",
                 static_cast<unsigned long long>(callBound_));
    // _Exit flushes no streams and runs no destructors, so pending output has to be written out
    // first.
    std::fflush(nullptr);
    std::_Exit(kCallBoundExitStatus);
}

void* Host::track(void* block) {
    owned_.insert(block);
    return block;
}

bool Host::untrack(void* block) {
    // Only takes the block off the record; freeing it is left to the caller. False means that the
    // host does not hold this address as lent out.
    return owned_.erase(block);
}

size_t BlockSet::home(const void* block) const {
    // The address's bits mixed (blocks lie a few words apart), then cut to the table.
    uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    // The mask works because the length is a power of two: with 64 slots, & 63 keeps the low six
    // bits. The table must not be empty.
    return static_cast<size_t>(x) & (slots_.size() - 1);
}

// Steps to the next slot, wrapping at the end. The loop ends because the table is at most half
// full, so an empty slot is always met.
size_t BlockSet::slotOf(const void* block) const {
    size_t mask = slots_.size() - 1, i = home(block);
    while (slots_[i] && slots_[i] != block) i = (i + 1) & mask;
    return i;
}

bool BlockSet::contains(void* block) const {
    return block && !slots_.empty() && slots_[slotOf(block)] == block;
}

void BlockSet::grow() {
    std::vector<void*> was(std::max<size_t>(64, slots_.size() * 2));
    // After the swap, slots_ is the new empty table and was holds the old entries. Each one is
    // placed anew, since its home depends on the length; used_ stays the same.
    was.swap(slots_);
    for (void* block : was)
        if (block) slots_[slotOf(block)] = block;
}

void BlockSet::insert(void* block) {
    if (!block) return;
    // Must precede slotOf, which needs a table with room. In 64 slots the 33rd block triggers
    // growth, as 33 * 2 exceeds 64; an empty table grows to 64 at the first block.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    size_t i = slotOf(block);
    if (slots_[i]) return;
    slots_[i] = block;
    ++used_;
}

bool BlockSet::erase(void* block) {
    if (!block || slots_.empty()) return false;
    size_t mask = slots_.size() - 1, hole = slotOf(block);
    if (slots_[hole] != block) return false;
    // The entries after it in its probe that may not stay behind the hole move up into it.
    for (size_t j = (hole + 1) & mask; slots_[j]; j = (j + 1) & mask) {
        size_t want = home(slots_[j]);
        // Compares the entry's distance from its home with its distance from the hole, both modulo
        // the length. With the hole at 5 and an entry at 7, a home of 5 gives 2 >= 2 and it moves;
        // a home of 6 gives 1 >= 2 and it stays, since a probe starting at 6 would not find it at
        // 5.
        if (((j - want) & mask) >= ((j - hole) & mask)) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    // The last hole becomes a true empty slot, so probes can end there and no marker for deleted
    // entries is needed.
    slots_[hole] = nullptr;
    --used_;
    return true;
}

const VsHostServices* Host::services() const {
    return &services_;
}
const VsHost* Host::host() const {
    return &host_;
}

}  // namespace hostsim
