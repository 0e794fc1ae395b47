// Colour conversion: the input pixel formats and RGB to YCbCr in integer arithmetic. A 5-bit value v becomes
// the 8-bit sample v * 8; a Cb or Cr of 256 (pure blue or red) is stored as 255.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qv::jpeg {

struct Rgb {
  int r, g, b;
};

// 16-bit little-endian 5-5-5: red in the low bits, or with Windows order in bits 10-14.
template <bool WindowsOrder>
struct Rgb555 {
  static constexpr int kBytes = 2;
  static Rgb read(const uint8_t *p) {
    const int v = p[0] | p[1] << 8;
    const int low = (v & 31) * 8, mid = (v >> 5 & 31) * 8, high = (v >> 10 & 31) * 8;
    return WindowsOrder ? Rgb{high, mid, low} : Rgb{low, mid, high};
  }
};

// 24- or 32-bit bytes R, G, B (or B, G, R with Windows order); a fourth byte is ignored.
template <int Bytes, bool WindowsOrder>
struct RgbBytes {
  static constexpr int kBytes = Bytes;
  static Rgb read(const uint8_t *p) {
    return WindowsOrder ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
};

inline int luma_of(const Rgb &c) { return (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8; }
// The shift before adding 128 is arithmetic (floor), so negative sums round down.
inline int cb_of(const Rgb &c) { return std::min(((128 * c.b - 43 * c.r - 85 * c.g + 128) >> 8) + 128, 255); }
inline int cr_of(const Rgb &c) { return std::min(((128 * c.r - 107 * c.g - 21 * c.b + 128) >> 8) + 128, 255); }

}  // namespace qv::jpeg
