// The MCU loop, instantiated per pixel format, sampling and sink so the inner loops see constants.
#include "scan.h"

#include <algorithm>

#include "colour.h"
#include "downsample.h"
#include "fdct.h"
#include "huffman.h"

namespace qv::jpeg {
namespace {

// Byte offsets of `count` columns from `x0`, the last real column repeated past the right edge.
template <int Bytes>
inline void column_offsets(uint32_t x0, int count, uint32_t width, uint32_t *out) {
  for (int i = 0; i < count; ++i) out[i] = std::min<uint32_t>(x0 + i, width - 1) * Bytes;
}

// Row starts of `count` image rows from `y0` (top-down), the last real row repeated below the bottom.
inline void row_pointers(const ScanInput &in, uint32_t y0, int count, const uint8_t **out) {
  for (int i = 0; i < count; ++i) {
    const uint32_t y = std::min<uint32_t>(y0 + i, in.height - 1);
    out[i] = in.pixels + static_cast<size_t>(in.height - 1 - y) * in.row_bytes;
  }
}

template <class Sink>
inline void code_block(BitWriter<Sink> &bits, int32_t *block, const QuantTable &q, int &pred,
                       const HuffmanCodes &dc, const HuffmanCodes &ac) {
  int16_t zz[64];
  forward_dct(block);
  const uint64_t nonzero = quantise_block(block, q, zz);
  encode_block(bits, zz, nonzero, pred, dc, ac);
}

template <class Sink>
bool grey_scan(const ScanInput &in, const ScanTables &t, Sink &sink) {
  BitWriter<Sink> bits(sink);
  int pred = 0;
  const uint8_t *rows[8];
  uint32_t cols[8];
  int32_t block[64];
  for (uint32_t y0 = 0; y0 < in.height; y0 += 8) {
    row_pointers(in, y0, 8, rows);
    for (uint32_t x0 = 0; x0 < in.width; x0 += 8) {
      column_offsets<1>(x0, 8, in.width, cols);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) block[y * 8 + x] = rows[y][cols[x]];
      code_block(bits, block, *t.luma, pred, kLuminanceDcCodes, kLuminanceAcCodes);
    }
    if (!sink.ok()) return false;
  }
  bits.finish();
  return sink.ok();
}

// One MCU row of kW pixels as R, G, B planes: straight from the row inside the picture, through the column
// offsets (which repeat the last column) at its right edge.
template <class Px, int kW>
inline void load_row(const uint8_t *row, uint32_t x0, bool inside, const uint32_t *cols, uint16_t *r, uint16_t *g,
                     uint16_t *b) {
  if (inside) {
    const uint8_t *p = row + size_t{x0} * Px::kBytes;
    for (int x = 0; x < kW; ++x, p += Px::kBytes) {
      const Rgb c = Px::read(p);
      r[x] = static_cast<uint16_t>(c.r), g[x] = static_cast<uint16_t>(c.g), b[x] = static_cast<uint16_t>(c.b);
    }
    return;
  }
  for (int x = 0; x < kW; ++x) {
    const Rgb c = Px::read(row + cols[x]);
    r[x] = static_cast<uint16_t>(c.r), g[x] = static_cast<uint16_t>(c.g), b[x] = static_cast<uint16_t>(c.b);
  }
}

template <class Px, int H, int V, class Sink>
QV_JPEG_HOT bool colour_scan(const ScanInput &in, const ScanTables &t, Sink &sink) {
  constexpr int kW = 8 * H, kH = 8 * V;
  BitWriter<Sink> bits(sink);
  int pred_y = 0, pred_cb = 0, pred_cr = 0;
  const uint8_t *rows[kH];
  uint32_t cols[kW];
  int32_t luma[H * V][64];
  uint16_t cb_full[kH * kW], cr_full[kH * kW];
  int32_t chroma[64];
  // The whole MCU is loaded as planes first and converted in one pass: converting row by row would read
  // each row back right after storing it, which stalls the store buffer.
  uint16_t r[kH * kW], g[kH * kW], b[kH * kW], y_full[kH * kW];
  for (uint32_t y0 = 0; y0 < in.height; y0 += kH) {
    row_pointers(in, y0, kH, rows);
    for (uint32_t x0 = 0; x0 < in.width; x0 += kW) {
      const bool inside = x0 + kW <= in.width;
      if (!inside) column_offsets<Px::kBytes>(x0, kW, in.width, cols);
      for (int y = 0; y < kH; ++y) load_row<Px, kW>(rows[y], x0, inside, cols, r + y * kW, g + y * kW, b + y * kW);
      convert_row<kH * kW>(r, g, b, y_full, cb_full, cr_full);
      for (int y = 0; y < kH; ++y)
        for (int bx = 0; bx < H; ++bx) {
          int32_t *dst = luma[(y / 8) * H + bx] + (y % 8) * 8;
          for (int x = 0; x < 8; ++x) dst[x] = y_full[y * kW + bx * 8 + x];
        }
      for (int blk = 0; blk < H * V; ++blk)
        code_block(bits, luma[blk], *t.luma, pred_y, kLuminanceDcCodes, kLuminanceAcCodes);
      downsample_block<H, V>(cb_full, chroma);
      code_block(bits, chroma, *t.chroma, pred_cb, kChrominanceDcCodes, kChrominanceAcCodes);
      downsample_block<H, V>(cr_full, chroma);
      code_block(bits, chroma, *t.chroma, pred_cr, kChrominanceDcCodes, kChrominanceAcCodes);
    }
    if (!sink.ok()) return false;
  }
  bits.finish();
  return sink.ok();
}

template <class Sink>
using Scan = bool (*)(const ScanInput &, const ScanTables &, Sink &);

template <class Px, class Sink>
Scan<Sink> colour_scan_for(Sampling s) {
  if (s.h == 2 && s.v == 2) return colour_scan<Px, 2, 2, Sink>;
  if (s.h == 2 && s.v == 1) return colour_scan<Px, 2, 1, Sink>;
  if (s.h == 1 && s.v == 1) return colour_scan<Px, 1, 1, Sink>;
  return nullptr;
}

template <class Sink>
Scan<Sink> choose_scan(PixelFormat format, Sampling sampling) {
  switch (format) {
    case PixelFormat::grey8: return grey_scan<Sink>;
    case PixelFormat::rgb555: return colour_scan_for<Rgb555<false>, Sink>(sampling);
    case PixelFormat::bgr555: return colour_scan_for<Rgb555<true>, Sink>(sampling);
    case PixelFormat::rgb24: return colour_scan_for<RgbBytes<3, false>, Sink>(sampling);
    case PixelFormat::bgr24: return colour_scan_for<RgbBytes<3, true>, Sink>(sampling);
    case PixelFormat::rgb32: return colour_scan_for<RgbBytes<4, false>, Sink>(sampling);
    case PixelFormat::bgr32: return colour_scan_for<RgbBytes<4, true>, Sink>(sampling);
  }
  return nullptr;
}

}  // namespace

ScanFunction choose_measure_scan(PixelFormat format, Sampling sampling) {
  return choose_scan<CountingSink>(format, sampling);
}

WriteScanFunction choose_write_scan(PixelFormat format, Sampling sampling) {
  return choose_scan<BufferSink>(format, sampling);
}

}  // namespace qv::jpeg
