// The demo model's texts and the dialog-template and picture libraries of the driver folder, bound as the
// settings library binds them at its start-up.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model_load.h"
#include "page_frame.h"
#include "qvtest.h"

namespace linkapitest {

inline std::u16string DriverFolderPath(const char *file) {
  std::u16string out = u"Z:";
  for (char c : (qvtest::driver_dir() / file).string()) out += c == '/' ? u'\\' : char16_t(c);
  return out;
}

inline void LoadDemoLibraries(HMODULE *dialogs, HMODULE *images) {
  LoadModelVmdFrom(DriverFolderPath("QVPDRJ1D.VMD").c_str());
  *dialogs = LoadLibraryW(DriverFolderPath("QVPDRJ1S.DLL").c_str());
  *images = LoadLibraryW(DriverFolderPath("QVPDRJ1R.DLL").c_str());
  ASSERT_NE(*dialogs, nullptr);
  ASSERT_NE(*images, nullptr);
  SetDialogTemplateLibrary(*dialogs);
  SetImgResInst(*images);
}

}  // namespace linkapitest
