/*
 * Draws a sample picture with the brightness, contrast and saturation of the sliders applied.
 * Picture and mask come from the image resource library, and the work is done on a copy of the
 * picture. Slider values become percentages, the median lightness serves as pivot for contrast,
 * and a 256-entry tone table carries contrast and brightness. An 8-bit picture is changed through
 * its colour table, where saturation follows the tones; a 24-bit one has its bytes mapped
 * directly. The result is centred in the item and drawn through the mask.
 */
#include "color_preview.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialog_functions.h"
#include "page_frame.h"

namespace {

constexpr int kSliderLimit = 9;

// A nonzero biClrUsed takes precedence; otherwise a table has two to the power of the bit count
// entries, and depths above 8 have none.
size_t TableEntries(const BITMAPINFOHEADER &h) {
  if (h.biClrUsed) return h.biClrUsed;
  switch (h.biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
  }
  return 0;
}

// Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 30 bytes, and (240 + 31) >> 5
// gives 8 units, or 32 bytes.
size_t RowBytes(const BITMAPINFOHEADER &h) { return size_t(((h.biWidth * h.biBitCount + 31) >> 5) * 4); }

int Lightness(BYTE r, BYTE g, BYTE b) { return (std::min({r, g, b}) + std::max({r, g, b})) >> 1; }

BYTE Clamp(int v) { return BYTE(std::clamp(v, 0, 255)); }

// A picture resource: its bytes, checked to be a plain bottom-up picture whose header, table and rows lie
// within the resource.
struct Picture {
  const BYTE *bytes = nullptr;
  size_t size = 0;
  BITMAPINFOHEADER header{};
  HGLOBAL loaded = nullptr;
};

// Can fail with p->loaded already set, so the caller runs FreePicture in either case.
bool LoadPicture(UINT id, Picture *p) {
  HINSTANCE library = GetImgResInst();
  HRSRC found = library ? FindResourceW(library, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_BITMAP)) : nullptr;
  if (!found) return false;
  p->loaded = LoadResource(library, found);
  p->bytes = static_cast<const BYTE *>(LockResource(p->loaded));
  p->size = SizeofResource(library, found);
  if (!p->bytes || p->size < sizeof(BITMAPINFOHEADER)) return false;
  std::memcpy(&p->header, p->bytes, sizeof p->header);
  const BITMAPINFOHEADER &h = p->header;
  // A negative height would mean a top-down picture, which is refused. BI_RGB also means that no
  // colour masks stand between header and table, as the offsets used in drawing assume.
  if (h.biSize < sizeof h || h.biWidth <= 0 || h.biHeight <= 0 || h.biCompression != BI_RGB || h.biWidth > 4096 ||
      h.biHeight > 4096)
    return false;
  // For 100 x 50 pixels at 8 bits with a 40-byte header and a full table this is 5000 + 1024 + 40
  // = 6064 bytes.
  const size_t need = size_t(h.biHeight) * RowBytes(h) + 4 * TableEntries(h) + h.biSize;
  return need <= p->size;
}

void FreePicture(Picture &p) {
  if (p.loaded) FreeResource(p.loaded);
}

using ToHls = void(WINAPI *)(COLORREF, WORD *, WORD *, WORD *);
using FromHls = COLORREF(WINAPI *)(WORD, WORD, WORD);

// The library is loaded around each call, as the preview has always done it.
bool HlsAvailable() {
  HMODULE shlwapi = LoadLibraryW(u"shlwapi.dll");
  const bool both = shlwapi && GetProcAddress(shlwapi, "ColorRGBToHLS") && GetProcAddress(shlwapi, "ColorHLSToRGB");
  if (shlwapi) FreeLibrary(shlwapi);
  return both;
}

void SaturateByHls(RGBQUAD &e, int percent) {
  WORD h = 0, l = 0, s = 0;
  HMODULE shlwapi = LoadLibraryW(u"shlwapi.dll");
  auto toHls = shlwapi ? reinterpret_cast<ToHls>(reinterpret_cast<void *>(GetProcAddress(shlwapi, "ColorRGBToHLS"))) : nullptr;
  if (toHls) toHls(RGB(e.rgbRed, e.rgbGreen, e.rgbBlue), &h, &l, &s);
  if (shlwapi) FreeLibrary(shlwapi);
  if (!toHls) return;
  // Saturation runs from 0 to 240 here. A negative percentage scales it down and a positive one
  // closes part of the gap to 240: from 120, -50 gives 60 and +50 gives 180. The clamp keeps at
  // least 1.
  int next = percent < 0 ? MulDiv(s, percent + 100, 100) : s + MulDiv(240 - s, percent, 100);
  next = std::clamp(next, 1, 240);
  shlwapi = LoadLibraryW(u"shlwapi.dll");
  auto fromHls = shlwapi ? reinterpret_cast<FromHls>(reinterpret_cast<void *>(GetProcAddress(shlwapi, "ColorHLSToRGB"))) : nullptr;
  if (fromHls) {
    const COLORREF c = fromHls(h, l, WORD(next));
    e.rgbRed = GetRValue(c);
    e.rgbGreen = GetGValue(c);
    e.rgbBlue = GetBValue(c);
  }
  if (shlwapi) FreeLibrary(shlwapi);
}

