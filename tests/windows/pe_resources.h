// Reads the resource directory of a PE file (a Windows DLL or EXE) without Windows: enough for the
// tests to look at what the resource compiler put into varsync.dll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// One leaf of the resource tree. A level named by a number has an empty string; one named by a
// string has number 0 and the name (converted to UTF-8, as it is stored, upper case).
struct Resource {
    uint16_t typeId = 0;
    std::string typeName;
    uint16_t nameId = 0;
    std::string name;
    uint16_t language = 0;
    std::vector<uint8_t> bytes;
};

// Every resource of the file, in directory order. Throws std::runtime_error naming the file and
// what is wrong when the file is no PE image or its resource tree leaves the file.
std::vector<Resource> readResources(const std::string& path);

}  // namespace pe
