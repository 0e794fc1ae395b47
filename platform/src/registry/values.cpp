// Values: exact bytes in, exact bytes out. A string is stored with whatever terminator the caller gave and
// comes back the same way; only RegGetValueW adds a missing terminator, as on Windows.
#include "registry/values.h"

#include <algorithm>
#include <cstring>

#include "qv/text.h"
#include "win/system.h"

namespace qv::registry {

// Moves values between the callers' buffers and the store. The functions at the top run one store
// step inside with_key, which is given the right and the transaction mode they need, and they turn
// an empty result into an error code. RegGetValueW does more through get_value: it may open a
// subkey, then reads the value, filters by type, expands and terminates strings, and copies the
// result out. hand_out_bytes is the common last step that reports the size and fills the buffer.
LONG query_value(HKEY h, std::u16string_view name, StoredValue &out) {
  return with_key(h, KEY_QUERY_VALUE, db::Mode::read, [&](db::Db &db, int64_t key) -> LONG {
    auto v = find_value(db, key, name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    out = std::move(*v);
    return ERROR_SUCCESS;
  });
}

LONG set_value(HKEY h, std::u16string_view name, DWORD type, std::span<const uint8_t> data) {
  constexpr size_t kMaxValueNameLength = 16383;
  // Counted in UTF-16 units without a terminator: 16383 passes, 16384 is refused before the handle
  // is looked at.
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  return with_key(h, KEY_SET_VALUE, db::Mode::write, [&](db::Db &db, int64_t key) -> LONG {
    put_value(db, key, name, type, data);
    return ERROR_SUCCESS;
  });
}

LONG delete_value(HKEY h, std::u16string_view name) {
  // Deleting needs the same right as writing, KEY_SET_VALUE.
  return with_key(h, KEY_SET_VALUE, db::Mode::write, [&](db::Db &db, int64_t key) -> LONG {
    return remove_value(db, key, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG enum_subkey(HKEY h, DWORD index, KeyInfo &out) {
  return with_key(h, KEY_ENUMERATE_SUB_KEYS, db::Mode::read, [&](db::Db &db, int64_t key) -> LONG {
    auto k = subkey_at(db, key, index);
    // Tells a caller counting upwards to stop: with three subkeys, indexes 0 to 2 succeed and 3
    // ends here.
    if (!k) return ERROR_NO_MORE_ITEMS;
    out = std::move(*k);
    return ERROR_SUCCESS;
  });
}

LONG enum_value(HKEY h, DWORD index, StoredValue &out) {
  // Listing values takes KEY_QUERY_VALUE; KEY_ENUMERATE_SUB_KEYS covers subkeys only.
  return with_key(h, KEY_QUERY_VALUE, db::Mode::read, [&](db::Db &db, int64_t key) -> LONG {
    auto v = value_at(db, key, index);
    if (!v) return ERROR_NO_MORE_ITEMS;
    out = std::move(*v);
    return ERROR_SUCCESS;
  });
}

LONG hand_out_bytes(std::span<const uint8_t> bytes, LPBYTE data, LPDWORD size) {
  // With neither buffer nor size the caller only wants to know that the value exists, or its type.
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The room has to be saved before *size is overwritten. For 12 bytes and a buffer of 8, *size
  // becomes 12, the buffer is left alone and the result is ERROR_MORE_DATA.
  DWORD room = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

namespace {

DWORD type_flag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // Zero matches no filter, so get_value refuses a type not listed here even when the caller
    // accepts RRF_RT_ANY.
    default: return 0;
  }
}

// A string value as RegGetValueW returns it: whole characters, ending in one terminator (two for a list).
std::vector<uint8_t> terminated(const StoredValue &v) {
  // The division drops an odd last byte: 5 stored bytes become 2 characters.
  std::u16string text(v.data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), v.data.data(), text.size() * 2);
  size_t need = v.type == REG_MULTI_SZ ? 2 : 1;
  // Only missing zeros are added and surplus ones stay. An empty string becomes one zero and an
  // empty list two.
  auto ends_right = [&] {
    if (text.size() < need) return false;
    for (size_t i = 0; i < need; ++i)
      if (text[text.size() - 1 - i] != 0) return false;
    return true;
  };
  while (!ends_right()) text.push_back(u'\0');
  std::vector<uint8_t> out(text.size() * 2);
  std::memcpy(out.data(), text.data(), out.size());
  return out;
}

constexpr DWORD kUnsupportedType = 1630;  // ERROR_UNSUPPORTED_TYPE

// An expandable string with its %NAME% references replaced, as a plain string.
LONG expand(StoredValue &v) {
  StoredValue plain = v;
  plain.type = REG_SZ;
  // The stored bytes may lack a terminator, and ExpandEnvironmentStringsW reads until it finds
  // one.
  std::vector<uint8_t> text = terminated(plain);
  auto *src = reinterpret_cast<const WCHAR *>(text.data());
  // With no buffer the call returns the number of characters needed, terminator included; zero
  // means failure.
  DWORD need = ExpandEnvironmentStringsW(src, nullptr, 0);
  if (!need) return static_cast<LONG>(GetLastError());
  std::u16string out(need, u'\0');
  need = ExpandEnvironmentStringsW(src, out.data(), need);
  if (!need) return static_cast<LONG>(GetLastError());
  out.resize(need);  // the count includes the terminator
  v.type = REG_SZ;
  v.data.assign(reinterpret_cast<const uint8_t *>(out.data()), reinterpret_cast<const uint8_t *>(out.data() + out.size()));
  return ERROR_SUCCESS;
}

LONG get_value(HKEY hkey, LPCWSTR sub, LPCWSTR name, DWORD flags, LPDWORD type, PVOID data, LPDWORD size) {
  if (!(flags & RRF_RT_ANY) || (data && !size)) return ERROR_INVALID_PARAMETER;
  // Expansion turns the value into REG_SZ, so a caller who accepts only REG_EXPAND_SZ has to
  // forbid expansion.
  if ((flags & RRF_RT_ANY) == RRF_RT_REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  HKEY key = hkey;
  if (sub && *sub) {
    if (LONG rc = RegOpenKeyExW(hkey, sub, 0, KEY_QUERY_VALUE, &key)) return rc;
  }
  StoredValue v;
  LONG rc = query_value(key, wview(name), v);
  // Closes only a key opened here, never the caller's own, and does so before rc is tested so that
  // a failed read does not leak it.
  if (key != hkey) RegCloseKey(key);
  if (rc) return rc;
  if (!(type_flag(v.type) & flags)) return kUnsupportedType;
  // RRF_RT_DWORD admits REG_BINARY too, but only if it is exactly as long as the number: 4 bytes
  // here, 8 for RRF_RT_QWORD below.
  if ((flags & RRF_RT_ANY) == RRF_RT_DWORD && v.type == REG_BINARY && v.data.size() != 4) return ERROR_DATATYPE_MISMATCH;
  if ((flags & RRF_RT_ANY) == RRF_RT_QWORD && v.type == REG_BINARY && v.data.size() != 8) return ERROR_DATATYPE_MISMATCH;
  // Runs before the type is reported, so the caller is told REG_SZ for an expanded string.
  if (v.type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    if (LONG e = expand(v)) return e;
  }
  if (type) *type = v.type;
  // The size handed out includes added terminators: "ab" stored as 4 bytes is reported as 6.
  std::vector<uint8_t> bytes = is_string_type(v.type) ? terminated(v) : v.data;
  return hand_out_bytes(bytes, static_cast<LPBYTE>(data), size);
}

}  // namespace
}  // namespace qv::registry

using namespace qv::registry;
using qv::wview;

QVAPI LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  return query_value_as<WideSide>(hKey, wview(lpValueName), lpReserved, lpType, lpData, lpcbData);
}

QVAPI LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                                    DWORD cbData) {
  (void)Reserved;
  // A null pointer is accepted with a count of zero and stores an empty value.
  if (!lpData && cbData) return ERROR_NOACCESS;
  return set_value(hKey, wview(lpValueName), dwType, std::span<const uint8_t>(lpData, lpData ? cbData : 0));
}

QVAPI LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return delete_value(hKey, wview(lpValueName)); }

QVAPI LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                  PVOID pvData, LPDWORD pcbData) {
  // hand_out_bytes replaces *pcbData with the value's size, so the buffer's real size is kept for
  // the clearing below. With a buffer of 8 and a value of 12 bytes, 8 are zeroed, not 12.
  DWORD room = pcbData ? *pcbData : 0;
  LONG rc = get_value(hkey, lpSubKey, lpValue, dwFlags, pdwType, pvData, pcbData);
  if (rc && (dwFlags & RRF_ZEROONFAILURE) && pvData && room) std::memset(pvData, 0, room);
  return rc;
}
