// Variants of the demo model: its source with an edit, compiled, and a driver folder that carries one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "qvtest.h"
#include "read_file.h"
#include "vmdc.h"

// Replaces the first `from` in a model source; a source without it fails the test.
inline void ReplaceInModelSource(std::string &source, const std::string &from, const std::string &to) {
  const size_t at = source.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  source.replace(at, from.size(), to);
}

// The demo model's source with `edit` applied, compiled to `file`.
inline void CompileDemoModelVariant(const std::function<void(std::string &source)> &edit,
                                    const std::filesystem::path &file) {
  std::string source = qvtest::read_file(qvtest::source_dir() / "models/RXT410/QVPDRJ1D.src");
  edit(source);
  auto compiled = qv::vmdc::Compile(source, "fixture.src");
  ASSERT_TRUE(compiled.ok()) << compiled.error_text();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(compiled.bytes.data()), std::streamsize(compiled.bytes.size()));
}

// A driver folder of such a variant under the test root: the built driver's files (linked) beside the
// variant's QVPDRJ1D.VMD, for a printer of that model.
inline std::filesystem::path DemoVariantDriverFolder(const std::string &name,
                                                     const std::function<void(std::string &source)> &edit) {
  namespace fs = std::filesystem;
  const fs::path folder = qvtest::root() / name;
  fs::create_directories(folder);
  for (const auto &entry : fs::directory_iterator(qvtest::driver_dir())) {
    const fs::path to = folder / entry.path().filename();
    if (entry.path().filename() == "QVPDRJ1D.VMD" || fs::exists(fs::symlink_status(to))) continue;
    fs::create_symlink(entry.path(), to);
  }
  CompileDemoModelVariant(edit, folder / "QVPDRJ1D.VMD");
  return folder;
}

// Such a folder whose source has each `from` text replaced by its `to` text (each must be there).
inline std::filesystem::path DemoVariantWithTexts(const std::string &name,
                                                  const std::vector<std::pair<std::string, std::string>> &edits) {
  return DemoVariantDriverFolder(name, [&edits](std::string &source) {
    for (const auto &[from, to] : edits) {
      const size_t at = source.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      source.replace(at, from.size(), to);
    }
  });
}
