// The value and enumeration steps shared by the wide and the ANSI entry points.
#pragma once

#include <algorithm>

#include "registry/handles.h"

namespace qv::registry {

inline bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

LONG query_value(HKEY h, std::u16string_view name, StoredValue &out);
LONG set_value(HKEY h, std::u16string_view name, DWORD type, std::span<const uint8_t> data);
LONG delete_value(HKEY h, std::u16string_view name);
LONG enum_subkey(HKEY h, DWORD index, KeyInfo &out);
LONG enum_value(HKEY h, DWORD index, StoredValue &out);

// The size-query protocol of the value calls: with no buffer only the size is told; a buffer too small
// gives ERROR_MORE_DATA and the size needed. Sizes are in bytes.
LONG hand_out_bytes(std::span<const uint8_t> bytes, LPBYTE data, LPDWORD size);
// A name into a buffer of *chars characters (terminator included); *chars becomes the length without it.
template <class Char>
LONG hand_out_name(std::basic_string_view<Char> name, Char *out, LPDWORD chars) {
  if (!out || !chars) return ERROR_INVALID_PARAMETER;
  if (*chars <= name.size()) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

inline void put_filetime(int64_t ticks, PFILETIME out) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

// How the wide entry points see names and value bytes: as stored. The ANSI side (ansi.cpp) converts.
struct WideSide {
  static std::u16string name(std::u16string_view s) { return std::u16string(s); }
  static std::vector<uint8_t> bytes(const StoredValue &v) { return v.data; }
};

// RegQueryValueEx for either side.
template <class Side>
LONG query_value_as(HKEY h, std::u16string_view name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  StoredValue v;
  if (LONG rc = query_value(h, name, v)) return rc;
  if (type) *type = v.type;
  return hand_out_bytes(Side::bytes(v), data, size);
}

// RegEnumKeyEx for either side; names and classes in the side's characters.
template <class Side, class Char>
LONG enum_key_as(HKEY h, DWORD index, Char *name, LPDWORD chars, LPDWORD reserved, Char *cls, LPDWORD cls_chars,
                 PFILETIME written) {
  if (!name || !chars || reserved) return ERROR_INVALID_PARAMETER;
  KeyInfo k;
  if (LONG rc = enum_subkey(h, index, k)) return rc;
  auto text = Side::name(k.name);
  if (LONG rc = hand_out_name(std::basic_string_view<Char>(text), name, chars)) return rc;
  if (cls) {
    auto cls_text = Side::name(k.class_name);
    if (LONG rc = hand_out_name(std::basic_string_view<Char>(cls_text), cls, cls_chars)) return rc;
  }
  put_filetime(k.written, written);
  return ERROR_SUCCESS;
}

// RegEnumValue for either side.
template <class Side, class Char>
LONG enum_value_as(HKEY h, DWORD index, Char *name, LPDWORD chars, LPDWORD reserved, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  if (!name || !chars || reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  StoredValue v;
  if (LONG rc = enum_value(h, index, v)) return rc;
  auto text = Side::name(v.name);
  if (LONG rc = hand_out_name(std::basic_string_view<Char>(text), name, chars)) return rc;
  if (type) *type = v.type;
  return hand_out_bytes(Side::bytes(v), data, size);
}

}  // namespace qv::registry
