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
    // The colour index is read as 5-5-5: red in bits 10 to 14, then green, then blue. Each field
    // moves to the top of its byte, so 0x7C00 becomes RGB(248, 0, 0).
    case 16: return RGB(((index >> 10) & 31) << 3, ((index >> 5) & 31) << 3, (index & 31) << 3);
    default: return RGB((index >> 16) & 0xFF, (index >> 8) & 0xFF, index & 0xFF);
  }
}

// Owns a DC that draws straight into the surface's pixels, so nothing needs copying back. It can't
// be copied, because two owners would delete the same DC.
class BitmapDc {
 public:
  explicit BitmapDc(SURFOBJ &so) {
    int bpp = static_cast<int>(format_bits(so.iBitmapFormat));
    std::vector<RGBQUAD> table;
    // RGBQUAD starts with blue and green, so the third member holds i as red, matching
    // gdi_color_of. A 4-bit surface gets 16 entries.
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
  // The region starts empty and grows by union. If the clip lets nothing through, an empty region
  // is selected and nothing is drawn, unlike the early return above, which leaves the DC
  // unclipped.
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  for (const RECTL &r : visible_parts(so, pco, RECTL{0, 0, so.sizlBitmap.cx, so.sizlBitmap.cy})) {
    HRGN one = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    CombineRgn(all, all, one, RGN_OR);
    DeleteObject(one);
  }
  // GDI copies the region, so it can be deleted straight away. Clip regions are in device pixels,
  // so the 1/16 scale set later by replay_path doesn't shrink it.
  ExtSelectClipRgn(hdc, all, RGN_COPY);
  DeleteObject(all);
}

// Logical units are 1/16 pixel, so the path's 28.4 points go in unchanged; `offset` is the device pixel
// that lands on the bitmap's origin.
bool replay_path(HDC hdc, PATHOBJ *ppo, POINTL offset) {
  // SetWorldTransform fails unless the DC is in advanced graphics mode, so this has to come first.
  SetGraphicsMode(hdc, GM_ADVANCED);
  // With offset.x 4, a path x of 168 (10.5 pixels) lands at 168 / 16 - 4 = 6.5 on the bitmap.
  XFORM sixteenth{1.0f / 16, 0, 0, 1.0f / 16, static_cast<FLOAT>(-offset.x), static_cast<FLOAT>(-offset.y)};
  SetWorldTransform(hdc, &sixteenth);
  BeginPath(hdc);
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  // The last batch arrives together with a FALSE result, so each batch is handled before `more` is
  // tested.
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    std::vector<POINT> pts;
    for (ULONG i = 0; i < pd.count; ++i) pts.push_back(POINT{pd.pptfx[i].x, pd.pptfx[i].y});
    size_t at = 0;
    // Only a record that begins a subpath moves the pen. The points of any other record all
    // continue from the current position.
    if ((pd.flags & PD_BEGINSUBPATH) && !pts.empty()) {
      MoveToEx(hdc, pts[0].x, pts[0].y, nullptr);
      at = 1;
    }
    DWORD rest = static_cast<DWORD>(pts.size() - at);
    if (rest > 0) {
      // PolyBezierTo takes points in threes, two controls and an end, so a count of 7 is passed as
      // 6.
      if (pd.flags & PD_BEZIERS)
        PolyBezierTo(hdc, pts.data() + at, rest - rest % 3);
      else
        PolylineTo(hdc, pts.data() + at, rest);
    }
    if (pd.flags & PD_CLOSEFIGURE) CloseFigure(hdc);
  } while (more);
  return EndPath(hdc) != FALSE;
}

