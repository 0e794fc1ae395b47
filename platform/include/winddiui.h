// What the spooler asks of a printer's user-interface driver: the headers it passes and the event codes.
#pragma once
#include <windows.h>

#include "win/spooler.h"

// Holds only declarations: records, numeric codes and function-pointer types for a driver's entry
// points. The two property-sheet functions take their record through an untyped LPARAM, so the
// compiler cannot check that caller and driver agree on its layout. The codes are plain integer
// macros whose values repeat between families, so each must go to the parameter it belongs to.
typedef struct _DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;

typedef struct _DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;
#define DPS_NOPERMISSION 0x0001

typedef struct _DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;

// The values 0 to 7 go in DriverEvent, while PRINTER_EVENT_FLAG_NO_UI goes in Flags; that is why
// the flag can share the value 1 with PRINTER_EVENT_ADD_CONNECTION.
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

// For dwDriverEvent of DrvDriverEvent; not interchangeable with the printer events, where
// initialize is 3 and delete is 4.
#define DRIVER_EVENT_INITIALIZE 0x00000001
#define DRIVER_EVENT_DELETE 0x00000002

// DrvDocumentPropertySheets' mode flags beyond DM_UPDATE, DM_COPY, DM_PROMPT and DM_MODIFY.
#define DM_ADVANCED 0x10
#define DM_NOPERMISSION 0x20
#define DM_USER_DEFAULT 0x40

#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// DrvDocumentEvent escapes and results.
#define DOCUMENTEVENT_FIRST 1
// Numeric order is not call order: the POST codes for start and end of a document are 13 and 12,
// after the codes for pages. STARTDOC and ENDDOC are equal to their PRE forms.
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
#define DOCUMENTEVENT_QUERYFILTER 14
#define DOCUMENTEVENT_LAST 15
// Compare results by value: a plain non-zero test would take -1 for success.
#define DOCUMENTEVENT_FAILURE (-1)
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_SUCCESS 1

typedef LONG(WINAPI *PFN_DrvDocumentPropertySheets)(void *pPSUIInfo, LPARAM lParam);
typedef LONG(WINAPI *PFN_DrvDevicePropertySheets)(void *pPSUIInfo, LPARAM lParam);
typedef BOOL(WINAPI *PFN_DrvConvertDevMode)(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                            DWORD fMode);
typedef DWORD(WINAPI *PFN_DrvDeviceCapabilities)(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, void *pvOutput,
                                                 PDEVMODEW pDevMode);
typedef BOOL(WINAPI *PFN_DrvPrinterEvent)(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
typedef BOOL(WINAPI *PFN_DrvDriverEvent)(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam);
