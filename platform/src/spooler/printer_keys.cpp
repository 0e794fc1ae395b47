// Each local printer has its key under the print control key, as Windows keeps it; drivers tell a local printer
// from a connection by it. The name's backslashes become commas in the key.
#include "printer_keys.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "qv/spooler.h"

namespace qv::spooler {
namespace {

constexpr char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

std::u16string key_name(std::u16string_view printer) {
  std::u16string name(printer);
  std::replace(name.begin(), name.end(), u'\\', u',');
  return name;
}

std::mutex g_publish_mutex;
std::map<std::u16string, DWORD> g_publish;

}  // namespace

void add_printer_key(std::u16string_view printer) {
  std::u16string path = std::u16string(kPrintersKey) + u"\\" + key_name(printer);
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
      ERROR_SUCCESS) {
    std::u16string name(printer);
    RegSetValueExW(k, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * 2));
    RegCloseKey(k);
  }
}

void remove_printer_key(std::u16string_view printer) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
  RegDeleteTreeW(k, key_name(printer).c_str());
  RegCloseKey(k);
}

void move_printer_key(std::u16string_view from, std::u16string_view to) {
  std::u16string old_name = key_name(from), new_path = key_name(to);
  add_printer_key(to);
  // Key names ignore case: a change of case only is the same key, whose "Name" now holds the new spelling.
  if (CompareStringOrdinal(old_name.c_str(), -1, new_path.c_str(), -1, TRUE) == CSTR_EQUAL) return;
  HKEY printers = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_ALL_ACCESS, &printers) != ERROR_SUCCESS) return;
  // What drivers wrote into the old key goes with the printer; "Name" follows the new name.
  HKEY old_key = nullptr, new_key = nullptr;
  if (RegOpenKeyExW(printers, old_name.c_str(), 0, KEY_ALL_ACCESS, &old_key) == ERROR_SUCCESS &&
      RegOpenKeyExW(printers, new_path.c_str(), 0, KEY_ALL_ACCESS, &new_key) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      WCHAR value[16384];
      DWORD chars = 16384, type = 0, size = 0;
      if (RegEnumValueW(old_key, i, value, &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      if (std::u16string_view(value, chars) == u"Name") continue;
      std::vector<BYTE> data(size ? size : 1);
      chars = 16384;
      if (RegEnumValueW(old_key, i, value, &chars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
      RegSetValueExW(new_key, value, 0, type, data.data(), size);
    }
  }
  if (new_key) RegCloseKey(new_key);
  if (old_key) RegCloseKey(old_key);
  RegDeleteTreeW(printers, old_name.c_str());
  RegCloseKey(printers);
}

void note_publish_action(std::u16string_view printer, DWORD action) {
  std::lock_guard lock(g_publish_mutex);
  g_publish[std::u16string(printer)] = action;
}

DWORD last_publish_action(std::u16string_view printer) {
  std::lock_guard lock(g_publish_mutex);
  auto it = g_publish.find(std::u16string(printer));
  return it == g_publish.end() ? 0 : it->second;
}

}  // namespace qv::spooler
