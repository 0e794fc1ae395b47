// Between what a user types about a printer and a printer entry: address texts, the typed-address lookup, the
// route and SNMP write that give a device at an automatic address a new one, and printer-name shortening.
#pragma once
#include "engine/printer_entry.h"
#include "iphlpapi.h"
#include "windows.h"

class DrvMang;

// Keeps Windows Sockets started for a lookup (the start is counted, so nesting is harmless).
class WinsockScope {
 public:
  WinsockScope();
  ~WinsockScope();
  WinsockScope(const WinsockScope &) = delete;
  WinsockScope &operator=(const WinsockScope &) = delete;

 private:
  bool started_;
};

// Network byte order; 255.255.255.255 when the text does not parse.
DWORD TextToIPv4(LPCWSTR text);
// "%d.%d.%d.%d" into out (16 characters or more); answers out.
LPWSTR FormatIPv4(DWORD address, LPWSTR out);
// A copy at most n bytes long in the ANSI code page, never splitting a character, trailing blanks dropped
// when it was cut or exactly n bytes long; freed with FreeText.
WCHAR *TruncateDbcsName(LPCWSTR text, int n);

int GetIpAddrTableAlloc(MIB_IPADDRTABLE **table);  // freed with free
int InterfaceIpToIndexAndMask(const MIB_IPADDRTABLE *table, LPCWSTR address, DWORD *index, DWORD *mask);
int AddIpRoute(LPCWSTR destination, LPCWSTR mask, LPCWSTR gateway, LPCWSTR interface_address, DWORD metric);
// The host name's first IPv4 address as dotted text (16 characters or more).
int GetHostAddr(LPWSTR out);
int SetAutoIPRoute();
int SetIPAddress(const PrinterEntry &entry, LPCWSTR address, LPCWSTR mask, LPCWSTR gateway);

// 1 when a GET of the URL is answered 200.
int CheckHttpPrinterUrl(LPCWSTR url);
// A new entry for a typed address (the caller deletes it) or null; *status 0, -1 (nothing made, or an address
// where no device answered) or -2 (a device that is not a supported model).
PrinterEntry *ResolvePrinterHost(DrvMang &manager, LPCWSTR text, int *status);
