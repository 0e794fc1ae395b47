// New records: the document defaults of the private block, the device defaults of the device-settings part,
// the mono values come from the driver-name check beside the stores.
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "devmode.h"
#include "oemdev_block.h"
#include "printer_handle.h"

namespace {

// Steps 2 and 3 of the document defaults rewrite and then copy the process-wide block; one lock keeps a
// second thread from copying it half-rewritten.
std::mutex &DefaultBlockLock() {
  static std::mutex lock;
  return lock;
}

// The first preset Easy Set the administrator stored replaces the model defaults.
void ApplyEasySetFirstBlock(HANDLE printer, OEMDEV *block) {
  OEMDEV stored;
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"EasySetFirstOEMDev"), &type, reinterpret_cast<BYTE *>(&stored),
                      sizeof stored, &needed) == ERROR_SUCCESS &&
      needed == sizeof stored)
    std::memcpy(block, &stored, sizeof stored);
}

const DeviceHalftoneInfo kDeviceHalftone = {
    HT_FLAG_HAS_BLACK_DYE, 7, 0,
    {
        {6810, 3050, 0},      // red
        {2260, 6550, 0},      // green
        {1810, 500, 0},       // blue
        {2000, 2450, 65534},  // cyan
        {5210, 2100, 0},      // magenta
        {4750, 5100, 0},      // yellow
        {3324, 3474, 10000},  // alignment white
        10000, 10000, 10000,  // gammas
        1422, 952,            // magenta and yellow in the cyan dye
        787, 495,             // cyan and yellow in the magenta dye
        324, 248,             // cyan and magenta in the yellow dye
    }};

}  // namespace

DWORD WINAPI Prc_GetDriverVersion() { return kDevModeDriverVersion; }

void WINAPI Prc_NormalizeDMode() {}

BOOL WINAPI Prc_ResetDocDMode(DEVMODEW *dm, OEMDEV *block, ULONG_PTR, LPCWSTR printerName) {
  if (block) {
    const DevModeModel &model = GetDevModeModel();
    {
      std::lock_guard<std::mutex> hold(DefaultBlockLock());
      if (model.reloadDefaultBlock) model.reloadDefaultBlock();
      *block = model.defaultBlock ? *model.defaultBlock : GetOEMDevTemplate();
    }
    if (IsMonoDriver(nullptr, printerName)) ForceMonoSettings(block);
    auto printer = OpenPrinterForCall(printerName);
    if (printer.get()) ApplyEasySetFirstBlock(printer.get(), block);
  }
  if (dm && block) Prc_UpdateCmnDModeArea(dm, block, nullptr, 0, printerName);
  return TRUE;
}

BOOL WINAPI Prc_ResetDevDMode(DeviceSettingsBlock *settings, ULONG_PTR, LPCWSTR) {
  if (!settings) return TRUE;
  std::memset(settings, 0, sizeof *settings);
  settings->Halftone = kDeviceHalftone;
  Prc_ResetDevOption(&settings->Options);
  return TRUE;
}

void WINAPI Prc_ResetDevOption(DeviceOptionBlock *options) {
  if (!options) return;
  const DeviceOptionBlock *defaults = GetDevModeModel().defaultOptions;
  if (defaults)
    *options = *defaults;
  else
    std::memset(options, 0, sizeof *options);
}
