// Printer-level services for an installed queue: name and record lists, the default printer on every
// Windows generation, renaming and sharing.
#pragma once
#include "windows.h"

struct LTPrinterA {
  char *PrinterName, *PortName, *DriverName, *ShareName;
};
struct LTPrinterW {
  WCHAR *PrinterName, *PortName, *DriverName, *ShareName;
};

// Local printers, then the network's, then the connections; the list ends with a null entry.
int LTgetPrinterNames(char ***list);
void LTfreePrinterNames(char **list);
int LTgetPrinterNamesW(WCHAR ***list);
void LTfreePrinterNamesW(WCHAR **list);
// The local printers' records, ended by a record of null fields; *ok (may be null) 1 on success.
int LTgetPrintersInfo(LTPrinterA **list, int *ok);
void LTfreePrintersInfo(LTPrinterA *list);
int LTgetPrintersInfoW(LTPrinterW **list, int *ok);
void LTfreePrintersInfoW(LTPrinterW *list);

// 1 and the name; 0 with *length the size needed (terminator included).
int LTGetDefaultPrinterA(LPSTR buffer, LPDWORD length);
int LTGetDefaultPrinterW(LPWSTR buffer, LPDWORD size);
int LTSetDefaultPrinterA(LPCSTR name);
int LTSetDefaultPrinterW(LPCWSTR name);
int LTRenamePrinterA(HWND owner, LPCSTR name, LPCSTR new_name);
int LTRenamePrinterW(HWND owner, LPCWSTR name, LPCWSTR new_name);
// NT family only.
int LTgetPrinterInfo2A(LPCSTR name, LPSTR share, DWORD share_size, int *shared);
int LTgetPrinterInfo2W(LPCWSTR name, LPWSTR share, DWORD share_chars, int *shared);
int LTsetPrinterInfo2A(LPCSTR name, LPCSTR share, int shared);
int LTsetPrinterInfo2W(LPCWSTR name, LPCWSTR share, int shared);
// The shell's printer command (shell32's, else the program folder's sh471.dll): its result, 0 when unavailable.
int LTShellPrinterCmdA(HWND owner, UINT action, LPCSTR printer, LPCSTR second, BOOL modal);
// The printer's property sheet: 1 when it ran.
int LTPrinterCmdA(HWND owner, LPCSTR printer);
int LTPrinterCmdW(HWND owner, LPCWSTR printer);
// The driver's printing preferences stored as the printer's DEVMODE: 1; the dialog's own result when it was not
// confirmed; -1 on any other failure.
int LTPrinterPropertiesA(HWND owner, LPCSTR printer);
int LTPrinterPropertiesW(HWND owner, LPCWSTR printer);
// 1 when the test-page request was handed over (never on NT 4.0).
int LTPrintTestPageA(HWND owner, LPCSTR printer);
int LTPrintTestPageW(HWND owner, LPCWSTR printer);
// 1 when \\server\share could be opened; *record points into *buffer (the caller frees it with free) only when
// the server shares a printer of exactly that share name.
int LTgetSharedPrinterInfoA(LPCSTR unc_name, PRINTER_INFO_2A **record, BYTE **buffer);
