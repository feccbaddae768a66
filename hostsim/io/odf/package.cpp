#include "hostsim/io/odf/package.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace hostsim::odf {
namespace {

using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// A fixed time for new and replaced entries, so that the same document gives the same bytes.
constexpr time_t kEntryTime = 1767225600;  // 2026-01-01 00:00 UTC

// What is wrong with the package, said of the package where libzip's own text says less.
std::string packageMessage(int code, const char* libzipText) {
    switch (code) {
        case ZIP_ER_EXISTS:
            return "two entries of the package have one name";
        case ZIP_ER_INCONS:
            return "the package's table of entries does not match its entries (a damaged zip archive)";
        case ZIP_ER_CRC:
            return "the entry's bytes do not match their checksum (a damaged zip archive)";
        case ZIP_ER_COMPNOTSUPP:
            return "the entry is compressed in a way OpenDocument files are not (only stored or deflated)";
        case ZIP_ER_ZLIB:
            return "the entry's compressed bytes are damaged";
        case ZIP_ER_EOF:
            return "the package ends before its entries do (a truncated zip archive)";
        default:
            return libzipText;
    }
}

std::string zipMessage(zip_error_t* e) {
    std::string s = packageMessage(zip_error_code_zip(e), zip_error_strerror(e));
    zip_error_fini(e);
    return s;
}

// Opens bytes as an archive; the source stays with the caller (kept) when keep is set.
ZipPtr openArchive(zip_source_t* src, int flags, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_t* z = zip_open_from_source(src, flags, &ze);
    if (!z) {
        if (error) *error = zip_error_code_zip(&ze) == ZIP_ER_NOZIP ? "not a zip archive"
                                                                     : zipMessage(&ze);
        return nullptr;
    }
    zip_error_fini(&ze);
    return ZipPtr(z);
}

}  // namespace

void ZipCloser::operator()(zip_t* z) const {
    zip_discard(z);
}

bool Package::open(const std::string& bytes, std::string* error) {
    zip_.reset();
    bytes_ = bytes;
    names_.clear();
    nameSet_.clear();
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &ze);
    if (!src) {
        if (error) *error = zipMessage(&ze);
        return false;
    }
    zip_error_fini(&ze);
    ZipPtr z = openArchive(src, ZIP_RDONLY | ZIP_CHECKCONS, error);
    if (!z) {
        zip_source_free(src);
        return false;
    }
    zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names_.push_back(name ? name : "");
        nameSet_.insert(names_.back());
    }
    zip_ = std::move(z);
    return true;
}

bool Package::has(const std::string& entry) const {
    return nameSet_.count(entry) != 0;
}

std::optional<std::string> Package::read(const std::string& entry, std::string* error,
                                         uint64_t cap) const {
    auto failWith = [&](const std::string& what) -> std::optional<std::string> {
        if (error) *error = what;
        return std::nullopt;
    };
    if (!zip_) return failWith("the package is not open");
    zip_t* z = zip_.get();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, entry.c_str(), ZIP_FL_ENC_RAW, &st) != 0) return failWith("missing");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > cap)
        return failWith("the entry inflates to " + std::to_string(st.size) +
                        " bytes, more than a document holds");
    zip_file_t* f = zip_fopen_index(z, st.index, 0);
    if (!f) return failWith(packageMessage(zip_error_code_zip(zip_get_error(z)), zip_strerror(z)));
    // Straight into the string, at the size the archive claims; what comes beyond it is added.
    std::string out((st.valid & ZIP_STAT_SIZE) ? static_cast<size_t>(st.size) : 0, '\0');
    size_t have = 0;
    char more[65536];
    for (;;) {
        bool room = have < out.size();
        zip_int64_t got = room ? zip_fread(f, out.data() + have, out.size() - have)
                               : zip_fread(f, more, sizeof more);
        if (got < 0) {
            std::string what =
                packageMessage(zip_error_code_zip(zip_file_get_error(f)), zip_file_strerror(f));
            zip_fclose(f);
            return failWith(what);
        }
        if (got == 0) break;
        // Never trust the size the archive claims: stop at the cap whatever it said.
        if (have + static_cast<uint64_t>(got) > cap) {
            zip_fclose(f);
            return failWith("the entry inflates to more than a document holds");
        }
        if (!room) out.append(more, static_cast<size_t>(got));
        have += static_cast<size_t>(got);
    }
    zip_fclose(f);
    out.resize(have);
    return out;
}

bool writePackage(const Package* base, const std::map<std::string, std::string>& replaced,
                  std::string* out, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // libzip writes the new archive into this source and frees what it held then: it gets a
    // copy of its own.
    const std::string empty;
    const std::string& from = base ? base->bytes() : empty;
    void* copy = from.empty() ? nullptr : std::malloc(from.size());
    if (copy) std::memcpy(copy, from.data(), from.size());
    zip_source_t* src = zip_source_buffer_create(copy, copy ? from.size() : 0, 1, &ze);
    if (!src) {
        std::free(copy);
        if (error) *error = zipMessage(&ze);
        return false;
    }
    zip_error_fini(&ze);
    zip_source_keep(src);
    struct SourceFree {
        zip_source_t* s;
        ~SourceFree() { zip_source_free(s); }
    } keep{src};
    ZipPtr z = openArchive(src, base ? 0 : ZIP_TRUNCATE | ZIP_CREATE, error);
    if (!z) return false;
    // New entries go in mimetype first, then in name order.
    std::vector<const std::pair<const std::string, std::string>*> order;
    if (auto it = replaced.find("mimetype"); it != replaced.end()) order.push_back(&*it);
    for (auto& e : replaced)
        if (e.first != "mimetype") order.push_back(&e);
    for (auto* e : order) {
        zip_source_t* data = zip_source_buffer(z.get(), e->second.data(), e->second.size(), 0);
        if (!data) {
            if (error) *error = zip_strerror(z.get());
            return false;
        }
        // A changed entry goes in anew, at the end: libzip deflates a replaced entry at its
        // slowest level whatever it is asked, a new one at the level given.
        zip_int64_t old = zip_name_locate(z.get(), e->first.c_str(), ZIP_FL_ENC_RAW);
        if (old >= 0 && zip_delete(z.get(), static_cast<zip_uint64_t>(old)) != 0) {
            zip_source_free(data);
            if (error) *error = zip_strerror(z.get());
            return false;
        }
        zip_int64_t index = zip_file_add(z.get(), e->first.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            if (error) *error = zip_strerror(z.get());
            return false;
        }
        auto i = static_cast<zip_uint64_t>(index);
        // The fastest deflate: a document's XML shrinks nearly as well, at a fraction of the time.
        if (e->first == "mimetype")
            zip_set_file_compression(z.get(), i, ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(z.get(), i, ZIP_CM_DEFLATE, 1);
        zip_file_set_mtime(z.get(), i, kEntryTime, 0);
    }
    if (zip_close(z.get()) != 0) {
        if (error) *error = zip_strerror(z.get());
        return false;
    }
    z.release();
    if (zip_source_open(src) != 0) {
        if (error) *error = "cannot read the written package";
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    zip_source_stat(src, &st);
    out->assign(static_cast<size_t>(st.size), '\0');
    zip_int64_t got = zip_source_read(src, out->data(), st.size);
    zip_source_close(src);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        if (error) *error = "cannot read the written package";
        return false;
    }
    return true;
}

}  // namespace hostsim::odf
