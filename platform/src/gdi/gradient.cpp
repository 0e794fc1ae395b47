// GradientFill: rectangles with colours running across or down, and triangles with colours blended between
// their corners.
#include <algorithm>
#include <cmath>

#include "gdi/gdi_impl.h"

namespace qv::gdi {
namespace {

// Paints GDI gradients pixel by pixel through a put callback. GradientFill checks the mesh, moves
// a copy of the vertices to device space, then hands the job to the DC's device if it has one, or
// runs gradient_pixels once for each visible rectangle of the surface. Colours are worked out from
// the unclipped vertices, so pieces drawn under different clips join without a seam. Vertex
// channels are 16 bits wide and only the high byte counts: 0xFF00 gives 255.
double channel(COLOR16 c) { return c >> 8; }

// Linear mix with t from 0 (a) to 1 (b). Halves round away from zero, so 0 to 255 at t = 0.5 gives
// 128. Callers keep t in range, as the cast to BYTE would wrap.
COLORREF blend(const TRIVERTEX &a, const TRIVERTEX &b, double t) {
  auto mix = [t](COLOR16 p, COLOR16 q) { return (BYTE)std::lround(channel(p) + (channel(q) - channel(p)) * t); };
  return RGB(mix(a.Red, b.Red), mix(a.Green, b.Green), mix(a.Blue, b.Blue));
}

void fill_rect(const TRIVERTEX &a, const TRIVERTEX &b, bool across, const RECT &area,
               const std::function<void(int, int, COLORREF)> &put) {
  // The corners may come in either order, for example after a mapping that flips an axis, so the
  // one with the smaller coordinate along the gradient becomes the start.
  const TRIVERTEX &first = (across ? a.x <= b.x : a.y <= b.y) ? a : b, &last = &first == &a ? b : a;
  RECT box{std::max<LONG>(std::min(a.x, b.x), area.left), std::max<LONG>(std::min(a.y, b.y), area.top),
           std::min<LONG>(std::max(a.x, b.x), area.right), std::min<LONG>(std::max(a.y, b.y), area.bottom)};
  // The span comes from the vertices and not from the clipped box, or clipping would squeeze the
  // colours. From x = 10 to 20, pixel 10 has t = 0 and the last pixel, 19, has t = 0.9, since the
  // far edge is excluded.
  double span = across ? last.x - first.x : last.y - first.y;
  for (LONG y = box.top; y < box.bottom; ++y)
    for (LONG x = box.left; x < box.right; ++x) {
      double t = span == 0 ? 0 : ((across ? x - first.x : y - first.y) / span);
      put((int)x, (int)y, blend(first, last, std::clamp(t, 0.0, 1.0)));
    }
}

void fill_triangle(const TRIVERTEX &a, const TRIVERTEX &b, const TRIVERTEX &c, const RECT &area,
                   const std::function<void(int, int, COLORREF)> &put) {
  // Twice the signed area. Its sign follows the winding, and dividing by it below makes the
  // weights of inside points positive for either winding. Zero means the corners lie on one line,
  // and nothing is drawn.
  double area2 = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
  if (area2 == 0) return;
  RECT box{std::max<LONG>(std::min({a.x, b.x, c.x}), area.left), std::max<LONG>(std::min({a.y, b.y, c.y}), area.top),
           std::min<LONG>(std::max({a.x, b.x, c.x}) + 1, area.right),
           std::min<LONG>(std::max({a.y, b.y, c.y}) + 1, area.bottom)};
  for (LONG y = box.top; y < box.bottom; ++y)
    for (LONG x = box.left; x < box.right; ++x) {
      // Barycentric weights: each is the share of the area opposite its corner. For (0,0), (4,0),
      // (0,4), area2 is 16 and pixel (1,1) gets wa = 8/16, wb = 4/16 and wc = 0.25. Points on an
      // edge have a zero weight and are painted.
      double wa = (double(b.x - x) * (c.y - y) - double(c.x - x) * (b.y - y)) / area2;
      double wb = (double(c.x - x) * (a.y - y) - double(a.x - x) * (c.y - y)) / area2;
      double wc = 1 - wa - wb;
      if (wa < 0 || wb < 0 || wc < 0) continue;
      auto mix = [&](COLOR16 p, COLOR16 q, COLOR16 r) {
        return (BYTE)std::clamp(std::lround(channel(p) * wa + channel(q) * wb + channel(r) * wc), 0L, 255L);
      };
      put((int)x, (int)y, RGB(mix(a.Red, b.Red, c.Red), mix(a.Green, b.Green, c.Green), mix(a.Blue, b.Blue, c.Blue)));
    }
}

bool mesh_valid(ULONG count, const void *mesh, ULONG mesh_count, ULONG mode) {
  // A null mesh passes only with a count of zero. Every vertex index is checked here because the
  // fill loops index the vertex array without a test.
  if (!mesh && mesh_count) return false;
  if (mode == GRADIENT_FILL_TRIANGLE) {
    auto *t = static_cast<const GRADIENT_TRIANGLE *>(mesh);
    return std::all_of(t, t + mesh_count,
                       [&](const auto &m) { return m.Vertex1 < count && m.Vertex2 < count && m.Vertex3 < count; });
  }
  if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) return false;
  auto *r = static_cast<const GRADIENT_RECT *>(mesh);
  return std::all_of(r, r + mesh_count, [&](const auto &m) { return m.UpperLeft < count && m.LowerRight < count; });
}

}  // namespace