// Hue, saturation and value in double precision (saturation and value on 0..255).
void SaturateByHsv(RGBQUAD &e, int percent) {
  const double r = e.rgbRed, g = e.rgbGreen, b = e.rgbBlue;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), span = hi - lo;
  double hue = 0;
  if (span > 0) {
    // The highest and lowest channels pick one of six 60-degree sectors, and the middle channel
    // gives the position within it. With span 0 there is no hue to compute, and the division is
    // avoided.
    if (hi == g)
      hue = lo == b ? 60 + (hi - r) / span * 60 : 120 + (b - lo) / span * 60;
    else if (hi == b)
      hue = lo == r ? 180 + (hi - g) / span * 60 : 240 + (r - lo) / span * 60;
    else
      hue = lo == b ? (g - lo) / span * 60 : 300 + (hi - b) / span * 60;
  }
  const double s = hi > 0 ? span / hi * 255 : 0, v = hi;
  // The value v stays fixed and only the lower channels move. For (200, 100, 100) s is 127.5; at
  // -50 it becomes 63.75, m is 150, and the result is (200, 150, 150).
  const double next = percent > 0 ? s + (255 - s) * percent / 100.0 : s + s * percent / 100.0;
  const double m = v - v * next / 255, d = v - m;
  double R, G, B;
  if (hue < 60) R = v, G = m + d * hue / 60, B = m;
  else if (hue < 120) R = v - d * (hue - 60) / 60, G = v, B = m;
  else if (hue < 180) R = m, G = v, B = m + d * (hue - 120) / 60;
  else if (hue < 240) R = m, G = v - d * (hue - 180) / 60, B = v;
  else if (hue < 300) R = m + d * (hue - 240) / 60, G = m, B = v;
  else R = v, G = m, B = v - d * (hue - 300) / 60;
  e.rgbRed = BYTE(int(R));
  e.rgbGreen = BYTE(int(G));
  e.rgbBlue = BYTE(int(B));
  e.rgbReserved = 0;
}

}  // namespace

// MulDiv rounds to the nearest, so 5 of 9 gives 56, not 55. Values beyond the slider's range end
// at -100 or 100.
int PreviewPercent(int sliderValue) { return std::clamp(MulDiv(sliderValue, 100, kSliderLimit), -100, 100); }

