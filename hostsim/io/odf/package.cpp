#include "hostsim/io/odf/package.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <unordered_set>

namespace hostsim::odf {
namespace {

using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// A fixed time for new and replaced entries, so that the same document gives the same bytes (on
// any machine: written as the UTC time it is).
constexpr time_t kEntryTime = 1767225600;  // 2026-01-01 00:00 UTC
// The deflate level of new and replaced entries (libdeflate's 1 to 12), chosen by measurement
// (docs/odf.md): a document's XML shrinks nearly as well as at the slow levels, in far less time.
constexpr int kDeflateLevel = 1;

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

// Opens the source as an archive, which then owns it; on failure it stays the caller's.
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

namespace {

// ---- the writer: the archive written entry by entry, in the base's order ----

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// What a zip archive without ZIP64 holds at most: 0xffffffff and 0xffff mark ZIP64 fields.
constexpr uint64_t kMax32 = 0xfffffffeu;
constexpr size_t kMaxEntries = 0xfffe;

struct DosTime {
    uint16_t time = 0, date = (1 << 5) | 1;  // 1980-01-01 00:00
};

DosTime dosTime(const std::tm& tm) {
    DosTime d;
    if (tm.tm_year < 80 || tm.tm_year > 207) return d;
    d.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    d.date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return d;
}

// An unchanged entry's time as the archive holds it: libzip reads it as local time.
DosTime localDosTime(time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return dosTime(tm);
}

// New and replaced entries: the fixed time, the same on every machine whatever its time zone.
DosTime fixedDosTime() {
    std::tm tm{};
    gmtime_r(&kEntryTime, &tm);
    return dosTime(tm);
}

// The version of the format an entry's method needs (10 for stored, 20 for deflated).
uint16_t versionNeeded(uint16_t method) {
    switch (method) {
        case ZIP_CM_STORE: return 10;
        case ZIP_CM_DEFLATE: return 20;
        case ZIP_CM_DEFLATE64: return 21;
        case ZIP_CM_BZIP2: return 46;
        default: return 63;
    }
}

constexpr uint16_t kUtf8Names = 1 << 11;
constexpr uint32_t kNewAttributes = 0100666u << 16;  // a regular file, as libzip adds one

bool ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// An entry's central directory record, what its local header holds and more.
struct Entry {
    std::string name, comment;
    uint16_t method = ZIP_CM_STORE, madeBy = (ZIP_OPSYS_UNIX << 8) | 20;
    DosTime when;
    uint32_t crc = 0, compressed = 0, size = 0, attributes = kNewAttributes, offset = 0;
    uint16_t flags() const { return ascii(name) && ascii(comment) ? 0 : kUtf8Names; }
};

// What a local header and a central record both hold, from the version needed to the length of
// the extra fields (none).
void sharedFields(std::string& out, const Entry& e) {
    put16(out, versionNeeded(e.method));
    put16(out, e.flags());
    put16(out, e.method);
    put16(out, e.when.time);
    put16(out, e.when.date);
    put32(out, e.crc);
    put32(out, e.compressed);
    put32(out, e.size);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);  // no extra fields
}

void localHeader(std::string& out, const Entry& e) {
    put32(out, 0x04034b50);
    sharedFields(out, e);
    out += e.name;
}

void centralRecord(std::string& out, const Entry& e) {
    put32(out, 0x02014b50);
    put16(out, e.madeBy);
    sharedFields(out, e);
    put16(out, static_cast<uint32_t>(e.comment.size()));
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, e.attributes);
    put32(out, e.offset);
    out += e.name;
    out += e.comment;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor a thread, kept: it holds the tables of its level.
libdeflate_compressor* compressor() {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> c(
        libdeflate_alloc_compressor(kDeflateLevel));
    return c.get();
}

// Writes a package entry by entry, each record kept for the central directory at the end; each
// step false with *error.
class Writer {
  public:
    explicit Writer(std::string* out, std::string* error) : out_(*out), error_(error) {}

    bool fail(const std::string& what) {
        if (error_) *error_ = what;
        return false;
    }

