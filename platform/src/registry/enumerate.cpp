// Enumeration and key information. Subkeys come in name order (case folded), values in the order they were
// first written; an index past the end gives ERROR_NO_MORE_ITEMS. Name lengths are in characters.
#include <cstring>

#include "registry/values.h"

using namespace qv::registry;

// The enumeration itself sits in a template shared with the ANSI entry point, and the side class
// passed to it is the only difference between the two. A change to ordering or to error codes
// therefore belongs in the template, where both callers pick it up.
QVAPI LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return enum_key_as<WideSide>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

QVAPI LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return enum_value_as<WideSide>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

QVAPI LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                      LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  // A class buffer is useless without lpcchClass, which tells its capacity on entry.
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  KeyInfo info;
  KeyCounts counts;
  // Both lookups run in one read transaction, so the class, time and counts describe the same
  // state of the key. They are copied to locals, and the caller's memory is touched only after the
  // transaction has succeeded.
  LONG rc = with_key(hKey, KEY_QUERY_VALUE, qv::db::Mode::read, [&](qv::db::Db &db, int64_t key) -> LONG {
    info = key_info(db, key);
    counts = key_counts(db, key);
    return ERROR_SUCCESS;
  });
  if (rc) return rc;
  if (lpClass) {
    // When the class cannot be handed out, the caller still learns its full length, without the
    // terminator, and can retry with a larger buffer. The function returns at this point, before
    // any of the counts below are written.
    if (LONG c = hand_out_name(std::u16string_view(info.class_name), lpClass, lpcchClass)) {
      *lpcchClass = static_cast<DWORD>(info.class_name.size());
      return c;
    }
  } else if (lpcchClass) {
    *lpcchClass = static_cast<DWORD>(info.class_name.size());
  }
  // Each of these outputs is optional, and a null pointer simply skips it.
  if (lpcSubKeys) *lpcSubKeys = counts.subkeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = counts.max_subkey_len;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = counts.max_class_len;
  if (lpcValues) *lpcValues = counts.values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = counts.max_value_name_len;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = counts.max_value_len;
  // No per-key security descriptors are kept; report the size of an empty self-relative one.
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 20;
  put_filetime(info.written, lpftLastWriteTime);
  return ERROR_SUCCESS;
}
