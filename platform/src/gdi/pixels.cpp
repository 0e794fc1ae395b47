// Pixel formats: reading and writing raw pixel values of 1/4/8/16/24/32-bit surfaces, and converting them
// to and from COLORREF through the colour table or the channel masks.
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "gdi/gdi_impl.h"

namespace qv::gdi {

namespace {

// Maps pixel positions to bits within a row, and raw pixel values to colours, for surfaces
// described by depth, stride, masks and colour table. raw and set_raw handle one pixel; the span
// methods do the same for runs and fall back to them at 1 and 4 bits. color_of and raw_of go
// through the colour table up to 8 bits and through the masks or a fixed byte order above that.
// make_bitmap allocates zeroed storage that the Bitmap owns, while dib_view only describes pixels
// the caller keeps; both start from the default masks.
int mask_shift(DWORD m) { return m ? __builtin_ctz(m) : 0; }
// The run of set bits from the mask's lowest one.
int mask_bits(DWORD m) {
  m >>= mask_shift(m);
  // The lowest zero bit marks the end of the run: 0x7C00 shifts down to 0x1F, whose first zero is
  // bit 5, so the width is 5. An all-ones mask leaves ~m at zero, for which __builtin_ctz is
  // undefined, hence the separate 32.
  return ~m ? __builtin_ctz(~m) : 32;
}

// A channel of `bits` bits widened to 8 by repeating its high bits.
BYTE widen(uint32_t v, int bits) {
  if (bits <= 0) return 0;
  // Channels wider than 8 bits keep their top 8; v must already be shifted down to bit 0.
  if (bits >= 8) return (BYTE)(v >> (bits - 8));
  uint32_t out = 0;
  int have = 0;
  // Repeating the bits makes full intensity reach 255: the 5-bit 0x1F doubles to 0x3FF and drops 2
  // bits to give 0xFF. A plain shift would stop at 248. Likewise 0x10 becomes 0x210 and then 0x84.
  while (have < 8) {
    out = (out << bits) | v;
    have += bits;
  }
  return (BYTE)(out >> (have - 8));
}

// Keeps the channel's high bits: 0xFF under mask 0x03E0 is cut to 0x1F and moved up to 0x03E0. A
// zero mask has width 0, so the result is 0.
uint32_t narrow(BYTE v, DWORD mask) {
  int bits = mask_bits(mask);
  uint32_t c = bits >= 8 ? (uint32_t)v << (bits - 8) : (uint32_t)v >> (8 - bits);
  return (c << mask_shift(mask)) & mask;
}

}  // namespace

// Packed pixels run from the high bits down: at 1 bit, x = 10 is byte 1, bit 5; at 4 bits, even x
// is the high nibble. The coordinates must already lie within the surface, as nothing here clips
// x.
uint32_t Surface::raw(int x, int y) const {
  const uint8_t *r = row(y);
  switch (bpp) {
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
    case 8: return r[x];
    case 16: return (uint32_t)r[x * 2] | ((uint32_t)r[x * 2 + 1] << 8);
    case 24: return (uint32_t)r[x * 3] | ((uint32_t)r[x * 3 + 1] << 8) | ((uint32_t)r[x * 3 + 2] << 16);
    default: {
      uint32_t v;
      // memcpy avoids any alignment demand on the row pointer and takes the four bytes in the
      // host's order.
      std::memcpy(&v, r + x * 4, 4);
      return v;
    }
  }
}

// Callable on a const Surface because only the pixels behind the pointer change. Below 8 bits the
// byte is read, changed and written back so that the neighbouring pixels survive; bits of v above
// the depth are dropped.
void Surface::set_raw(int x, int y, uint32_t v) const {
  uint8_t *r = row(y);
  switch (bpp) {
    case 1: {
      uint8_t bit = (uint8_t)(0x80 >> (x & 7));
      r[x >> 3] = (uint8_t)((v & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit));
      break;
    }
    case 4:
      r[x >> 1] = (uint8_t)((x & 1) ? ((r[x >> 1] & 0xF0) | (v & 0x0F)) : ((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4)));
      break;
    case 8: r[x] = (uint8_t)v; break;
    case 16:
      r[x * 2] = (uint8_t)v;
      r[x * 2 + 1] = (uint8_t)(v >> 8);
      break;
    case 24:
      r[x * 3] = (uint8_t)v;
      r[x * 3 + 1] = (uint8_t)(v >> 8);
      r[x * 3 + 2] = (uint8_t)(v >> 16);
      break;
    default: std::memcpy(r + x * 4, &v, 4); break;
  }
}

COLORREF Surface::color_of(uint32_t v) const {
  if (bpp <= 8) {
    // An index past the colour table reads as black instead of running off the vector.
    if (v >= colors.size()) return 0;
    const RGBQUAD &q = colors[v];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  // With 8-8-8 channels no widening is needed. 24-bit pixels have this fixed layout whatever the
  // masks hold.
  if (bpp == 24 || (masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF))
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  auto ch = [&](DWORD m) { return widen((v & m) >> mask_shift(m), mask_bits(m)); };
  return RGB(ch(masks[0]), ch(masks[1]), ch(masks[2]));
}

uint32_t Surface::raw_of(COLORREF c) const {
  BYTE r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (bpp <= 8) {
    // Nearest entry by squared RGB distance. The strict comparison keeps the lowest index on a
    // tie, and an empty table yields 0; best_d of -1 means nothing has been compared yet.
    uint32_t best = 0;
    long best_d = -1;
    for (size_t i = 0; i < colors.size(); ++i) {
      long dr = (long)colors[i].rgbRed - r, dg = (long)colors[i].rgbGreen - g, db = (long)colors[i].rgbBlue - b;
      long d = dr * dr + dg * dg + db * db;
      if (best_d < 0 || d < best_d) {
        best_d = d;
        best = (uint32_t)i;
        if (d == 0) break;
      }
    }
    return best;
  }
  // The mirror of color_of: blue goes in the lowest byte, and the masks are not consulted.
  if (bpp == 24) return (uint32_t)b | ((uint32_t)g << 8) | ((uint32_t)r << 16);
  return narrow(r, masks[0]) | narrow(g, masks[1]) | narrow(b, masks[2]);
}

// Gives the same values as calling raw for each x, but picks the row and depth once. n must not be
// negative, since the 32-bit case turns it into a size_t byte count.
void Surface::read_span(int x, int y, int n, uint32_t *out) const {
  const uint8_t *r = row(y);
  switch (bpp) {
    case 8:
      for (int i = 0; i < n; ++i) out[i] = r[x + i];
      break;
    case 16:
      for (int i = 0; i < n; ++i) out[i] = (uint32_t)r[(x + i) * 2] | ((uint32_t)r[(x + i) * 2 + 1] << 8);
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        const uint8_t *p = r + (size_t)(x + i) * 3;
        out[i] = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
      }
      break;
    case 32: std::memcpy(out, r + (size_t)x * 4, (size_t)n * 4); break;
    default:
      for (int i = 0; i < n; ++i) out[i] = raw(x + i, y);
  }
}

// The counterpart of read_span, with the same demand on n. Below 32 bits the excess high bits of
// each value are lost.
void Surface::write_span(int x, int y, int n, const uint32_t *in) const {
  uint8_t *r = row(y);
  switch (bpp) {
    case 8:
      for (int i = 0; i < n; ++i) r[x + i] = (uint8_t)in[i];
      break;
    case 16:
      for (int i = 0; i < n; ++i) {
        r[(x + i) * 2] = (uint8_t)in[i];
        r[(x + i) * 2 + 1] = (uint8_t)(in[i] >> 8);
      }
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        uint8_t *p = r + (size_t)(x + i) * 3;
        p[0] = (uint8_t)in[i];
        p[1] = (uint8_t)(in[i] >> 8);
        p[2] = (uint8_t)(in[i] >> 16);
      }
      break;
    case 32: std::memcpy(r + (size_t)x * 4, in, (size_t)n * 4); break;
    default:
      for (int i = 0; i < n; ++i) set_raw(x + i, y, in[i]);
  }
}

