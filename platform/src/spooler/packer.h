// Lays out the records that the spooler's Get and Enum calls return: the fixed records first, then the
// strings and DEVMODEs they point to, all inside the caller's buffer. The same fill code runs twice, once to
// measure (no buffer) and once to write, so the size a caller is told is the size that is written.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "win/codepage.h"
#include "win/devmode.h"
#include "win/errors.h"

namespace qv::spooler {

class Packer {
 public:
  // `narrow`: strings are written in the ANSI code page and DEVMODEs as DEVMODEA (the A entry points).
  Packer(BYTE *buffer, size_t fixed_bytes, bool narrow) : base_(buffer), pos_(fixed_bytes), narrow_(narrow) {}

  bool measuring() const { return base_ == nullptr; }
  size_t size() const { return pos_; }

  // A string (nullptr for an empty optional field when `keep_empty` is false).
  LPWSTR str(std::u16string_view s, bool keep_empty = true) {
    if (s.empty() && !keep_empty) return nullptr;
    if (narrow_) {
      int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
      BYTE *p = take(static_cast<size_t>(n) + 1, 1);
      if (p) {
        WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), reinterpret_cast<LPSTR>(p), n,
                            nullptr, nullptr);
        p[n] = 0;
      }
      return reinterpret_cast<LPWSTR>(p);
    }
    BYTE *p = take((s.size() + 1) * 2, 2);
    if (p) {
      std::memcpy(p, s.data(), s.size() * 2);
      std::memset(p + s.size() * 2, 0, 2);
    }
    return reinterpret_cast<LPWSTR>(p);
  }

  // A list of strings ending with an empty one (REG_MULTI_SZ form).
  LPWSTR multi(const std::vector<std::u16string> &items) {
    std::u16string joined;
    for (const auto &i : items) {
      joined += i;
      joined += u'\0';
    }
    return str(joined);
  }

  // A DEVMODEW with its private part; nullptr for none.
  LPDEVMODEW devmode(const std::vector<uint8_t> &dm);

  BYTE *bytes(const void *data, size_t n, size_t align) {
    BYTE *p = take(n, align);
    if (p) std::memcpy(p, data, n);
    return p;
  }

 private:
  BYTE *take(size_t n, size_t align) {
    pos_ = (pos_ + align - 1) / align * align;
    BYTE *p = base_ ? base_ + pos_ : nullptr;
    pos_ += n;
    return p;
  }

  BYTE *base_;
  size_t pos_;
  bool narrow_;
};

// Runs `fill(index, record, packer)` for `count` records of `record_size` bytes: first to measure, then, when
// the buffer is large enough, to write. Sets ERROR_INSUFFICIENT_BUFFER and the needed size otherwise.
template <class Fill>
BOOL pack_records(BYTE *buffer, DWORD cb, DWORD *needed, size_t count, size_t record_size, bool narrow, Fill fill) {
  Packer measure(nullptr, count * record_size, narrow);
  std::vector<BYTE> scratch(record_size ? record_size : 1);
  for (size_t i = 0; i < count; ++i) fill(i, scratch.data(), measure);
  size_t total = measure.size();
  if (needed) *needed = static_cast<DWORD>(total);
  if (cb < total || (!buffer && total > 0)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!buffer) return TRUE;
  std::memset(buffer, 0, count * record_size);
  Packer write(buffer, count * record_size, narrow);
  for (size_t i = 0; i < count; ++i) fill(i, buffer + i * record_size, write);
  return TRUE;
}

}  // namespace qv::spooler