// Pixels whose bytes or table index fall out of bounds, and depths other than 8 and 24, count as
// lightness 0. The answer is the first level at which the running count exceeds half the pixels:
// for lightnesses 10, 20, 30 and 40 that is 30. It never exceeds 254.
int PreviewMedianLightness(const BITMAPINFOHEADER &h, const RGBQUAD *table, size_t tableEntries, const BYTE *bits,
                           size_t bitsBytes) {
  std::vector<size_t> bins(256, 0);
  const size_t row = RowBytes(h);
  for (LONG y = 0; y < h.biHeight; ++y)
    for (LONG x = 0; x < h.biWidth; ++x) {
      const size_t at = size_t(y) * row;
      int bin = 0;
      if (h.biBitCount == 8 && at + size_t(x) < bitsBytes) {
        const BYTE index = bits[at + size_t(x)];
        if (index < tableEntries) bin = Lightness(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
      } else if (h.biBitCount == 24 && at + size_t(x) * 3 + 2 < bitsBytes) {
        const BYTE *p = bits + at + size_t(x) * 3;
        // 24-bit pixels are stored blue, green, red.
        bin = Lightness(p[2], p[1], p[0]);
      }
      ++bins[size_t(bin)];
    }
  const size_t half = size_t(h.biWidth) * size_t(h.biHeight) / 2;
  size_t total = 0;
  for (int i = 0; i <= 253; ++i) {
    total += bins[size_t(i)];
    if (total > half) return i;
  }
  return 254;
}

// Contrast pivots on m. Below 0 it squeezes the output range: m 100 and c -50 map 0..255 onto
// 50..177. Above 0 it narrows the input range: at c 50, inputs up to 50 become 0 and those from
// 177 become 255.
void BuildPreviewToneTable(int m, int c, int brightness, BYTE out[256]) {
  int inLo = 0, inHi = 255, lo = 0, hi = 255;
  if (c < 0) {
    lo = MulDiv(m, -c, 100);
    hi = 255 - MulDiv(255 - m, -c, 100);
  } else if (c > 0) {
    inLo = MulDiv(m, c, 100);
    inHi = 255 - MulDiv(255 - m, c, 100);
  }
  for (int i = 0; i < 256; ++i) {
    int v = i;
    // At c 100 both input limits meet at m, so a plain threshold replaces the division by zero.
    if (c != 0) v = inHi == inLo ? (i < inLo ? 0 : 255) : MulDiv(hi - lo, i - inLo, inHi - inLo) + lo;
    // The inner clamp comes before brightness: a contrast result of 301 with brightness -56 gives
    // 199, not 245.
    out[i] = Clamp(Clamp(v) + brightness);
  }
}

void SaturatePreviewColours(RGBQUAD *table, size_t entries, int percent) {
  if (!percent) return;
  // Asked once for the whole table, so that all entries go through the same conversion.
  const bool hls = HlsAvailable();
  for (size_t i = 0; i < entries; ++i) (hls ? SaturateByHls : SaturateByHsv)(table[i], percent);
}

void DrawColorPreview(const DRAWITEMSTRUCT *item, UINT pictureId, UINT maskId, int brightness, int contrast,
                      int saturation) {
  Picture picture, mask;
  // Both pictures must load before anything is drawn. FreePicture skips a picture that was never
  // loaded, so one exit serves each failure.
  if (!item || !LoadPicture(pictureId, &picture) || !LoadPicture(maskId, &mask)) {
    FreePicture(picture);
    FreePicture(mask);
    return;
  }
  HDC dc = item->hDC;
  const int saved = SaveDC(dc);
  const int b = PreviewPercent(brightness), c = PreviewPercent(contrast), s = PreviewPercent(saturation);
  // The copy is bounded by the resource (checked at load); the resource itself stays untouched.
  const BITMAPINFOHEADER &h = picture.header;
  const size_t entries = TableEntries(h);
  const size_t size = size_t(h.biHeight) * RowBytes(h) + 4 * entries + h.biSize;
  std::vector<BYTE> copy(picture.bytes, picture.bytes + size);
  auto *table = reinterpret_cast<RGBQUAD *>(copy.data() + h.biSize);
  BYTE *bits = copy.data() + h.biSize + 4 * entries;
  const size_t bitsBytes = size - h.biSize - 4 * entries;
  // The median is taken from the original colours, before the tones change the table. Without
  // contrast the tone table ignores the pivot, so the scan is skipped.
  const int median = c ? PreviewMedianLightness(h, table, entries, bits, bitsBytes) : 128;
  BYTE tones[256];
  BuildPreviewToneTable(median, c, b, tones);
  if (h.biBitCount == 8) {
    for (size_t i = 0; i < entries; ++i) {
      table[i].rgbRed = tones[table[i].rgbRed];
      table[i].rgbGreen = tones[table[i].rgbGreen];
      table[i].rgbBlue = tones[table[i].rgbBlue];
    }
    SaturatePreviewColours(table, entries, s);
  } else if (h.biBitCount == 24) {
    // One table serves all three channels, so byte order doesn't matter; the row padding is mapped
    // too but never shown.
    for (size_t i = 0; i < bitsBytes; ++i) bits[i] = tones[bits[i]];
  }
  const auto *info = reinterpret_cast<const BITMAPINFO *>(copy.data());
  HPALETTE palette = CreateBitmapPalette(info), old = nullptr;
  if (palette) {
    old = SelectPalette(dc, palette, TRUE);
    RealizePalette(dc);
  }
  SetStretchBltMode(dc, COLORONCOLOR);
  const int w = h.biWidth, hgt = h.biHeight;
  const int x = item->rcItem.left + (item->rcItem.right - item->rcItem.left) / 2 - w / 2;
  const int y = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top) / 2 - hgt / 2;
  const BITMAPINFOHEADER &mh = mask.header;
  const BYTE *maskBits = mask.bytes + mh.biSize + 4 * TableEntries(mh);
  const auto *maskInfo = reinterpret_cast<const BITMAPINFO *>(mask.bytes);
  // XOR, AND, XOR makes a masked copy. Where the mask is black the AND clears the pixel and the
  // second XOR leaves the picture; where it is white the two XORs cancel and the background
  // returns. Both XOR passes must therefore use the same bits and position.
  StretchDIBits(dc, x, y, w, hgt, 0, 0, w, hgt, bits, info, DIB_RGB_COLORS, SRCINVERT);
  StretchDIBits(dc, x, y, int(mh.biWidth), int(mh.biHeight), 0, 0, int(mh.biWidth), int(mh.biHeight), maskBits,
                maskInfo, DIB_RGB_COLORS, SRCAND);
  StretchDIBits(dc, x, y, w, hgt, 0, 0, w, hgt, bits, info, DIB_RGB_COLORS, SRCINVERT);
  if (palette) {
    // The old palette goes back first, since a palette shouldn't be deleted while it is selected
    // into a device context.
    SelectPalette(dc, old, TRUE);
    RealizePalette(dc);
    DeleteObject(palette);
  }
  FreePicture(picture);
  FreePicture(mask);
  RestoreDC(dc, saved);
}
