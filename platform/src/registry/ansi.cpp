// The ANSI entry points: names and string data are converted with the ANSI code page and the wide calls do
// the work. String values are stored in UTF-16 whichever side wrote them, so both sides read them.
#include <cstring>

#include "registry/values.h"
#include "win/codepage.h"

namespace qv::registry {
namespace {

// The bytes an ANSI caller sees for a stored value: strings in the ANSI code page, the rest unchanged.
std::vector<uint8_t> ansi_bytes(const StoredValue &v) {
  // Non-string types leave here untouched, so only strings can change size between the stored form
  // and the one handed out.
  if (!is_string_type(v.type)) return v.data;
  // Halving the byte count rounds down, so a stray odd byte at the end is dropped: 5 stored bytes
  // give 2 characters and 4 copied bytes.
  std::u16string text(v.data.size() / 2, u'\0');
  // Copying instead of casting avoids reading UTF-16 through a byte pointer that promises no
  // alignment. The empty case is skipped because an empty vector may return a null pointer.
  if (!text.empty()) std::memcpy(text.data(), v.data.data(), text.size() * 2);
  std::string a = utf16_to_ansi(text);
  return std::vector<uint8_t>(a.begin(), a.end());
}

// How the ANSI entry points see names and value bytes.
struct AnsiSide {
  static std::string name(std::u16string_view s) { return utf16_to_ansi(s); }
  static std::vector<uint8_t> bytes(const StoredValue &v) { return ansi_bytes(v); }
};

}  // namespace
}  // namespace qv::registry

using namespace qv::registry;
using qv::ansi_to_utf16;
using qv::utf16_to_ansi;

QVAPI LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                     LPDWORD lpdwDisposition) {
  // A null name has to be refused here: after the conversion sub.c_str() is never null, so the
  // wide call could no longer tell a missing name from an empty one.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::u16string sub = ansi_to_utf16(lpSubKey), cls = ansi_to_utf16(lpClass);
  // The original pointer decides whether a class is passed on, so that no class and an empty class
  // stay distinct. Both strings are locals that live until the wide call returns.
  return RegCreateKeyExW(hKey, sub.c_str(), Reserved, lpClass ? cls.data() : nullptr, dwOptions, samDesired,
                         lpSecurityAttributes, phkResult, lpdwDisposition);
}

QVAPI LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  std::u16string sub = ansi_to_utf16(lpSubKey);
  return RegOpenKeyExW(hKey, sub.c_str(), ulOptions, samDesired, phkResult);
}

QVAPI LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  // Only the value name is converted on the way in; AnsiSide turns the stored data into the
  // caller's form on the way out.
  return query_value_as<AnsiSide>(hKey, ansi_to_utf16(lpValueName), lpReserved, lpType, lpData, lpcbData);
}

QVAPI LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                                    DWORD cbData) {
  (void)Reserved;
  // A null pointer is accepted only with a zero count, which stores an empty value.
  if (!lpData && cbData) return ERROR_NOACCESS;
  std::span<const uint8_t> raw(lpData, lpData ? cbData : 0);
  if (!is_string_type(dwType)) return set_value(hKey, ansi_to_utf16(lpValueName), dwType, raw);
  // The view carries an explicit length, so embedded and trailing terminators belong to the text,
  // which multi-string values depend on. The four bytes of "abc" with its terminator become four
  // characters, stored as eight bytes.
  std::u16string text = ansi_to_utf16(std::string_view(reinterpret_cast<const char *>(raw.data()), raw.size()));
  // This span only borrows the storage of text, which must stay alive and unchanged until
  // set_value returns.
  std::span<const uint8_t> wide(reinterpret_cast<const uint8_t *>(text.data()), text.size() * 2);
  return set_value(hKey, ansi_to_utf16(lpValueName), dwType, wide);
}

QVAPI LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return delete_value(hKey, ansi_to_utf16(lpValueName)); }

QVAPI LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::u16string sub = ansi_to_utf16(lpSubKey);
  return RegDeleteKeyW(hKey, sub.c_str());
}

QVAPI LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return enum_key_as<AnsiSide>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

QVAPI LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return enum_value_as<AnsiSide>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}
