// Binding the settings library and reading the one model limit the default record needs.
#include "ui_module.h"

#include <string>

#include "model_info.h"
#include "sibling_path.h"
#include "vmd_file.h"

namespace {

// Loads the settings library that lies beside the UI module, looks up its exports, and reads the
// copy limit from the model file. Both results are kept in function statics: the first call works
// them out and they hold for the rest of the process, a failed load included. SetUiModule
// therefore has to run before BindSettingsLibrary or ModelMaximumCopies, whose paths start from
// the stored module handle.
HMODULE &OwnModule() {
  static HMODULE module = nullptr;
  return module;
}

template <class Fn>
void Bind(HMODULE module, const char *name, Fn &out) {
  // An export that is not found leaves a null pointer, so callers test each one before use.
  out = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

SettingsLibrary LoadSettingsLibrary() {
  SettingsLibrary library;
  std::u16string path = ModuleSiblingPath(UiModule(), u"QVPDRJ1U.DLL");
  library.module = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  if (!library.module) return library;
  Bind(library.module, "Prc_GetDriverVersion", library.getDriverVersion);
  Bind(library.module, "Prc_ResetDocDMode", library.resetDocDMode);
  Bind(library.module, "Prc_ResetDevDMode", library.resetDevDMode);
  Bind(library.module, "Prc_UpdateCmnDModeArea", library.updateCmnDModeArea);
  Bind(library.module, "Prc_MergeDMode", library.mergeDMode);
  return library;
}

LONG ReadMaximumCopies() {
  std::u16string path = ModuleSiblingPath(UiModule(), u"QVPDRJ1D.VMD");
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(path.c_str());
  // Without the file or its Copies section the limit is 0, which _UdcResetSelfDMode does not take
  // for a single-copy model.
  if (!file) return 0;
  SectionRange range{};
  LONG maximum = VmdReadSectionRange(file, "Copies", &range) ? range.nMaximum : 0;
  VmdCloseFile(file);
  return maximum;
}

}  // namespace

HMODULE UiModule() { return OwnModule(); }
void SetUiModule(HMODULE module) { OwnModule() = module; }

const SettingsLibrary &BindSettingsLibrary() {
  static const SettingsLibrary library = LoadSettingsLibrary();
  return library;
}

LONG ModelMaximumCopies() {
  static const LONG maximum = ReadMaximumCopies();
  return maximum;
}
