// Coordinate spaces: map modes with window/viewport extents and origins, the world transform, and the
// logical/device conversions with Windows' rounding (to the nearest, halves up).
#include <cmath>

#include "gdi/gdi_impl.h"

namespace qv::gdi {

int round_half_up(double v) { return (int)std::floor(v + 0.5); }

// The result applies a first and then b, so the order matters. With a shifting by 10 and b
// doubling, dx is 20; swapped, it is 10.
Matrix multiply(const Matrix &a, const Matrix &b) {
  Matrix r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

// Returns false and leaves out alone when the matrix has no inverse. The two arguments must be
// different objects, since m is still read after out has been partly written.
bool invert(const Matrix &m, Matrix &out) {
  double det = m.m11 * m.m22 - m.m12 * m.m21;
  if (det == 0 || !std::isfinite(det)) return false;
  out.m11 = m.m22 / det;
  out.m12 = -m.m12 / det;
  out.m21 = -m.m21 / det;
  out.m22 = m.m11 / det;
  // The inverse shift is the negated original shift sent through the inverted 2x2 part.
  out.dx = (m.m21 * m.dy - m.m22 * m.dx) / det;
  out.dy = (m.m12 * m.dx - m.m11 * m.dy) / det;
  return true;
}

namespace {
Matrix from_xform(const XFORM &x) { return Matrix{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
XFORM to_xform(const Matrix &m) {
  // Matrix works in double while XFORM holds floats, so storing a product back loses precision.
  return XFORM{(FLOAT)m.m11, (FLOAT)m.m12, (FLOAT)m.m21, (FLOAT)m.m22, (FLOAT)m.dx, (FLOAT)m.dy};
}
bool is_identity(const XFORM &x) {
  // The comparison is exact: a transform that comes back to the identity with a small rounding
  // residue does not count.
  return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}
}  // namespace

// The cast comes before the division, so 1 over 2 gives 0.5 and not 0. A negative scale flips the
// axis.
double scale_x(const DcState &s) { return (double)s.viewport_ext.cx / s.window_ext.cx; }
double scale_y(const DcState &s) { return (double)s.viewport_ext.cy / s.window_ext.cy; }

Matrix device_matrix(const DcState &s) {
  Matrix page;
  page.m11 = scale_x(s);
  page.m22 = scale_y(s);
  // Places the window origin on the viewport origin. With scale 2, window origin 10 and viewport
  // origin 100, dx is 80, and logical 10 lands on 10 * 2 + 80 = 100.
  page.dx = s.viewport_org.x - s.window_org.x * page.m11;
  page.dy = s.viewport_org.y - s.window_org.y * page.m22;
  // World comes before page. In compatible mode the stored world transform is ignored.
  Matrix m = s.graphics_mode == GM_ADVANCED ? multiply(from_xform(s.world), page) : page;
  // Mirroring turns x into layout_width - x. It has to come last because the width is in device
  // pixels.
  if (mirrored(s)) m = multiply(m, Matrix{-1, 0, 0, 1, (double)s.layout_width, 0});
  return m;
}

POINT to_device_pixel(const DcState &s, int x, int y) {
  POINT p = to_device_pt(s, x, y);
  // Mirroring maps edges, not pixels. At width 100 with an otherwise plain mapping, x = 0 lands on
  // 100, one past the last column, and the step back gives pixel 99.
  if (mirrored(s)) --p.x;
  return p;
}

// True when a bitmap should not be flipped: the DC is not mirrored, or the raster operation or the
// layout asks to keep the orientation.
bool keeps_bitmap_orientation(const DcState &s, DWORD rop) {
  return !mirrored(s) || (rop & NOMIRRORBITMAP) || (s.layout & LAYOUT_BITMAPORIENTATIONPRESERVED);
}

DPoint to_device(const DcState &s, double x, double y) { return device_matrix(s).apply(x, y); }

POINT to_device_pt(const DcState &s, int x, int y) {
  DPoint p = to_device(s, x, y);
  return POINT{round_half_up(p.x), round_half_up(p.y)};
}

namespace {

// Extents of the fixed metric modes: window units per device size, from the device's size in millimetres.
void metric_extents(Dc &dc, double units_per_mm) {
  int mm_x = GetDeviceCaps((HDC)handle_of(&dc), HORZSIZE), mm_y = GetDeviceCaps((HDC)handle_of(&dc), VERTSIZE);
  // At 10 units per mm, a device 320 mm and 1920 pixels wide gets a window extent of 3200 and a
  // viewport extent of 1920, so a unit is 0.6 pixels.
  dc.st.window_ext = SIZE{round_half_up(mm_x * units_per_mm), round_half_up(mm_y * units_per_mm)};
  // The negative height makes y grow upwards in these modes.
  dc.st.viewport_ext = SIZE{dc.horz_res, -dc.vert_res};
}

// MM_ISOTROPIC keeps one unit the same size on both axes: the viewport extent of the axis with the larger
// scale shrinks to match the other.
void fix_isotropic(DcState &s) {
  if (s.map_mode != MM_ISOTROPIC) return;
  double sx = std::fabs((double)s.viewport_ext.cx / s.window_ext.cx);
  double sy = std::fabs((double)s.viewport_ext.cy / s.window_ext.cy);
  auto sign = [](LONG v) { return v < 0 ? -1 : 1; };
  if (sx > sy) {
    // Only the viewport changes, and it keeps its sign. Window 100 by 100 with viewport 200 by 100
    // gives scales 2 and 1, so cx becomes 100 * 1 = 100.
    s.viewport_ext.cx = sign(s.viewport_ext.cx) * round_half_up(std::fabs((double)s.window_ext.cx) * sy);
  } else if (sy > sx) {
    s.viewport_ext.cy = sign(s.viewport_ext.cy) * round_half_up(std::fabs((double)s.window_ext.cy) * sx);
  }
}

bool scalable(const DcState &s) { return s.map_mode == MM_ISOTROPIC || s.map_mode == MM_ANISOTROPIC; }

}  // namespace

// Sets the mode and its extents but leaves both origins as they are.
void reset_mapping_for_mode(Dc &dc, int mode) {
  DcState &s = dc.st;
  s.map_mode = mode;
  switch (mode) {
    case MM_TEXT:
    // MM_ANISOTROPIC has no extents of its own and goes on with the current ones, whatever the
    // mode before.
    case MM_ANISOTROPIC:
      if (mode == MM_TEXT) {
        s.window_ext = SIZE{1, 1};
        s.viewport_ext = SIZE{1, 1};
      }
      break;
    case MM_LOMETRIC:
    // MM_ISOTROPIC starts out with the extents of MM_LOMETRIC, which the extent setters can then
    // change.
    case MM_ISOTROPIC: metric_extents(dc, 10); break;
    case MM_HIMETRIC: metric_extents(dc, 100); break;
    // An inch is 25.4 mm, so this gives 100 units per inch: 254 mm become 1000 units.
    case MM_LOENGLISH: metric_extents(dc, 100 / 25.4); break;
    case MM_HIENGLISH: metric_extents(dc, 1000 / 25.4); break;
    case MM_TWIPS: metric_extents(dc, 1440 / 25.4); break;
  }
}

}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI int WINAPI SetMapMode(HDC hdc, int mode) {
  QV_GDI_DC(hdc, 0);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  record(dc, "SetMapMode", {mode});
  int old = dc.st.map_mode;
  // Going from isotropic to anisotropic keeps the extents; every other change sets the mode's own.
  if (!(mode == MM_ANISOTROPIC && old == MM_ISOTROPIC)) reset_mapping_for_mode(dc, mode);
  // Needed for the isotropic to anisotropic case, where the reset that also stores the mode is
  // skipped.
  dc.st.map_mode = mode;
  return old;
}

QVAPI int WINAPI GetMapMode(HDC hdc) {
  QV_GDI_DC(hdc, 0);
  return dc.st.map_mode;
}

QVAPI BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "SetWindowExtEx", {x, y});
  // Written before the checks, so the caller gets the old extent even when the call changes
  // nothing or fails.
  if (old) *old = dc.st.window_ext;
  // In the fixed modes the request is ignored but still counts as a success.
  if (!scalable(dc.st)) return TRUE;
  // Zero is refused because the scales divide by the window extent.
  if (x == 0 || y == 0) return FALSE;
  dc.st.window_ext = SIZE{x, y};
  // In MM_ISOTROPIC this may shrink the viewport extent, so window first and then viewport gives a
  // different result from the reverse order.
  fix_isotropic(dc.st);
  return TRUE;
}

QVAPI BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "SetViewportExtEx", {x, y});
  if (old) *old = dc.st.viewport_ext;
  if (!scalable(dc.st)) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  dc.st.viewport_ext = SIZE{x, y};
  fix_isotropic(dc.st);
  return TRUE;
}

