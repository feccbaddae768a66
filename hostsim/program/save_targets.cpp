// Where `hostsim run --save DIR` writes the documents a run changed.
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "hostsim/io/system_path.h"
#include "hostsim/printable.h"
#include "hostsim/program/program.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// The path made absolute and without "." and ".." (as written: no link is followed).
fs::path normal(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(pathOf(path), ec);
    return (ec ? pathOf(path) : p).lexically_normal();
}

// Is p below dir (both normal)?
bool below(const fs::path& p, const fs::path& dir) {
    fs::path rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

std::string joined(const std::vector<std::string>& paths) {
    std::string out;
    for (size_t i = 0; i < paths.size(); ++i)
        out += (i ? i + 1 == paths.size() ? " and " : ", " : "") + paths[i];
    return out;
}

}  // namespace

std::vector<SaveTarget> saveTargets(const std::string& folder, const std::string& dir,
                                    const std::vector<SaveRequest>& docs,
                                    const std::vector<std::string>& sources) {
    fs::path base = normal(folder), to = normal(dir);
    std::vector<SaveTarget> out(docs.size());
    std::map<fs::path, std::vector<size_t>> byTarget;
    std::set<fs::path> files;
    for (const std::string& s : sources)
        if (!s.empty()) files.insert(normal(s));
    for (size_t i = 0; i < docs.size(); ++i) {
        const SaveRequest& d = docs[i];
        fs::path rel;
        if (d.path.empty()) {
            rel = pathOf(d.untitled);
        } else {
            // Normalised first: "sub/../../x" is not below the folder, whatever it starts with.
            fs::path doc = normal(d.path);
            rel = doc.lexically_relative(base);
            if (rel.empty() || *rel.begin() == "..") rel = doc.filename();
        }
        fs::path target = (to / rel).lexically_normal();
        // As the run names its folder (relative stays relative), for the lines it prints.
        out[i].path = genericUtf8Path((pathOf(dir) / target.lexically_relative(to)).lexically_normal());
        std::string name = printable(d.path.empty() ? d.untitled : d.path);
        if (rel.empty() || !below(target, to)) {
            out[i].refusal = "cannot save " + name + ": its place, " + printable(out[i].path) +
                             ", is not inside " + printable(dir) + "; it is not saved";
            out[i].path.clear();
            continue;
        }
        // Its own file is saved in place (DIR is the scenario's folder); another's never.
        if (files.count(target) && (d.path.empty() || normal(d.path) != target)) {
            out[i].refusal = "cannot save " + name + ": its place, " + printable(out[i].path) +
                             ", is the file of another document; it is not saved";
            out[i].path.clear();
            continue;
        }
        byTarget[target].push_back(i);
    }
    // Two documents never share one target (components of two folders outside the scenario's
    // can have one file name): those are not saved at all, and the first of them says so.
    for (const auto& [target, sharing] : byTarget) {
        if (sharing.size() < 2) continue;
        std::vector<std::string> names;
        for (size_t i : sharing) names.push_back(printable(docs[i].path.empty() ? out[i].path : docs[i].path));
        std::string why = "cannot save " + joined(names) + ": all would be saved as " +
                          printable(out[sharing.front()].path) + "; none is saved";
        for (size_t i : sharing) {
            out[i].path.clear();
            out[i].refusal = i == sharing.front() ? why : "";
        }
    }
    return out;
}

}  // namespace hostsim
