// Bitmaps: device bitmaps, DIB sections, DIB bits in and out, palettes, single pixels.
#include <cstring>

#include "gdi/gdi_impl.h"

namespace qv::gdi {
namespace {

// Copies a block between surfaces; pixels are converted through their colours unless both share a format.
void copy_block(const Surface &src, int sx, int sy, const Surface &dst, int dx, int dy, int w, int h) {
  // Surfaces of one format exchange raw pixel values untouched, so palette indices survive as they
  // are; otherwise each value goes raw to colour on the source side and colour to raw on the
  // destination side.
  bool same = src.same_format(dst);
  // Remembers the last colour converted, so a run of equal pixels calls raw_of once. CLR_INVALID
  // is not an RGB value, which makes the first pixel miss the cache.
  COLORREF last_c = CLR_INVALID;
  uint32_t last_raw = 0;
  for (int y = 0; y < h; ++y) {
    int ys = sy + y, yd = dy + y;
    // Rows and columns outside either surface are skipped rather than reported, so callers may
    // pass a block larger than one of the two, as SetDIBits does with the full DIB width.
    if (ys < 0 || ys >= src.height || yd < 0 || yd >= dst.height) continue;
    for (int x = 0; x < w; ++x) {
      int xs = sx + x, xd = dx + x;
      if (xs < 0 || xs >= src.width || xd < 0 || xd >= dst.width) continue;
      uint32_t v = src.raw(xs, ys);
      if (!same) {
        COLORREF c = src.color_of(v);
        if (c != last_c) {
          last_c = c;
          last_raw = dst.raw_of(c);
        }
        v = last_raw;
      }
      dst.set_raw(xd, yd, v);
    }
  }
}

// Rounds a requested depth up to one a surface is created with: 2 bits become 4, 15 become 16, and
// 0 becomes 1.
int bpp_for_creation(int planes, int bits) {
  int bpp = planes * bits;
  if (bpp <= 1) return 1;
  if (bpp <= 4) return 4;
  if (bpp <= 8) return 8;
  if (bpp <= 16) return 16;
  if (bpp <= 24) return 24;
  return 32;
}

}  // namespace

}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bits, const void *data) {
  // With planes fixed at 1 and bits at most 32, the product taken by bpp_for_creation is simply
  // `bits`.
  if (w < 0 || h < 0 || planes != 1 || bits > 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty size yields the shared default monochrome bitmap, not a new object.
  if (w == 0 || h == 0) return (HBITMAP)handle_of(default_mono_bitmap().get());
  auto b = make_bitmap(w, h, bpp_for_creation((int)planes, (int)bits), false, false);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // One block copy with no per-row conversion: the caller's data must cover the whole storage and
  // have the same row layout.
  if (data) std::memcpy(b->storage, data, b->storage_size);
  return (HBITMAP)add_object(b);
}

QVAPI HBITMAP WINAPI CreateBitmapIndirect(const BITMAP *bm) {
  if (!bm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

QVAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  QV_GDI_DC(hdc, nullptr);
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (cx == 0 || cy == 0) return (HBITMAP)handle_of(default_mono_bitmap().get());
  // A memory DC still holding its 1x1 monochrome bitmap makes monochrome bitmaps, as on Windows.
  int bpp = 32;
  // Only these two depths come out: a memory DC holding an 8-bit bitmap still gets a 32-bit one.
  if (dc.dc_kind == DcKind::memory && dc.st.bitmap && dc.st.bitmap->surf.mono_ddb) bpp = 1;
  auto b = make_bitmap(cx, cy, bpp, false, false);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return (HBITMAP)add_object(b);
}

QVAPI HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *bmi, UINT usage, void **bits, HANDLE section,
                                      DWORD) {
  std::shared_ptr<Dc> dc = hdc ? find_dc(hdc) : nullptr;
  Surface view;
  // Cleared before any check, so each failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  // File mapping sections are refused. The null data pointer makes this call only a parse of the
  // header: `view` supplies size, depth, row order, colours and masks, while the pixels live in
  // the bitmap made next.
  if (section || !dib_view(bmi, usage, nullptr, dc.get(), view)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = make_bitmap(view.width, view.height, view.bpp, true, view.bottom_up);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (view.bpp <= 8) b->surf.colors = view.colors;
  std::memcpy(b->surf.masks, view.masks, sizeof view.masks);
  // GetDIBits reads this flag to decide whether to report BI_BITFIELDS and hand out the masks.
  b->bitfields = bmi->bmiHeader.biCompression == BI_BITFIELDS;
  b->dimension = SIZE{0, 0};
  // The caller gets the surface's own pixel memory, so what it writes there is what later drawing
  // and reading see, with no copy step.
  if (bits) *bits = b->surf.bits;
  return (HBITMAP)add_object(b);
}

QVAPI int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void *data, const BITMAPINFO *bmi,
                           UINT usage) {
  auto b = find<Bitmap>(hbm, Kind::bitmap);
  std::shared_ptr<Dc> dc = hdc ? find_dc(hdc) : nullptr;
  Surface src;
  if (!b || !data || !dib_view(bmi, usage, data, dc.get(), src)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard g(lock());
  // The scan lines count from the bottom of a bottom-up DIB, from the top of a top-down one.
  if (start >= (UINT)src.height) return 0;
  if (lines > (UINT)src.height - start) lines = (UINT)src.height - start;
  // Turns a scan line range into a row counted from the top. In a bottom-up DIB of 100 rows, start
  // 10 with 20 lines gives 100 - 10 - 20 = 70, so rows 70 to 89 are written.
  int first_row = src.bottom_up ? src.height - (int)start - (int)lines : (int)start;
  // The caller's buffer holds only the requested band, so `part` keeps the DIB's format and row
  // order but is just `lines` high and begins at `data`.
  Surface part = src;
  part.height = (int)lines;
  part.bits = (uint8_t *)data;
  copy_block(part, 0, 0, b->surf, 0, first_row, src.width, (int)lines);
  return (int)lines;
}

QVAPI HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *h, DWORD init, const void *bits,
                                    const BITMAPINFO *bmi, UINT usage) {
  if (!h || h->biWidth <= 0 || h->biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative height marks a top-down DIB; the bitmap itself needs the plain row count.
  int height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  // A DIB made compatible with a colour DC is a colour bitmap; a 1-bit DIB stays monochrome.
  int bpp = h->biBitCount == 1 ? 1 : 32;
  auto b = make_bitmap(h->biWidth, height, bpp, false, false);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The bitmap must have its handle before the bits go in, because SetDIBits looks it up by
  // handle. `h` decides size and depth here, while `bmi` describes the layout of `bits`.
  HBITMAP hb = (HBITMAP)add_object(b);
  if ((init & CBM_INIT) && bits && bmi) SetDIBits(hdc, hb, 0, (UINT)height, bits, bmi, usage);
  return hb;
}

QVAPI int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID out, LPBITMAPINFO bmi, UINT usage) {
  auto b = find<Bitmap>(hbm, Kind::bitmap);
  if (!b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  (void)hdc;
  std::lock_guard g(lock());
  const Surface &s = b->surf;
  BITMAPINFOHEADER &h = bmi->bmiHeader;
  // A zero bit count is a query: the header is filled in, no pixels are copied, and `out` is not
  // looked at.
  if (h.biBitCount == 0) {
    // Describe the bitmap: its size, depth and image size.
    h.biWidth = s.width;
    // Only a top-down DIB section reports a negative height; device bitmaps report a positive one.
    h.biHeight = s.bottom_up || !b->dib ? s.height : -s.height;
    h.biPlanes = 1;
    h.biBitCount = (WORD)s.bpp;
    h.biCompression = b->bitfields ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = (DWORD)(dib_stride(s.width, s.bpp) * s.height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    if (b->bitfields) std::memcpy(bmi->bmiColors, s.masks, sizeof s.masks);
    return 1;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A zero width or height in the request means the bitmap's own.
  if (h.biWidth == 0) h.biWidth = s.width;
  if (h.biHeight == 0) h.biHeight = s.height;
  // The colour table: the bitmap's own when it has one of that size, else the default one.
  if (bpp <= 8) {
    std::vector<RGBQUAD> table = (s.bpp == bpp) ? s.colors : default_palette(bpp);
    // The table is cut or padded with zero entries to exactly 2^bpp, so at 8 bits the caller's
    // BITMAPINFO needs room for 256 entries, 1024 bytes.
    table.resize((size_t)1 << bpp);
    if (usage == DIB_RGB_COLORS) std::memcpy(bmi->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
  } else if (h.biCompression == BI_BITFIELDS) {
    Surface tmp;
    tmp.bpp = bpp;
    fill_default_masks(tmp);
    // A 16-bit bitmap with its own masks passes those on, so its pixels need no change of layout;
    // other cases use the default masks for the requested depth.
    if (bpp == 16 && b->bitfields && s.bpp == 16) std::memcpy(tmp.masks, s.masks, sizeof tmp.masks);
    std::memcpy(bmi->bmiColors, tmp.masks, sizeof tmp.masks);
  }
  h.biSizeImage = (DWORD)(dib_stride(h.biWidth, bpp) * (h.biHeight < 0 ? -h.biHeight : h.biHeight));
  // Without a buffer the call still fills in the header, image size and colour table or masks,
  // then returns the row count.
  if (!out) return (int)(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  Surface dst;
  // dib_view builds the destination format from `bmi`, so the colour table or masks must already
  // be written there for the pixels to agree with them.
  if (!dib_view(bmi, usage, out, nullptr, dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (start >= (UINT)dst.height) return 0;
  if (lines > (UINT)dst.height - start) lines = (UINT)dst.height - start;
  // For a bottom-up request of 100 rows, start 0 and 10 lines give row 90: the first scan lines
  // are the bottom ten rows.
  int first_row = dst.bottom_up ? dst.height - (int)start - (int)lines : (int)start;
  Surface part = dst;
  part.height = (int)lines;
  // Rows of a partial request start at the caller's buffer.
  copy_block(s, 0, first_row, part, 0, 0, dst.width < s.width ? dst.width : s.width, (int)lines);
  return (int)lines;
}

QVAPI LONG WINAPI GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID out) {
  auto b = find<Bitmap>(hbm, Kind::bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard g(lock());
  const Surface &s = b->surf;
  int stride = ddb_stride(s.width, s.bpp);
  LONG total = stride * s.height;
  // A null buffer asks for the size needed.
  if (!out) return total;
  if (cb > total) cb = total;
  // Goes row by row because the surface may order or pad its rows differently from the caller's
  // top-down buffer. The last piece may be short: with a stride of 8, cb 20 copies 8, 8 and 4
  // bytes.
  for (LONG off = 0, y = 0; off < cb; off += stride, ++y) {
    LONG n = cb - off < stride ? cb - off : stride;
    std::memcpy((BYTE *)out + off, s.row((int)y), (size_t)n);
  }
  return cb;
}

QVAPI LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void *in) {
  auto b = find<Bitmap>(hbm, Kind::bitmap);
  if (!b || !in) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard g(lock());
  // The const reference guards the Surface's fields, not the pixels, which row() still lets the
  // loop write.
  const Surface &s = b->surf;
  DWORD stride = (DWORD)ddb_stride(s.width, s.bpp);
  DWORD total = stride * (DWORD)s.height;
  // Excess bytes are ignored; when fewer are given, the remaining pixels keep their values.
  if (cb > total) cb = total;
  for (DWORD off = 0, y = 0; off < cb; off += stride, ++y) {
    DWORD n = cb - off < stride ? cb - off : stride;
    std::memcpy(s.row((int)y), (const BYTE *)in + off, n);
  }
  return (LONG)cb;
}

QVAPI UINT WINAPI GetDIBColorTable(HDC hdc, UINT first, UINT n, RGBQUAD *out) {
  QV_GDI_DC(hdc, 0);
  auto &b = dc.st.bitmap;
  // Only a DIB section of at most 8 bits selected in the DC has a table to read; otherwise the
  // count is 0.
  if (!b || !b->dib || b->surf.bpp > 8 || !out) return 0;
  const auto &t = b->surf.colors;
  if (first >= t.size()) return 0;
  // Asking for 10 entries from 250 in a table of 256 returns 6.
  if (n > t.size() - first) n = (UINT)(t.size() - first);
  std::memcpy(out, t.data() + first, n * sizeof(RGBQUAD));
  return n;
}

QVAPI UINT WINAPI SetDIBColorTable(HDC hdc, UINT first, UINT n, const RGBQUAD *in) {
  QV_GDI_DC(hdc, 0);
  auto &b = dc.st.bitmap;
  if (!b || !b->dib || b->surf.bpp > 8 || !in) return 0;
  // A reference, so the write lands in the selected bitmap. Pixel indices stay the same and take
  // on the new colours.
  auto &t = b->surf.colors;
  if (first >= t.size()) return 0;
  if (n > t.size() - first) n = (UINT)(t.size() - first);
  std::memcpy(t.data() + first, in, n * sizeof(RGBQUAD));
  return n;
}

// ---- Palettes ----------------------------------------------------------------------------------------------

QVAPI HPALETTE WINAPI CreatePalette(const LOGPALETTE *lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Palette>();
  // palPalEntry is declared with one element but runs on for palNumEntries, which the caller must
  // have allocated. The entries are copied, so the LOGPALETTE may go afterwards.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return (HPALETTE)add_object(p);
}

QVAPI HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hpal, BOOL background) {
  QV_GDI_DC(hdc, nullptr);
  auto p = find<Palette>(hpal, Kind::palette);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  record(dc, "SelectPalette", {});
  HPALETTE old = (HPALETTE)handle_of(dc.st.palette.get());
  // The new palette is retained before the previous one is released, so selecting the palette
  // already in the DC never leaves it unretained in between. `prev` keeps the old object alive
  // until its release.
  retain_selection(p);
  auto prev = dc.st.palette;
  dc.st.palette = p;
  // Has no effect until RealizePalette passes it on.
  dc.st.palette_background = background != FALSE;
  release_selection(prev);
  return old;
}

QVAPI UINT WINAPI RealizePalette(HDC hdc) {
  QV_GDI_DC(hdc, GDI_ERROR);
  record(dc, "RealizePalette", {});
  // A true-colour device has no hardware palette, and memory and printer DCs realise nothing into it.
  if (display_bpp() > 8 || dc.device || dc.dc_kind == DcKind::memory || dc.dc_kind == DcKind::info) return 0;
  // A stock palette places nothing.
  if (!dc.st.palette || dc.st.palette->stock) return 0;
  const UINT placed = realize_into_system(*dc.st.palette, dc.st.palette_background);
  // The DC's pixels are system-palette indices: they show the palette's new colours at once.
  if (Surface *s = target(dc); s && s->bpp <= 8) s->colors = system_palette();
  return placed;
}

QVAPI UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT first, UINT n, LPPALETTEENTRY out) {
  QV_GDI_DC(hdc, 0);
  // A local copy, so the bounds checks and the loop work on the same table.
  const auto table = system_palette();
  if (!out) return (UINT)table.size();
  if (first >= table.size()) return 0;
  if (n > table.size() - first) n = (UINT)(table.size() - first);
  for (UINT i = 0; i < n; ++i) {
    const RGBQUAD &q = table[first + i];
    // Copied by field because RGBQUAD stores blue first and PALETTEENTRY red first; a block copy
    // would swap the two.
    out[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  return n;
}

QVAPI UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT first, UINT n, LPPALETTEENTRY out) {
  auto p = find<Palette>(hpal, Kind::palette);
  if (!p) return 0;
  // Held while reading, since SetPaletteEntries changes the same entries under this lock.
  std::lock_guard g(lock());
  if (!out) return (UINT)p->entries.size();
  if (first >= p->entries.size()) return 0;
  if (n > p->entries.size() - first) n = (UINT)(p->entries.size() - first);
  std::memcpy(out, p->entries.data() + first, n * sizeof(PALETTEENTRY));
  return n;
}

QVAPI UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT first, UINT n, const PALETTEENTRY *in) {
  auto p = find<Palette>(hpal, Kind::palette);
  // Stock palettes cannot be changed.
  if (!p || !in || p->stock) return 0;
  std::lock_guard g(lock());
  if (first >= p->entries.size()) return 0;
  if (n > p->entries.size() - first) n = (UINT)(p->entries.size() - first);
  // Overwrites existing entries and never grows the palette. The system palette is not touched
  // here; that takes a RealizePalette.
  std::memcpy(p->entries.data() + first, in, n * sizeof(PALETTEENTRY));
  return n;
}

QVAPI UINT WINAPI GetNearestPaletteIndex(HPALETTE hpal, COLORREF c) {
  auto p = find<Palette>(hpal, Kind::palette);
  if (!p) return CLR_INVALID;
  std::lock_guard g(lock());
  // A throwaway 8-bit surface with the palette as its colour table lets raw_of do the matching,
  // and its raw value is the index.
  Surface s;
  s.bpp = 8;
  for (auto &e : p->entries) s.colors.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  // The mask drops the high byte, where a COLORREF carries its palette flags, leaving plain RGB.
  return s.raw_of(c & 0xFFFFFF);
}

QVAPI COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF c) {
  QV_GDI_DC(hdc, CLR_INVALID);
  c = resolve_color(dc, c);
  Surface *s = target(dc);
  // Only memory DCs are matched against their surface; other DCs return the resolved colour
  // unchanged.
  if (!s || dc.dc_kind != DcKind::memory) return c;
  // The round trip through a raw value gives the colour the surface can really hold.
  return s->color_of(s->raw_of(c));
}

// ---- Pixels ------------------------------------------------------------------------------------------------

QVAPI COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  QV_GDI_DC(hdc, CLR_INVALID);
  Surface *s = target(dc);
  if (!s) return CLR_INVALID;
  POINT p = to_device_pixel(dc.st, x, y);
  // The rectangles are in device pixels with right and bottom exclusive. A point in none of them
  // is clipped, and the result is CLR_INVALID.
  for (const RECT &r : visible_rects(dc))
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return s->color_of(s->raw(p.x, p.y));
  return CLR_INVALID;
}

QVAPI COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF c) {
  QV_GDI_DC(hdc, CLR_INVALID);
  // Recorded before the surface and clipping checks, with logical coordinates and the colour as
  // passed, so a call that draws nothing is recorded too.
  record(dc, "SetPixel", {x, y, (long long)c});
  Surface *s = target(dc);
  if (!s) return CLR_INVALID;
  POINT p = to_device_pixel(dc.st, x, y);
  for (const RECT &r : visible_rects(dc)) {
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      s->set_raw(p.x, p.y, s->raw_of(resolve_color(dc, c)));
      // Read back after writing, so the result is the colour stored, which may differ from the one
      // asked for on a surface of low depth.
      return s->color_of(s->raw(p.x, p.y));
    }
  }
  return CLR_INVALID;
}

// A clipped pixel therefore counts as failure and gives FALSE.
QVAPI BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF c) { return SetPixel(hdc, x, y, c) != CLR_INVALID; }
