// Pixel access on engine bitmaps, and CLIPOBJ rectangles clipped to a drawing's area.
#include "eng_pixels.h"

#include <algorithm>

namespace qv::ddi {

ULONG format_bits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

namespace {
// pvScan0 is row 0 and lDelta may be negative for bottom-up bitmaps: row 3 at -64 lies 192 bytes
// before pvScan0.
BYTE *row_of(const SURFOBJ &so, LONG y) { return static_cast<BYTE *>(so.pvScan0) + ptrdiff_t(y) * so.lDelta; }
}  // namespace

// Nothing checks the coordinates, so callers must keep x and y within the surface.
ULONG read_pixel(const SURFOBJ &so, LONG x, LONG y) {
  const BYTE *row = row_of(so, y);
  ULONG bpp = format_bits(so.iBitmapFormat);
  switch (bpp) {
    // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
    case 1: return (row[x / 8] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
    default: {
      ULONG v = 0;
      // Bytes are joined lowest first, so 11 22 33 in a 24-bit row reads as 0x332211.
      for (ULONG i = 0; i < bpp / 8; ++i) v |= ULONG(row[x * (bpp / 8) + i]) << (8 * i);
      return v;
    }
  }
}

void write_pixel(const SURFOBJ &so, LONG x, LONG y, ULONG color) {
  BYTE *row = row_of(so, y);
  ULONG bpp = format_bits(so.iBitmapFormat);
  switch (bpp) {
    case 1: {
      BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      // Only this pixel's bit changes; its seven neighbours in the byte are kept.
      row[x / 8] = (color & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit);
      break;
    }
    case 4: {
      BYTE &b = row[x / 2];
      b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (color & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (color << 4));
      break;
    }
    default:
      for (ULONG i = 0; i < bpp / 8; ++i) row[x * (bpp / 8) + i] = static_cast<BYTE>(color >> (8 * i));
  }
}

bool engine_drawable(const SURFOBJ *so) {
  return so && so->iType == STYPE_BITMAP && so->pvScan0 && format_bits(so->iBitmapFormat) != 0;
}

std::vector<RECTL> visible_parts(const SURFOBJ &so, CLIPOBJ *pco, RECTL area) {
  auto cut = [](RECTL a, const RECTL &b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
  };
  area = cut(area, RECTL{0, 0, so.sizlBitmap.cx, so.sizlBitmap.cy});
  std::vector<RECTL> out;
  auto keep = [&](const RECTL &r) {
    // Right and bottom are exclusive, so rectangles that don't overlap the area come out empty and
    // are dropped here.
    if (r.left < r.right && r.top < r.bottom) out.push_back(r);
  };
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    keep(area);
    return out;
  }
  // For a DC_RECT clip the bounds are the clip itself, so no enumeration is needed.
  if (pco->iDComplexity == DC_RECT) {
    keep(cut(area, pco->rclBounds));
    return out;
  }
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
  // Laid out as the enumeration writes it, a count followed by rectangles. At most 16 fit, so
  // longer clips take several rounds.
  struct {
    ULONG c;
    RECTL arcl[16];
  } batch;
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG *>(&batch));
    for (ULONG i = 0; i < batch.c && i < 16; ++i) keep(cut(area, batch.arcl[i]));
  } while (more);
  return out;
}

}  // namespace qv::ddi