void Surface::fill_span(int x, int y, int n, uint32_t v) const {
  if (n <= 0) return;
  uint8_t *r = row(y);
  switch (bpp) {
    case 8: std::memset(r + x, (int)(v & 0xFF), (size_t)n); break;
    case 24: {
      uint8_t *p = r + (size_t)x * 3;
      const uint8_t b0 = (uint8_t)v, b1 = (uint8_t)(v >> 8), b2 = (uint8_t)(v >> 16);
      // Three equal bytes, as in black, white or a grey, allow one memset over the whole run.
      if (b0 == b1 && b1 == b2) {
        std::memset(p, b0, (size_t)n * 3);
        break;
      }
      for (int i = 0; i < n; ++i, p += 3) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
      }
      break;
    }
    case 32: {
      uint8_t *p = r + (size_t)x * 4;
      for (int i = 0; i < n; ++i) std::memcpy(p + (size_t)i * 4, &v, 4);
      break;
    }
    case 16: {
      uint8_t *p = r + (size_t)x * 2;
      for (int i = 0; i < n; ++i) {
        p[i * 2] = (uint8_t)v;
        p[i * 2 + 1] = (uint8_t)(v >> 8);
      }
      break;
    }
    default: {
      // 1 and 4 bits: whole bytes of the repeated value between the partial ones at the ends.
      const int per = 8 / bpp;
      // For example, at 1 bit with x = 5 and n = 20, three single pixels reach the byte boundary,
      // two whole bytes from offset 1 cover the next sixteen, and one pixel is left for the last
      // loop.
      int i = 0;
      for (; i < n && (x + i) % per; ++i) set_raw(x + i, y, v);
      const int bytes = (n - i) / per;
      if (bytes > 0) {
        uint8_t fill = 0;
        // Repeats the value across a byte: 3 at 4 bits becomes 0x33, and 1 at 1 bit becomes 0xFF.
        for (int k = 0; k < per; ++k) fill = (uint8_t)((fill << bpp) | (v & raw_mask()));
        std::memset(r + (x + i) / per, fill, (size_t)bytes);
        i += bytes * per;
      }
      for (; i < n; ++i) set_raw(x + i, y, v);
    }
  }
}

