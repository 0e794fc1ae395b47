// Regions as y-x banded rectangle lists, their set operations, and the DC's clip region.
#include <algorithm>
#include <cmath>

#include "gdi/gdi_impl.h"

namespace qv::gdi {

// Holds regions as lists of half-open rectangles and does all the set arithmetic on them.
// Combining cuts both inputs into horizontal bands at every top and bottom edge, decides each band
// span by span, then hands the bands to coalesce, which builds the final list. Polygons and
// ellipses reach the same form by scanning pixel rows. The region calls look up a Region by handle
// and read or replace its rectangles, while the clip calls apply the same arithmetic to the
// optional rectangle list in the DC state. There, no list means unclipped, whereas an empty list
// means nothing is visible.
RECT Region::box() const {
  // The loop below starts from rects[0], so an empty region has to leave here with a zero
  // rectangle.
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects[0];
  for (const RECT &r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// Left and top edges are inside, right and bottom edges are outside. A region of 0,0,10,10
// contains (9, 9) but not (10, 9), so two rectangles that share an edge never both claim a pixel.
bool Region::contains(int x, int y) const {
  for (const RECT &r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;

// Returns the x spans a list covers over the whole of the band y0 to y1, sorted and merged. A
// rectangle counts only if it spans the full band, which is enough because callers cut bands at
// every rectangle edge, so none can end partway through one.
Spans spans_in_band(const std::vector<RECT> &rs, LONG y0, LONG y1) {
  Spans s;
  for (const RECT &r : rs)
    if (r.top <= y0 && r.bottom >= y1 && r.left < r.right) s.push_back({r.left, r.right});
  std::sort(s.begin(), s.end());
  Spans merged;
  for (auto &p : s) {
    // Spans that only touch are merged too: [0,5) and [5,9) become [0,9). The max keeps a wide
    // span from being cut short by a narrower one inside it.
    if (!merged.empty() && p.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, p.second);
    else
      merged.push_back(p);
  }
  return merged;
}

bool in_spans(const Spans &s, LONG x) {
  for (auto &p : s)
    if (x >= p.first && x < p.second) return true;
  return false;
}

bool apply_op(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    // RGN_COPY lands here and yields the first operand alone.
    default: return a;
  }
}

// Joins bands that have the same spans and touch, so equal regions have equal rectangle lists.
std::vector<RECT> coalesce(const std::vector<std::pair<std::pair<LONG, LONG>, Spans>> &bands) {
  std::vector<std::pair<std::pair<LONG, LONG>, Spans>> out;
  for (auto &b : bands) {
    // An empty band is dropped but still separates its neighbours: the next band's top no longer
    // equals the last kept bottom, so the two stay apart even with identical spans.
    if (b.second.empty()) continue;
    // Bands must arrive in ascending y order, since only the last one kept is compared. Bands 0-5
    // and 5-10 that both hold [0,10) become one rectangle 0,0,10,10.
    if (!out.empty() && out.back().first.second == b.first.first && out.back().second == b.second)
      out.back().first.second = b.first.second;
    else
      out.push_back(b);
  }
  std::vector<RECT> rects;
  for (auto &b : out)
    for (auto &s : b.second) rects.push_back(RECT{s.first, b.first.first, s.second, b.first.second});
  return rects;
}

}  // namespace

// Works on any rectangle lists, overlapping or unsorted, and returns a new banded list, so the
// result may be assigned over an input. Example: 0,0,10,10 and 5,5,15,15 give y cuts 0, 5, 10, 15.
// RGN_OR yields [0,10), [0,15) and [5,15) in the three bands, while RGN_AND yields only 5,5,10,10.
std::vector<RECT> combine_rects(const std::vector<RECT> &a, const std::vector<RECT> &b, int mode) {
  std::vector<LONG> ys;
  for (auto *set : {&a, &b})
    for (const RECT &r : *set)
      if (r.left < r.right && r.top < r.bottom) {
        // Only rectangles with area add cuts. If neither list has any, ys stays empty, no band is
        // formed and the result is an empty region.
        ys.push_back(r.top);
        ys.push_back(r.bottom);
      }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<std::pair<std::pair<LONG, LONG>, Spans>> bands;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    Spans sa = spans_in_band(a, y0, y1), sb = spans_in_band(b, y0, y1);
    std::vector<LONG> xs;
    for (auto &p : sa) xs.insert(xs.end(), {p.first, p.second});
    for (auto &p : sb) xs.insert(xs.end(), {p.first, p.second});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
      // Testing the left end of each interval decides all of it, because every span edge in this
      // band is in xs and so none falls inside the interval.
      if (!apply_op(mode, in_spans(sa, xs[k]), in_spans(sb, xs[k]))) continue;
      // Joins neighbouring intervals that both passed. Without this, equal areas cut at different
      // x positions would give different spans, and coalesce could not match the bands.
      if (!out.empty() && out.back().second == xs[k])
        out.back().second = xs[k + 1];
      else
        out.push_back({xs[k], xs[k + 1]});
    }
    bands.push_back({{y0, y1}, out});
  }
  return coalesce(bands);
}

// Scan converts closed polygons into a banded list, one band per pixel row. All polygons share one
// crossing list, so a polygon inside another can cut a hole or add to the winding count. The row
// y_max is excluded, in line with the half-open rectangles.
std::vector<RECT> polygon_rects(const std::vector<std::vector<POINT>> &polys, int fill_mode) {
  LONG y_min = INT32_MAX, y_max = INT32_MIN;
  for (auto &p : polys)
    for (auto &pt : p) {
      y_min = std::min(y_min, pt.y);
      y_max = std::max(y_max, pt.y);
    }
  std::vector<std::pair<std::pair<LONG, LONG>, Spans>> bands;
  // With no points at all the limits keep their starting values, and the answer is an empty
  // region.
  if (y_min > y_max) return {};
  for (LONG y = y_min; y < y_max; ++y) {
    double cy = y + 0.5;  // pixel rows are sampled at their centres
    std::vector<std::pair<double, int>> cross;
    for (auto &p : polys) {
      for (size_t i = 0; i < p.size(); ++i) {
        POINT a = p[i], b = p[(i + 1) % p.size()];
        // Horizontal edges cross no row centre, and skipping them also keeps the division below
        // from dividing by zero.
        if (a.y == b.y) continue;
        int dir = b.y > a.y ? 1 : -1;
        double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
        // Vertices have whole y values and cy always ends in .5, so a sample never hits a vertex
        // and each crossing is counted once.
        if (cy < lo || cy >= hi) continue;
        double x = a.x + (cy - a.y) * (double)(b.x - a.x) / (double)(b.y - a.y);
        cross.push_back({x, dir});
      }
    }
    std::sort(cross.begin(), cross.end());
    Spans spans;
    int wind = 0;
    for (size_t i = 0; i + 1 < cross.size(); ++i) {
      wind += cross[i].second;
      // The test is for the gap between crossing i and i + 1, so wind must already include
      // crossing i. For two nested squares drawn in the same direction the count runs 1, 2, 1, 0:
      // WINDING fills all three gaps, ALTERNATE fills only the first and third.
      bool inside = fill_mode == WINDING ? wind != 0 : (i % 2) == 0;
      if (!inside) continue;
      // A pixel belongs to the span when its centre lies at or after the left crossing and before
      // the right one. Crossings at 2.3 and 5.5 give ceil(1.8) = 2 and ceil(5.0) = 5, so pixels 2,
      // 3 and 4 are filled.
      LONG x0 = (LONG)std::ceil(cross[i].first - 0.5), x1 = (LONG)std::ceil(cross[i + 1].first - 0.5);
      if (x0 >= x1) continue;
      if (!spans.empty() && spans.back().second >= x0)
        spans.back().second = std::max(spans.back().second, x1);
      else
        spans.push_back({x0, x1});
    }
    bands.push_back({{y, y + 1}, spans});
  }
  return coalesce(bands);
}

}  // namespace qv::gdi