    // The local header and the data of e (its crc and sizes set), at the end of the package.
    bool start(Entry& e) {
        if (!names_.insert(e.name).second)
            return fail(e.name + ": two entries of the package would have one name");
        if (entries_.size() >= kMaxEntries)
            return fail("the package would hold more than " + std::to_string(kMaxEntries) +
                        " entries, more than a zip archive without ZIP64 holds");
        if (e.name.empty() || e.name.size() > 0xffff || e.comment.size() > 0xffff)
            return fail("an entry's name is empty or longer than a zip archive holds");
        if (out_.size() > kMax32) return tooLarge();
        e.offset = static_cast<uint32_t>(out_.size());
        localHeader(out_, e);
        return true;
    }

    // A new or replaced entry: data deflated (stored when store), its record kept.
    bool add(Entry e, const std::string& data, bool store) {
        if (data.size() > kMax32) return tooLarge();
        e.method = store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        e.size = static_cast<uint32_t>(data.size());
        e.crc = static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
        if (!start(e)) return false;
        size_t at = out_.size();
        if (store) {
            out_ += data;
        } else {
            libdeflate_compressor* c = compressor();
            if (!c) return fail("no memory to deflate " + e.name);
            out_.resize(at + libdeflate_deflate_compress_bound(c, data.size()));
            size_t got = libdeflate_deflate_compress(c, data.data(), data.size(), out_.data() + at,
                                                     out_.size() - at);
            if (got == 0) return fail("cannot deflate " + e.name);
            out_.resize(at + got);
        }
        return finish(e, at);
    }

    // An unchanged entry of base, index i: its compressed bytes as they are.
    bool copy(zip_t* z, zip_uint64_t i, size_t baseSize) {
        zip_stat_t st;
        zip_stat_init(&st);
        const char* raw = zip_get_name(z, i, ZIP_FL_ENC_RAW);
        std::string what = raw ? raw : "an entry";
        zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        if (zip_stat_index(z, i, 0, &st) != 0) return fail(what + ": " + zip_strerror(z));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return fail(what + ": the entry is encrypted in the zip archive, which hostsim does not write");
        if ((st.valid & need) != need)
            return fail(what + ": the entry's sizes or checksum are unknown (a damaged zip archive)");
        // Its bytes lie within the package, beside the others': entries that claim more together
        // (a truncated archive, or entries sharing their bytes, which would make a small file
        // write a huge one) are damage, never an allocation.
        if (st.comp_size > baseSize - std::min(copied_, baseSize))
            return fail(what + ": the entries claim more bytes than the package holds (a damaged zip archive)");
        copied_ += st.comp_size;
        if (st.size > kMax32 || st.comp_size > kMax32) return tooLarge();
        Entry e = described(z, i);
        e.method = st.comp_method;
        e.crc = st.crc;
        e.size = static_cast<uint32_t>(st.size);
        e.compressed = static_cast<uint32_t>(st.comp_size);
        if (st.valid & ZIP_STAT_MTIME) e.when = localDosTime(st.mtime);
        zip_file_t* f = zip_fopen_index(z, i, ZIP_FL_COMPRESSED);
        if (!f) return fail(what + ": " + packageMessage(zip_error_code_zip(zip_get_error(z)), zip_strerror(z)));
        if (!start(e)) {
            zip_fclose(f);
            return false;
        }
        size_t at = out_.size();
        out_.resize(at + e.compressed);
        uint64_t have = 0;
        while (have < e.compressed) {
            zip_int64_t got = zip_fread(f, out_.data() + at + have, e.compressed - have);
            if (got < 0) {
                std::string why = packageMessage(zip_error_code_zip(zip_file_get_error(f)), zip_file_strerror(f));
                zip_fclose(f);
                return fail(what + ": " + why);
            }
            if (got == 0) break;
            have += static_cast<uint64_t>(got);
        }
        zip_fclose(f);
        if (have != e.compressed)
            return fail(what + ": the package ends before its entries do (a truncated zip archive)");
        return finish(e, at);
    }

    // The central directory and the end record, with the archive's comment.
    bool end(const std::string& comment) {
        if (out_.size() > kMax32) return tooLarge();
        auto at = static_cast<uint32_t>(out_.size());
        for (const Entry& e : entries_) centralRecord(out_, e);
        if (out_.size() > kMax32) return tooLarge();
        auto size = static_cast<uint32_t>(out_.size() - at);
        put32(out_, 0x06054b50);
        put16(out_, 0);  // this disk
        put16(out_, 0);  // the central directory's disk
        put16(out_, static_cast<uint32_t>(entries_.size()));
        put16(out_, static_cast<uint32_t>(entries_.size()));
        put32(out_, size);
        put32(out_, at);
        put16(out_, static_cast<uint32_t>(comment.size()));
        out_ += comment;
        return true;
    }

