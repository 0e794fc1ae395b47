// A variant of the demo model: its source with one edit, compiled to C:\fixture\QVPDRJ1D.VMD and loaded as the
// settings library's model.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "demo_driver_variant.h"
#include "model_load.h"
#include "qvtest.h"

inline void LoadDemoModelVariant(const std::function<void(std::string &source)> &edit) {
  const std::filesystem::path file = qvtest::root() / "drive_c" / "fixture" / "QVPDRJ1D.VMD";
  CompileDemoModelVariant(edit, file);
  if (testing::Test::HasFatalFailure()) return;
  FreeModelVmdData();
  LoadModelVmdFrom(u"C:\\fixture\\QVPDRJ1D.VMD");
  ASSERT_TRUE(GetDevModeModel().info);
}
