// Little-endian reads and writes at any byte address, for the block's unaligned fields.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

inline DWORD OEMDevReadU32(const BYTE *at) {
  return DWORD{at[0]} | DWORD{at[1]} << 8 | DWORD{at[2]} << 16 | DWORD{at[3]} << 24;
}

// Reads `width` bytes (1, 2, 4 or 8) as an unsigned value.
inline std::uint64_t OEMDevReadUnsigned(const BYTE *at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{at[i]} << (8 * i);
  return v;
}

// Writes the low `width` bytes of `value`.
inline void OEMDevWriteUnsigned(BYTE *at, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// Sum of the checksummed part of a block of at least 7400 bytes.
DWORD OEMDevSumDwords(const BYTE *bytes);

// A fixed text field of a packed record as a string: up to its first NUL, the whole field when it has none.
template <std::size_t N>
std::u16string OEMDevFieldText(const WCHAR (&field)[N]) {
  WCHAR text[N + 1] = {};
  std::memcpy(text, field, sizeof field);
  return text;
}
