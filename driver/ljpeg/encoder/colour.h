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

// The same conversion over N pixels in 16-bit arithmetic, which vectorises. Adding 128 after the floor shift
// equals adding 128 * 256 before it; splitting 128 b into 256 (b >> 1) + 128 (b & 1) keeps the rest of the
// sum within 256 ... 33024, so every 16-bit result is exact (intermediate wrap-around cancels out).
template <int N>
[[gnu::always_inline]] inline void convert_row(const uint16_t *__restrict r, const uint16_t *__restrict g,
                                               const uint16_t *__restrict b, uint16_t *__restrict y,
                                               uint16_t *__restrict cb, uint16_t *__restrict cr) {
  for (int i = 0; i < N; ++i) {
    y[i] = static_cast<uint16_t>(static_cast<uint16_t>(77 * r[i] + 150 * g[i] + 29 * b[i] + 128) >> 8);
    const uint16_t u = static_cast<uint16_t>(((b[i] & 1) << 7) + 32896 - 43 * r[i] - 85 * g[i]);
    const uint16_t w = static_cast<uint16_t>(((r[i] & 1) << 7) + 32896 - 107 * g[i] - 21 * b[i]);
    cb[i] = std::min<uint16_t>(static_cast<uint16_t>((b[i] >> 1) + (u >> 8)), 255);
    cr[i] = std::min<uint16_t>(static_cast<uint16_t>((r[i] >> 1) + (w >> 8)), 255);
  }
}

}  // namespace qv::jpeg
