// The engine's path drawing on engine bitmaps: the path (28.4 device units) is replayed on a GDI DC over the
// bitmap's pixels, with the brush's colour index, the clip's rectangles and the line attributes.
#include <cmath>
#include <set>

#include "eng_pixels.h"
#include "qv/ddi.h"

namespace qv::ddi {
namespace {

// Index formats get a colour table whose entry i is RGB(i, 0, 0), so a colour index passes through GDI
// unchanged; direct formats take the index as the pixel value itself.
COLORREF gdi_color_of(const SURFOBJ &so, ULONG index) {
  switch (format_bits(so.iBitmapFormat)) {
    case 1:
    case 4:
    case 8: return RGB(index & 0xFF, 0, 0);
    case 16: return RGB(((index >> 10) & 31) << 3, ((index >> 5) & 31) << 3, (index & 31) << 3);
    default: return RGB((index >> 16) & 0xFF, (index >> 8) & 0xFF, index & 0xFF);
  }
}

class BitmapDc {
 public:
  explicit BitmapDc(SURFOBJ &so) {
    int bpp = static_cast<int>(format_bits(so.iBitmapFormat));
    std::vector<RGBQUAD> table;
    if (bpp <= 8)
      for (int i = 0; i < (1 << bpp); ++i) table.push_back(RGBQUAD{0, 0, static_cast<BYTE>(i), 0});
    hdc_ = gdi::create_pixels_dc(so.sizlBitmap.cx, so.sizlBitmap.cy, bpp, so.lDelta, so.pvScan0, table, nullptr);
  }
  ~BitmapDc() {
    if (hdc_) DeleteDC(hdc_);
  }
  BitmapDc(const BitmapDc &) = delete;
  BitmapDc &operator=(const BitmapDc &) = delete;
  HDC get() const { return hdc_; }

