// Image lists: images of one size kept as pixels at the list's colour depth, each with a mask when the list has
// ILC_MASK (a set mask pixel is transparent). Bitmaps are read through GetDIBits, drawing is per pixel, so what
// a list draws is exactly what a test reads back with GetPixel.
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include <windows.h>

#include "win/commctrl.h"

// Stores each image as plain colour values and a byte mask, so no GDI object is held once a call
// returns. Bitmaps and icons come in through read_bitmap, cut brings them to the list's cell size
// and colour depth, and ImageList_DrawEx puts them out pixel by pixel. A handle is the address of
// this struct, and the public functions that take one look it up in the set of live lists first.
// ImageList_Create adds to that set and ImageList_Destroy takes from it, both under g_lock.
struct _IMAGELIST {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 4;
  COLORREF bk = CLR_NONE;
  struct Image {
    std::vector<COLORREF> pixels;  // cx * cy, top row first
    std::vector<uint8_t> mask;     // 1: transparent
  };
  std::vector<Image> images;
};

namespace {

// Live lists: a stale or foreign handle (a list destroyed by its list view and again by its maker) is refused.
std::mutex g_lock;
// A static inside the function is built on first use, so the set exists even for a call made
// during static initialisation.
std::set<_IMAGELIST *> &live() {
  static std::set<_IMAGELIST *> lists;
  return lists;
}

_IMAGELIST *get(HIMAGELIST h) {
  std::lock_guard<std::mutex> hold(g_lock);
  return live().count(h) ? h : nullptr;
}

// The 16 colours of a 4-bit list; 8-bit lists add a 6x6x6 cube.
constexpr std::array<COLORREF, 16> kVga = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),   RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
static_assert(kVga.size() == 16);

// The squared distance is enough because the results are only compared; its largest value, 3 * 255
// * 255 = 195075, fits an int.
int distance(COLORREF a, COLORREF b) {
  int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b), db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

// The strict comparison keeps the first of equally near colours, so a cube colour replaces a table
// colour only when it is truly closer.
COLORREF nearest(COLORREF c, bool cube) {
  COLORREF best = kVga[0];
  for (COLORREF v : kVga)
    if (distance(c, v) < distance(c, best)) best = v;
  if (cube) {
    // Rounds to the nearest multiple of 51, the step of a six-level cube: 100 gives 125 / 51 = 2
    // and so 102, and 255 stays 255.
    auto level = [](int v) { return BYTE((v + 25) / 51 * 51); };
    COLORREF q = RGB(level(GetRValue(c)), level(GetGValue(c)), level(GetBValue(c)));
    if (distance(c, q) < distance(c, best)) best = q;
  }
  return best;
}

COLORREF expand5(COLORREF c) {
  // Keeps the top five bits and repeats the top three in the low bits, so that 0 and 255 survive
  // unchanged; 200 becomes 200 | 6 = 206.
  auto f = [](int v) { return BYTE(((v >> 3) << 3) | (v >> 5)); };
  return RGB(f(GetRValue(c)), f(GetGValue(c)), f(GetBValue(c)));
}

// A colour as the list's depth keeps it.
COLORREF at_depth(const _IMAGELIST &l, COLORREF c) {
  // The mask removes the ILC_MASK bit and leaves the colour depth to choose by.
  switch (l.flags & 0xFE) {
    case ILC_COLOR16: return expand5(c);
    case ILC_COLOR24:
    case ILC_COLOR32:
    case ILC_COLORDDB: return c;
    case ILC_COLOR8: return nearest(c, true);
    default: return nearest(c, false);  // ILC_COLOR and ILC_COLOR4
  }
}