using namespace qv::gdi;

namespace {

HRGN new_region(std::vector<RECT> rects) {
  auto r = std::make_shared<Region>();
  r->rects = std::move(rects);
  return (HRGN)add_object(r);
}

// Accepts corners in either order. A rectangle without area becomes an empty list rather than one
// empty entry, because type_of tells the region types apart by the number of rectangles.
std::vector<RECT> rect_list(int l, int t, int r, int b) {
  RECT rc{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
  if (empty(rc)) return {};
  return {rc};
}

int type_of(const std::vector<RECT> &rs) {
  return rs.empty() ? NULLREGION : rs.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

QVAPI HRGN WINAPI CreateRectRgn(int l, int t, int r, int b) { return new_region(rect_list(l, t, r, b)); }

QVAPI HRGN WINAPI CreateRectRgnIndirect(const RECT *rc) {
  if (!rc) return nullptr;
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

QVAPI HRGN WINAPI CreatePolygonRgn(const POINT *pts, int n, int mode) {
  // The fill mode is checked here because polygon_rects treats anything other than WINDING as
  // ALTERNATE.
  if (!pts || n < 2 || (mode != ALTERNATE && mode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return new_region(polygon_rects({std::vector<POINT>(pts, pts + n)}, mode));
}

// Approximates the ellipse by a polygon of 64 corners rounded to whole units. The absolute radii
// make swapped corners give the same shape.
QVAPI HRGN WINAPI CreateEllipticRgn(int l, int t, int r, int b) {
  std::vector<POINT> poly;
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = std::abs(r - l) / 2.0, ry = std::abs(b - t) / 2.0;
  for (int i = 0; i < 64; ++i) {
    double a = i * 2 * M_PI / 64;
    poly.push_back(POINT{(LONG)std::lround(cx + rx * std::cos(a)), (LONG)std::lround(cy + ry * std::sin(a))});
  }
  return new_region(polygon_rects({poly}, ALTERNATE));
}

// The destination must be an existing region, whose contents are replaced. It may also be one of
// the sources, since combine_rects finishes its new list before the assignment.
QVAPI int WINAPI CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = find<Region>(dst, Kind::region), ra = find<Region>(a, Kind::region);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  std::lock_guard g(lock());
  // RGN_COPY is answered before b is looked up, so callers may pass any value for b in this mode.
  if (mode == RGN_COPY) {
    d->rects = ra->rects;
    return d->type();
  }
  auto rb = find<Region>(b, Kind::region);
  if (!rb) return ERROR;
  d->rects = combine_rects(ra->rects, rb->rects, mode);
  return d->type();
}

// Replaces the contents but keeps the handle. Coordinates without area make the region empty and
// still return TRUE.
QVAPI BOOL WINAPI SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto rg = find<Region>(h, Kind::region);
  if (!rg) return FALSE;
  rg->rects = rect_list(l, t, r, b);
  return TRUE;
}

QVAPI BOOL WINAPI PtInRegion(HRGN h, int x, int y) {
  auto rg = find<Region>(h, Kind::region);
  return rg && rg->contains(x, y);
}

QVAPI BOOL WINAPI RectInRegion(HRGN h, const RECT *rc) {
  auto rg = find<Region>(h, Kind::region);
  if (!rg || !rc) return FALSE;
  for (const RECT &r : rg->rects)
    if (!empty(intersect(r, *rc))) return TRUE;
  return FALSE;
}

QVAPI int WINAPI GetRgnBox(HRGN h, LPRECT out) {
  auto rg = find<Region>(h, Kind::region);
  if (!rg || !out) return ERROR;
  *out = rg->box();
  return rg->type();
}

QVAPI int WINAPI OffsetRgn(HRGN h, int x, int y) {
  auto rg = find<Region>(h, Kind::region);
  if (!rg) return ERROR;
  // Moving every rectangle by the same amount keeps the banding intact, so the list needs no
  // rebuilding.
  for (RECT &r : rg->rects) r = RECT{r.left + x, r.top + y, r.right + x, r.bottom + y};
  return rg->type();
}

QVAPI BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
  auto ra = find<Region>(a, Kind::region), rb = find<Region>(b, Kind::region);
  if (!ra || !rb) return ERROR;
  // Two regions are equal when no point lies in exactly one of them, which does not depend on how
  // either list is divided into rectangles.
  return combine_rects(ra->rects, rb->rects, RGN_XOR).empty();
}

namespace {
// A mapping that flips an axis swaps the transformed corners, so they are put back in order;
// intersect and the pixel loops need left <= right and top <= bottom.
RECT device_rect(Dc &dc, int l, int t, int r, int b) {
  POINT a = to_device_pt(dc.st, l, t), c = to_device_pt(dc.st, r, b);
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// Region calls take device coordinates; the brush paints every covered pixel with PATCOPY.
BOOL paint_region(HDC hdc, const char *name, HRGN h, const std::shared_ptr<Brush> &brush, bool invert) {
  QV_GDI_DC(hdc, FALSE);
  auto rg = find<Region>(h, Kind::region);
  if (!rg) return FALSE;
  record(dc, name, {});
  Surface *s = target(dc);
  // Filling can still go on without a surface when the DC has a device, but inverting has to read
  // pixels back, so it ends here as a success with nothing drawn.
  if (!s && (invert || !dc.device)) return TRUE;
  for (const RECT &r : rg->rects) {
    // Regions are in logical units of an MM_TEXT DC: move them by the DC's origins.
    RECT d = device_rect(dc, r.left, r.top, r.right, r.bottom);
    if (invert) {
      // Each pixel must be visited once, as a second inversion would restore it; this relies on
      // rectangles that do not overlap. The mask limits the flipped value to the bits a raw pixel
      // uses.
      for (const RECT &vis : visible_rects(dc)) {
        RECT i = intersect(vis, d);
        for (int y = i.top; y < i.bottom; ++y)
          for (int x = i.left; x < i.right; ++x) s->set_raw(x, y, ~s->raw(x, y) & s->raw_mask());
      }
    } else {
      fill_device_rect(dc, d, brush, false);
    }
  }
  return TRUE;
}
}  // namespace

QVAPI BOOL WINAPI FillRgn(HDC hdc, HRGN h, HBRUSH hbr) {
  auto b = find<Brush>(hbr, Kind::brush);
  if (!b) return FALSE;
  return paint_region(hdc, "FillRgn", h, b, false);
}

QVAPI BOOL WINAPI PaintRgn(HDC hdc, HRGN h) {
  // The DC is looked up here only to fetch its current brush; paint_region resolves the handle
  // again for the painting.
  auto dc = find_dc(hdc);
  if (!dc) return FALSE;
  return paint_region(hdc, "PaintRgn", h, dc->st.brush, false);
}

// The null brush is fine because the inverting branch never reads it.
QVAPI BOOL WINAPI InvertRgn(HDC hdc, HRGN h) { return paint_region(hdc, "InvertRgn", h, nullptr, true); }

// Builds the frame as a temporary region and paints that. For 0,0,10,10 with w = 2 and hgt = 3,
// the shifted copies leave 2,3,8,7 as the inside. A region too narrow to have an inside is painted
// whole.
QVAPI BOOL WINAPI FrameRgn(HDC hdc, HRGN h, HBRUSH hbr, int w, int hgt) {
  auto rg = find<Region>(h, Kind::region);
  auto b = find<Brush>(hbr, Kind::brush);
  if (!rg || !b || w <= 0 || hgt <= 0) return FALSE;
  // The frame is the region less the region shrunk by w and h on each side.
  std::vector<RECT> inner = rg->rects;
  // Both shifts start from the original region, not from the shrinking result. A point stays in
  // inner only if the points w to its left and right are in the region as well.
  for (int dx : {-w, w}) {
    std::vector<RECT> moved;
    for (RECT r : rg->rects) moved.push_back(RECT{r.left + dx, r.top, r.right + dx, r.bottom});
    inner = combine_rects(inner, moved, RGN_AND);
  }
  for (int dy : {-hgt, hgt}) {
    std::vector<RECT> moved;
    for (RECT r : rg->rects) moved.push_back(RECT{r.left, r.top + dy, r.right, r.bottom + dy});
    inner = combine_rects(inner, moved, RGN_AND);
  }
  HRGN frame = new_region(combine_rects(rg->rects, inner, RGN_DIFF));
  BOOL ok = paint_region(hdc, "FrameRgn", frame, b, false);
  // The temporary handle is owned here and must be deleted whether or not painting succeeded.
  DeleteObject(frame);
  return ok;
}

// ---- Clipping -----------------------------------------------------------------------------------------------

namespace {
// Stands in for a missing clip, so that operations which need a current area start from the whole
// surface.
std::vector<RECT> all_of(Dc &dc) {
  SIZE s = surface_size(dc);
  return {RECT{0, 0, s.cx, s.cy}};
}

}  // namespace

// The region's coordinates are used as they are, without the DC's mapping, unlike
// IntersectClipRect and ExcludeClipRect. The rectangles are copied, so the caller may change or
// delete the region afterwards.
QVAPI int WINAPI ExtSelectClipRgn(HDC hdc, HRGN h, int mode) {
  QV_GDI_DC(hdc, ERROR);
  record(dc, "ExtSelectClipRgn", {mode});
  if (!h) {
    // A null region is allowed only with RGN_COPY, where it removes the clip altogether.
    if (mode != RGN_COPY) return ERROR;
    dc.st.clip.reset();
    return SIMPLEREGION;
  }
  auto rg = find<Region>(h, Kind::region);
  if (!rg || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    dc.st.clip = rg->rects;
  } else {
    // Without a clip the other operand is the full surface, so RGN_DIFF then means everything
    // except the region.
    std::vector<RECT> cur = dc.st.clip ? *dc.st.clip : all_of(dc);
    dc.st.clip = combine_rects(cur, rg->rects, mode);
  }
  return type_of(*dc.st.clip);
}

QVAPI int WINAPI SelectClipRgn(HDC hdc, HRGN h) { return ExtSelectClipRgn(hdc, h, RGN_COPY); }

QVAPI int WINAPI IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  QV_GDI_DC(hdc, ERROR);
  record(dc, "IntersectClipRect", {l, t, r, b});
  std::vector<RECT> cur = dc.st.clip ? *dc.st.clip : all_of(dc);
  // The corners are logical and are mapped first. A rectangle without area intersects to an empty
  // list, which hides all drawing until the clip is changed.
  dc.st.clip = combine_rects(cur, {device_rect(dc, l, t, r, b)}, RGN_AND);
  return type_of(*dc.st.clip);
}

QVAPI int WINAPI ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  QV_GDI_DC(hdc, ERROR);
  record(dc, "ExcludeClipRect", {l, t, r, b});
  std::vector<RECT> cur = dc.st.clip ? *dc.st.clip : all_of(dc);
  dc.st.clip = combine_rects(cur, {device_rect(dc, l, t, r, b)}, RGN_DIFF);
  return type_of(*dc.st.clip);
}

QVAPI int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
  QV_GDI_DC(hdc, ERROR);
  if (!dc.st.clip) return SIMPLEREGION;
  // The offset is a distance, so it is taken as the difference of two mapped points, which cancels
  // the origins. With scale 2 and origin 100, x = 5 gives 110 - 100 = 10 device pixels.
  POINT a = to_device_pt(dc.st, 0, 0), c = to_device_pt(dc.st, x, y);
  for (RECT &r : *dc.st.clip) {
    LONG dx = c.x - a.x, dy = c.y - a.y;
    r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  return type_of(*dc.st.clip);
}

QVAPI int WINAPI GetClipBox(HDC hdc, LPRECT out) {
  QV_GDI_DC(hdc, ERROR);
  if (!out) return ERROR;
  // The clip may reach past the surface, so it is cut to it before the box is taken.
  std::vector<RECT> vis = dc.st.clip ? combine_rects(*dc.st.clip, all_of(dc), RGN_AND) : all_of(dc);
  Region r;
  r.rects = vis;
  RECT box = r.box();
  // Back to logical coordinates.
  Matrix inv;
  if (!invert(device_matrix(dc.st), inv)) return ERROR;
  // The inverse mapping can flip an axis just as the forward one can, hence the min and max when
  // the result is written.
  DPoint a = inv.apply(box.left, box.top), c = inv.apply(box.right, box.bottom);
  *out = RECT{round_half_up(std::min(a.x, c.x)), round_half_up(std::min(a.y, c.y)), round_half_up(std::max(a.x, c.x)),
              round_half_up(std::max(a.y, c.y))};
  return type_of(vis);
}

// Returns -1 on failure, 0 when the DC has no clip and 1 when the clip was copied. With 0 the
// caller's region is left untouched.
QVAPI int WINAPI GetClipRgn(HDC hdc, HRGN h) {
  QV_GDI_DC(hdc, -1);
  auto rg = find<Region>(h, Kind::region);
  if (!rg) return -1;
  if (!dc.st.clip) return 0;
  rg->rects = *dc.st.clip;
  return 1;
}

QVAPI BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
  QV_GDI_DC(hdc, FALSE);
  // The point is mapped first, because visible_rects is compared in device pixels.
  POINT p = to_device_pt(dc.st, x, y);
  for (const RECT &r : visible_rects(dc))
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return TRUE;
  return FALSE;
}

QVAPI BOOL WINAPI RectVisible(HDC hdc, const RECT *rc) {
  QV_GDI_DC(hdc, FALSE);
  if (!rc) return FALSE;
  RECT d = device_rect(dc, rc->left, rc->top, rc->right, rc->bottom);
  for (const RECT &r : visible_rects(dc))
    if (!empty(intersect(r, d))) return TRUE;
  return FALSE;
}