 private:
  HDC hdc_ = nullptr;
};

void select_clip(HDC hdc, const SURFOBJ &so, CLIPOBJ *pco) {
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return;
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  for (const RECTL &r : visible_parts(so, pco, RECTL{0, 0, so.sizlBitmap.cx, so.sizlBitmap.cy})) {
    HRGN one = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    CombineRgn(all, all, one, RGN_OR);
    DeleteObject(one);
  }
  ExtSelectClipRgn(hdc, all, RGN_COPY);
  DeleteObject(all);
}

// Logical units are 1/16 pixel, so the path's 28.4 points go in unchanged.
bool replay_path(HDC hdc, PATHOBJ *ppo) {
  SetGraphicsMode(hdc, GM_ADVANCED);
  XFORM sixteenth{1.0f / 16, 0, 0, 1.0f / 16, 0, 0};
  SetWorldTransform(hdc, &sixteenth);
  BeginPath(hdc);
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    std::vector<POINT> pts;
    for (ULONG i = 0; i < pd.count; ++i) pts.push_back(POINT{pd.pptfx[i].x, pd.pptfx[i].y});
    size_t at = 0;
    if ((pd.flags & PD_BEGINSUBPATH) && !pts.empty()) {
      MoveToEx(hdc, pts[0].x, pts[0].y, nullptr);
      at = 1;
    }
    DWORD rest = static_cast<DWORD>(pts.size() - at);
    if (rest > 0) {
      if (pd.flags & PD_BEZIERS)
        PolyBezierTo(hdc, pts.data() + at, rest - rest % 3);
      else
        PolylineTo(hdc, pts.data() + at, rest);
    }
    if (pd.flags & PD_CLOSEFIGURE) CloseFigure(hdc);
  } while (more);
  return EndPath(hdc) != FALSE;
}

HPEN pen_of(const SURFOBJ &so, BRUSHOBJ *pbo, const LINEATTRS *la) {
  COLORREF c = gdi_color_of(so, pbo->iSolidColor);
  if (!la || !(la->fl & LA_GEOMETRIC)) return CreatePen(PS_SOLID, 0, c);
  DWORD style = PS_GEOMETRIC | PS_SOLID;
  style |= la->iJoin == JOIN_BEVEL ? PS_JOIN_BEVEL : la->iJoin == JOIN_MITER ? PS_JOIN_MITER : PS_JOIN_ROUND;
  style |= la->iEndCap == ENDCAP_SQUARE ? PS_ENDCAP_SQUARE : la->iEndCap == ENDCAP_BUTT ? PS_ENDCAP_FLAT : PS_ENDCAP_ROUND;
  LOGBRUSH lb{BS_SOLID, c, 0};
  return ExtCreatePen(style, static_cast<DWORD>(std::lround(la->elWidth.e * 16)), &lb, 0, nullptr);
}

bool solid(BRUSHOBJ *pbo) { return pbo && pbo->iSolidColor != 0xFFFFFFFF; }

bool draw(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *stroke, const LINEATTRS *la, BRUSHOBJ *fill, MIX mix,
          FLONG options) {
  if (!engine_drawable(pso) || !ppo || (stroke && !solid(stroke)) || (fill && !solid(fill))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  BitmapDc dc(*pso);
  if (!dc.get()) return false;
  select_clip(dc.get(), *pso, pco);
  int rop2 = static_cast<int>(mix & 0xFF);
  SetROP2(dc.get(), rop2 >= R2_BLACK && rop2 <= R2_WHITE ? rop2 : R2_COPYPEN);
  SetPolyFillMode(dc.get(), (options & FP_WINDINGMODE) ? WINDING : ALTERNATE);
  if (!replay_path(dc.get(), ppo)) return false;
  HBRUSH brush = fill ? CreateSolidBrush(gdi_color_of(*pso, fill->iSolidColor)) : nullptr;
  HPEN pen = stroke ? pen_of(*pso, stroke, la) : nullptr;
  SelectObject(dc.get(), brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  SelectObject(dc.get(), pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
  BOOL ok = fill && stroke ? StrokeAndFillPath(dc.get()) : fill ? FillPath(dc.get()) : StrokePath(dc.get());
  SelectObject(dc.get(), GetStockObject(NULL_BRUSH));
  SelectObject(dc.get(), GetStockObject(NULL_PEN));
  if (brush) DeleteObject(brush);
  if (pen) DeleteObject(pen);
  return ok != FALSE;
}

std::mutex &created_lock() {
  static std::mutex m;
  return m;
}
std::set<PATHOBJ *> &created() {
  static std::set<PATHOBJ *> all;
  return all;
}

}  // namespace
}  // namespace qv::ddi

using namespace qv::ddi;

QVAPI BOOL WINAPI EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pbo, POINTL *,
                                LINEATTRS *plineattrs, MIX mix) {
  if (!pbo) return FALSE;
  return draw(pso, ppo, pco, pbo, plineattrs, nullptr, mix, 0);
}

QVAPI BOOL WINAPI EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *, MIX mix,
                              FLONG flOptions) {
  if (!pbo) return FALSE;
  return draw(pso, ppo, pco, nullptr, nullptr, pbo, mix, flOptions);
}

QVAPI BOOL WINAPI EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pboStroke,
                                       LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *, MIX mixFill,
                                       FLONG flOptions) {
  if (!pboStroke || !pboFill) return FALSE;
  return draw(pso, ppo, pco, pboStroke, plineattrs, pboFill, mixFill, flOptions);
}

QVAPI PATHOBJ *WINAPI EngCreatePath() {
  auto *p = new (std::nothrow) PathObject();
  if (!p) return nullptr;
  std::lock_guard g(created_lock());
  created().insert(p);
  return p;
}

// Only paths EngCreatePath made are the driver's to delete; the engine frees its own.
QVAPI VOID WINAPI EngDeletePath(PATHOBJ *ppo) {
  std::lock_guard g(created_lock());
  if (created().erase(ppo)) delete static_cast<PathObject *>(ppo);
}