// Returns a new pen that the caller must delete. Width 0 makes the cosmetic pen one pixel wide
// whatever the world transform is.
HPEN pen_of(const SURFOBJ &so, BRUSHOBJ *pbo, const LINEATTRS *la) {
  COLORREF c = gdi_color_of(so, pbo->iSolidColor);
  if (!la || !(la->fl & LA_GEOMETRIC)) return CreatePen(PS_SOLID, 0, c);
  DWORD style = PS_GEOMETRIC | PS_SOLID;
  style |= la->iJoin == JOIN_BEVEL ? PS_JOIN_BEVEL : la->iJoin == JOIN_MITER ? PS_JOIN_MITER : PS_JOIN_ROUND;
  style |= la->iEndCap == ENDCAP_SQUARE ? PS_ENDCAP_SQUARE : la->iEndCap == ENDCAP_BUTT ? PS_ENDCAP_FLAT : PS_ENDCAP_ROUND;
  LOGBRUSH lb{BS_SOLID, c, 0};
  // The width is in logical units of 1/16 pixel, so 2.5 pixels become 40.
  return ExtCreatePen(style, static_cast<DWORD>(std::lround(la->elWidth.e * 16)), &lb, 0, nullptr);
}

// A brush whose iSolidColor is 0xFFFFFFFF has a pattern and no single colour, which the GDI pens
// and brushes made here can't express.
bool solid(BRUSHOBJ *pbo) { return pbo && pbo->iSolidColor != 0xFFFFFFFF; }

