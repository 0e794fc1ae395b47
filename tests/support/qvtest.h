// Test support: every test runs with a fresh platform root folder (registry, spooler, drive C:), made before
// the test starts and removed after it (kept when QV_KEEP_TEST_ROOT is set, for a look after a failure).
#pragma once

#include <filesystem>
#include <string>

namespace qvtest {

// The current test's platform root.
std::filesystem::path root();
// Where the build puts the deliverables and model files, the tools and the test programs.
inline std::filesystem::path driver_dir() { return QV_DRIVER_DIR; }
inline std::filesystem::path tools_dir() { return QV_TOOLS_DIR; }
inline std::filesystem::path test_bin_dir() { return QV_TEST_BIN_DIR; }
inline std::filesystem::path source_dir() { return QV_SOURCE_DIR; }
inline std::filesystem::path binary_dir() { return QV_BINARY_DIR; }

// Runs a shell command and returns its exit status; its output goes to `output` when given.
int run(const std::string &command, std::string *output = nullptr);

}  // namespace qvtest
