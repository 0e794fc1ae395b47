/*
 * Tells whether a printer's port belongs to a USB printer device, and reports a printer's state
 * and whether its queue holds jobs. The port name comes from the spooler and is searched for in
 * the registry's device tree, so a match shows that a device entry names the port, not that the
 * device is connected.
 */
#include "usb_port.h"

#include <winspool.h>

#include <string>
#include <vector>

namespace qv::auth {
namespace {

// The machine's USB printer devices: Enum\USBPRINT\<device>\<instance>\Device Parameters, value PortName.
constexpr char16_t kUsbPrintEnum[] = u"SYSTEM\\CurrentControlSet\\Enum\\USBPRINT";

std::vector<std::u16string> Subkeys(HKEY key) {
  std::vector<std::u16string> out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Reset on every pass, because the call replaces the buffer size with the length of the name
    // it returned.
    DWORD n = 256;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, n);
  }
  return out;
}

bool PortNameIs(HKEY instance, const WCHAR *port) {
  HKEY parameters = nullptr;
  if (RegOpenKeyExW(instance, u"Device Parameters", 0, KEY_READ, &parameters) != ERROR_SUCCESS) return false;
  WCHAR text[260] = {};
  // One character is held back from the zeroed buffer, so a stored name without a terminator still
  // ends before _wcsicmp reads it. A name of more than 259 characters fails the query and counts
  // as no match.
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  const bool same = RegQueryValueExW(parameters, u"PortName", nullptr, &type, reinterpret_cast<BYTE *>(text),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_SZ && _wcsicmp(text, port) == 0;
  RegCloseKey(parameters);
  return same;
}

}  // namespace

BOOL IsUsbPortName(const WCHAR *port) {
  if (!port || !port[0]) return FALSE;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsbPrintEnum, 0, KEY_READ, &root) != ERROR_SUCCESS) return FALSE;
  BOOL found = FALSE;
  for (const std::u16string &device : Subkeys(root)) {
    HKEY d = nullptr;
    if (RegOpenKeyExW(root, device.c_str(), 0, KEY_READ, &d) != ERROR_SUCCESS) continue;
    for (const std::u16string &instance : Subkeys(d)) {
      HKEY i = nullptr;
      if (RegOpenKeyExW(d, instance.c_str(), 0, KEY_READ, &i) != ERROR_SUCCESS) continue;
      found = PortNameIs(i, port);
      RegCloseKey(i);
      // Leaves the loop only after the instance key is closed; the device key and the root are
      // closed the same way on a match.
      if (found) break;
    }
    RegCloseKey(d);
    if (found) break;
  }
  RegCloseKey(root);
  return found;
}

BOOL IsUsbPrinterPort(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 5, nullptr, 0, &needed);
  if (!needed) return FALSE;
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(printer, 5, info.data(), needed, &needed)) return FALSE;
  return IsUsbPortName(reinterpret_cast<PRINTER_INFO_5W *>(info.data())->pPortName);
}

BOOL GetPrinterStatusInfo(HANDLE printer, DWORD *status, DWORD *attributes, BOOL *hasJobs) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return FALSE;
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(printer, 2, info.data(), needed, &needed)) return FALSE;
  const auto *p = reinterpret_cast<PRINTER_INFO_2W *>(info.data());
  if (status) *status = p->Status;
  if (attributes) *attributes = p->Attributes;
  DWORD returned = 0;
  needed = 0;
  const BOOL listed = EnumJobsW(printer, 0, 1, 1, nullptr, 0, &needed, &returned);
  // With no buffer given, an empty queue lets EnumJobsW succeed, while a waiting job makes it fail
  // for lack of space. Any other error counts as no jobs, and the function still returns TRUE.
  if (hasJobs) *hasJobs = !listed && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
  return TRUE;
}

}  // namespace qv::auth
