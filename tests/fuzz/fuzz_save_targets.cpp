// Where `run --save DIR` writes a run's changed documents, for any paths: each target lies
// inside DIR, is the file of no other open document, and no two documents share one.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hostsim/program/program.h"

namespace {

namespace fs = std::filesystem;

// A path from the input: segments of a few names, "." and "..", from the root or from the
// working folder.
std::string pathOf(const uint8_t*& at, const uint8_t* end) {
    static const char* const kSegments[] = {"a", "b", "s", "out", "..", ".", "", "x.hdoc", "a.hdoc",
                                            "b.odt", "s", "..", "c d", "\xc3\xa4"};
    constexpr size_t kCount = sizeof kSegments / sizeof kSegments[0];
    if (at == end) return "/";
    unsigned head = *at++;
    std::string p = head & 1 ? "/" : "";
    unsigned n = 1 + (head >> 1) % 8;
    for (unsigned k = 0; k < n && at != end; ++k) {
        p += kSegments[*at++ % kCount];
        if (k + 1 < n) p += "/";
    }
    return p;
}

fs::path normal(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(fs::path(p), ec);
    return (ec ? fs::path(p) : a).lexically_normal();
}

bool inside(const fs::path& p, const fs::path& dir) {
    fs::path rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    std::string folder = pathOf(at, end), dir = pathOf(at, end);
    if (dir.empty()) return 0;  // no --save DIR: nothing is saved
    std::vector<hostsim::SaveRequest> docs;
    std::vector<std::string> sources;
    while (at != end && docs.size() < 16) {
        unsigned kind = *at++;
        std::string p = pathOf(at, end);
        if (kind % 5 == 0) {
            docs.push_back({"", p});  // a new document, by the name it is given
        } else if (kind % 5 == 1) {
            sources.push_back(p);  // open, not changed
        } else {
            docs.push_back({p, ""});
            sources.push_back(p);
        }
    }
    auto targets = hostsim::saveTargets(folder, dir, docs, sources);
    if (targets.size() != docs.size()) __builtin_trap();
    fs::path to = normal(dir);
    std::set<fs::path> files, taken;
    for (const std::string& s : sources) files.insert(normal(s));
    for (size_t i = 0; i < docs.size(); ++i) {
        const auto& t = targets[i];
        if (t.path.empty()) continue;
        if (!t.refusal.empty()) __builtin_trap();  // saved, or refused: not both
        fs::path target = normal(t.path);
        if (!inside(target, to)) __builtin_trap();  // never outside DIR
        // Never onto another's file: only onto its own, in place.
        if (files.count(target) && (docs[i].path.empty() || normal(docs[i].path) != target))
            __builtin_trap();
        if (!taken.insert(target).second) __builtin_trap();  // never two onto one
    }
    return 0;
}
