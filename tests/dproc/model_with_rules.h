// The settings library's model and the demo printer's constraint rules, set up together as the library's start-up
// does: the pages' rule passes then ask the same model the pages were built from.
#pragma once

#include <string>

#include "constraint_engine.h"
#include "model_load.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "vmd_file.h"

inline void LoadModelWithRules(const std::u16string &modelPath) {
  TearDownConstraintTables();
  LoadModelVmdFrom(modelPath.c_str());
  VmdFile *rules = VmdOpenFile(qv::windows_path((qvtest::driver_dir() / "QVPDRJ1C.VMD").string()).c_str());
  SetUpConstraintTables(rules, GetDevModeModel().info, GetSettingsModel().deviceOptions);
  if (rules) VmdCloseFile(rules);
}