namespace {
// The member pointer picks which extent to scale, so both public calls share the same checks.
BOOL scale_extent(HDC hdc, SIZE DcState::*field, int xn, int xd, int yn, int yd, LPSIZE old) {
  QV_GDI_DC(hdc, FALSE);
  SIZE &ext = dc.st.*field;
  if (old) *old = ext;
  if (!scalable(dc.st)) return TRUE;
  if (xd == 0 || yd == 0) return FALSE;
  // Multiplies before dividing to keep precision, then truncates: 5 scaled by 1/2 gives 2. An
  // extent of 1 scaled by 1/2 would become 0 and is refused below, with the old extent kept.
  SIZE e{ext.cx * xn / xd, ext.cy * yn / yd};
  if (e.cx == 0 || e.cy == 0) return FALSE;
  ext = e;
  fix_isotropic(dc.st);
  return TRUE;
}
}  // namespace

QVAPI BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
  return scale_extent(hdc, &DcState::viewport_ext, xn, xd, yn, yd, old);
}

QVAPI BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
  return scale_extent(hdc, &DcState::window_ext, xn, xd, yn, yd, old);
}

namespace {
BOOL set_point(HDC hdc, const char *name, POINT DcState::*field, int x, int y, bool offset, LPPOINT old) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, name, {x, y});
  POINT &p = dc.st.*field;
  // p refers to the live field, so the old value has to be copied out before the next line
  // overwrites it.
  if (old) *old = p;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}
}  // namespace