bool gradient_pixels(const TRIVERTEX *v, ULONG count, const void *mesh, ULONG mesh_count, ULONG mode, const RECT &area,
                     const std::function<void(int, int, COLORREF)> &put) {
  if (!v || !mesh_valid(count, mesh, mesh_count, mode)) return false;
  for (ULONG i = 0; i < mesh_count; ++i) {
    if (mode == GRADIENT_FILL_TRIANGLE) {
      auto &t = static_cast<const GRADIENT_TRIANGLE *>(mesh)[i];
      fill_triangle(v[t.Vertex1], v[t.Vertex2], v[t.Vertex3], area, put);
    } else {
      auto &r = static_cast<const GRADIENT_RECT *>(mesh)[i];
      fill_rect(v[r.UpperLeft], v[r.LowerRight], mode == GRADIENT_FILL_RECT_H, area, put);
    }
  }
  return true;
}

}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode) {
  QV_GDI_DC(hdc, FALSE);
  if (!pVertex || !mesh_valid(nVertex, pMesh, nMesh, ulMode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  record(dc, "GradientFill", {(long long)nVertex, (long long)nMesh, (long long)ulMode});
  // The caller's array stays untouched. The copy keeps the order, so the mesh indices still fit.
  std::vector<TRIVERTEX> dev(pVertex, pVertex + nVertex);
  for (TRIVERTEX &t : dev) {
    POINT p = to_device_pt(dc.st, t.x, t.y);
    t.x = p.x;
    t.y = p.y;
  }
  if (dc.device) {
    // Mesh records are plain runs of ULONG indices, three for a triangle and two for a rectangle,
    // so the device gets them as one flat list.
    size_t words = ulMode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
    auto *m = static_cast<const ULONG *>(pMesh);
    return dc.device->gradient(dev, std::vector<ULONG>(m, m + nMesh * words), ulMode, device_clip(dc)) ? TRUE : FALSE;
  }
  Surface *s = target(dc);
  if (!s) return TRUE;
  for (const RECT &vis : visible_rects(dc))
    gradient_pixels(dev.data(), nVertex, pMesh, nMesh, ulMode, vis,
                    [s](int x, int y, COLORREF c) { s->set_raw(x, y, s->raw_of(c)); });
  return TRUE;
}
