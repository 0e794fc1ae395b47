// Prc_RegDefWMarkA/W, exported by the settings library for the installer: writes the model's default
// watermarks as a printer's public list unless it already holds as many. The defaults come from the model file
// beside the library. In a file of its own so that only a library that exports them links them.
#include <string>
#include <vector>

#include "default_oemdev.h"
#include "sibling_path.h"
#include "user_key.h"
#include "watermark_store.h"
#include "model_generation.h"

namespace {

// The default watermarks of the model file beside this library; none without the file.
void LoadModelDefaults(DefaultWatermarks &table) {
  std::u16string path = ModuleSiblingPath(LinkedModule(), LibraryModelFileName());
  VmdFile *file = path.empty() ? nullptr : VmdOpenFile(path.c_str());
  ModelInfo *info = BuildModelInfo(file);
  VmdLoadDefaultWatermarks(file, info, &table);
  FreeModelInfo(info);
  VmdCloseFile(file);
}

BOOL RegisterDefaultWatermarksOf(LPWSTR printer) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!printer || !OpenPrinterW(printer, &h, &access)) return FALSE;
  DefaultWatermarks table;
  LoadModelDefaults(table);
  BOOL written = qv::stores::RegisterDefaultWatermarks(h, table.records, table.count);
  BOOL closed = ClosePrinter(h);
  // A list that could not be written is a failure even though the printer closed.
  return written && closed;
}

}  // namespace

QV_EXPORT BOOL WINAPI Prc_RegDefWMarkW(LPWSTR printer) { return RegisterDefaultWatermarksOf(printer); }

QV_EXPORT BOOL WINAPI Prc_RegDefWMarkA(LPSTR printer) {
  if (!printer) return FALSE;
  int n = MultiByteToWideChar(CP_ACP, 0, printer, -1, nullptr, 0);
  if (n <= 0) return FALSE;
  std::vector<WCHAR> wide(static_cast<size_t>(n));
  if (MultiByteToWideChar(CP_ACP, 0, printer, -1, wide.data(), n) != n) return FALSE;
  return RegisterDefaultWatermarksOf(wide.data());
}