struct Pixels {
  int w = 0, h = 0;
  std::vector<COLORREF> px;
  // No bounds check: callers compare x and y with w and h first.
  COLORREF at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// A bitmap's pixels as COLORREFs, top row first; false for anything that is not a bitmap.
bool read_bitmap(HBITMAP bm, Pixels *out) {
  BITMAP info{};
  // GetObjectW fills a whole BITMAP only for a bitmap, so the returned size rules out other kinds
  // of GDI object.
  if (!bm || GetObjectW(bm, sizeof info, &info) != sizeof info || info.bmWidth <= 0 || info.bmHeight == 0)
    return false;
  out->w = info.bmWidth;
  out->h = std::abs(info.bmHeight);
  std::vector<uint32_t> bgra(size_t(out->w) * size_t(out->h));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = out->w;
  // A negative height asks for rows from the top down, the order in which Pixels is indexed.
  bi.bmiHeader.biHeight = -out->h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  int lines = GetDIBits(dc, bm, 0, UINT(out->h), bgra.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines <= 0) return false;
  out->px.resize(bgra.size());
  // A 32-bit DIB pixel has blue in the low byte and a COLORREF has red there, so the two are
  // swapped; the top byte is dropped.
  for (size_t i = 0; i < bgra.size(); ++i)
    out->px[i] = RGB((bgra[i] >> 16) & 0xFF, (bgra[i] >> 8) & 0xFF, bgra[i] & 0xFF);
  return true;
}

// One image cut from column `x0` of a strip (nearest-pixel scaled when `scale` and the sizes differ).
_IMAGELIST::Image cut(const _IMAGELIST &l, const Pixels &img, const Pixels *mask, int x0, int w, int h,
                      int mask_row0 = 0) {
  _IMAGELIST::Image out;
  out.pixels.assign(size_t(l.cx) * size_t(l.cy), 0);
  out.mask.assign(out.pixels.size(), 0);
  for (int y = 0; y < l.cy; ++y)
    for (int x = 0; x < l.cx; ++x) {
      // Maps a cell position back to the source: from a 32-pixel source to a 16-pixel cell, x 5
      // reads column 10. With w equal to cx the step is one to one.
      int sx = x0 + x * w / l.cx, sy = y * h / l.cy;
      size_t i = size_t(y) * size_t(l.cx) + size_t(x);
      if (sx >= img.w || sy >= img.h) {
        // Cells the source does not reach are transparent: a bitmap 10 rows high in a 16-row list
        // leaves rows 10 to 15 masked.
        out.mask[i] = 1;
        continue;
      }
      out.pixels[i] = at_depth(l, img.at(sx, sy));
      if (mask && sx < mask->w && sy + mask_row0 < mask->h) out.mask[i] = mask->at(sx, sy + mask_row0) != 0;
    }
  // A list without ILC_MASK has no transparency, so such cells show as the black they were filled
  // with.
  if (!(l.flags & ILC_MASK)) std::fill(out.mask.begin(), out.mask.end(), 0);
  return out;
}

int add_strip(_IMAGELIST &l, const Pixels &img, const Pixels *mask) {
  // Only whole images count: a strip 50 wide with cx 16 gives 3 images and drops the last 2
  // columns. A strip narrower than one image is refused.
  int count = img.w / l.cx;
  if (count <= 0) return -1;
  int first = int(l.images.size());
  for (int k = 0; k < count; ++k) l.images.push_back(cut(l, img, mask, k * l.cx, l.cx, l.cy));
  return first;
}

// Weighted average per channel in integers: 200 and 100 at 25 percent give (200 * 75 + 100 * 25) /
// 100 = 175.
COLORREF blend(COLORREF a, COLORREF b, int percent_b) {
  auto mix = [&](int x, int y) { return BYTE((x * (100 - percent_b) + y * percent_b) / 100); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

}  // namespace

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cInitial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *l = new _IMAGELIST;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->grow = std::max(cGrow, 1);
  // The initial count only reserves memory; the list starts with no images.
  l->images.reserve(size_t(cInitial));
  std::lock_guard<std::mutex> hold(g_lock);
  live().insert(l);
  return l;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The erase decides who frees the list: a second call with the same handle finds nothing and
    // returns before the delete.
    if (!live().erase(himl)) return FALSE;
  }
  delete himl;
  return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
  _IMAGELIST *l = get(himl);
  return l ? int(l->images.size()) : 0;
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT n) {
  _IMAGELIST *l = get(himl);
  if (!l) return FALSE;
  // Growing adds black, unmasked images to be filled in later; shrinking drops images from the
  // end.
  _IMAGELIST::Image blank{std::vector<COLORREF>(size_t(l->cx) * size_t(l->cy), 0),
                          std::vector<uint8_t>(size_t(l->cx) * size_t(l->cy), 0)};
  l->images.resize(n, blank);
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask) {
  _IMAGELIST *l = get(himl);
  Pixels img, m;
  if (!l || !read_bitmap(image, &img)) return -1;
  // A mask that cannot be read counts as no mask, and the image is added opaque.
  bool has_mask = mask && read_bitmap(mask, &m);
  return add_strip(*l, img, has_mask ? &m : nullptr);
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF key) {
  _IMAGELIST *l = get(himl);
  Pixels img;
  if (!l || !read_bitmap(image, &img)) return -1;
  Pixels m{img.w, img.h, std::vector<COLORREF>(img.px.size(), 0)};
  if (l->flags & ILC_MASK)
    for (size_t i = 0; i < img.px.size(); ++i)
      if (img.px[i] == (key & 0xFFFFFF)) {
        m.px[i] = 1;
        img.px[i] = 0;  // the key colour is gone from the image, as ILD_IMAGE shows
      }
  return add_strip(*l, img, &m);
}

