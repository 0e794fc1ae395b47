// The printer's sheets and capabilities through its UI driver: DocumentProperties with a prompt,
// AdvancedDocumentProperties and PrinterProperties run the driver's sheet entry points in the common
// property-sheet UI; DeviceCapabilities asks the driver's DrvDeviceCapabilities.
#include "ui_sheets.h"

#include <winddiui.h>

#include <cstring>

#include "convert.h"
#include "handles.h"
#include "ui_driver.h"
#include "win/compstui.h"

namespace qv::spooler {
namespace {

// The printer's UI driver, loaded for one call.
class UiDriver {
 public:
  // The path lookup and the load both happen here. A printer without a UI file leaves module_
  // null, and get then answers null for every entry point.
  explicit UiDriver(std::u16string_view printer)
      : module_(load(guarded<std::u16string>({}, [&] { return ui_driver_path(printer); }))) {}
  // Code pointers taken from get die with the module, so the object has to outlive the call made
  // through them.
  ~UiDriver() {
    if (module_) FreeLibrary(module_);
  }
  UiDriver(const UiDriver &) = delete;
  UiDriver &operator=(const UiDriver &) = delete;
  template <class F>
  F get(const char *name) const {
    return module_ ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  static HMODULE load(const std::u16string &path) { return path.empty() ? nullptr : LoadLibraryW(path.c_str()); }
  HMODULE module_;
};

// compstui's result as DocumentProperties reports it.
LONG dialog_result(LONG r) { return r == CPSUI_OK ? IDOK : r == CPSUI_CANCEL ? IDCANCEL : -1; }

}  // namespace

// DocumentPropertiesW comes here for DM_PROMPT, with the handle already opened and the name taken
// from it.
LONG prompt_document_properties(HWND owner, HANDLE printer, const std::u16string &name, PDEVMODEW out,
                                PDEVMODEW in, DWORD mode) {
  UiDriver ui(name);
  auto fn = ui.get<PFNPROPSHEETUI>("DrvDocumentPropertySheets");
  if (!fn) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  // The header wants a writable name, and the parameter is const.
  std::u16string device = name;
  DOCUMENTPROPERTYHEADER dph{};
  dph.cbSize = sizeof dph;
  dph.hPrinter = printer;
  dph.pszPrinterName = device.data();
  dph.pdmIn = (mode & DM_IN_BUFFER) ? in : nullptr;
  dph.pdmOut = (mode & DM_OUT_BUFFER) ? out : nullptr;
  dph.fMode = mode;
  DWORD result = 0;
  // The sheet code receives dph by address, so dph and device must last until this returns. ui is
  // declared before them and so is unloaded after they are gone. The answer comes from the return
  // value; result is just the out parameter the call takes.
  return dialog_result(CommonPropertySheetUIW(owner, fn, reinterpret_cast<LPARAM>(&dph), &result));
}

}  // namespace qv::spooler

using namespace qv::spooler;

QVAPI LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                              PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput) {
  // DM_IN_PROMPT is the same bit as DM_PROMPT, so DocumentPropertiesW takes its prompting path. A
  // null buffer simply leaves its flag out.
  DWORD mode = DM_IN_PROMPT | DM_ADVANCED | (pDevModeOutput ? DM_OUT_BUFFER : 0) | (pDevModeInput ? DM_IN_BUFFER : 0);
  LONG r = DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, mode);
  // Cancel and failure both become 0 here; callers that must tell them apart need
  // DocumentPropertiesW.
  return r == IDOK ? 1 : 0;
}