// Draws on a bitmap in memory: clip and modes first, then the path is recorded, then painted once
// with the chosen pen and brush. A null `stroke` or `fill` leaves that part out.
bool draw(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *stroke, const LINEATTRS *la, BRUSHOBJ *fill, MIX mix,
          FLONG options, POINTL offset = {0, 0}) {
  if (!engine_drawable(pso) || !ppo || (stroke && !solid(stroke)) || (fill && !solid(fill))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  BitmapDc dc(*pso);
  if (!dc.get()) return false;
  select_clip(dc.get(), *pso, pco);
  // The low byte of the mix is the foreground operation. Values outside R2_BLACK to R2_WHITE (1 to
  // 16) fall back to a plain copy.
  int rop2 = static_cast<int>(mix & 0xFF);
  SetROP2(dc.get(), rop2 >= R2_BLACK && rop2 <= R2_WHITE ? rop2 : R2_COPYPEN);
  SetPolyFillMode(dc.get(), (options & FP_WINDINGMODE) ? WINDING : ALTERNATE);
  // The path is recorded before the brush and pen exist, so this early return has nothing to
  // delete.
  if (!replay_path(dc.get(), ppo, offset)) return false;
  HBRUSH brush = fill ? CreateSolidBrush(gdi_color_of(*pso, fill->iSolidColor)) : nullptr;
  HPEN pen = stroke ? pen_of(*pso, stroke, la) : nullptr;
  SelectObject(dc.get(), brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  SelectObject(dc.get(), pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
  // GDI discards the path once it is painted, so fill and stroke together need the single combined
  // call; a StrokePath after FillPath would find no path.
  BOOL ok = fill && stroke ? StrokeAndFillPath(dc.get()) : fill ? FillPath(dc.get()) : StrokePath(dc.get());
  // A pen or brush can't be deleted properly while it is selected, so stock objects take their
  // place first.
  SelectObject(dc.get(), GetStockObject(NULL_BRUSH));
  SelectObject(dc.get(), GetStockObject(NULL_PEN));
  if (brush) DeleteObject(brush);
  if (pen) DeleteObject(pen);
  return ok != FALSE;
}

// The device pixels a path can touch, with `margin` pixels round its points.
RECTL path_bounds(PATHOBJ *ppo, LONG margin) {
  // The box starts inside out. If no point is enumerated, left stays above right and the result
  // below is an empty rectangle.
  RECTL b{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    for (ULONG i = 0; i < pd.count; ++i) {
      // Left and top round down, right and bottom round up: x = 168 gives 10 and 11. The shift
      // also rounds negative values down, so -8 gives -1.
      b.left = std::min(b.left, pd.pptfx[i].x >> 4);
      b.top = std::min(b.top, pd.pptfx[i].y >> 4);
      b.right = std::max(b.right, (pd.pptfx[i].x + 15) >> 4);
      b.bottom = std::max(b.bottom, (pd.pptfx[i].y + 15) >> 4);
    }
  } while (more);
  if (b.left > b.right) return RECTL{0, 0, 0, 0};
  return RECTL{b.left - margin, b.top - margin, b.right + margin + 1, b.bottom + margin + 1};
}

// On a device: the fill and then the stroke each become a mask that clips a fill with its brush.
bool draw_on_device(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *stroke, const LINEATTRS *la, BRUSHOBJ *fill,
                    POINTL *org, MIX mix, FLONG options) {
  LONG pen = la && (la->fl & LA_GEOMETRIC) ? static_cast<LONG>(std::ceil(la->elWidth.e)) : 1;
  RECTL box = path_bounds(ppo, pen + 1);
  box = RECTL{std::max(box.left, LONG{0}), std::max(box.top, LONG{0}), std::min(box.right, pso->sizlBitmap.cx),
              std::min(box.bottom, pso->sizlBitmap.cy)};
  // A path wholly off the surface counts as drawn, not as a failure.
  if (box.right <= box.left || box.bottom <= box.top) return true;
  BYTE code = rop3_of_mix(mix);
  ROP4 rop4 = ROP4(code) << 8 | code;
  auto one = BrushObject::solid(1, RGB(255, 255, 255));
  // The mask is drawn without the clip, which applies only when the mask is filled on the device.
  // The offset puts device pixel (box.left, box.top) at the mask's origin.
  auto through_mask = [&](BRUSHOBJ *pbo, bool stroking) {
    TempBitmap mask(box.right - box.left, box.bottom - box.top, BMF_1BPP);
    if (!mask.get()) return false;
    if (!draw(mask.get(), ppo, nullptr, stroking ? &one : nullptr, la, stroking ? nullptr : &one,
              R2_COPYPEN | R2_COPYPEN << 8, options, POINTL{box.left, box.top}))
      return false;
    return fill_mask_on_device(pso, pco, *mask.get(), POINTL{box.left, box.top}, pbo, org, rop4);
  };
  bool ok = !fill || through_mask(fill, false);
  // The stroke comes second so that it lies over the fill. It is tried even if the fill failed,
  // but success needs both.
  return (!stroke || through_mask(stroke, true)) && ok;
}

std::mutex &created_lock() {
  static std::mutex m;
  return m;
}
// The paths handed out by EngCreatePath and not yet deleted. Hold created_lock() around every use.
std::set<PATHOBJ *> &created() {
  static std::set<PATHOBJ *> all;
  return all;
}

}  // namespace
}  // namespace qv::ddi

using namespace qv::ddi;

namespace {
// Chooses the route by who manages the surface. The brush origin matters only on the device route,
// since the bitmap route accepts solid brushes alone.
bool draw_path(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *stroke, LINEATTRS *la, BRUSHOBJ *fill, POINTL *org,
               MIX mix, FLONG options) {
  if (!ppo) return FALSE;
  if (device_managed(pso)) return draw_on_device(pso, ppo, pco, stroke, la, fill, org, mix, options);
  return draw(pso, ppo, pco, stroke, la, fill, mix, options);
}
}  // namespace

QVAPI BOOL WINAPI EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pbo,
                                POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix) {
  if (!pbo) return FALSE;
  return draw_path(pso, ppo, pco, pbo, plineattrs, nullptr, pptlBrushOrg, mix, 0);
}

QVAPI BOOL WINAPI EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix,
                              FLONG flOptions) {
  if (!pbo) return FALSE;
  return draw_path(pso, ppo, pco, nullptr, nullptr, pbo, pptlBrushOrg, mix, flOptions);
}

QVAPI BOOL WINAPI EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pboStroke,
                                       LINEATTRS *plineattrs, BRUSHOBJ *pboFill, POINTL *pptlBrushOrg, MIX mixFill,
                                       FLONG flOptions) {
  if (!pboStroke || !pboFill) return FALSE;
  return draw_path(pso, ppo, pco, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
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
  // erase finds nothing for a null, unknown or already deleted pointer, so such calls do nothing.
  // The cast makes the delete run on the type that was allocated.
  if (created().erase(ppo)) delete static_cast<PathObject *>(ppo);
}