// True when a raw value stands for the same colour in both surfaces, so pixels could be moved
// without conversion. Size, stride and row order play no part.
bool Surface::same_format(const Surface &o) const {
  if (bpp != o.bpp) return false;
  if (bpp <= 8) {
    if (colors.size() != o.colors.size()) return false;
    // RGBQUAD holds blue, green and red first, so comparing 3 bytes leaves out the reserved one.
    for (size_t i = 0; i < colors.size(); ++i)
      if (std::memcmp(&colors[i], &o.colors[i], 3) != 0) return false;
    return true;
  }
  return bpp == 24 || std::memcmp(masks, o.masks, sizeof masks) == 0;
}

// Sets 5-5-5 for 16 bits and 8-8-8 for 32; at other depths the masks stay as they were.
void fill_default_masks(Surface &s) {
  if (s.bpp == 16) {
    s.masks[0] = 0x7C00;
    s.masks[1] = 0x03E0;
    s.masks[2] = 0x001F;
  } else if (s.bpp == 32) {
    s.masks[0] = 0xFF0000;
    s.masks[1] = 0x00FF00;
    s.masks[2] = 0x0000FF;
  }
}

std::vector<RGBQUAD> default_palette(int bpp) {
  // RGBQUAD stores blue first; the lambda lets the tables below be written in red, green, blue
  // order.
  auto q = [](BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; };
  if (bpp == 1) return {q(0, 0, 0), q(255, 255, 255)};
  // The 16 colours of the VGA palette in Windows' order.
  std::vector<RGBQUAD> vga = {q(0, 0, 0),       q(128, 0, 0),     q(0, 128, 0),   q(128, 128, 0),
                              q(0, 0, 128),     q(128, 0, 128),   q(0, 128, 128), q(192, 192, 192),
                              q(128, 128, 128), q(255, 0, 0),     q(0, 255, 0),   q(255, 255, 0),
                              q(0, 0, 255),     q(255, 0, 255),   q(0, 255, 255), q(255, 255, 255)};
  if (bpp == 4) return vga;
  if (bpp != 8) return {};
  std::vector<RGBQUAD> pal = vga;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) pal.push_back(q((BYTE)(r * 51), (BYTE)(g * 51), (BYTE)(b * 51)));
  while (pal.size() < 256) {
    // 16 fixed colours and the 6x6x6 cube fill 232 entries, so the last 24 form a grey ramp: entry
    // 232 is 0, 233 is 11 and 255 is 255.
    BYTE v = (BYTE)((pal.size() - 232) * 255 / 23);
    pal.push_back(q(v, v, v));
  }
  return pal;
}

// make_bitmap gets the storage from calloc, so it has to be released with free.
Bitmap::~Bitmap() { std::free(storage); }

// Returns null for an empty size, an unsupported depth, an oversized image or failed allocation.
// dib selects the stride rule.
std::shared_ptr<Bitmap> make_bitmap(int w, int h, int bpp, bool dib, bool bottom_up) {
  if (w <= 0 || h <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) return nullptr;
  int stride = dib ? dib_stride(w, bpp) : ddb_stride(w, bpp);
  size_t size = (size_t)stride * (size_t)h;
  // Dividing back detects a product that wrapped, and the second test caps the pixels at 2 GiB.
  if (size / (size_t)h != (size_t)stride || size > ((size_t)1 << 31)) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->storage = (uint8_t *)std::calloc(size ? size : 1, 1);
  if (!b->storage) return nullptr;
  b->storage_size = size;
  b->dib = dib;
  Surface &s = b->surf;
  s.width = w;
  s.height = h;
  s.bpp = bpp;
  s.stride = stride;
  s.bottom_up = bottom_up;
  s.bits = b->storage;
  s.colors = default_palette(bpp);
  s.mono_ddb = !dib && bpp == 1;
  fill_default_masks(s);
  return b;
}

