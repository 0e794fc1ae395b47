// Helpers for registry tests: an owning key handle and byte views of values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform.h"
#include "win/registry.h"

namespace regtest {

// A key handle closed at scope end.
class Key {
 public:
  Key() = default;
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  operator HKEY() const { return h_; }
  PHKEY out() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

// The bytes of a UTF-16 text, with as many trailing NULs as the view holds.
inline std::vector<uint8_t> wide_bytes(std::u16string_view s) {
  std::vector<uint8_t> b(s.size() * 2);
  if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
  return b;
}

// Reads a value's type and bytes through the wide size-query protocol.
inline LONG read_value(HKEY key, const char16_t *name, DWORD &type, std::vector<uint8_t> &data) {
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (rc) return rc;
  data.assign(size, 0xCC);
  return RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
}

inline void set_user(bool admin, std::u16string_view sid = u"") {
  auto s = qv::platform::settings();
  s.is_admin = admin;
  if (!sid.empty()) s.user_sid = std::u16string(sid);
  qv::platform::save_settings(s);
}

}  // namespace regtest