QVAPI BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return set_point(hdc, "SetWindowOrgEx", &DcState::window_org, x, y, false, old);
}
QVAPI BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return set_point(hdc, "SetViewportOrgEx", &DcState::viewport_org, x, y, false, old);
}
QVAPI BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return set_point(hdc, "OffsetViewportOrgEx", &DcState::viewport_org, x, y, true, old);
}
QVAPI BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return set_point(hdc, "OffsetWindowOrgEx", &DcState::window_org, x, y, true, old);
}

QVAPI BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE out) {
  QV_GDI_DC(hdc, FALSE);
  if (out) *out = dc.st.window_ext;
  return TRUE;
}
QVAPI BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE out) {
  QV_GDI_DC(hdc, FALSE);
  if (out) *out = dc.st.viewport_ext;
  return TRUE;
}
QVAPI BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT out) {
  QV_GDI_DC(hdc, FALSE);
  if (out) *out = dc.st.window_org;
  return TRUE;
}
QVAPI BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT out) {
  QV_GDI_DC(hdc, FALSE);
  if (out) *out = dc.st.viewport_org;
  return TRUE;
}

QVAPI BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, int c) {
  QV_GDI_DC(hdc, FALSE);
  if (c < 0 || (c > 0 && !pts)) return FALSE;
  // Built once for the whole array; to_device_pt would rebuild it for every point.
  Matrix m = device_matrix(dc.st);
  for (int i = 0; i < c; ++i) {
    DPoint d = m.apply(pts[i].x, pts[i].y);
    pts[i] = POINT{round_half_up(d.x), round_half_up(d.y)};
  }
  return TRUE;
}

QVAPI BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, int c) {
  QV_GDI_DC(hdc, FALSE);
  if (c < 0 || (c > 0 && !pts)) return FALSE;
  Matrix inv;
  // Fails before any point is changed. Rounding means a round trip need not return the same value:
  // at scale 0.5, logical 3 goes to device 2 and comes back as 4.
  if (!invert(device_matrix(dc.st), inv)) return FALSE;
  for (int i = 0; i < c; ++i) {
    DPoint d = inv.apply(pts[i].x, pts[i].y);
    pts[i] = POINT{round_half_up(d.x), round_half_up(d.y)};
  }
  return TRUE;
}

QVAPI int WINAPI SetGraphicsMode(HDC hdc, int mode) {
  QV_GDI_DC(hdc, 0);
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Back to compatible mode only once the world transform is the identity again.
  if (mode == GM_COMPATIBLE && !is_identity(dc.st.world)) return 0;
  record(dc, "SetGraphicsMode", {mode});
  int old = dc.st.graphics_mode;
  dc.st.graphics_mode = mode;
  return old;
}

QVAPI int WINAPI GetGraphicsMode(HDC hdc) {
  QV_GDI_DC(hdc, 0);
  return dc.st.graphics_mode;
}

QVAPI BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM *xf) {
  QV_GDI_DC(hdc, FALSE);
  if (!xf || dc.st.graphics_mode != GM_ADVANCED) return FALSE;
  // A transform that flattens the plane is refused, as it would leave DPtoLP without an inverse.
  if (xf->eM11 * xf->eM22 - xf->eM12 * xf->eM21 == 0) return FALSE;
  record(dc, "SetWorldTransform", {});
  dc.st.world = *xf;
  return TRUE;
}

QVAPI BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM *xf, DWORD mode) {
  QV_GDI_DC(hdc, FALSE);
  if (dc.st.graphics_mode != GM_ADVANCED) return FALSE;
  Matrix w = from_xform(dc.st.world);
  switch (mode) {
    // The identity case never reads xf, so a null pointer is fine here.
    case MWT_IDENTITY: dc.st.world = XFORM{1, 0, 0, 1, 0, 0}; return TRUE;
    case MWT_LEFTMULTIPLY:
      if (!xf) return FALSE;
      // Left means xf acts before the current transform. With a world that doubles and an xf that
      // shifts by 10, x = 1 gives (1 + 10) * 2 = 22; the right multiply below gives 1 * 2 + 10 =
      // 12.
      dc.st.world = to_xform(multiply(from_xform(*xf), w));
      return TRUE;
    case MWT_RIGHTMULTIPLY:
      if (!xf) return FALSE;
      dc.st.world = to_xform(multiply(w, from_xform(*xf)));
      return TRUE;
    default: return FALSE;
  }
}

QVAPI BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM xf) {
  QV_GDI_DC(hdc, FALSE);
  if (!xf) return FALSE;
  *xf = dc.st.world;
  return TRUE;
}

QVAPI BOOL WINAPI CombineTransform(LPXFORM out, const XFORM *a, const XFORM *b) {
  // The product is finished before out is written, so out may be the same struct as a or b.
  if (!out || !a || !b) return FALSE;
  *out = to_xform(multiply(from_xform(*a), from_xform(*b)));
  return TRUE;
}