// Uses the top left cell of the bitmap, unscaled; the index must already exist, since this does
// not append.
BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask) {
  _IMAGELIST *l = get(himl);
  Pixels img, m;
  if (!l || i < 0 || i >= int(l->images.size()) || !read_bitmap(image, &img)) return FALSE;
  bool has_mask = mask && read_bitmap(mask, &m);
  l->images[size_t(i)] = cut(*l, img, has_mask ? &m : nullptr, 0, l->cx, l->cy);
  return TRUE;
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon) {
  _IMAGELIST *l = get(himl);
  ICONINFO ii{};
  // GetIconInfo comes last so that the earlier refusals leave no bitmaps to free. Index -1 is
  // allowed and means append.
  if (!l || i < -1 || i >= int(l->images.size()) || !icon || !GetIconInfo(icon, &ii)) return -1;
  Pixels color, mask;
  bool ok = read_bitmap(ii.hbmMask, &mask);
  _IMAGELIST::Image image;
  if (ok && ii.hbmColor && read_bitmap(ii.hbmColor, &color)) {
    // The icon's full size is passed as the source size, so it is scaled to the list's cell.
    image = cut(*l, color, &mask, 0, color.w, color.h);
  } else if (ok) {  // a monochrome icon: the AND mask above the XOR image
    Pixels xor_part{mask.w, mask.h / 2, {}};
    // The mask bitmap of such an icon is twice its height: in one of 32 by 64, rows 0 to 31 are
    // the mask and rows 32 to 63 the image copied here.
    xor_part.px.assign(mask.px.begin() + std::ptrdiff_t(size_t(mask.w) * size_t(mask.h / 2)), mask.px.end());
    image = cut(*l, xor_part, &mask, 0, mask.w, mask.h / 2);
  }
  // GetIconInfo creates both bitmaps for the caller, so they are deleted on success and on
  // failure.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (!ok) return -1;
  if (i == -1) {
    l->images.push_back(std::move(image));
    return int(l->images.size()) - 1;
  }
  l->images[size_t(i)] = std::move(image);
  return i;
}

// Index -1 empties the list. Removing one image lowers the indexes of those after it by one.
BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i) {
  _IMAGELIST *l = get(himl);
  if (!l || i < -1 || i >= int(l->images.size())) return FALSE;
  if (i == -1)
    l->images.clear();
  else
    l->images.erase(l->images.begin() + i);
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk) {
  _IMAGELIST *l = get(himl);
  if (!l) return CLR_NONE;
  COLORREF old = l->bk;
  l->bk = bk;
  return old;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl) {
  _IMAGELIST *l = get(himl);
  return l ? l->bk : CLR_NONE;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int *cx, int *cy) {
  _IMAGELIST *l = get(himl);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk,
                             COLORREF fg, UINT style) {
  _IMAGELIST *l = get(himl);
  if (!l || !dc || i < 0 || i >= int(l->images.size())) return FALSE;
  const auto &img = l->images[size_t(i)];
  // dx and dy crop and do not scale; zero, or more than the cell, means the whole cell.
  int w = dx > 0 ? std::min(dx, l->cx) : l->cx, h = dy > 0 ? std::min(dy, l->cy) : l->cy;
  // This comes before the transparency test because the list's own background may be CLR_NONE,
  // which leaves masked pixels undrawn.
  if (bk == CLR_DEFAULT) bk = l->bk;
  if (fg == CLR_DEFAULT) fg = GetSysColor(COLOR_HIGHLIGHT);
  int blend_percent = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE;
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      size_t k = size_t(yy) * size_t(l->cx) + size_t(xx);
      bool masked = (l->flags & ILC_MASK) && img.mask[k];
      // Draws the mask itself, white where transparent and black where opaque, without using the
      // colours.
      if (style & ILD_MASK) {
        SetPixelV(dc, x + xx, y + yy, masked ? RGB(255, 255, 255) : RGB(0, 0, 0));
        continue;
      }
      // ILD_IMAGE draws masked pixels in their stored colour; otherwise they get the background or
      // are left alone.
      if (masked && !(style & ILD_IMAGE)) {
        if (!transparent) SetPixelV(dc, x + xx, y + yy, bk);
        continue;
      }
      COLORREF c = img.pixels[k];
      if (blend_percent && fg != CLR_NONE) c = blend(c, fg, blend_percent);
      SetPixelV(dc, x + xx, y + yy, c);
    }
  return TRUE;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(himl, i, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}
