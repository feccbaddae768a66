// The zip package of an OpenDocument file, through libzip: the entries read with a cap on what
// is inflated, and a package written again with only the changed entries replaced.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct zip;

namespace hostsim::odf {

// What a reader inflates of one package at most, its entries together: entries are XML of a
// document, far smaller than this; entries claiming more (or inflating to more than they claim)
// are refused.
inline constexpr uint64_t kMaxInflated = 64u << 20;

struct ZipCloser {
    void operator()(zip* z) const;
};

class Package {
  public:
    Package() = default;
    // The open archive reads the bytes where they are: a package stays where it was made.
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;
    // Opens the package held in bytes (kept by the Package), once for every entry read from it.
    // false with *error on failure.
    bool open(const std::string& bytes, std::string* error);
    bool has(const std::string& entry) const;
    // The inflated entry; nullopt with *error when it is missing, larger than cap or corrupt.
    std::optional<std::string> read(const std::string& entry, std::string* error,
                                    uint64_t cap = kMaxInflated) const;
    std::vector<std::string> names() const { return names_; }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
    std::vector<std::string> names_;
    std::unordered_set<std::string> nameSet_;  // the same, for has()
    std::unique_ptr<zip, ZipCloser> zip_;
};

// Writes a package: every entry of base (when given) in its order and bytes, except those in
// replaced, which get the new content (deflated; "mimetype" stored) and follow at the end
// ("mimetype" first when base is empty). false with *error.
bool writePackage(const Package* base, const std::map<std::string, std::string>& replaced,
                  std::string* out, std::string* error);

}  // namespace hostsim::odf
