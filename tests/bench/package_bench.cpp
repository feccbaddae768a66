// The deflate of a save, measured on LibreOffice's own files (the chapter and the list of
// tests/bench/make_book_corpus.py, in the folder VARSYNC_BOOK_CORPUS names; tools/bench.sh makes
// them there once), each figure a ratio taken side by side within each repetition:
//
//   BM_Deflate_<how>_<file>   content.xml deflated by libdeflate at a level (or zlib at 6, about
//                             what LibreOffice writes), against zlib at level 1, the former
//                             writer's: "time/zlib1" and "size/zlib1"; "size/LibreOffice"
//                             against the entry as LibreOffice wrote it.
//   BM_Save_<file>            the whole package written with content.xml changed, by
//                             hostsim's writer against the former one (libzip, zlib level 1,
//                             the changed entry deleted and added at the end): "time/libzip",
//                             "size/libzip"; "size/LibreOffice" against the file LibreOffice wrote.
//
// Run by hand: build/ci/bin/package_bench (tools/bench.sh prints the medians of the ratios).
#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "hostsim/io/odf/package.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Input {
    std::string file;                 // the package as LibreOffice wrote it
    std::string content;              // its content.xml
    uint64_t libreOfficeSize = 0;     // content.xml deflated, as LibreOffice wrote it
    hostsim::odf::Package package;
    bool ok = false;
};

// The chapter or the list of the corpus, read once; ok false (and a message) without them.
Input& input(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Input>> inputs;
    auto& in = inputs[name];
    if (in) return *in;
    in = std::make_unique<Input>();
    const char* dir = std::getenv("VARSYNC_BOOK_CORPUS");
    if (!dir) return *in;
    std::ifstream f(fs::path(dir) / (name + ".odt"), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    in->file = s.str();
    std::string error;
    if (in->file.empty() || !in->package.open(in->file, &error)) return *in;
    auto content = in->package.read("content.xml", &error);
    if (!content) return *in;
    in->content = std::move(*content);
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(in->file.data(), in->file.size(), 0, &ze);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    zip_stat_t st;
    if (z && zip_stat(z, "content.xml", 0, &st) == 0) {
        in->libreOfficeSize = st.comp_size;
        in->ok = true;
    }
    if (z) zip_discard(z);
    else if (src) zip_source_free(src);
    zip_error_fini(&ze);
    return *in;
}

// Raw deflate by zlib, as libzip calls it.
size_t zlibDeflate(const std::string& in, int level, std::string& out) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&s, in.size()));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    size_t size = s.total_out;
    deflateEnd(&s);
    return size;
}

size_t libdeflateDeflate(libdeflate_compressor* c, const std::string& in, std::string& out) {
    out.resize(libdeflate_deflate_compress_bound(c, in.size()));
    return libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
}

// Times mine and theirs in each iteration, in turns (each first in every other one), so that the
// machine's slow spells fall on both; their total times. mine returns false to stop.
template <typename Mine, typename Theirs>
std::pair<Clock::duration, Clock::duration> sideBySide(benchmark::State& state, Mine mine, Theirs theirs) {
    Clock::duration mineTime{}, theirTime{};
    bool first = true;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            auto t0 = Clock::now();
            if ((k == 0) == first) {
                if (!mine()) return {mineTime, theirTime};
                mineTime += Clock::now() - t0;
            } else {
                theirs();
                theirTime += Clock::now() - t0;
            }
        }
        first = !first;
    }
    return {mineTime, theirTime};
}

// level > 0: libdeflate at that level; level < 0: zlib at -level.
void BM_Deflate(benchmark::State& state, const std::string& name, int level) {
    Input& in = input(name);
    if (!in.ok) {
        state.SkipWithError("no corpus: run tools/bench.sh, or set VARSYNC_BOOK_CORPUS");
        return;
    }
    libdeflate_compressor* c = level > 0 ? libdeflate_alloc_compressor(level) : nullptr;
    std::string out, base;
    size_t mineSize = 0, theirSize = 0;
    auto [mine, theirs] = sideBySide(
        state,
        [&] {
            mineSize = c ? libdeflateDeflate(c, in.content, out) : zlibDeflate(in.content, -level, out);
            return true;
        },
        [&] { theirSize = zlibDeflate(in.content, 1, base); });
    if (c) libdeflate_free_compressor(c);
    state.counters["time/zlib1"] = static_cast<double>(mine.count()) / static_cast<double>(theirs.count());
    state.counters["size/zlib1"] = static_cast<double>(mineSize) / static_cast<double>(theirSize);
    state.counters["size/LibreOffice"] = static_cast<double>(mineSize) / static_cast<double>(in.libreOfficeSize);
    state.counters["bytes"] = static_cast<double>(mineSize);
}

// The former writer: libzip on a copy of the package, the changed entry deleted and added anew
// at the end, deflated by zlib at level 1.
std::string libzipSave(const std::string& file, const std::string& content) {
    zip_error_t ze;
    zip_error_init(&ze);
    void* copy = std::malloc(file.size());
    std::memcpy(copy, file.data(), file.size());
    zip_source_t* src = zip_source_buffer_create(copy, file.size(), 1, &ze);
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, 0, &ze);
    zip_delete(z, static_cast<zip_uint64_t>(zip_name_locate(z, "content.xml", 0)));
    zip_source_t* data = zip_source_buffer(z, content.data(), content.size(), 0);
    auto i = static_cast<zip_uint64_t>(zip_file_add(z, "content.xml", data, ZIP_FL_ENC_UTF_8));
    zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 1);
    zip_close(z);
    zip_source_open(src);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_source_stat(src, &st);
    std::string out(static_cast<size_t>(st.size), '\0');
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&ze);
    return out;
}

void BM_Save(benchmark::State& state, const std::string& name) {
    Input& in = input(name);
    if (!in.ok) {
        state.SkipWithError("no corpus: run tools/bench.sh, or set VARSYNC_BOOK_CORPUS");
        return;
    }
    std::map<std::string, std::string> replaced{{"content.xml", in.content}};
    size_t mineSize = 0, theirSize = 0;
    auto [mine, theirs] = sideBySide(
        state,
        [&] {
            std::string out, error;
            if (!hostsim::odf::writePackage(&in.package, replaced, &out, &error)) {
                state.SkipWithError(error.c_str());
                return false;
            }
            mineSize = out.size();
            return true;
        },
        [&] { theirSize = libzipSave(in.file, in.content).size(); });
    if (mineSize == 0) return;
    state.counters["time/libzip"] = static_cast<double>(mine.count()) / static_cast<double>(theirs.count());
    state.counters["size/libzip"] = static_cast<double>(mineSize) / static_cast<double>(theirSize);
    state.counters["size/LibreOffice"] = static_cast<double>(mineSize) / static_cast<double>(in.file.size());
}

int registered = [] {
    for (const char* file : {"chapter", "list"}) {
        for (int level : {1, 2, 3, 4, 6, 9, 12})
            benchmark::RegisterBenchmark(
                ("BM_Deflate_libdeflate" + std::to_string(level) + "_" + file).c_str(),
                [file, level](benchmark::State& s) { BM_Deflate(s, file, level); })
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_Deflate_zlib6_") + file).c_str(),
                                     [file](benchmark::State& s) { BM_Deflate(s, file, -6); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_Save_") + file).c_str(),
                                     [file](benchmark::State& s) { BM_Save(s, file); })
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