QVAPI BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  SplHandle *h = lookup_printer(hPrinter);
  if (!h) return FALSE;
  // A copy gives the header a writable name that does not depend on the handle's record while the
  // sheet is open.
  std::u16string name = h->name;
  UiDriver ui(name);
  auto fn = ui.get<PFNPROPSHEETUI>("DrvDevicePropertySheets");
  if (!fn) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  DEVICEPROPERTYHEADER dph{};
  dph.cbSize = sizeof dph;
  // The sheet still opens for a user who cannot administer the printer; the flag tells the driver
  // so.
  dph.Flags = can_administer(*h) ? 0 : DPS_NOPERMISSION;
  dph.hPrinter = hPrinter;
  dph.pszPrinterName = name.data();
  DWORD result = 0;
  // CPSUI_CANCEL is 0 and errors are negative, so a cancelled sheet still counts as shown and
  // returns TRUE.
  return CommonPropertySheetUIW(hWnd, fn, reinterpret_cast<LPARAM>(&dph), &result) >= 0;
}

QVAPI int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                     const DEVMODEW *pDevMode) {
  (void)pPort;
  HANDLE printer = nullptr;
  std::u16string device = pDevice ? std::u16string(pDevice) : std::u16string();
  // An empty name is refused before anything is opened, so this return has no handle to close.
  if (device.empty() || !OpenPrinterW(device.data(), &printer, nullptr)) return -1;
  int r = -1;
  {
    // The block unloads the driver before the printer handle it was given is closed. Without the
    // entry point r stays -1.
    UiDriver ui(device);
    if (auto fn = ui.get<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities"))
      r = static_cast<int>(fn(printer, device.data(), fwCapability, pOutput, const_cast<PDEVMODEW>(pDevMode)));
  }
  ClosePrinter(printer);
  return r;
}

namespace {

// Capabilities whose output is an array of fixed-length names, with the length in characters.
int name_length(WORD capability) {
  switch (capability) {
    case DC_BINNAMES: return 24;
    case DC_PERSONALITY: return 32;
    case DC_PAPERNAMES:
    case DC_FILEDEPENDENCIES:
    case DC_MEDIAREADY:
    case DC_MEDIATYPENAMES: return 64;
    // Zero means the output is not a name array, and DeviceCapabilitiesA then passes the caller's
    // buffer straight through.
    default: return 0;
  }
}

}  // namespace

QVAPI int WINAPI DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput,
                                     const DEVMODEA *pDevMode) {
  std::u16string device = from_ansi(pDevice), port = from_ansi(pPort);
  std::vector<uint8_t> dm;
  if (pDevMode) {
    auto converted = devmode_from_ansi(pDevMode);
    if (!converted) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    dm = *converted;
  }
  auto *dmw = dm.empty() ? nullptr : reinterpret_cast<const DEVMODEW *>(dm.data());
  int length = name_length(fwCapability);
  // With no output buffer there is nothing to convert either, so a count query for names also
  // takes this route.
  if (!length || !pOutput)
    return DeviceCapabilitiesW(device.c_str(), port.c_str(), fwCapability, reinterpret_cast<LPWSTR>(pOutput), dmw);
  int count = DeviceCapabilitiesW(device.c_str(), port.c_str(), fwCapability, nullptr, dmw);
  if (count <= 0) return count;
  // The zeroed spare entry ends the scan for a terminator when the last name fills its slot. Three
  // bin names need 3 * 24 + 24 = 96 characters.
  std::vector<char16_t> wide(std::size_t(count) * length + length);
  count = DeviceCapabilitiesW(device.c_str(), port.c_str(), fwCapability, wide.data(), dmw);
  for (int i = 0; i < count; ++i) {
    // A name that fills its slot has no terminator, so the view runs on into the next one and is
    // cut back to length below.
    std::u16string_view name(wide.data() + std::size_t(i) * length);
    if (name.size() > std::size_t(length)) name = name.substr(0, length);
    std::string narrow = to_ansi(name);
    char *slot = pOutput + std::size_t(i) * length;
    std::memset(slot, 0, length);
    // The limit counts converted bytes, not characters, and leaves the last byte zero: a 24-byte
    // bin name keeps 23 bytes and its terminator.
    std::memcpy(slot, narrow.data(), std::min<std::size_t>(narrow.size(), length - 1));
  }
  return count;
}
