/*
 * Reads a PE file into memory and collects the leaves of its resource tree. readResources checks
 * the headers, gathers the section table and passes both image and sections to ResourceTree, which
 * walks type, name and language levels. Reads of the image's bytes go through Image, which throws
 * with the file's path when a range leaves the file. Two kinds of address occur: links inside the
 * tree count from its root, while the root and the leaf data are given as virtual addresses that
 * offsetOf must translate. ResourceTree only refers to the Image, which therefore has to outlive
 * it.
 */
#include "tests/windows/pe_resources.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pe {
namespace {

constexpr uint32_t kResourceDirectory = 2;  // index in the optional header's data directories
// Same bit as kNameBit but in the other half of an entry: this one marks the target, kNameBit the
// id.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kNameBit = 0x80000000u;

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    // May be smaller than virtualSize; the loader fills the remainder with zeros, so it has no
    // bytes in the file.
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
};

class Image {
  public:
    Image(std::string path, std::vector<uint8_t> bytes)
        : path_(std::move(path)), bytes_(std::move(bytes)) {}

    // Puts the low byte first whatever the machine's own order: the bytes 4d 5a give 0x5a4d.
    uint16_t u16(size_t at) const {
        need(at, 2);
        return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    uint32_t u32(size_t at) const {
        need(at, 4);
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    }
    std::vector<uint8_t> slice(size_t at, size_t size) const {
        need(at, size);
        return {bytes_.begin() + static_cast<ptrdiff_t>(at),
                bytes_.begin() + static_cast<ptrdiff_t>(at + size)};
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(path_ + ": " + what);
    }

  private:
    // Testing the start first keeps the subtraction from wrapping, and at + size, which could
    // overflow, is not formed.
    void need(size_t at, size_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at)
            fail("truncated at offset " + std::to_string(at));
    }
    std::string path_;
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// UTF-16 (little-endian) to UTF-8; surrogate pairs included.
std::string utf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < units.size()) {
            // For example d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600. The increment
            // consumes the second unit.
            c = 0x10000 + ((c - 0xd800) << 10) + (units[++i] - 0xdc00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            // For example 0x3042 becomes e3 81 82.
            out += static_cast<char>(0xe0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

class ResourceTree {
  public:
    ResourceTree(const Image& image, std::vector<Section> sections, uint32_t rootRva)
        : image_(image), sections_(std::move(sections)), root_(offsetOf(rootRva)) {}

    std::vector<Resource> leaves() const {
        std::vector<Resource> out;
        Resource path;
        walk(root_, 0, path, out);
        return out;
    }

  private:
    // With a section at virtual address 0x3000 and file offset 0x1200, address 0x3010 becomes
    // 0x1210. The larger of the two sizes decides membership, so an address in the zero-filled
    // part gets its own error.
    size_t offsetOf(uint32_t rva) const {
        for (const Section& s : sections_) {
            uint32_t size = std::max(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
                if (rva - s.virtualAddress >= s.rawSize)
                    image_.fail("resource data not in the file");
                return s.rawOffset + (rva - s.virtualAddress);
            }
        }
        image_.fail("address " + std::to_string(rva) + " lies in no section");
    }

    // The string starts with a 16-bit count of UTF-16 units, not bytes, and has no terminator.
    std::string nameAt(uint32_t relative) const {
        size_t at = root_ + relative;
        uint16_t length = image_.u16(at);
        std::vector<uint16_t> units;
        for (uint16_t i = 0; i < length; ++i) units.push_back(image_.u16(at + 2 + 2u * i));
        return utf8(units);
    }

    // Levels: 0 type, 1 name, 2 language.
    void walk(size_t directory, int level, Resource& path, std::vector<Resource>& out) const {
        if (level > 2) image_.fail("resource tree deeper than three levels");
        // Entries named by string and entries named by number are counted separately but lie in
        // one array, after a 16-byte header.
        size_t count = size_t{image_.u16(directory + 12)} + image_.u16(directory + 14);
        for (size_t i = 0; i < count; ++i) {
            size_t entry = directory + 16 + 8 * i;
            uint32_t id = image_.u32(entry);
            uint32_t target = image_.u32(entry + 4);
            // Overwrites only this level's fields in path, so what the levels above have set stays
            // valid for all entries below them.
            name(level, id, path);
            bool subdirectory = (target & kSubdirectoryBit) != 0;
            // The first two levels may hold only subdirectories and the third only leaves. This
            // also ends the recursion when a link points back up the tree.
            if (subdirectory != (level < 2)) image_.fail("resource tree out of shape");
            if (subdirectory) {
                walk(root_ + (target & ~kSubdirectoryBit), level + 1, path, out);
                continue;
            }
            // The data entry is found relative to the root, but the address stored in it is
            // virtual, hence offsetOf below.
            size_t data = root_ + target;
            Resource leaf = path;
            leaf.bytes = image_.slice(offsetOf(image_.u32(data)), image_.u32(data + 4));
            out.push_back(std::move(leaf));
        }
    }

    // Sets number and text together, so nothing is left over from the previous sibling.
    void name(int level, uint32_t id, Resource& path) const {
        bool named = (id & kNameBit) != 0;
        std::string text = named ? nameAt(id & ~kNameBit) : std::string();
        uint16_t number = named ? 0 : static_cast<uint16_t>(id);
        if (level == 0) {
            path.typeId = number;
            path.typeName = text;
        } else if (level == 1) {
            path.nameId = number;
            path.name = text;
        } else {
            path.language = number;
        }
    }

    const Image& image_;
    std::vector<Section> sections_;
    // Must stay declared after image_ and sections_: its initializer calls offsetOf, which uses
    // both.
    size_t root_;
};

}  // namespace

std::vector<Resource> readResources(const std::string& path) {
    Image image(path, readFile(path));
    if (image.u16(0) != 0x5a4d) image.fail("no MZ header");
    uint32_t pe = image.u32(0x3c);
    if (image.u32(pe) != 0x00004550) image.fail("no PE signature");
    uint16_t sectionCount = image.u16(pe + 6);
    uint16_t optionalSize = image.u16(pe + 20);
    // Skips the 4-byte signature and the 20-byte file header.
    size_t optional = pe + 24;
    uint16_t magic = image.u16(optional);
    // The data directories start at 112 in a 64-bit header (0x20b) and at 96 in a 32-bit one
    // (0x10b). 0 marks other values for the check below.
    size_t directories = optional + (magic == 0x20b ? 112 : magic == 0x10b ? 96 : 0);
    if (directories == optional) image.fail("unknown optional header");
    // The field just before the directories holds their number; index 2 needs at least 3. A file
    // without resources gives an empty list, not an error.
    if (image.u32(directories - 4) <= kResourceDirectory) return {};
    uint32_t rootRva = image.u32(directories + 8 * kResourceDirectory);
    if (rootRva == 0) return {};

    std::vector<Section> sections;
    // Uses the size the file declares, since the optional header's length varies.
    size_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        size_t at = table + 40u * i;
        sections.push_back(
            {image.u32(at + 12), image.u32(at + 8), image.u32(at + 16), image.u32(at + 20)});
    }
    return ResourceTree(image, std::move(sections), rootRva).leaves();
}

}  // namespace pe
