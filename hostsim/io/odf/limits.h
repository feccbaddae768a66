// What an OpenDocument file may make the host hold, in proportion to what it holds: the reader
// refuses a file past a limit, and the writer never writes one (hostsim/README.md).
#pragma once

#include <cstdint>
#include <string>

#include "hostsim/io/odf/package.h"

namespace hostsim::odf {

// Spaces one text:s may stand for, and nesting the reader follows: far beyond any document.
inline constexpr unsigned kMaxSpaces = 65536;
inline constexpr int kMaxDepth = 64;
// The spaces all text:s add together, and the paragraphs and table cells, at most this many plus
// one for each byte (each kBytesPerParagraph bytes) of the part that holds the text. An empty
// paragraph takes some 600 bytes in memory, against 9 in the file.
inline constexpr uint64_t kFreeObjects = 65536;
inline constexpr uint64_t kBytesPerParagraph = 32;

inline uint64_t spacesAllowed(uint64_t partBytes) {
    return kFreeObjects + partBytes;
}
// Paragraphs, and table cells counting two each.
inline uint64_t paragraphsAllowed(uint64_t partBytes) {
    return kFreeObjects + partBytes / kBytesPerParagraph;
}

}  // namespace hostsim::odf
