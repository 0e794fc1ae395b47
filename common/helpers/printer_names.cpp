// Names and attributes of a printer through the spooler. Each reader asks for the size first and reads into a
// buffer of that size; any failure leaves the caller's buffer terminated and answers FALSE.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings_helpers.h"
#include "user_key.h"

namespace {

constexpr DWORD kNameChars = 260;

// The structure at the front of the buffer points to strings stored in the same buffer, so the
// vector must outlive every use of them.
std::vector<BYTE> ReadPrinterInfo(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  // This call is expected to fail and serves to fill in the size; a size still zero means the
  // printer could not be queried at all.
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  // Fails if the data has outgrown the buffer since the size was asked, and the result is then
  // empty.
  if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) return {};
  return buffer;
}

std::vector<BYTE> ReadDriverInfo1(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 1, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 1, buffer.data(), needed, &needed)) return {};
  return buffer;
}

// Copies at most capacity - 1 characters and the terminator.
void CopyCut(WCHAR *dest, DWORD capacity, const WCHAR *text) {
  if (capacity == 0) return;
  std::u16string_view view = text ? std::u16string_view(text) : std::u16string_view();
  // One place is kept for the terminator: "Printer" with a capacity of 4 becomes "Pri".
  size_t n = std::min<size_t>(view.size(), capacity - 1);
  std::copy_n(view.data(), n, dest);
  dest[n] = 0;
}

const PRINTER_INFO_2W *AsInfo2(const std::vector<BYTE> &buffer) {
  return buffer.size() >= sizeof(PRINTER_INFO_2W) ? reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data()) : nullptr;
}

}  // namespace

BOOL GetPrinterName(HANDLE printer, WCHAR *buffer, DWORD capacity) {
  if (!buffer || capacity == 0) return FALSE;
  buffer[capacity - 1] = 0;
  std::vector<BYTE> info = ReadPrinterInfo(printer, 1);
  if (info.size() < sizeof(PRINTER_INFO_1W)) {
    buffer[0] = 0;
    return FALSE;
  }
  CopyCut(buffer, capacity, reinterpret_cast<const PRINTER_INFO_1W *>(info.data())->pName);
  return TRUE;
}

BOOL GetDriverName(HANDLE printer, WCHAR *buffer) {
  if (!buffer) return FALSE;
  std::fill_n(buffer, kNameChars, 0);
  std::vector<BYTE> info = ReadDriverInfo1(printer);
  // The buffer is already zeroed here, so a failure leaves an empty name.
  if (info.size() < sizeof(DRIVER_INFO_1W)) return FALSE;
  CopyCut(buffer, kNameChars, reinterpret_cast<const DRIVER_INFO_1W *>(info.data())->pName);
  return TRUE;
}

const WCHAR *GetDriverNameForExport(HANDLE printer) {
  static WCHAR name[kNameChars];
  // The result is ignored because GetDriverName clears the buffer first: a failure gives an empty
  // text, not the previous printer's name.
  GetDriverName(printer, name);
  return name;
}

BOOL IsPrinterConnection(HANDLE printer) {
  const PRINTER_INFO_2W *info = nullptr;
  std::vector<BYTE> buffer = ReadPrinterInfo(printer, 2);
  if (!(info = AsInfo2(buffer)) || !info->pPrinterName) return FALSE;
  std::u16string name = info->pPrinterName;
  // A backslash separates registry keys, so a name holding one must be rewritten to stay a single
  // key: "\\srv\p" becomes ",,srv,p".
  std::replace(name.begin(), name.end(), u'\\', u',');
  std::u16string path = u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  // Just a missing key counts as a connection. A key that exists but cannot be opened, for
  // instance for lack of access, answers FALSE.
  return status == ERROR_FILE_NOT_FOUND;
}

BOOL IsRawOnlyPrinter(HANDLE printer) {
  std::vector<BYTE> buffer = ReadPrinterInfo(printer, 2);
  const PRINTER_INFO_2W *info = AsInfo2(buffer);
  // A failed query also answers FALSE, so the caller cannot tell it from a printer without the
  // attribute.
  return info && (info->Attributes & PRINTER_ATTRIBUTE_RAW_ONLY) ? TRUE : FALSE;
}

void CopyCompanyName(WCHAR *buffer, UINT count) {
  if (!buffer || count == 0) return;
  // Clears all `count` characters, not just the part the name uses, so `count` must not exceed the
  // buffer's real size.
  std::fill_n(buffer, count, 0);
  CopyCut(buffer, count, qv::stores::GetCompanyName());
}
