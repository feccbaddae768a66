// An empty folder of the running test's own. ctest runs the tests of one program side by side,
// so a test that writes files writes them below a folder named after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {

// Where the running test's folder is; nothing is made or removed.
inline std::filesystem::path testFolder(const std::string& prefix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + test->test_suite_name() + "." + test->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised tests
    return std::filesystem::path(::testing::TempDir()) / name;
}

inline std::filesystem::path freshTestFolder(const std::string& prefix) {
    std::filesystem::path folder = testFolder(prefix);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace testsupport
