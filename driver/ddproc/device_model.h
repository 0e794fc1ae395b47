// The library's own view of the printer model: read once from the model file beside it, read-only afterwards.
#pragma once

#include <windows.h>

#include <string>

#include "display_strings.h"
#include "media_type_lists.h"
#include "model_info.h"
#include "oemdev.h"
#include "vmd_file.h"

namespace ddproc {

struct MediaListColumnTitle {
  WCHAR szTitle[48];
  char szKey[32];
};
constexpr size_t kMediaListColumns = 7;

struct DeviceDataModel {
  ModelInfo *info = nullptr;        // null until loaded
  MediaTypeLists *mediaLists = nullptr;
  OEMDEV defaultBlock;              // the template until loaded
  DisplayStringRow property0[17];
  DisplayStringRow colorSetting[34];
  DisplayStringRow paperSourceTray[16];
  MediaListColumnTitle columnTitles[kMediaListColumns + 1];
};

// The built-in state: no model, the template block, tables with their ids and keys and no texts, the built-in
// column titles and colour lists.
void ResetDeviceDataModel(DeviceDataModel &model);
// The whole load from the model file beside `self` (QVPDRJ1D.VMD, QVPDRA1D.VMD for the 2012 build).
void LoadDeviceDataModel(HMODULE self, DeviceDataModel &model);
// The load from an open file; `ownModulePath` is where the font data library is looked for (null: none).
void LoadDeviceDataModelFrom(VmdFile *file, LPCWSTR ownModulePath, DeviceDataModel &model);
void FreeDeviceDataModel(DeviceDataModel &model);
// The model file beside `self`.
std::u16string DeviceModelPath(HMODULE self);

}  // namespace ddproc