    // The name, comment and attributes of base's entry i, as written again.
    static Entry described(zip_t* z, zip_uint64_t i) {
        Entry e;
        // UTF-8, whatever the archive held (CP437 names are converted): flagged as such.
        const char* name = zip_get_name(z, i, ZIP_FL_ENC_GUESS);
        e.name = name ? name : "";
        zip_uint32_t length = 0;
        const char* comment = zip_file_get_comment(z, i, &length, ZIP_FL_ENC_GUESS);
        if (comment) e.comment.assign(comment, length);
        zip_uint8_t opsys = ZIP_OPSYS_UNIX;
        zip_uint32_t attributes = kNewAttributes;
        if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) == 0) {
            e.madeBy = static_cast<uint16_t>((opsys << 8) | 20);
            e.attributes = attributes;
        }
        return e;
    }

  private:
    bool tooLarge() {
        return fail("the package would be larger than 4 GiB, more than a zip archive without ZIP64 holds");
    }

    // The crc and sizes into the local header written at e.offset, the record kept.
    bool finish(Entry& e, size_t dataAt) {
        if (out_.size() - dataAt > kMax32) return tooLarge();
        e.compressed = static_cast<uint32_t>(out_.size() - dataAt);
        std::string fields;
        put32(fields, e.crc);
        put32(fields, e.compressed);
        put32(fields, e.size);
        out_.replace(e.offset + 14, fields.size(), fields);
        entries_.push_back(std::move(e));
        return true;
    }

    std::string& out_;
    std::string* error_;
    std::vector<Entry> entries_;
    std::unordered_set<std::string> names_;
    uint64_t copied_ = 0;  // the compressed bytes of base's entries copied so far
};

}  // namespace

bool writePackage(const Package* base, const std::map<std::string, std::string>& replaced,
                  std::string* out, std::string* error) {
    out->clear();
    Writer w(out, error);
    zip_t* z = base ? base->zip_.get() : nullptr;
    if (base && !z) return w.fail("the package is not open");
    size_t reserve = base ? base->bytes().size() : 0;
    for (const auto& [name, data] : replaced) reserve += data.size() / 4 + name.size() + 128;
    out->reserve(reserve);
    std::unordered_set<std::string> placed;  // the replaced entries written in place
    auto changed = [&](const std::string& name, Entry e) {
        placed.insert(name);
        return w.add(std::move(e), replaced.at(name), name == "mimetype");
    };
    // A new mimetype first, stored: what tells a reader the kind of the file at a fixed place.
    if (auto it = replaced.find("mimetype"); it != replaced.end() && (!base || !base->has("mimetype"))) {
        Entry e;
        e.name = "mimetype";
        e.when = fixedDosTime();
        if (!changed("mimetype", e)) return false;
    }
    zip_int64_t n = z ? zip_get_num_entries(z, 0) : 0;
    for (zip_int64_t k = 0; k < n; ++k) {
        auto i = static_cast<zip_uint64_t>(k);
        const char* raw = zip_get_name(z, i, ZIP_FL_ENC_RAW);
        auto it = raw ? replaced.find(raw) : replaced.end();
        if (it == replaced.end()) {
            if (!w.copy(z, i, base->bytes().size())) return false;
            continue;
        }
        // A changed entry in its place, its name, comment and attributes kept.
        Entry e = Writer::described(z, i);
        e.when = fixedDosTime();
        if (!changed(it->first, std::move(e))) return false;
    }
    // New entries after the old ones, in name order.
    for (const auto& [name, data] : replaced) {
        if (placed.count(name)) continue;
        Entry e;
        e.name = name;
        e.when = fixedDosTime();
        if (!changed(name, std::move(e))) return false;
    }
    std::string comment;
    if (z) {
        int length = 0;
        const char* c = zip_get_archive_comment(z, &length, ZIP_FL_ENC_RAW);
        if (c && length > 0) comment.assign(c, static_cast<size_t>(length));
    }
    return w.end(comment);
}

}  // namespace hostsim::odf
