// A UI driver for tests: it appends each call it gets to <root>/ui-driver.log and answers DocumentProperties
// with a DEVMODE that carries 16 private bytes.
#include <winddiui.h>

#include "win/compstui.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qv/platform.h"
#include "qv/text.h"

namespace {

void log_line(const std::string &line) {
  std::string path = (qv::platform::root() / "ui-driver.log").string();
  if (FILE *f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

constexpr WORD kPrivate = 16;

}  // namespace

QV_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

QV_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM) {
  log_line("DrvPrinterEvent " + qv::to_utf8(qv::wview(pPrinterName)) + " " + std::to_string(DriverEvent) + " " +
           std::to_string(Flags));
  return TRUE;
}

QV_EXPORT LONG WINAPI DrvDocumentPropertySheets(void *pPSUIInfo, LPARAM lParam) {
  // From a sheet only the first call carries the header; the later ones (destroy, result) carry their own values.
  if (pPSUIInfo && static_cast<PROPSHEETUI_INFO *>(pPSUIInfo)->Reason != PROPSHEETUI_REASON_INIT) {
    log_line("DrvDocumentPropertySheets sheet " + std::to_string(static_cast<PROPSHEETUI_INFO *>(pPSUIInfo)->Reason));
    return 1;
  }
  auto *dph = reinterpret_cast<DOCUMENTPROPERTYHEADER *>(lParam);
  log_line("DrvDocumentPropertySheets " + std::to_string(pPSUIInfo != nullptr) + " " + std::to_string(dph->fMode));
  if (dph->fMode == 0) {
    dph->cbOut = sizeof(DEVMODEW) + kPrivate;
    return static_cast<LONG>(dph->cbOut);
  }
  if (dph->pdmOut) {
    DEVMODEW dm{};
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof dm;
    dm.dmDriverExtra = kPrivate;
    dm.dmFields = DM_COPIES;
    dm.dmCopies = dph->pdmIn && (dph->pdmIn->dmFields & DM_COPIES) ? dph->pdmIn->dmCopies : 1;
    std::memcpy(dph->pdmOut, &dm, sizeof dm);
    std::memset(reinterpret_cast<BYTE *>(dph->pdmOut) + sizeof dm, 0x5A, kPrivate);
  }
  return 1;  // IDOK
}
