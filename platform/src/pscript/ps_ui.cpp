// ps5ui.dll as the layer plays it: the PostScript driver's UI module. Document events, printer events and
// capability questions go to the UI plug-ins the driver's plug-in list names (loaded for the call); DEVMODE
// questions without a sheet are answered as the graphics module builds a job's DEVMODE; the sheets are
// ps_sheets.cpp's.
#include <cstring>
#include <string>
#include <vector>

#include "ps_host.h"
#include "qv/modules.h"
#include "winddiui.h"

namespace qv::pscript {
namespace {

// Each plug-in hears the event; the first one that handles it gives the answer. Without one the driver has
// nothing of its own to do (and asks for no filter).
int WINAPI document_event(HANDLE printer, HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  UiPlugins plugins(printer);
  int answer = event == DOCUMENTEVENT_QUERYFILTER ? DOCUMENTEVENT_UNSUPPORTED : DOCUMENTEVENT_SUCCESS;
  bool answered = false;
  for (UiPlugin &pl : plugins.all()) {
    int result = DOCUMENTEVENT_SUCCESS;
    HRESULT hr = pl.ui->DocumentEvent(printer, hdc, event, cbIn, pvIn, cbOut, pvOut, &result);
    if (hr == E_NOTIMPL) continue;
    if (!answered) answer = SUCCEEDED(hr) ? result : (result == DOCUMENTEVENT_SUCCESS ? DOCUMENTEVENT_FAILURE : result);
    answered = true;
  }
  return answer;
}

BOOL WINAPI printer_event(LPWSTR name, INT event, DWORD flags, LPARAM lParam) {
  HANDLE printer = nullptr;
  if (!name || !OpenPrinterW(name, &printer, nullptr)) return TRUE;  // a printer going away has no plug-ins to ask
  BOOL ok = TRUE;
  {
    UiPlugins plugins(printer);
    for (UiPlugin &pl : plugins.all())
      if (pl.ui->PrinterEvent(name, event, flags, lParam) == E_FAIL) ok = FALSE;
  }
  ClosePrinter(printer);
  return ok;
}

// The driver's own answer from its description; the plug-ins may correct it.
DWORD own_capability(const PrinterDescription &d, WORD capability, void *output) {
  const auto n = static_cast<DWORD>(d.papers.size());
  switch (capability) {
    case DC_FIELDS: return DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLOR;
    case DC_PAPERS:
      for (DWORD i = 0; output && i < n; ++i) static_cast<WORD *>(output)[i] = static_cast<WORD>(d.papers[i].code);
      return n;
    case DC_PAPERSIZE:
      for (DWORD i = 0; output && i < n; ++i)
        static_cast<POINT *>(output)[i] = POINT{d.papers[i].width, d.papers[i].length};
      return n;
    case DC_PAPERNAMES:
      for (DWORD i = 0; output && i < n; ++i) {
        WCHAR *slot = static_cast<WCHAR *>(output) + i * 64;
        std::memset(slot, 0, 64 * sizeof(WCHAR));
        for (size_t c = 0; c < d.papers[i].name.size() && c < 63; ++c)
          slot[c] = static_cast<WCHAR>(static_cast<unsigned char>(d.papers[i].name[c]));
      }
      return n;
    case DC_ENUMRESOLUTIONS:
      if (output) static_cast<LONG *>(output)[0] = static_cast<LONG *>(output)[1] = d.resolution;
      return 1;
    case DC_COPIES: return 999;
    case DC_COLLATE: return 1;
    case DC_COLORDEVICE: return d.colour ? 1 : 0;
    default: return GDI_ERROR;
  }
}

DWORD WINAPI device_capabilities(HANDLE printer, PWSTR device, WORD capability, void *output, DEVMODEW *pdm) {
  UiPlugins plugins(printer);
  DWORD answer = own_capability(plugins.description(), capability, output);
  if (plugins.all().empty()) return answer;
  std::vector<BYTE> devmode =
      printer_devmode(printer, device ? std::u16string(device) : std::u16string(), pdm);
  auto *pub = devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW *>(devmode.data());
  // The first plug-in's block follows the public part and the host's part.
  void *block = devmode.size() > sizeof(DEVMODEW) + sizeof(HostDevMode) + sizeof(OEM_DMEXTRAHEADER)
                    ? devmode.data() + sizeof(DEVMODEW) + sizeof(HostDevMode)
                    : nullptr;
  for (UiPlugin &pl : plugins.all()) {
    DWORD result = answer;
    if (pl.ui->DeviceCapabilities(nullptr, printer, device, capability, output, pub, block, answer, &result) == S_OK)
      answer = result;
  }
  return answer;
}

// Without a sheet: the size of the printer's DEVMODE, or the DEVMODE itself (the caller's merged into it), as
// the graphics module builds it for a job.
LONG WINAPI document_property_sheets(void *sheet, LPARAM lParam) {
  if (sheet) return document_sheets(static_cast<PROPSHEETUI_INFO *>(sheet), lParam);
  auto *dph = reinterpret_cast<DOCUMENTPROPERTYHEADER *>(lParam);
  if ( !dph || dph->cbSize < sizeof(DOCUMENTPROPERTYHEADER) || !dph->hPrinter) {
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

LONG WINAPI device_property_sheets(void *sheet, LPARAM lParam) {
  if (!sheet) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return device_sheets(static_cast<PROPSHEETUI_INFO *>(sheet), lParam);
}

const SystemExport kUiExports[] = {
    {"DrvDocumentEvent", reinterpret_cast<void *>(&document_event)},
    {"DrvDocumentPropertySheets", reinterpret_cast<void *>(&document_property_sheets)},
    {"DrvDevicePropertySheets", reinterpret_cast<void *>(&device_property_sheets)},
    {"DrvPrinterEvent", reinterpret_cast<void *>(&printer_event)},
    {"DrvDeviceCapabilities", reinterpret_cast<void *>(&device_capabilities)},
};

struct UiRegistration {
  UiRegistration() { register_driver_module(u"ps5ui.dll", kUiExports); }
} g_ui_registration;

}  // namespace
}  // namespace qv::pscript
