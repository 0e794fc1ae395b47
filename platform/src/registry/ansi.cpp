// The ANSI entry points: names and string data are converted with the ANSI code page and the wide calls do
// the work. String values are stored in UTF-16 whichever side wrote them, so both sides read them.
#include <cstring>

#include "registry/values.h"

// Code-page conversion is another area of the layer. It is referenced weakly so this area links on its own;
// once both are in one library the layer's conversion is always the one used. Without it only ASCII passes
// and other characters become '?'.
extern "C" int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                   LPWSTR lpWideCharStr, int cchWideChar) __attribute__((weak));
extern "C" int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                   LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                   LPBOOL lpUsedDefaultChar) __attribute__((weak));

namespace qv::registry {
namespace {

constexpr UINT kAnsiCodePage = 0;  // CP_ACP

std::u16string to_wide(std::string_view s) {
  if (s.empty()) return {};
  if (MultiByteToWideChar) {
    int n = MultiByteToWideChar(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
  }
  std::u16string out;
  for (unsigned char c : s) out += c < 0x80 ? static_cast<char16_t>(c) : u'?';
  return out;
}

std::string to_ansi(std::u16string_view s) {
  if (s.empty()) return {};
  if (WideCharToMultiByte) {
    int n = WideCharToMultiByte(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
      WideCharToMultiByte(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
  }
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string wide_name(LPCSTR s) { return s ? to_wide(s) : std::u16string(); }

// The bytes an ANSI caller sees for a stored value: strings in the ANSI code page, the rest unchanged.
std::vector<uint8_t> ansi_bytes(const StoredValue &v) {
  if (!is_string_type(v.type)) return v.data;
  std::u16string text(v.data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), v.data.data(), text.size() * 2);
  std::string a = to_ansi(text);
  return std::vector<uint8_t>(a.begin(), a.end());
}

// How the ANSI entry points see names and value bytes.
struct AnsiSide {
  static std::string name(std::u16string_view s) { return to_ansi(s); }
  static std::vector<uint8_t> bytes(const StoredValue &v) { return ansi_bytes(v); }
};

}  // namespace
}  // namespace qv::registry

using namespace qv::registry;

QVAPI LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                     LPDWORD lpdwDisposition) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::u16string sub = wide_name(lpSubKey), cls = wide_name(lpClass);
  return RegCreateKeyExW(hKey, sub.c_str(), Reserved, lpClass ? cls.data() : nullptr, dwOptions, samDesired,
                         lpSecurityAttributes, phkResult, lpdwDisposition);
}

QVAPI LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  std::u16string sub = wide_name(lpSubKey);
  return RegOpenKeyExW(hKey, sub.c_str(), ulOptions, samDesired, phkResult);
}

QVAPI LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  return query_value_as<AnsiSide>(hKey, wide_name(lpValueName), lpReserved, lpType, lpData, lpcbData);
}

QVAPI LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                                    DWORD cbData) {
  (void)Reserved;
  if (!lpData && cbData) return ERROR_NOACCESS;
  std::span<const uint8_t> raw(lpData, lpData ? cbData : 0);
  if (!is_string_type(dwType)) return set_value(hKey, wide_name(lpValueName), dwType, raw);
  std::u16string text = to_wide(std::string_view(reinterpret_cast<const char *>(raw.data()), raw.size()));
  std::span<const uint8_t> wide(reinterpret_cast<const uint8_t *>(text.data()), text.size() * 2);
  return set_value(hKey, wide_name(lpValueName), dwType, wide);
}

QVAPI LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return delete_value(hKey, wide_name(lpValueName)); }

QVAPI LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::u16string sub = wide_name(lpSubKey);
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
