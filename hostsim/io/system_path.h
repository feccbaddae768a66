// Paths as the system takes them. hostsim keeps every path as UTF-8 text; on Windows the files
// are reached through the wide API with the path made absolute and, once it is long, given the
// long-path prefix (\\?\, \\?\UNC\ for a share), so that a path of any length opens and saves
// (the narrow API stops at MAX_PATH, 260 characters, and reads text in the ANSI code page).
#pragma once

#include <filesystem>
#include <string>

namespace hostsim {

// The path to give std::filesystem and the file streams: on Windows UTF-16 from the UTF-8 text,
// absolute, with the long-path prefix when it is long; elsewhere the text as it is.
std::filesystem::path systemPath(const std::string& utf8);

// The UTF-8 text as a path of std::filesystem, nothing added (on Windows, UTF-16; the narrow
// conversion would read the text in the ANSI code page).
std::filesystem::path pathOf(const std::string& utf8);

// A path of std::filesystem as UTF-8 text, its separators as they are (the long-path prefix left
// out); genericUtf8Path with "/" for each.
std::string utf8Path(const std::filesystem::path& path);
std::string genericUtf8Path(const std::filesystem::path& path);

}  // namespace hostsim
