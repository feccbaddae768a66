// The zip package of an OpenDocument file: read through libzip, the entries with a cap on what
// is inflated; written by hostsim itself, entry by entry, the unchanged ones copied as their
// compressed bytes and the changed ones deflated (libdeflate) in their places.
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

class Package;
bool writePackage(const Package* base, const std::map<std::string, std::string>& replaced,
                  std::string* out, std::string* error);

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
    friend bool writePackage(const Package*, const std::map<std::string, std::string>&,
                             std::string*, std::string*);
    std::string bytes_;
    std::vector<std::string> names_;
    std::unordered_set<std::string> nameSet_;  // the same, for has()
    std::unique_ptr<zip, ZipCloser> zip_;
};

// Writes a package: every entry of base (when given) in its order, its compressed bytes as they
// are, except those in replaced, which get the new content in their places (deflated;
// "mimetype" stored); the entries of replaced that base lacks follow at the end, in name order
// ("mimetype" first of all). Names are written in UTF-8 and flagged so, with no extra fields;
// an entry encrypted in the zip archive, or a package past the limits of a zip archive without
// ZIP64 (4 GiB, 65534 entries), is refused. false with *error.
bool writePackage(const Package* base, const std::map<std::string, std::string>& replaced,
                  std::string* out, std::string* error);

}  // namespace hostsim::odf
