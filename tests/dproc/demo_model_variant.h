// A variant of the demo model: its source with one edit, compiled to C:\fixture\QVPDRJ1D.VMD and loaded as the
// settings library's model.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "model_load.h"
#include "qvtest.h"
#include "vmdc.h"

inline void LoadDemoModelVariant(const std::function<void(std::string &source)> &edit) {
  std::ifstream in(qvtest::source_dir() / "models/RXT410/QVPDRJ1D.src");
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  edit(source);
  auto compiled = qv::vmdc::Compile(source, "fixture.src");
  ASSERT_TRUE(compiled.ok()) << compiled.error_text();
  const std::filesystem::path file = qvtest::root() / "drive_c" / "fixture" / "QVPDRJ1D.VMD";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(compiled.bytes.data()), std::streamsize(compiled.bytes.size()));
  FreeModelVmdData();
  LoadModelVmdFrom(u"C:\\fixture\\QVPDRJ1D.VMD");
  ASSERT_TRUE(GetDevModeModel().info);
}
