// Printer initialisation. Every step is optional: a missing settings library, export or device leaves the printer
// with the defaults that could be written, and the initialisation never fails.
#include "printer_init.h"

#include <cstring>
#include <memory>
#include <new>

#include "devmode_answers.h"
#include "device_options.h"
#include "print_auth.h"
#include "ui_module.h"

namespace {

// Lays down a printer's defaults and answers, from one DWORD of printer data, whether that was
// already done. _UduPrinterEventInitialize builds a default record on the heap, loads the stored
// authentication settings into it, lets the device refresh it and then saves its settings part as
// printer data. It does not set the flag itself: its callers run SetInitializeDataFlag afterwards.
// The printer is opened by name where a handle is needed, and the handle closes with its
// ScopedPrinter.
constexpr char16_t kInitializeData[] = u"InitializeData";

DWORD ReadInitializeData(HANDLE printer, DWORD *value) {
  DWORD type = 0, needed = 0;
  *value = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(kInitializeData), &type, reinterpret_cast<BYTE *>(value),
                         sizeof *value, &needed);
}

DWORD WriteInitializeData(HANDLE printer, DWORD value) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(kInitializeData), REG_DWORD, reinterpret_cast<BYTE *>(&value),
                         sizeof value);
}

// Asks the device for its installed options and authentication settings when the record says so.
void RefreshDeviceAtPrinterInit(FullDevMode *record, HANDLE printer, LPCWSTR printerName) {
  const BoundSettingsExports &e = BoundExports();
  // Both cache exports are checked before a cache is made, so a cache that was created can also be
  // deleted at the end of this call.
  if (!record->settings.Options.AutoAcquisition || !e.linkCacheCreate || !e.linkCacheDelete ||
      !e.printerEventInitialize)
    return;
  void *cache = e.linkCacheCreate();
  if (!cache) return;
  e.printerEventInitialize(printer, printerName, cache, &record->settings.Options, &record->devmode.block);
  e.linkCacheDelete(cache);
}

void CallSettingsSetups(LPCWSTR printerName) {
  using NameFn = BOOL(WINAPI *)(LPCWSTR);
  using PrinterFn = BOOL(WINAPI *)(HANDLE);
  if (!LoadSettingsLibrary()) return;
  if (auto fn = FindSettingsExport<NameFn>("Prc_RegDefWMarkW")) fn(printerName);
  if (auto fn = FindSettingsExport<NameFn>("SetEasySetPreset")) fn(printerName);
  // This export takes a handle where the two above take the name, so the printer is opened just
  // for it and closed at the end of the block.
  if (auto fn = FindSettingsExport<PrinterFn>("SetUIAesKeyInfo")) {
    ScopedPrinter printer = OpenScopedPrinter(printerName, PRINTER_ALL_ACCESS);
    if (printer.get()) fn(printer.get());
  }
}

}  // namespace

ScopedPrinter OpenScopedPrinter(LPCWSTR name, ACCESS_MASK access) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  // A null name is turned away first, because OpenPrinterW would take it for the local print
  // server and succeed.
  if (!name || !OpenPrinterW(const_cast<LPWSTR>(name), &h, access ? &defaults : nullptr)) return nullptr;
  return ScopedPrinter(h);
}

void RefreshPrinterAddress(LPCWSTR printerName) {
  using AddressFn = BOOL(WINAPI *)(LPCWSTR);
  if (auto fn = FindSettingsExport<AddressFn>("GetPrinterAddressByName")) fn(printerName);
}

BOOL IsPrinterInitialized(LPCWSTR printerName) {
  ScopedPrinter printer = OpenScopedPrinter(printerName, PRINTER_ALL_ACCESS);
  // The setup needs the same full access, so answering TRUE keeps InitializePrinterOnce from
  // starting one that could not write anything.
  if (!printer.get()) return TRUE;
  DWORD value = 0;
  DWORD status = ReadInitializeData(printer.get(), &value);
  // On a new printer the value is missing: 0 is written and read back, and the answer is FALSE.
  // After SetInitializeDataFlag has stored 1, the first read gives TRUE.
  if (status == ERROR_FILE_NOT_FOUND) {
    if (WriteInitializeData(printer.get(), 0) != ERROR_SUCCESS) return TRUE;
    status = ReadInitializeData(printer.get(), &value);
  }
  return status == ERROR_SUCCESS ? value != 0 : TRUE;
}

BOOL SetInitializeDataFlag(LPCWSTR printerName) {
  ScopedPrinter printer = OpenScopedPrinter(printerName, PRINTER_ALL_ACCESS);
  return printer.get() && WriteInitializeData(printer.get(), 1) == ERROR_SUCCESS;
}

extern "C" QV_EXPORT BOOL WINAPI _UduPrinterEventInitialize(LPCWSTR printerName) {
  EnsureUiStarted();
  LoadSettingsLibrary();
  RefreshPrinterAddress(printerName);
  CallSettingsSetups(printerName);
  ScopedPrinter printer = OpenScopedPrinter(printerName, PRINTER_ALL_ACCESS);
  if (!printer.get()) return TRUE;
  // When memory runs out the record steps are skipped, but the printer data after this block is
  // still written.
  if (std::unique_ptr<FullDevMode> record{new (std::nothrow) FullDevMode{}}) {
    // The device-data library stays loaded for the rest of the process once a printer was set up.
    static HMODULE deviceData = [] {
      std::u16string path = UiSiblingPath(u"QVPDRJ1D.DLL");
      return path.empty() ? nullptr : LoadLibraryW(path.c_str());
    }();
    (void)deviceData;
    // The reset has to come first: the interim test and the AutoAcquisition check below both read
    // the settings it fills in.
    _UdcResetSelfDMode(record.get(), printer.get(), printerName);
    record->devmode.dwCheck = kDevModeCheckDword;
    const ModelInfo *model = UiModel().info;
    const bool interim = model && model->InterimAuthenticSetting &&
                         IsDeviceOptionValue(reinterpret_cast<const DeviceOptionSelections *>(&record->settings.Options.OptionCount),
                                             UiDeviceOptionList(), "DevUserAuthentication", "DevUserAuthentic_InterSV");
    LoadAuthSettingsIntoBlock(printer.get(), &record->devmode.block, interim);
    RefreshDeviceAtPrinterInit(record.get(), printer.get(), printerName);
    // Saved last, so options that the device refresh changed are included. Just the settings part
    // goes out here, not the DEVMODE or its block.
    SavePrivateDevModePrinterData(printer.get(), &record->settings);
  }
  if (GetWindowsVersionClass() == 102) {
    static const char16_t kUserModeDriver[] = u"QVPDRJ1Y";  // 16 bytes, no terminator
    SetPrinterDataW(printer.get(), const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), REG_SZ,
                    reinterpret_cast<BYTE *>(const_cast<char16_t *>(kUserModeDriver)), 16);
  }
  return TRUE;
}
