// Printer and driver events: the per-printer defaults a new printer gets (image flags, initialisation mark,
// device options and their LDCol value, the package's watermarks, Easy Set presets and key seed), the print
// processor the package registers from Windows Vista on, and what is undone when the driver goes.
#include <winddiui.h>

#include <cstring>
#include <string>
#include <vector>

#include "auth_store.h"
#include "oemdev_block.h"
#include "port_address.h"
#include "settings_helpers.h"
#include "ui_plugin.h"

namespace qv::psui {
namespace {

// Spooler events come in through three handlers: printer events, printer upgrades and driver
// events. A new printer runs through InitializeNewPrinter, which gathers device options in local
// copies and then writes the results out as printer data. The print processor is registered and
// assigned during that run, assigned again on an upgrade, and removed with the driver. No state is
// kept here between calls; what lasts lives in the spooler. The handlers mostly answer E_NOTIMPL
// both for events they leave alone and for steps that failed.
constexpr char16_t kProcessorName[] = u"QVPDRA1P";
constexpr char16_t kProcessorFile[] = u"QVPDRA1P.DLL";
constexpr char16_t kUserModeDriver[] = u"QVPDR8_Y.dll";


void SetDataDword(HANDLE printer, const char16_t *name, DWORD value) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE *>(&value), sizeof value);
}

void ClearImageFlags(HANDLE printer) {
  SetDataDword(printer, u"HF_PsCompatible", 0);
  SetDataDword(printer, u"HF_ImageMode", 0);
}

// Full access is requested because writing printer data and calling SetPrinter need more than the
// default print right. Null when the spooler refuses; otherwise the caller closes the handle.
HANDLE OpenFull(const WCHAR *name) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  return OpenPrinterW(const_cast<LPWSTR>(name), &h, &all) ? h : nullptr;
}

// Vista is major version 6, so XP (5.1) answers false.
bool VistaOrLater() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion > 5;
}

// The local machine's directory for the current environment, or empty on failure. It carries no
// trailing backslash, so callers add one.
std::u16string ProcessorDirectory() {
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(dir), sizeof dir, &needed))
    return {};
  return dir;
}

// Changes one field by reading the whole level 2 record and writing it back. The record's strings
// point into `info`, and the new name into `processor`, so both must outlive the SetPrinterW call.
bool SetPrintProcessor(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return false;
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(printer, 2, info.data(), needed, &needed)) return false;
  std::u16string processor = kProcessorName;
  auto *pi = reinterpret_cast<PRINTER_INFO_2W *>(info.data());
  pi->pPrintProcessor = processor.data();
  pi->pSecurityDescriptor = nullptr;  // left as it is
  return SetPrinterW(printer, 2, info.data(), 0) != FALSE;
}

// The package's print processor, copied beside the spooler's and registered, becomes the printer's.
void InstallPrintProcessor(HANDLE printer) {
  const std::u16string source = UiFolder() + kProcessorFile, folder = ProcessorDirectory();
  if (folder.empty()) return;
  const std::u16string target = folder + u"\\" + kProcessorFile;
  std::u16string name = kProcessorName, path = target;
  // The result is ignored because a first installation has nothing to delete.
  DeletePrintProcessorW(nullptr, nullptr, name.data());
  // Order matters: the file must be in the spooler's directory before it can be registered, and
  // the printer is switched only after both succeed, so a failed step leaves its current processor
  // in place.
  if (CopyFileW(source.c_str(), target.c_str(), FALSE) && AddPrintProcessorW(nullptr, nullptr, path.data(), name.data()))
    SetPrintProcessor(printer);
}

DWORD LdColOf(const DeviceOptionBlock &o) {
  return ComputeLdColValue(UiModel(), UiTables().device_options, FALSE, &o);
}

// The block is written at full size, since ReadDeviceOptionBlock takes a shorter value as missing
// and returns zeros.
void StoreDeviceOptions(HANDLE printer, const DeviceOptionBlock &o) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"DevOption"), REG_BINARY,
                  reinterpret_cast<BYTE *>(const_cast<DeviceOptionBlock *>(&o)), sizeof o);
}

