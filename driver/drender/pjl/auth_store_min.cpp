/*
 * Decides from the port name in the spooler's level-2 printer information whether a printer is on
 * USB, by the form of the name alone.
 */
#include "auth_store_min.h"

#include <winspool.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

bool IsUsbPortName(std::u16string_view name) {
  // A pooled printer lists its ports with commas, so "USB001,LPT1:" is tested as "USB001".
  name = name.substr(0, name.find(u','));
  // Three letters and at least one digit.
  if (name.size() < 4) return false;
  for (size_t i = 0; i < 3; ++i)
    if (std::towupper(name[i]) != u"USB"[i]) return false;
  for (size_t i = 3; i < name.size(); ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  return true;
}

}  // namespace

BOOL IsUsbPrinterPort(HANDLE printer) {
  if (!printer) return FALSE;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return FALSE;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return FALSE;
  const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
  if (!info->pPortName) return FALSE;
  return IsUsbPortName(reinterpret_cast<const char16_t *>(info->pPortName)) ? TRUE : FALSE;
}
