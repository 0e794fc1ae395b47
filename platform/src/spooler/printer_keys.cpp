// Each local printer has its key under the print control key, as Windows keeps it; drivers tell a local printer
// from a connection by it. The name's backslashes become commas in the key.
#include "printer_keys.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>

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