// The device answers for the default options when automatic acquisition is on.
void RefreshDevOptionThroughBidi(HANDLE printer, const WCHAR *name, OEMDEV &defaults, DeviceOptionBlock &o) {
  if (!o.AutoAcquisition) return;
  HMODULE library = LoadSettingsLibrary();
  const SettingsEntryPoints e = BindSettingsEntryPoints(library);
  // All three are required before the cache is created, so one that was created can also be
  // deleted. A null library leaves them null and skips the block.
  if (e.lapi_create && e.lapi_delete && e.printer_event_initialize) {
    void *cache = ExportAs<void *(WINAPI *)()>(e.lapi_create)();
    using InitFn = LONG(WINAPI *)(HANDLE, LPCWSTR, void *, OEMDEV *, DeviceOptionBlock *);
    // Zero means the device answered. `o` is the caller's block, so the answer also feeds the
    // LDCol and DevOption values written later.
    if (ExportAs<InitFn>(e.printer_event_initialize)(printer, name, cache, &defaults, &o) == 0) {
      PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
      HANDLE h = nullptr;
      if (OpenPrinterW(const_cast<LPWSTR>(name), &h, &admin)) {
        StoreDeviceOptions(h, o);
        ClosePrinter(h);
      }
    }
    ExportAs<BOOL(WINAPI *)(void *)>(e.lapi_delete)(cache);
  }
  if (library) FreeLibrary(library);
}

}  // namespace

void InitializeNewPrinter(const WCHAR *name) {
  GetPrinterAddressByName(name);
  HANDLE printer = OpenFull(name);
  if (!printer) return;
  // Working copies: the refresh and the authentication settings must not alter the module's shared
  // defaults.
  DeviceOptionBlock options = UiDefaultDeviceOptions();
  OEMDEV defaults = UiTables().defaults;
  qv::auth::LoadAuthSettings({printer, UiTables().vendor.c_str()}, &defaults, nullptr, defaults.nOutputMethod);
  RefreshDevOptionThroughBidi(printer, name, defaults, options);
  // Each export is optional; a missing one skips only its own step.
  if (HMODULE library = LoadSettingsLibrary()) {
    if (auto fn = FindExport<BOOL(WINAPI *)(LPCWSTR)>(library, "Prc_RegDefWMarkW")) fn(name);
    if (auto fn = FindExport<BOOL(WINAPI *)(LPCWSTR)>(library, "SetEasySetPreset")) fn(name);
    if (auto fn = FindExport<BOOL(WINAPI *)(HANDLE)>(library, "SetUIAesKeyInfo")) fn(printer);
    FreeLibrary(library);
  }
  // Computed after the refresh so that it reflects the device's answer rather than the model's
  // defaults.
  SetDataDword(printer, u"LDCol", LdColOf(options));
  // The size counts bytes with the terminator: 12 characters plus one, at 2 bytes each, gives 26.
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), REG_SZ,
                  reinterpret_cast<BYTE *>(const_cast<char16_t *>(kUserModeDriver)), sizeof kUserModeDriver);
  StoreDeviceOptions(printer, options);
  if (GetOsVersionClass() > 0 && VistaOrLater()) InstallPrintProcessor(printer);
  // The block may hold loaded authentication settings; unlike a plain memset, this clearing cannot
  // be optimised away.
  SecureZeroMemory(&defaults, sizeof defaults);
  ClosePrinter(printer);
}

