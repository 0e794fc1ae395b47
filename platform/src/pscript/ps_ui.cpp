// ps5ui.dll as the layer plays it: the PostScript driver's UI module. Document events have nothing to add yet;
// DEVMODE questions without a sheet are answered as the graphics module builds a job's DEVMODE.
#include <cstring>
#include <string>
#include <vector>

#include "ps_host.h"
#include "qv/modules.h"
#include "winddiui.h"

namespace qv::pscript {
namespace {

int WINAPI document_event(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }

// Without a sheet: the size of the printer's DEVMODE, or the DEVMODE itself (the caller's merged into it), as
// the graphics module builds it for a job.
LONG WINAPI document_property_sheets(void *sheet, LPARAM lParam) {
  auto *dph = reinterpret_cast<DOCUMENTPROPERTYHEADER *>(lParam);
  if (sheet || !dph || dph->cbSize < sizeof(DOCUMENTPROPERTYHEADER) || !dph->hPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::u16string name = dph->pszPrinterName ? std::u16string(dph->pszPrinterName) : std::u16string();
  std::vector<BYTE> devmode = printer_devmode(dph->hPrinter, name, dph->pdmIn);
  if (devmode.empty()) {
    SetLastError(ERROR_BAD_DRIVER);
    return -1;
  }
  dph->cbOut = static_cast<DWORD>(devmode.size());
  if (dph->fMode == 0 || !dph->pdmOut) return static_cast<LONG>(devmode.size());
  std::memcpy(dph->pdmOut, devmode.data(), devmode.size());
  return CPSUI_OK;
}

const SystemExport kUiExports[] = {
    {"DrvDocumentEvent", reinterpret_cast<void *>(&document_event)},
    {"DrvDocumentPropertySheets", reinterpret_cast<void *>(&document_property_sheets)},
};

struct UiRegistration {
  UiRegistration() { register_driver_module(u"ps5ui.dll", kUiExports); }
} g_ui_registration;

}  // namespace
}  // namespace qv::pscript
