// Pens and brushes.
#include <cstring>

#include "gdi/gdi_impl.h"

using namespace qv::gdi;

// Gives back a new handle from add_object, or null with ERROR_INVALID_PARAMETER when the style
// lies outside PS_SOLID to PS_INSIDEFRAME.
QVAPI HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = (DWORD)style;
  // The sign of the width is dropped, so -3 makes a pen 3 wide. Widths 0 and 1 keep their dash
  // style, because the test below only catches widths above 1.
  p->width = width < 0 ? -width : width;
  // Wide pens draw solid whatever their style, as on Windows.
  if (p->width > 1 && style != PS_NULL && style != PS_INSIDEFRAME) p->style = PS_SOLID;
  p->color = color;
  return (HPEN)add_object(p);
}

QVAPI HPEN WINAPI CreatePenIndirect(const LOGPEN *lp) {
  if (!lp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x member of lopnWidth counts; the style is checked in CreatePen.
  return CreatePen((int)lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor);
}

QVAPI HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *lb, DWORD n, const DWORD *user) {
  if (!lb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  // A cosmetic pen is one pixel wide and solid-coloured.
  if (!geometric && (width != 1 || lb->lbStyle != BS_SOLID)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A user style needs an array of 1 to 16 entries, and any other style must come with a count of
  // 0. PS_USERSTYLE with n = 17 fails, and so does PS_SOLID with n = 2.
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE ? (n == 0 || n > 16 || !user) : n != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->ext = true;
  // The style is stored whole, type bits included, where CreatePen stores a bare style number; ext
  // tells the two kinds apart.
  p->style = style;
  p->width = (int)width;
  p->color = lb->lbColor;
  p->brush = *lb;
  if (n) p->user_style.assign(user, user + n);
  return (HPEN)add_object(p);
}

QVAPI HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color;
  return (HBRUSH)add_object(b);
}

QVAPI HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return (HBRUSH)add_object(b);
}

QVAPI HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  auto src = find<Bitmap>(hbm, Kind::bitmap);
  if (!src) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard g(lock());
  // The brush keeps its own copy: the bitmap may be deleted after the brush is made.
  auto copy = copy_bitmap(*src);
  if (!copy) return nullptr;
  auto b = std::make_shared<Brush>();
  b->style = BS_PATTERN;
  b->pattern = copy;
  // The caller's handle is kept only as a number; the pixels come from the copy.
  b->lb_hatch = (ULONG_PTR)hbm;
  return (HBRUSH)add_object(b);
}

QVAPI HBRUSH WINAPI CreateDIBPatternBrushPt(const void *packed, UINT usage) {
  if (!packed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFO *bmi = (const BITMAPINFO *)packed;
  Surface view;
  // In a packed DIB the pixels directly follow the header and colour table: a 40-byte header with
  // a 1024-byte table puts them at byte 1064.
  size_t table = packed_table_bytes(bmi->bmiHeader, usage);
  const BYTE *bits = (const BYTE *)packed + bmi->bmiHeader.biSize + table;
  if (!dib_view(bmi, usage, bits, nullptr, view)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto copy = copy_surface(view, true);
  if (!copy) return nullptr;
  auto b = std::make_shared<Brush>();
  b->style = BS_DIBPATTERNPT;
  b->pattern = copy;
  b->lb_hatch = (ULONG_PTR)packed;
  return (HBRUSH)add_object(b);
}

QVAPI HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *lb) {
  if (!lb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // This is the shared stock brush, so no new object is made.
    case BS_NULL: return (HBRUSH)GetStockObject(NULL_BRUSH);
    case BS_HATCHED: return CreateHatchBrush((int)lb->lbHatch, lb->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return CreatePatternBrush((HBITMAP)lb->lbHatch);
    case BS_DIBPATTERNPT:
    // For DIB patterns lbHatch is the pointer to the packed DIB and lbColor carries the colour
    // usage, not a colour.
    case BS_DIBPATTERN8X8: return CreateDIBPatternBrushPt((const void *)lb->lbHatch, (UINT)lb->lbColor);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}
