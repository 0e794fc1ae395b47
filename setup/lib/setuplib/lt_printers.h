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