// A missing value is created as 0 and read again, giving FALSE. If the handle may not write, the
// second read fails too and the answer is TRUE, so DeviceInit does not start an initialisation.
BOOL IsPrinterInitialized(HANDLE printer) {
  DWORD type = 0, value = 0, needed = 0;
  DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(u"InitializeData"), &type, reinterpret_cast<BYTE *>(&value),
                                 sizeof value, &needed);
  if (status == ERROR_FILE_NOT_FOUND) {
    SetDataDword(printer, u"InitializeData", 0);
    status = GetPrinterDataW(printer, const_cast<LPWSTR>(u"InitializeData"), &type, reinterpret_cast<BYTE *>(&value),
                             sizeof value, &needed);
  }
  return status != ERROR_SUCCESS || value != 0;
}

HRESULT HandlePrinterEvent(const WCHAR *name, INT event) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
    case PRINTER_EVENT_INITIALIZE: {
      HANDLE printer = OpenFull(name);
      if (!printer) return E_NOTIMPL;
      ClearImageFlags(printer);
      // An added connection only has its image flags cleared; the defaults belong to a newly
      // created printer.
      if (event == PRINTER_EVENT_INITIALIZE) {
        InitializeNewPrinter(name);
        // Marked after the defaults are written, so the printer sheet does not initialise the
        // printer again.
        SetDataDword(printer, u"InitializeData", 1);
      }
      ClosePrinter(printer);
      return S_OK;
    }
    case PRINTER_EVENT_DELETE_CONNECTION:
    case PRINTER_EVENT_DELETE: return S_OK;
    case PRINTER_EVENT_CACHE_REFRESH: {
      const int os = GetOsVersionClass();
      if (os == 0 || os == 4) return E_NOTIMPL;
      WCHAR system[MAX_PATH] = {};
      GetSystemDirectoryW(system, MAX_PATH);
      HMODULE spooler = LoadLibraryW((std::u16string(system) + u"\\spoolss.dll").c_str());
      auto revert = FindExport<HANDLE(WINAPI *)()>(spooler, "RevertToPrinterSelf");
      auto impersonate = FindExport<BOOL(WINAPI *)(HANDLE)>(spooler, "ImpersonatePrinterClient");
      // Both are needed before reverting: without the second, the client's identity could not be
      // restored.
      if (!revert || !impersonate) {
        if (spooler) FreeLibrary(spooler);
        return E_FAIL;
      }
      // The values are written as the spooler itself, with the access writing them needs (the default access
      // only prints); the client's identity comes back in every case.
      HANDLE token = revert();
      HANDLE printer = OpenFull(name);
      const bool opened = printer != nullptr;
      if (opened) {
        ClearImageFlags(printer);
        ClosePrinter(printer);
      }
      // Must precede FreeLibrary, because the function lives in that library.
      impersonate(token);
      FreeLibrary(spooler);
      return opened ? S_OK : E_NOTIMPL;
    }
    default: return E_NOTIMPL;
  }
}

HRESULT HandleUpgradePrinter(DWORD level, PBYTE info) {
  if (GetOsVersionClass() <= 0 || level != 2 || !info) return E_NOTIMPL;
  // The level 2 record begins with the pointer to the printer's name.
  const WCHAR *name = *reinterpret_cast<WCHAR **>(info);
  HANDLE printer = name ? OpenFull(name) : nullptr;
  if (!printer) return E_NOTIMPL;
  const bool set = SetPrintProcessor(printer);
  ClosePrinter(printer);
  return set ? S_OK : E_NOTIMPL;
}

HRESULT HandleDriverEvent(DWORD event) {
  if (event != DRIVER_EVENT_DELETE || GetOsVersionClass() <= 0) return E_NOTIMPL;
  const std::u16string folder = ProcessorDirectory();
  if (folder.empty()) return E_NOTIMPL;
  std::u16string name = kProcessorName;
  // The registration goes before the file. Both removals are attempted even if the first fails,
  // but S_OK needs both.
  const bool removed = DeletePrintProcessorW(nullptr, nullptr, name.data()) != FALSE;
  const bool deleted = DeleteFileW((folder + u"\\" + kProcessorFile).c_str()) != FALSE;
  return removed && deleted ? S_OK : E_NOTIMPL;
}

}  // namespace qv::psui
