// The device address of a printer queue as ANSI text: the address typed into the device settings, or the
// one behind the queue's port (the shared lookup, the stored copy last).
#include <windows.h>
#include <winspool.h>

#include <iterator>

#include "devmode.h"
#include "port_address.h"

QV_EXPORT BOOL WINAPI DDProc_GetPrinterIPAddress(LPCWSTR printerName, const DeviceOptionBlock *options, char *out,
                                                 DWORD size, DWORD *required) {
  if (!options) return FALSE;
  if (options->CustomAcquisition) {
    // The typed address is read within its field.
    int n = 0;
    while (n < static_cast<int>(std::size(options->IPAddress)) && options->IPAddress[n]) ++n;
    if (!n) return FALSE;
    int need = WideCharToMultiByte(CP_ACP, 0, options->IPAddress, n, nullptr, 0, nullptr, nullptr) + 1;
    if (out && size >= static_cast<DWORD>(need)) {
      int written = WideCharToMultiByte(CP_ACP, 0, options->IPAddress, n, out, need - 1, nullptr, nullptr);
      out[written > 0 ? written : 0] = '\0';
      return written > 0;
    }
    if (required) *required = static_cast<DWORD>(need);
    return FALSE;
  }
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return FALSE;
  BOOL found = GetPortAddress(printer, TRUE, printerName, out, size, required);
  ClosePrinter(printer);
  return found;
}
