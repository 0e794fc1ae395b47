// The values a driver whose name ends "Mono" forces on a private block.
#include "mono_driver.h"

#include <string_view>
#include <vector>

#include "printer_handle.h"

void ForceMonoSettings(OEMDEV *block) {
  if (!block) return;
  // The device-overlay colours take 2 where the other fields take 1, so the values cannot be
  // merged into one constant.
  block->DevOvlInfo.DevOvlSurface.nDevOvlColor = 2;
  block->DevOvlInfo.DevOvlBack.nDevOvlColor = 2;
  block->nColorMode = 1;
  block->nCPE_CP_Color = 1;
  block->nCPE_SS_Color = 1;
  block->DateTimePageNo.nDT_Color = 1;
  block->DateTimePageNo.nPN_PrintNumColor = 1;
  block->nHFE_TextColor = 1;
}

BOOL IsMonoDriver(HANDLE printer, LPCWSTR printerName) {
  // With a handle given, nothing is opened and the caller's handle is not closed here; a printer
  // opened by name closes on return.
  auto opened = OpenPrinterForCall(printer ? nullptr : printerName);
  HANDLE h = printer ? printer : opened.get();
  if (!h) return FALSE;
  DWORD needed = 0;
  // Asks for the size; the call is expected to fail, so needed is what gets checked.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return FALSE;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(h, 2, buffer.data(), needed, &needed)) return FALSE;
  const WCHAR *driver = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data())->pDriverName;
  if (!driver) return FALSE;
  std::u16string_view name(driver);
  return name.ends_with(u"Mono");
}

