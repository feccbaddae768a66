// Writing .hdoc and .hbook files in their canonical form: keys in a fixed order, default values
// left out, shorthands wherever they apply, short values on one line.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "hostsim/io/files.h"
#include "hostsim/model/rules.h"
#include "hostsim/io/system_path.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hostsim {
namespace {

using ojson = nlohmann::ordered_json;

// Compared with the indent plus the inline value in bytes. The key before the value and the comma
// after it are not counted, so a printed line can run somewhat past 100.
constexpr size_t kLineWidth = 100;
// In the 65536-per-point units that points() converts. table() leaves "widths" out when no column
// differs from this value.
constexpr int32_t kDefaultColumnWidth = 72 * 65536;

// Non-ASCII text stays as UTF-8 instead of being escaped. The strict handler throws on invalid
// UTF-8, so serialize() ends with an exception rather than with altered text.
std::string scalar(const ojson& j) {
    return j.dump(-1, ' ', false, ojson::error_handler_t::strict);
}

// Builds the one-line form by recursion, with a space after commas and colons that the library's
// compact dump would not put there, as in {"a": [1, 2]}. Empty containers give {} and [].
std::string inlineForm(const ojson& j) {
    if (j.is_object()) {
        std::string s = "{";
        bool first = true;
        for (auto& [k, v] : j.items()) {
            s += (first ? "" : ", ") + scalar(ojson(k)) + ": " + inlineForm(v);
            first = false;
        }
        return s + "}";
    }
    if (j.is_array()) {
        std::string s = "[";
        for (size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + inlineForm(j[i]);
        return s + "]";
    }
    return scalar(j);
}

// At least how long the inline form of j is, counted no further than past limit: a string its
// characters and quotes (escapes only lengthen it), a number or literal one character, the
// brackets and separators of arrays and objects. So a value plainly too long for one line is
// known without writing it out, as a large table would be at each level above its rows.
size_t inlineLengthAtLeast(const ojson& j, size_t limit) {
    if (j.is_string()) return j.get_ref<const std::string&>().size() + 2;
    if (!j.is_structured()) return 1;
    size_t n = 2 + (j.empty() ? 0 : 2 * (j.size() - 1));
    for (auto& [k, v] : j.items()) {
        if (n > limit) break;
        if (j.is_object()) n += k.size() + 4;
        n += inlineLengthAtLeast(v, limit - std::min(n, limit));
    }
    return n;
}

void emit(const ojson& j, size_t indent, std::string& out) {
    bool wide = j.is_structured() && indent + inlineLengthAtLeast(j, kLineWidth) > kLineWidth;
    std::string flat = wide ? std::string() : inlineForm(j);
    if (!j.is_structured() || j.empty() || (!wide && indent + flat.size() <= kLineWidth)) {
        out += flat;
        return;
    }
    std::string pad(indent + 2, ' ');
    bool isObject = j.is_object();
    out += isObject ? "{\n" : "[\n";
    size_t i = 0;
    for (auto& [k, v] : j.items()) {
        out += pad;
        if (isObject) out += scalar(ojson(k)) + ": ";
        emit(v, indent + 2, out);
        out += ++i < j.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + (isObject ? "}" : "]");
}

// Whole values become JSON integers and the rest fractions: 786432 gives 12 and 819200 gives 12.5.
// Dividing by a power of two is exact in a double, so no rounding noise reaches the file.
ojson points(int32_t metricValue) {
    if (metricValue % 65536 == 0) return metricValue / 65536;
    return metricValue / 65536.0;
}

// JSON keys must be strings, so the numeric codes are written in decimal, in the order in which
// props iterates.
ojson stored(const StoredProps& props) {
    ojson j = ojson::object();
    for (auto& [codeValue, value] : props) {
        if (auto* i = std::get_if<int32_t>(&value))
            j[std::to_string(codeValue)] = *i;
        else
            j[std::to_string(codeValue)] = std::get<std::string>(value);
    }
    return j;
}

class DocWriter {
  public:
    DocWriter(const Model& m, const Document& d) : m_(m), d_(d) {}

    // ordered_json keeps insertion order, so the order of these statements is the key order in the
    // file. Moving one changes the output for existing documents.
    ojson write() {
        ojson j;
        j["hdoc"] = 1;
        if (d_.hasPage) {
            j["page"] = ojson::array();
            // Page values go out as raw integers, not through points().
            for (int32_t v : d_.page) j["page"].push_back(v);
        }
        if (!d_.stored.empty()) j["props"] = stored(d_.stored);
        if (!d_.colors.empty()) j["colors"] = colors();
        if (!d_.pgfFmts.empty()) j["paragraphFormats"] = formats(d_.pgfFmts);
        if (!d_.charFmts.empty()) j["characterFormats"] = formats(d_.charFmts);
        if (!d_.varFmts.empty()) j["variableFormats"] = varFmts();
        if (!d_.files.empty()) {
            j["files"] = ojson::array();
            // With a string as kind, the library reads the inner pair as key and value, giving a
            // one-key object from kind to path rather than a two-item array.
            for (auto& f : d_.files) j["files"].push_back(ojson{{f.kind, f.path}});
        }
        if (!d_.body.empty()) {
            j["text"] = ojson::array();
            for (VsObjectId pid : d_.body) j["text"].push_back(paragraph(pid));
        }
        if (auto sel = selection(); !sel.is_null()) j["selection"] = sel;
        return j;
    }

  private:
    // Answers an empty string for an id that does not resolve, which callers treat like an unnamed
    // color and leave the key out.
    std::string colorName(VsObjectId id) const {
        auto* c = m_.get<Color>(id, Kind::Color);
        return c ? c->name : "";
    }

    ojson colors() const {
        ojson a = ojson::array();
        for (VsObjectId id : d_.colors) {
            auto* c = m_.get<Color>(id, Kind::Color);
            if (!c) continue;
            ojson j;
            j["name"] = c->name;
            // One nonzero component is enough to write all four, since the array is read by
            // position; a color with four zeros gets no "cmyk" key.
            if (c->cmyk[0] || c->cmyk[1] || c->cmyk[2] || c->cmyk[3])
                for (int32_t v : c->cmyk) j["cmyk"].push_back(points(v));
            if (!c->stored.empty()) j["props"] = stored(c->stored);
            a.push_back(j);
        }
        return a;
    }

    // Serves paragraph and character formats alike by casting to their common Format type instead
    // of asking for one kind. Zero, empty and false count as unset and are left out; ids that are
    // not formats are skipped.
    ojson formats(const IdList& ids) const {
        ojson a = ojson::array();
        for (VsObjectId id : ids) {
            auto* f = dynamic_cast<const Format*>(m_.find(id));
            if (!f) continue;
            ojson j;
            j["name"] = f->name;
            if (f->color && !colorName(f->color).empty()) j["color"] = colorName(f->color);
            if (!f->font.empty()) j["font"] = f->font;
            if (f->size) j["size"] = points(f->size);
            if (f->weight) j["weight"] = f->weight;
            if (f->italic) j["italic"] = true;
            a.push_back(j);
        }
        return a;
    }

    ojson varFmts() const {
        ojson a = ojson::array();
        for (VsObjectId id : d_.varFmts) {
            auto* f = m_.get<VarFmt>(id, Kind::VarFmt);
            if (!f) continue;
            ojson j;
            j["name"] = f->name;
            if (!f->definition.empty()) j["definition"] = f->definition;
            if (f->system) j["system"] = true;
            a.push_back(j);
        }
        return a;
    }

    // Adds to an object the caller may have begun, so the style keys come after the "text" or
    // anchor key already there.
    void addProps(ojson& j, const CharProps& p) const {
        if (!p.tag.empty()) j["tag"] = p.tag;
        if (p.color && !colorName(p.color).empty()) j["color"] = colorName(p.color);
        if (!p.font.empty()) j["font"] = p.font;
        if (p.size) j["size"] = points(p.size);
        if (p.weight) j["weight"] = p.weight;
        if (p.italic) j["italic"] = true;
    }

    // An index beyond the style table means no properties. The fallback is static because a
    // reference to it is returned.
    const CharProps& style(uint32_t s) const {
        static const CharProps none;
        return s < d_.styles.size() ? d_.styles[s] : none;
    }

    // Text whose style equals the default CharProps is written as a bare string; other text
    // becomes an object with "text" and the properties that are set.
    ojson run(const std::string& text, uint32_t s) const {
        const CharProps& p = style(s);
        if (p == CharProps{}) return text;
        ojson j;
        j["text"] = text;
        addProps(j, p);
        return j;
    }

    // Runs of characters [i, end) with one style and one cross-reference; answers the end. Two
    // styles of the same properties (a deleted colour's text went back to the formats' colour)
    // are one run, as the file is read back. One iterator walks the run: it keeps its place among
    // the style and range runs, which reading each position by its index would look up again.
    size_t runEnd(const Paragraph& p, size_t i) const {
        size_t e = i;
        auto it = p.pos.begin() + static_cast<std::ptrdiff_t>(i);
        const Pos first = *it;
        for (; e < p.pos.size(); ++e, ++it) {
            Pos ps = *it;
            if (ps.anchor || ps.ranged != first.ranged) break;
            if (ps.style != first.style && !(style(ps.style) == style(first.style))) break;
        }
        return e;
    }

    ojson anchor(const Pos& ps) const {
        ojson j;
        Object* o = m_.find(ps.anchor);
        if (!o) return j;
        // The casts are unchecked at run time, so the kind has to be tested before choosing
        // between Table and Anchored.
        if (o->kind == Kind::Table) {
            j["table"] = table(*static_cast<Table*>(o));
        } else {
            auto* a = static_cast<Anchored*>(o);
            switch (o->kind) {
                case Kind::Var: {
                    auto* f = m_.get<VarFmt>(a->format, Kind::VarFmt);
                    j["var"] = f ? f->name : "";
                    break;
                }
                case Kind::Marker:
                    j["marker"] = a->name;
                    if (!a->text.empty()) j["text"] = a->text;
                    break;
                case Kind::Footnote:
                    j["footnote"] = a->text;
                    break;
                default:
                    j["frame"] = a->name;
                    break;
            }
        }
        // Applies to tables too: the style at the anchor's position is saved along with the
        // object.
        addProps(j, style(ps.style));
        return j;
    }

    ojson content(const Paragraph& p) const {
        ojson a = ojson::array();
        for (size_t i = 0; i < p.pos.size();) {
            const Pos& ps = p.pos[i];
            if (ps.anchor) {
                a.push_back(anchor(ps));
                ++i;
                continue;
            }
            if (ps.ranged) {
                ojson x;
                auto* xr = m_.get<XRef>(ps.ranged, Kind::XRef);
                x["xref"] = xr ? xr->name : "";
                x["content"] = ojson::array();
                while (i < p.pos.size() && !p.pos[i].anchor && p.pos[i].ranged == ps.ranged) {
                    size_t e = runEnd(p, i);
                    x["content"].push_back(run(paragraphText(p, i, e), p.pos[i].style));
                    i = e;
                }
                a.push_back(std::move(x));
                continue;
            }
            size_t e = runEnd(p, i);
            a.push_back(run(paragraphText(p, i, e), ps.style));
            i = e;
        }
        return a;
    }

    ojson paragraph(VsObjectId pid) const {
        const Paragraph* p = m_.pgf(pid);
        if (!p) return "";
        ojson c = content(*p);
        if (p->format == "Body" && c.empty()) return "";
        if (p->format == "Body" && c.size() == 1 && c[0].is_string()) return std::move(c[0]);
        ojson j;
        if (p->format != "Body") j["format"] = p->format;
        // Moved: the content of a paragraph that holds a table is the whole table.
        if (!c.empty()) j["content"] = std::move(c);
        return j;
    }

    // Reached from anchor() and leads back to it through cell(), paragraph() and content(), so
    // tables nest to any depth. This relies on no table containing itself.
    ojson table(const Table& t) const {
        ojson j;
        if (t.title) j["title"] = paragraph(t.title);
        if (!t.format.empty()) j["format"] = t.format;
        // The column count is written only when there are no rows whose cells would show it.
        if (t.rows.empty()) j["columns"] = t.columns;
        bool defaultWidths = true;
        // Widths are all or nothing: one column of 36 points beside one of 72 writes [72, 36]. An
        // empty list counts as default.
        for (int32_t w : t.widths) defaultWidths = defaultWidths && w == kDefaultColumnWidth;
        if (!defaultWidths)
            for (int32_t w : t.widths) j["widths"].push_back(points(w));
        if (t.headingRows) j["headingRows"] = t.headingRows;
        if (t.footingRows) j["footingRows"] = t.footingRows;
        if (!t.rows.empty()) {
            j["rows"] = ojson::array();
            for (VsObjectId rid : t.rows) {
                ojson r = ojson::array();
                if (auto* row = m_.get<Row>(rid, Kind::Row))
                    for (VsObjectId cid : row->cells) r.push_back(cell(cid));
                // A row that does not resolve still adds an empty array, so the rows after it keep
                // their places relative to the heading and footing counts.
                j["rows"].push_back(r);
            }
        }
        if (!t.stored.empty()) j["props"] = stored(t.stored);
        return j;
    }

    // A single paragraph that shortens to a string stands for the whole cell. One that needs an
    // object stays inside an array, and a cell without paragraphs gives [].
    ojson cell(VsObjectId cid) const {
        auto* c = m_.get<Cell>(cid, Kind::Cell);
        if (!c) return "";
        if (c->pgfs.size() == 1) {
            ojson p = paragraph(c->pgfs[0]);
            if (p.is_string()) return p;
        }
        ojson a = ojson::array();
        for (VsObjectId pid : c->pgfs) a.push_back(paragraph(pid));
        return a;
    }

    // Stores paragraph indexes instead of object ids. Null means nothing to write: no selection,
    // an end that cannot be located, or an insertion point at the very start.
    ojson selection() const {
        const VsTextRange& s = d_.selection;
        if (!s.beg.obj) return nullptr;
        long b = m_.searchIndex(d_, s.beg.obj), e = m_.searchIndex(d_, s.end.obj);
        if (b < 0 || e < 0) return nullptr;
        if (b == 0 && e == 0 && s.beg.offset == 0 && s.end.offset == 0) return nullptr;
        ojson j;
        j["paragraph"] = b;
        if (s.beg.offset) j["from"] = s.beg.offset;
        if (e != b) j["toParagraph"] = e;
        // An insertion point at offset 3 of paragraph 2 gives "paragraph" 2 and "from" 3 only.
        // Extended to offset 0 of paragraph 4, it adds "toParagraph" 4 and "to" 0. Across
        // paragraphs "to" is written even when both offsets are equal.
        if (s.end.offset != s.beg.offset || e != b) j["to"] = s.end.offset;
        return j;
    }

    const Model& m_;
    const Document& d_;
};

}  // namespace

// Accepts a document or a book id. Any other id gives an empty string, which cannot be confused
// with a result because those end in a newline. Book components that do not resolve are left out.
std::string serialize(const Model& model, VsObjectId id) {
    ojson j;
    if (const Document* d = model.doc(id)) {
        j = DocWriter(model, *d).write();
    } else if (const Book* b = model.book(id)) {
        j["hbook"] = 1;
        j["components"] = ojson::array();
        for (VsObjectId cid : b->components)
            if (auto* c = model.get<Component>(cid, Kind::Component))
                j["components"].push_back(c->path);
        if (!b->stored.empty()) j["props"] = stored(b->stored);
    } else {
        return "";
    }
    std::string out;
    emit(j, 0, out);
    return out + "\n";
}

std::string refusedSave(const Model& model, VsObjectId id, const std::string& target) {
    const Document* d = model.doc(id);
    if (!d) return "";
    std::optional<rules::Broken> broken = rules::firstBroken(model, *d);
    if (!broken) return "";
    return target + ": not saved: the document breaks the rule \"" + broken->rule + "\" at " +
           broken->where + "; a fault of hostsim, please report it";
}

namespace {

// Test hook: with HOSTSIM_SAVE_PAUSE=FILE a save stops after writing the temporary file and
// before the rename, with HOSTSIM_SAVE_PAUSE=FILE:half halfway through writing it; it creates
// FILE and waits a minute, so that a test can kill the process at that very point.
void pauseForTest(bool half) {
    const char* hook = std::getenv("HOSTSIM_SAVE_PAUSE");
    if (!hook || !*hook) return;
    std::string marker = hook;
    // The length test keeps a bare ":half" as a file name, since cutting the suffix would leave
    // nothing.
    bool wantsHalf = marker.size() > 5 && marker.compare(marker.size() - 5, 5, ":half") == 0;
    if (wantsHalf) marker.resize(marker.size() - 5);
    // Each save calls this at both points; the call that does not match the requested one returns
    // here.
    if (wantsHalf != half) return;
    if (std::FILE* f = std::fopen(marker.c_str(), "w")) std::fclose(f);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Creates the temporary file for a save: a name nothing stands at yet (NAME.tmp-hostsim, else
// NAME.tmp-hostsim-2, -3, ...), created exclusively, so that no link is followed and nothing
// that was there is overwritten. -1 with *error set when none can be made.
int createTemporary(const std::filesystem::path& target, std::filesystem::path* temp,
                    std::string* error) {
    for (int n = 1; n <= 100; ++n) {
        *temp = target;
        *temp += n == 1 ? ".tmp-hostsim" : ".tmp-hostsim-" + std::to_string(n);
#if defined(_WIN32)
        int fd =
            _wopen(temp->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            *error = utf8Path(target) + ": cannot create " + utf8Path(*temp) + ": " +
                     std::strerror(errno);
            return -1;
        }
    }
    *error =
        utf8Path(target) + ": cannot create a temporary file beside it: " + std::strerror(EEXIST);
    return -1;
}

// Writes and flushes the bytes to the disk itself, not only to the system's cache, so that the
// rename that follows never exposes a file whose bytes are still on their way. Takes the file.
bool writeDurably(int fd, const std::string& text) {
#if defined(_WIN32)
    std::FILE* f = _fdopen(fd, "wb");
#else
    std::FILE* f = fdopen(fd, "wb");
#endif
    // On success the stream owns the descriptor and fclose releases both; on failure it must be
    // closed by hand.
    if (!f) {
#if defined(_WIN32)
        _close(fd);
#else
        ::close(fd);
#endif
        return false;
    }
    // Written in two parts so the test hook can stop between them with the first part already
    // handed to the system. Seven bytes split into 3 and 4; empty text writes nothing and still
    // succeeds.
    size_t half = text.size() / 2;
    bool ok = std::fwrite(text.data(), 1, half, f) == half && std::fflush(f) == 0;
    if (ok) pauseForTest(true);
    ok = ok && std::fwrite(text.data() + half, 1, text.size() - half, f) == text.size() - half &&
         std::fflush(f) == 0;
#if defined(_WIN32)
    ok = ok && _commit(_fileno(f)) == 0;
#else
    // Must follow fflush, because fsync knows nothing of bytes still in the stream's own buffer.
    ok = ok && fsync(fileno(f)) == 0;
#endif
    // fclose stands first so that the stream is closed even after an earlier failure; its own
    // result counts as well.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// The file a save replaces: the path, or where its link points (the link stays a link).
std::filesystem::path fileBehind(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path real = fs::weakly_canonical(path, ec);
    return ec ? path : real;
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    namespace fs = std::filesystem;
    fs::path target = fileBehind(systemPath(path)), temp;
    std::string reason;
#if !defined(_WIN32)
    // A file that is there keeps its mode, and its owner and group as far as this process may
    // give them; one its user may not write is not replaced (a rename would, in a folder they
    // may write).
    struct stat before;
    bool exists = ::stat(target.c_str(), &before) == 0;
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        if (error) *error = path + ": the file is write-protected (" + std::strerror(errno) + "); it is not saved";
        return false;
    }
#endif
    int fd = createTemporary(target, &temp, &reason);
    if (fd < 0) {
        if (error) *error = reason;
        return false;
    }
#if !defined(_WIN32)
    if (exists) {
        if (::fchown(fd, before.st_uid, before.st_gid) != 0) {
            // Not this process's to give: the group alone, else the file becomes this user's.
            int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), before.st_gid);
            (void)groupOnly;
        }
        int moded = ::fchmod(fd, before.st_mode & 07777);
        (void)moded;
    }
#endif
    // From here on the temporary file is the save's own: it is removed again on any failure.
    std::error_code ec;
    errno = 0;
    if (!writeDurably(fd, text)) {
        int saved = errno;
        if (error)
            *error = path + ": cannot write " + utf8Path(temp) +
                     (saved ? std::string(": ") + std::strerror(saved) : std::string());
        fs::remove(temp, ec);
        return false;
    }
    pauseForTest(false);
    fs::rename(temp, target, ec);
    if (ec) {
        if (error) *error = path + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace hostsim
