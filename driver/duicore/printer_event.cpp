// The spooler's printer events and the remaining small exports of the UI driver.
#include <winddiui.h>

#include "print_auth.h"
#include "printer_init.h"
#include "ui_module.h"

extern "C" QV_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  (void)Flags;
  (void)lParam;
  switch (DriverEvent) {
    case PRINTER_EVENT_ADD_CONNECTION:
    case PRINTER_EVENT_DELETE_CONNECTION:
    case PRINTER_EVENT_CACHE_REFRESH:
    case PRINTER_EVENT_CACHE_DELETE: return TRUE;
    case PRINTER_EVENT_INITIALIZE: {
      BOOL result = _UduPrinterEventInitialize(pPrinterName);
      SetInitializeDataFlag(pPrinterName);
      return result;
    }
    case PRINTER_EVENT_DELETE: return FALSE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

// Every job may print.
extern "C" QV_EXPORT BOOL WINAPI DevQueryPrint(HANDLE, DEVMODEW *, DWORD *pResID) {
  if (pResID) *pResID = 0;
  return TRUE;
}

extern "C" QV_EXPORT BOOL WINAPI DevQueryPrintEx(PVOID) { return TRUE; }

extern "C" QV_EXPORT BOOL WINAPI DrvQueryColorProfile(HANDLE, PDEVMODEW, ULONG, PVOID, ULONG *, FLONG *) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

// Nothing is migrated from an older driver.
extern "C" QV_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo) {
  if (dwLevel == 1 && pDriverUpgradeInfo) return TRUE;
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Kept for name compatibility only.
extern "C" QV_EXPORT void WINAPI ReadRegDMode() {}
extern "C" QV_EXPORT LONG WINAPI SetChildInfo() { return 0; }
