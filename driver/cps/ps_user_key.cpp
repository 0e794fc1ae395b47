// The printer's per-user key, read by both plug-ins with the vendor name of their own tables. Registry input:
// a value counts only with its type and within its room.
#include <algorithm>
#include <string>
#include <vector>

#include "auth_store.h"
#include "ps_plugin.h"

namespace qv::ps {

UserKey::~UserKey() {
  if (h) RegCloseKey(h);
}

bool OpenUserKey(HANDLE printer, const std::u16string &vendor, const char16_t *sub, UserKey &key) {
  std::u16string path = qv::auth::PrinterKeyPath({printer, vendor.c_str()}, sub);
  return !path.empty() && RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key.h) == ERROR_SUCCESS;
}

LONG ReadUserKeyValue(HKEY key, const char16_t *name, DWORD want_type, void *out, DWORD room) {
  DWORD type = 0, size = room;
  if (RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE *>(out), &size) != ERROR_SUCCESS ||
      type != want_type || size > room)
    return -1;
  return static_cast<LONG>(size);
}

bool ReadUserKeyDword(HKEY key, const char16_t *name, DWORD *value) {
  return ReadUserKeyValue(key, name, REG_DWORD, value, sizeof *value) == static_cast<LONG>(sizeof *value);
}

bool ReadUserKeyText(HKEY key, const char16_t *name, DWORD max_bytes, std::u16string *text) {
  if (!text) return false;
  std::vector<char16_t> value(max_bytes / sizeof(char16_t) + 1, 0);
  const LONG size = ReadUserKeyValue(key, name, REG_SZ, value.data(), max_bytes);
  if (size < static_cast<LONG>(sizeof(char16_t))) return false;
  // The text ends inside the value.
  const auto last = value.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(size) / sizeof(char16_t));
  const auto end = std::find(value.begin(), last, u'\0');
  if (end == last) return false;
  text->assign(value.begin(), end);
  return true;
}

bool ReadUserDword(HANDLE printer, const std::u16string &vendor, const char16_t *name, DWORD *value) {
  UserKey key;
  return OpenUserKey(printer, vendor, nullptr, key) && ReadUserKeyDword(key.h, name, value);
}

}  // namespace qv::ps
