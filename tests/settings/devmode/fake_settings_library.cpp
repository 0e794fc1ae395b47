// A settings library for the UI driver's tests: the DEVMODE exports over the model file beside it, set up at
// load the way the settings library's start-up will set them up.
#include <windows.h>

#include "default_oemdev.h"
#include "devmode.h"
#include "oemdev_block.h"
#include "sibling_path.h"

namespace {

struct Model {
  ModelInfo *info = nullptr;
  OEMDEV block{};
  DeviceOptionBlock options{};
};

Model &TheModel() {
  static Model model;
  return model;
}

void LoadModel(HMODULE self) {
  Model &m = TheModel();
  std::u16string path = ModuleSiblingPath(self, u"QVPDRJ1D.VMD");
  VmdFile *file = VmdOpenFile(path.c_str());
  m.info = BuildModelInfo(file);
  m.block = GetOEMDevTemplate();
  BuildDefaultOEMDev(file, m.info, &m.block, 1, "A4", path.c_str(), u"QVPDRJ1F.DLL");
  UpdateOEMDevChecksum(&m.block);
  if (file) VmdCloseFile(file);
  m.options.OptionCount = 5;
  SetDevModeModel({m.info, &m.block, &m.options, nullptr});
}

}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LoadModel(instance);
  if (reason == DLL_PROCESS_DETACH) {
    SetDevModeModel({});
    FreeModelInfo(TheModel().info);
  }
  return TRUE;
}
