// The spooler's conversion and capability calls.
#include <winddiui.h>

#include <memory>
#include <new>

#include "devmode_answers.h"
#include "printer_init.h"
#include "ui_module.h"

namespace {

using DeviceCapabilitiesFn = DWORD(WINAPI *)(DEVMODEW *dm, OEMDEV *block, DeviceSettingsBlock *settings,
                                             ULONG_PTR reserved, WORD capability, void *output);

// Sets the error code and yields FALSE, so each refusal in DrvConvertDevMode is a single return.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The first-use defaults of the model's Easy Set presets, once per printer.
void ApplyEasySetPresetOnce(HANDLE printer, LPWSTR printerName) {
  DWORD type = 0, value = 0, needed = 0;
  DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(u"SetEasySetPreset"), &type,
                                 reinterpret_cast<BYTE *>(&value), sizeof value, &needed);
  // A stored value other than 0 marks the presets as done. A missing value, a failed read or a
  // stored 0 all lead on to the library call.
  if (status == ERROR_SUCCESS && value != 0) return;
  if (auto fn = FindSettingsExport<BOOL(WINAPI *)(LPCWSTR)>("SetEasySetPreset")) fn(printerName);
}

// The first-default settings block is used once: afterwards a single zero byte stands in its place.
void RetireFirstDefaultBlock(LPWSTR printerName) {
  // Writing printer data needs administer access, so this opens its own handle. A user without
  // that right leaves the block as it is.
  ScopedPrinter admin = OpenScopedPrinter(printerName, PRINTER_ACCESS_ADMINISTER);
  if (!admin) return;
  DWORD type = 0, needed = 0;
  GetPrinterDataW(admin.get(), const_cast<LPWSTR>(u"EasySetFirstOEMDev"), &type, nullptr, 0, &needed);
  // The null buffer above asks for the size only, and a whole block is recognised by that size.
  // After the one-byte write below the size is 1, so later calls stop here.
  if (needed != kOEMDevSize) return;
  BYTE zero = 0;
  SetPrinterDataW(admin.get(), const_cast<LPWSTR>(u"EasySetFirstOEMDev"), REG_BINARY, &zero, 1);
}

}  // namespace

extern "C" QV_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                                                   PLONG pcbNeeded, DWORD fMode) {
  EnsureUiStarted();
  if (fMode == CDM_CONVERT) {
    if (!pdmIn || !pdmOut || !pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    // The comparison is signed, so a negative size also counts as too small instead of turning
    // into a huge capacity.
    if (*pcbNeeded < LONG(kDriverDevModeSize)) {
      *pcbNeeded = kDriverDevModeSize;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    ScopedPrinter printer = OpenScopedPrinter(pPrinterName, 0);
    if (!printer) return Fail(ERROR_INVALID_PARAMETER);
    MergeDevModeThroughSettings({pdmOut, DWORD(*pcbNeeded)}, pdmIn, printer.get(), pPrinterName,
                                kMergeCopyDevMode | kMergeIncoming);
    *pcbNeeded = kDriverDevModeSize;
    return TRUE;
  }
  if (fMode == CDM_DRIVER_DEFAULT) {
    if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    // A null output is a size query: it gets the needed size together with
    // ERROR_INSUFFICIENT_BUFFER, as a short buffer does.
    if (*pcbNeeded < LONG(kDriverDevModeSize) || !pdmOut) {
      *pcbNeeded = kDriverDevModeSize;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    ScopedPrinter printer = OpenScopedPrinter(pPrinterName, 0);
    if (!printer) return Fail(ERROR_INVALID_PARAMETER);
    ApplyEasySetPresetOnce(printer.get(), pPrinterName);
    MergeDevModeThroughSettings({pdmOut, DWORD(*pcbNeeded)}, nullptr, printer.get(), pPrinterName, kMergeCopyDevMode);
    // Has to follow the merge: once the block is retired, its settings can no longer be read from
    // the printer.
    RetireFirstDefaultBlock(pPrinterName);
    *pcbNeeded = kDriverDevModeSize;
    return TRUE;
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

extern "C" QV_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                                        void *pvOutput, PDEVMODEW pDevMode) {
  EnsureUiStarted();
  // The record takes 8888 bytes, so it lives on the heap, and a failed allocation is reported as
  // GDI_ERROR.
  std::unique_ptr<FullDevMode> record(new (std::nothrow) FullDevMode{});
  if (!record) return GDI_ERROR;
  // The capacity must cover the full record, or the merge would leave it unfilled. A null pDevMode
  // is allowed: the merge then works from the printer's own settings or the defaults.
  if (!MergeDevModeThroughSettings({record.get(), kFullDevModeSize}, pDevMode, hPrinter, pDeviceName,
                                   kMergeCopyRecord | kMergeIncoming))
    return GDI_ERROR;
  auto fn = FindSettingsExport<DeviceCapabilitiesFn>("Prc_DeviceCapabilities");
  if (!fn) return GDI_ERROR;
  return fn(&record->devmode.dm, &record->devmode.block, &record->settings, 0, iDevCap, pvOutput);
}