// The copy is made with bottom_up false whatever the source order, so rows are copied one at a
// time by their y rather than as one block.
std::shared_ptr<Bitmap> copy_surface(const Surface &src, bool dib) {
  auto b = make_bitmap(src.width, src.height, src.bpp, dib, false);
  if (!b) return nullptr;
  // Replaces the defaults from make_bitmap; otherwise the copied raw values would stand for other
  // colours.
  b->surf.colors = src.colors;
  std::memcpy(b->surf.masks, src.masks, sizeof b->surf.masks);
  b->surf.mono_ddb = src.mono_ddb;
  // DIB and DDB strides may differ for the same width, so only the part both rows have is copied.
  size_t row = (size_t)std::min(src.stride, b->surf.stride);
  for (int y = 0; y < src.height; ++y) std::memcpy(b->surf.row(y), src.row(y), row);
  return b;
}

std::shared_ptr<Bitmap> copy_bitmap(const Bitmap &src) {
  auto b = copy_surface(src.surf, src.dib);
  if (b) b->bitfields = src.bitfields;
  return b;
}

size_t color_table_entries(const BITMAPINFOHEADER &h) {
  if (h.biBitCount > 8) return 0;
  size_t max = (size_t)1 << h.biBitCount;
  // Zero means a full table, and a larger count is cut to it: at 4 bits, 0 gives 16, 10 gives 10
  // and 300 gives 16.
  return h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
}

// Size of what lies between the header and the pixels of a packed DIB. A full 4-bit table takes 64
// bytes as RGBQUADs but 32 as palette indices.
size_t packed_table_bytes(const BITMAPINFOHEADER &h, UINT usage) {
  if (h.biBitCount <= 8) return color_table_entries(h) * (usage == DIB_PAL_COLORS ? sizeof(WORD) : sizeof(RGBQUAD));
  // The three masks follow a plain header; the larger headers hold them inside.
  size_t masks = h.biCompression == BI_BITFIELDS && h.biSize < 52 ? 3 * sizeof(DWORD) : 0;
  return masks + (size_t)h.biClrUsed * sizeof(RGBQUAD);
}

// Fills out as a view on the caller's pixels: bits is borrowed and must outlive the view, while
// the colour table is copied. Use out only after a true result, because it is reset before the
// last check.
bool dib_view(const BITMAPINFO *bmi, UINT usage, const void *bits, const Dc *dc, Surface &out) {
  if (!bmi) return false;
  const BITMAPINFOHEADER &h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return false;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32) return false;
  out = Surface{};
  out.width = h.biWidth;
  // A negative height marks a top-down DIB; the sign goes into bottom_up and the size stays
  // positive.
  out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  out.bpp = bpp;
  out.stride = dib_stride(out.width, bpp);
  out.bottom_up = h.biHeight > 0;
  out.bits = (uint8_t *)bits;
  fill_default_masks(out);
  const BYTE *table = (const BYTE *)bmi + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    // With the version-4/5 headers the masks sit inside the header itself.
    const BYTE *m = h.biSize >= 52 ? (const BYTE *)bmi + 40 : table;
    std::memcpy(out.masks, m, sizeof out.masks);
    if (!out.masks[0] || !out.masks[1] || !out.masks[2]) return false;
  }
  if (bpp <= 8) {
    size_t n = color_table_entries(h);
    // Sized for the full depth even when fewer entries are given, so that each possible index has
    // a colour; the rest stay black.
    out.colors.resize((size_t)1 << bpp);
    if (usage == DIB_PAL_COLORS) {
      std::vector<PALETTEENTRY> pal;
      if (dc && dc->st.palette) pal = dc->st.palette->entries;
      const WORD *idx = (const WORD *)table;
      for (size_t i = 0; i < n; ++i) {
        WORD k = idx[i];
        // The table holds indices into the DC's logical palette. An index beyond it, or a DC
        // without a palette, leaves the entry black.
        if (k < pal.size()) out.colors[i] = RGBQUAD{pal[k].peBlue, pal[k].peGreen, pal[k].peRed, 0};
      }
    } else {
      std::memcpy(out.colors.data(), table, n * sizeof(RGBQUAD));
      for (auto &c : out.colors) c.rgbReserved = 0;
    }
  }
  return true;
}

}  // namespace qv::gdi
