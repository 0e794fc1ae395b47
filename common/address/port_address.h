// The network address of the printer behind a print queue, found from its port: the port monitor's Xcv answer,
// the device enumeration of web-service ports, the registry keys of known TCP/IP monitors, URL and UNC port
// names, and last the copy kept in printer data "IPAddress". One copy for the settings library, the device-data
// library (which always takes the stored copy last) and the UI driver (260-byte buffers).
//
// Text results are in the ANSI code page, terminated, and sizes count the terminator. An address that does not
// fit the caller's buffer (or a null buffer) gives FALSE with ERROR_INSUFFICIENT_BUFFER, the needed size in
// *sizeOut and the buffer emptied: it never passes for success.
#pragma once

#include <windows.h>
#include <winspool.h>
#include <win/wininet.h>

#include <optional>
#include <string>
#include <string_view>

using XcvDataProc = BOOL(WINAPI *)(HANDLE, PCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);
using CrackUrlProc = BOOL(WINAPI *)(LPCWSTR, DWORD, DWORD, LPURL_COMPONENTSW);

// The system calls the lookup fetches by name: XcvDataW from WINSPOOL.DRV and InternetCrackUrlW from the
// system folder's wininet.dll, bound on first use; either is null when it cannot be had.
struct AddressCalls {
  XcvDataProc xcvData = nullptr;
  CrackUrlProc crackUrl = nullptr;
};
const AddressCalls &GetAddressCalls();
// Replaces the bound calls (tests take one away); ResetAddressCalls binds the system's again.
void SetAddressCalls(const AddressCalls &calls);
void ResetAddressCalls();

constexpr DWORD kUrlHostChars = 260;
constexpr DWORD kWsdAddressChars = 260;

BOOL GetPortAddress(HANDLE printer, BOOL useStored, LPCWSTR printerName, char *out, DWORD size, DWORD *sizeOut);
BOOL GetPrinterAddressAndClose(LPCWSTR printerName, char *out64, DWORD *sizeOut, HANDLE *printer);
BOOL GetPrinterAddressByName(LPCWSTR printerName);
BOOL GetPortAddressOfPrinter(LPCWSTR printerName, LPCWSTR serverName, char *out, DWORD size, DWORD *sizeOut,
                             HANDLE printer);
BOOL LookupPortAddress(LPCWSTR printerName, LPCWSTR serverName, LPCWSTR portName, char *out, DWORD size,
                       DWORD *sizeOut);
BOOL XcvQueryPortAddress(LPCWSTR xcvName, char *out, DWORD size, DWORD *sizeOut);
BOOL GetWsdDeviceAddress(HANDLE xcv, WCHAR *out, DWORD length);
BOOL GetWsdPortAddress(HANDLE xcv, WCHAR *out, DWORD length);
BOOL RegistryPortAddress(LPCWSTR printerName, LPCWSTR portName, char *out, DWORD size, DWORD *sizeOut);
BOOL UrlPortAddress(LPCWSTR printerName, LPCWSTR portName, char *out, DWORD size, DWORD *sizeOut);
BOOL UncServerName(LPCWSTR portName, char *out, DWORD size, DWORD *sizeOut);
// The host of a URL (brackets of an IPv6 literal dropped), through InternetCrackUrlW with ICU_DECODE when it is
// bound, else by parsing (escapes then stay as they are). A host that does not fit `length` characters with its terminator is refused.
BOOL ExtractUrlHost(LPCWSTR url, WCHAR *out, DWORD length);
// "<server>\,XcvPort <port>" (the server part only with a server), LocalAlloc'ed; the caller LocalFrees it.
WCHAR *BuildXcvPortName(LPCWSTR serverName, LPCWSTR portName);

// The parsers behind the URL and UNC steps, on text (for the lookup and the fuzz target).
std::optional<std::u16string> ParseUrlHost(std::u16string_view url);
std::optional<std::u16string> ParseIppPortHost(std::u16string_view portName);
std::optional<std::u16string> ParseUncServer(std::u16string_view portName);
