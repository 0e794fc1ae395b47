// Lines, curves and closed shapes. Each call builds its outline in device coordinates; with a path open the
// outline goes into the path, otherwise it is filled with the brush and stroked with the pen.
#include <cmath>

#include "gdi/gdi_impl.h"

namespace qv::gdi {
namespace {

constexpr double kKappa = 0.5522847498307936;  // control distance of a quarter circle as a cubic Bézier

// Points are in device coordinates and use the same records as dc.st.path, so a shape can be
// appended to an open path unchanged. A curve is three PT_BEZIERTO records in a row, which
// to_figures relies on.
struct Shape {
  std::vector<PathPoint> pts;
  void move(DPoint p) { pts.push_back(PathPoint{p.x, p.y, PT_MOVETO}); }
  void line(DPoint p) { pts.push_back(PathPoint{p.x, p.y, PT_LINETO}); }
  void bezier(DPoint a, DPoint b, DPoint c) {
    pts.push_back(PathPoint{a.x, a.y, PT_BEZIERTO});
    pts.push_back(PathPoint{b.x, b.y, PT_BEZIERTO});
    pts.push_back(PathPoint{c.x, c.y, PT_BEZIERTO});
  }
  // Closing adds no point: the flag on the last record stands for the edge back to the figure's
  // first point. An empty shape is left alone.
  void close() {
    if (!pts.empty()) pts.back().type |= PT_CLOSEFIGURE;
  }
};

// Snaps to whole device pixels, for polylines and rectangle corners. The curve code calls
// to_device directly instead, to keep its fractions.
DPoint dev(Dc &dc, double x, double y) {
  DPoint p = to_device(dc.st, x, y);
  return DPoint{(double)round_half_up(p.x), (double)round_half_up(p.y)};
}

// A quarter-ellipse arc of logical-space ellipse (cx, cy, rx, ry) from angle a0 to a0 + 90 degrees,
// counter-clockwise on the screen, as one Bézier in device space.
void quarter(Shape &s, Dc &dc, double cx, double cy, double rx, double ry, int quadrant) {
  // Quadrant 0 starts at the right, 1 at the top, 2 at the left, 3 at the bottom. Only the
  // controls and the end point are added, so the caller must already have brought the shape to the
  // start of the arc.
  double a0 = quadrant * M_PI / 2, a1 = a0 + M_PI / 2;
  auto at = [&](double a) { return DPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)}; };
  DPoint p0 = at(a0), p3 = at(a1);
  // The controls lie along the tangents at both ends. With centre (0, 0), radii 10 and quadrant 0,
  // the arc from (10, 0) to (0, -10) gets the controls (10, -5.52) and (5.52, -10).
  DPoint t0{-std::sin(a0) * rx * kKappa, -std::cos(a0) * ry * kKappa};
  DPoint t1{std::sin(a1) * rx * kKappa, std::cos(a1) * ry * kKappa};
  auto d = [&](DPoint p) { return to_device(dc.st, p.x, p.y); };
  s.bezier(d(DPoint{p0.x + t0.x, p0.y + t0.y}), d(DPoint{p3.x + t1.x, p3.y + t1.y}), d(p3));
}

// A whole ellipse in logical space, starting at its rightmost point, counter-clockwise.
void ellipse_shape(Shape &s, Dc &dc, double cx, double cy, double rx, double ry) {
  DPoint start = to_device(dc.st, cx + rx, cy);
  s.move(start);
  // Each quarter ends where the next begins, so the single move above serves all four.
  for (int q = 0; q < 4; ++q) quarter(s, dc, cx, cy, rx, ry, q);
  s.close();
}

// Turns path records into figures with straight edges only, flattening the curves. Records stay in
// device coordinates, and a first record that is not a move still opens a figure.
std::vector<Figure> to_figures(const std::vector<PathPoint> &pts) {
  std::vector<Figure> figs;
  DPoint last{0, 0};
  for (size_t i = 0; i < pts.size(); ++i) {
    const PathPoint &p = pts[i];
    // The close flag shares the byte with the point type and has to be masked off before
    // comparing.
    BYTE t = p.type & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO || figs.empty()) {
      figs.push_back(Figure{{DPoint{p.x, p.y}}, false});
    } else if (t == PT_BEZIERTO && i + 2 < pts.size()) {
      auto flat = flatten_bezier(last, DPoint{p.x, p.y}, DPoint{pts[i + 1].x, pts[i + 1].y},
                                 DPoint{pts[i + 2].x, pts[i + 2].y});
      figs.back().pts.insert(figs.back().pts.end(), flat.begin(), flat.end());
      // Together with the loop's own step this passes the curve's three records. The lines below
      // then read its end point, which is where the next segment starts and where a close flag
      // sits.
      i += 2;
    } else {
      // Also takes a curve record with fewer than two records after it, as a plain line point.
      figs.back().pts.push_back(DPoint{p.x, p.y});
    }
    last = DPoint{pts[i].x, pts[i].y};
    if (pts[i].type & PT_CLOSEFIGURE) figs.back().closed = true;
  }
  return figs;
}

void append_to_path(Dc &dc, const Shape &s) {
  for (const PathPoint &p : s.pts) {
    // A figure that does not start with a move continues from the current point.
    if (dc.st.path.empty() && (p.type & ~PT_CLOSEFIGURE) != PT_MOVETO) {
      // The current position is kept in logical units and the path in device units, so it is
      // mapped first.
      DPoint c = to_device(dc.st, dc.st.cur.x, dc.st.cur.y);
      dc.st.path.push_back(PathPoint{c.x, c.y, PT_MOVETO});
    }
    dc.st.path.push_back(p);
  }
}

// Declared ahead because draw needs it before its definition below.
bool pen_is_null(Dc &dc);

// Draws an outline; closed shapes also get the brush.
BOOL draw(Dc &dc, const Shape &fill, const Shape &stroke, bool filled) {
  // An open path records only the stroke outline; the fill outline is not used and nothing is
  // painted.
  if (dc.st.path_open) {
    append_to_path(dc, stroke);
    return TRUE;
  }
  // A device gets one outline for both uses. The stroke outline is preferred, but with a null pen
  // nothing is stroked, so a filled shape passes its fill outline instead.
  if (dc.device) return device_path(dc, filled && pen_is_null(dc) ? fill.pts : stroke.pts, true, filled);
  // The fill comes first so that the pen's line lies on top of it.
  if (filled) fill_figures(dc, to_figures(fill.pts), dc.st.fill_mode);
  stroke_figures(dc, to_figures(stroke.pts));
  return TRUE;
}

// With from_current the shape holds n + 1 records, the first a move to the current position;
// otherwise apt[0] becomes the move and there are n. Callers recording into an open path strip
// that extra move.
Shape polyline_shape(Dc &dc, const POINT *apt, size_t n, bool from_current, bool closed) {
  Shape s;
  if (from_current) s.move(dev(dc, dc.st.cur.x, dc.st.cur.y));
  for (size_t i = 0; i < n; ++i) {
    DPoint p = dev(dc, apt[i].x, apt[i].y);
    if (i == 0 && !from_current)
      s.move(p);
    else
      s.line(p);
  }
  if (closed) s.close();
  return s;
}

// Rectangle-like shapes: Windows leaves out the right and bottom edges; a null pen also loses one more
// pixel at the right and bottom; and in advanced mode both edges are included.
void rect_corners(Dc &dc, int l, int t, int r, int b, DPoint out[4], bool pen_null) {
  // Only without rotation or shear do the sides stay parallel to the pixel grid, so that right and
  // bottom edges can be told apart.
  if (!dc.st.world.eM12 && !dc.st.world.eM21) {
    DPoint a = dev(dc, l, t), c = dev(dc, r, b);
    // Sorting after the mapping covers both swapped corners and a mapping that flips an axis.
    double x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x), y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
    if (dc.st.graphics_mode == GM_ADVANCED) {
      x1 += 1;
      y1 += 1;
    }
    double inset = pen_null ? 1 : 0;
    // Corners run from the top left through top right and bottom right to bottom left, an order
    // outline_of depends on. Untransformed, 10, 20, 30, 40 gives x 10 to 30 and y 20 to 40; a null
    // pen makes the far edges 29 and 39, advanced mode without one 31 and 41.
    out[0] = DPoint{x0, y0};
    out[1] = DPoint{x1 - inset, y0};
    out[2] = DPoint{x1 - inset, y1 - inset};
    out[3] = DPoint{x0, y1 - inset};
    return;
  }
  // A turned rectangle keeps its mapped corners, in the same order but with neither adjustment.
  out[0] = dev(dc, l, t);
  out[1] = dev(dc, r, t);
  out[2] = dev(dc, r, b);
  out[3] = dev(dc, l, b);
}

// No selected pen counts as a null pen.
bool pen_is_null(Dc &dc) { return !dc.st.pen || dc.st.pen->line_style() == PS_NULL; }

// The pen's outline runs through pixel centres one inside the right and bottom edges.
Shape outline_of(const DPoint c[4], bool axis_aligned) {
  Shape s;
  // Corners 10 to 30 put the line at 10 and 29. A turned shape has no right or bottom side to pull
  // in, hence 0.
  double d = axis_aligned ? 1 : 0;
  s.move(c[0]);
  s.line(DPoint{c[1].x - d, c[1].y});
  s.line(DPoint{c[2].x - d, c[2].y - d});
  s.line(DPoint{c[3].x, c[3].y - d});
  s.close();
  return s;
}

Shape polygon_of(const DPoint c[4]) {
  Shape s;
  s.move(c[0]);
  for (int i = 1; i < 4; ++i) s.line(c[i]);
  s.close();
  return s;
}

// Runs from the right edge below the top right corner, over the top, down the left side and back
// along the bottom. Each line ends where the next quarter starts, and closing supplies the right
// edge.
void rounded_rect_shape(Shape &s, Dc &dc, double l, double t, double r, double b, double rw, double rh) {
  // rw and rh are full corner widths and heights, so they are halved, then capped at half the box
  // to keep opposite corners from overlapping: a width of 50 in a box 30 wide gives a radius of
  // 15.
  double rx = std::min(rw / 2, (r - l) / 2), ry = std::min(rh / 2, (b - t) / 2);
  s.move(to_device(dc.st, r, t + ry));
  quarter(s, dc, r - rx, t + ry, rx, ry, 0);
  s.line(to_device(dc.st, l + rx, t));
  quarter(s, dc, l + rx, t + ry, rx, ry, 1);
  s.line(to_device(dc.st, l, b - ry));
  quarter(s, dc, l + rx, b - ry, rx, ry, 2);
  s.line(to_device(dc.st, r - rx, b));
  quarter(s, dc, r - rx, b - ry, rx, ry, 3);
  s.close();
}

// An arc stays open and unfilled; a chord joins its ends with a straight line; a pie joins them
// through the centre.
enum class ArcKind { arc, chord, pie };

BOOL arc_shape(HDC hdc, const char *name, ArcKind kind, int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, name, {l, t, r, b, x3, y3, x4, y4});
  // The curve runs through pixel centres and stops one short of the right and bottom: l = 0, r =
  // 11 gives centre 5 and radius 5, so x goes from 0 to 10.
  double cx = (l + r - 1) / 2.0, cy = (t + b - 1) / 2.0, rx = (r - l - 1) / 2.0, ry = (b - t - 1) / 2.0;
  // The radii are divisors in angle below, so a box one unit wide or high has to leave here; the
  // call still succeeds.
  if (rx <= 0 || ry <= 0) return TRUE;
  // Dividing by the radii gives the ellipse's parameter, not the plain angle, so the arc ends on
  // the ray through the given point. With radii 10 and 5, the offset (10, -5) gives 45 degrees and
  // the arc point (7.07, -3.54), on that ray. Negating y makes angles grow counter-clockwise.
  auto angle = [&](double x, double y) { return std::atan2(-(y - cy) / ry, (x - cx) / rx); };
  double a0 = angle(x3, y3), a1 = angle(x4, y4);
  // Keeps the sweep counter-clockwise: from 90 to 0 degrees becomes 90 to 360, a sweep of 270.
  // Equal angles give the whole ellipse.
  if (a1 <= a0) a1 += 2 * M_PI;
  // About one segment for two logical units of arc, and at least 8: a full circle of radius 50
  // gets 157.
  int n = std::max(8, (int)((a1 - a0) * std::max(rx, ry) / 2));
  Shape s;
  // Starting at the centre makes the first arc point a line, which is one radius; closing the
  // figure draws the other.
  if (kind == ArcKind::pie) s.move(dev(dc, cx, cy));
  for (int i = 0; i <= n; ++i) {
    double a = a0 + (a1 - a0) * i / n;
    DPoint p = to_device(dc.st, cx + rx * std::cos(a), cy - ry * std::sin(a));
    if (i == 0 && kind != ArcKind::pie)
      s.move(p);
    else
      s.line(p);
  }
  if (kind != ArcKind::arc) s.close();
  return draw(dc, s, s, kind != ArcKind::arc);
}

}  // namespace

}  // namespace qv::gdi

using namespace qv::gdi;

QVAPI BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "MoveToEx", {x, y});
  if (old) *old = dc.st.cur;
  dc.st.cur = POINT{x, y};
  if (dc.st.path_open) {
    // LineTo and the other calls that continue from the current position drop their own opening
    // move while a path is open, so without this one their lines would join the previous figure.
    DPoint p = to_device(dc.st, x, y);
    dc.st.path.push_back(PathPoint{p.x, p.y, PT_MOVETO});
  }
  return TRUE;
}

QVAPI BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "LineTo", {x, y});
  POINT p{x, y};
  // Built before the position changes, because polyline_shape reads the old one as the line's
  // start.
  Shape s = polyline_shape(dc, &p, 1, true, false);
  dc.st.cur = p;
  if (dc.st.path_open) {
    s.pts.erase(s.pts.begin());  // the path already holds the current point
    append_to_path(dc, s);
    return TRUE;
  }
  return draw(dc, s, s, false);
}

QVAPI BOOL WINAPI Polyline(HDC hdc, const POINT *apt, int n) {
  QV_GDI_DC(hdc, FALSE);
  if (!apt || n < 2) return FALSE;
  record(dc, "Polyline", {n});
  Shape s = polyline_shape(dc, apt, (size_t)n, false, false);
  return draw(dc, s, s, false);
}

QVAPI BOOL WINAPI PolylineTo(HDC hdc, const POINT *apt, DWORD n) {
  QV_GDI_DC(hdc, FALSE);
  // One point is enough here, since the current position supplies the start; Polyline needs two
  // and neither uses nor moves that position.
  if (!apt || n == 0) return FALSE;
  record(dc, "PolylineTo", {(long long)n});
  Shape s = polyline_shape(dc, apt, n, true, false);
  dc.st.cur = apt[n - 1];
  if (dc.st.path_open) {
    s.pts.erase(s.pts.begin());
    append_to_path(dc, s);
    return TRUE;
  }
  return draw(dc, s, s, false);
}

QVAPI BOOL WINAPI PolyPolyline(HDC hdc, const POINT *apt, const DWORD *counts, DWORD n) {
  QV_GDI_DC(hdc, FALSE);
  if (!apt || !counts) return FALSE;
  record(dc, "PolyPolyline", {(long long)n});
  Shape s;
  size_t at = 0;
  for (DWORD i = 0; i < n; ++i) {
    // Drawing waits until all the lines are collected, so a bad count fails the call with nothing
    // painted.
    if (counts[i] < 2) return FALSE;
    Shape one = polyline_shape(dc, apt + at, counts[i], false, false);
    // Each polyline begins with its own move, which keeps the joined list apart as separate
    // figures.
    s.pts.insert(s.pts.end(), one.pts.begin(), one.pts.end());
    // Counts of 3 and 2 make the second line start at apt[3].
    at += counts[i];
  }
  return draw(dc, s, s, false);
}

QVAPI BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int n) {
  QV_GDI_DC(hdc, FALSE);
  if (!apt || n < 2) return FALSE;
  record(dc, "Polygon", {n});
  Shape s = polyline_shape(dc, apt, (size_t)n, false, true);
  return draw(dc, s, s, true);
}

QVAPI BOOL WINAPI PolyPolygon(HDC hdc, const POINT *apt, const INT *counts, int n) {
  QV_GDI_DC(hdc, FALSE);
  if (!apt || !counts || n <= 0) return FALSE;
  record(dc, "PolyPolygon", {n});
  Shape s;
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    if (counts[i] < 2) return FALSE;
    Shape one = polyline_shape(dc, apt + at, (size_t)counts[i], false, true);
    s.pts.insert(s.pts.end(), one.pts.begin(), one.pts.end());
    at += (size_t)counts[i];
  }
  // The polygons are filled in one call, so that the fill mode can settle where they overlap.
  return draw(dc, s, s, true);
}

namespace {
BOOL bezier(HDC hdc, const POINT *apt, DWORD n, bool from_current) {
  QV_GDI_DC(hdc, FALSE);
  // PolyBezier takes a start point and three points a curve, so 4, 7, 10 and so on. PolyBezierTo
  // takes only the threes, because its first curve starts at the current position.
  if (!apt || (from_current ? n % 3 != 0 : (n < 4 || (n - 1) % 3 != 0))) return FALSE;
  record(dc, from_current ? "PolyBezierTo" : "PolyBezier", {(long long)n});
  Shape s;
  size_t i = 0;
  if (from_current) {
    s.move(to_device(dc.st, dc.st.cur.x, dc.st.cur.y));
  } else {
    s.move(to_device(dc.st, apt[0].x, apt[0].y));
    i = 1;
  }
  for (; i + 2 < n; i += 3) {
    s.bezier(to_device(dc.st, apt[i].x, apt[i].y), to_device(dc.st, apt[i + 1].x, apt[i + 1].y),
             to_device(dc.st, apt[i + 2].x, apt[i + 2].y));
  }
  // Only PolyBezierTo moves the current position, and only after the opening move above has been
  // taken from the old one.
  if (from_current) dc.st.cur = apt[n - 1];
  if (dc.st.path_open) {
    if (from_current) s.pts.erase(s.pts.begin());  // the path already holds the current point
    append_to_path(dc, s);
    return TRUE;
  }
  return draw(dc, s, s, false);
}
}  // namespace

QVAPI BOOL WINAPI PolyBezier(HDC hdc, const POINT *apt, DWORD n) { return bezier(hdc, apt, n, false); }
QVAPI BOOL WINAPI PolyBezierTo(HDC hdc, const POINT *apt, DWORD n) { return bezier(hdc, apt, n, true); }

QVAPI BOOL WINAPI Rectangle(HDC hdc, int l, int t, int r, int b) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "Rectangle", {l, t, r, b});
  bool pen_null = pen_is_null(dc);
  bool aligned = !dc.st.world.eM12 && !dc.st.world.eM21;
  DPoint c[4];
  rect_corners(dc, l, t, r, b, c, pen_null);
  Shape fill = polygon_of(c);
  Shape stroke = aligned ? outline_of(c, true) : polygon_of(c);
  // Handled here because draw would record the stroke outline, which is one pixel smaller; the
  // path gets the full corners.
  if (dc.st.path_open) {
    append_to_path(dc, polygon_of(c));
    return TRUE;
  }
  auto pen = dc.st.pen;
  if (aligned && !pen_null && pen_device_width(dc, *pen) <= 1) {
    // Inside a one-pixel frame only: the frame pixels are painted once.
    DPoint in[4] = {{c[0].x + 1, c[0].y + 1}, {c[1].x - 1, c[1].y + 1}, {c[2].x - 1, c[2].y - 1}, {c[3].x + 1, c[3].y - 1}};
    // Corners 10 to 30 put the frame on pixels 10 and 29, so the fill is cut to the span from 11
    // to 29.
    fill = polygon_of(in);
  }
  return draw(dc, fill, stroke, true);
}

QVAPI BOOL WINAPI Ellipse(HDC hdc, int l, int t, int r, int b) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "Ellipse", {l, t, r, b});
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Shape fill, stroke;
  // For a box from 0 to 10 the fill has centre 4.5 and radius 5, and the shift below brings it to
  // 0 to 10. The stroke has centre 4.5 and radius 4.5, running from 0 to 9.
  ellipse_shape(fill, dc, (l + r) / 2.0 - 0.5, (t + b) / 2.0 - 0.5, (r - l) / 2.0, (b - t) / 2.0);
  ellipse_shape(stroke, dc, (l + r - 1) / 2.0, (t + b - 1) / 2.0, (r - l - 1) / 2.0, (b - t - 1) / 2.0);
  // The fill is in pixel-edge coordinates: shift it so pixel centres sample it like the outline.
  for (auto &p : fill.pts) {
    p.x += 0.5;
    p.y += 0.5;
  }
  return draw(dc, fill, stroke, true);
}

QVAPI BOOL WINAPI RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "RoundRect", {l, t, r, b, w, h});
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Shape fill, stroke;
  rounded_rect_shape(fill, dc, l, t, r, b, w, h);
  // The box is one logical unit smaller at the right and bottom, so the pen's line falls inside
  // the filled area.
  rounded_rect_shape(stroke, dc, l, t, r - 1, b - 1, w, h);
  return draw(dc, fill, stroke, true);
}

QVAPI BOOL WINAPI Arc(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
  return arc_shape(hdc, "Arc", ArcKind::arc, l, t, r, b, x3, y3, x4, y4);
}
QVAPI BOOL WINAPI Chord(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
  return arc_shape(hdc, "Chord", ArcKind::chord, l, t, r, b, x3, y3, x4, y4);
}
QVAPI BOOL WINAPI Pie(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
  return arc_shape(hdc, "Pie", ArcKind::pie, l, t, r, b, x3, y3, x4, y4);
}

// ---- Paths ------------------------------------------------------------------------------------------------

QVAPI BOOL WINAPI BeginPath(HDC hdc) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "BeginPath", {});
  // The path is in one of three states: none, open while drawing calls record into it, or closed
  // once EndPath has finished it. Beginning again discards whatever was there.
  dc.st.path.clear();
  dc.st.path_open = true;
  dc.st.path_closed = false;
  return TRUE;
}

QVAPI BOOL WINAPI EndPath(HDC hdc) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, "EndPath", {});
  if (!dc.st.path_open) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  dc.st.path_open = false;
  // Only a closed path can be stroked, filled, flattened, read or made into a region.
  dc.st.path_closed = true;
  return TRUE;
}

QVAPI BOOL WINAPI AbortPath(HDC hdc) {
  QV_GDI_DC(hdc, FALSE);
  dc.st.path.clear();
  dc.st.path_open = dc.st.path_closed = false;
  return TRUE;
}

QVAPI BOOL WINAPI CloseFigure(HDC hdc) {
  QV_GDI_DC(hdc, FALSE);
  if (!dc.st.path_open || dc.st.path.empty()) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  // Just flags the last point; the current position does not move back to the figure's start.
  dc.st.path.back().type |= PT_CLOSEFIGURE;
  return TRUE;
}

namespace {
enum PathUse { kStroke = 1, kFill = 2 };
// Uses the path up: it is emptied afterwards, on a device even if the device call fails, so a
// second use needs a new BeginPath and EndPath.
BOOL use_path(HDC hdc, const char *name, int use) {
  QV_GDI_DC(hdc, FALSE);
  record(dc, name, {});
  if (!dc.st.path_closed) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (dc.device) {
    BOOL ok = device_path(dc, dc.st.path, use & kStroke, use & kFill);
    dc.st.path.clear();
    dc.st.path_closed = false;
    return ok;
  }
  auto figs = to_figures(dc.st.path);
  if (use & kFill) {
    // Filling needs closed figures, but closing the originals would make the stroke below draw
    // edges that the path does not have.
    auto closed = figs;
    for (auto &f : closed) f.closed = true;
    fill_figures(dc, closed, dc.st.fill_mode);
  }
  if (use & kStroke) stroke_figures(dc, figs);
  dc.st.path.clear();
  dc.st.path_closed = false;
  return TRUE;
}
}  // namespace

QVAPI BOOL WINAPI StrokePath(HDC hdc) { return use_path(hdc, "StrokePath", kStroke); }
QVAPI BOOL WINAPI FillPath(HDC hdc) { return use_path(hdc, "FillPath", kFill); }
QVAPI BOOL WINAPI StrokeAndFillPath(HDC hdc) { return use_path(hdc, "StrokeAndFillPath", kStroke | kFill); }

QVAPI BOOL WINAPI FlattenPath(HDC hdc) {
  QV_GDI_DC(hdc, FALSE);
  if (!dc.st.path_closed) return FALSE;
  std::vector<PathPoint> flat;
  for (const Figure &f : to_figures(dc.st.path)) {
    for (size_t i = 0; i < f.pts.size(); ++i)
      flat.push_back(PathPoint{f.pts[i].x, f.pts[i].y, (BYTE)(i == 0 ? PT_MOVETO : PT_LINETO)});
    if (f.closed && !flat.empty()) flat.back().type |= PT_CLOSEFIGURE;
  }
  // Only the points are replaced. The path stays closed and can still be stroked, filled or read.
  dc.st.path = flat;
  return TRUE;
}

QVAPI int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE types, int n) {
  QV_GDI_DC(hdc, -1);
  if (!dc.st.path_closed) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return -1;
  }
  int count = (int)dc.st.path.size();
  // Asking for the size comes before the pointer checks, so both arrays may be null here.
  if (n == 0) return count;
  if (n < count || !apt || !types) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Matrix inv;
  // Points are stored in device units and handed back in logical ones, by the mapping in force now
  // and not the one they were recorded under. A mapping without an inverse fails the call.
  if (!invert(device_matrix(dc.st), inv)) return -1;
  for (int i = 0; i < count; ++i) {
    const PathPoint &p = dc.st.path[(size_t)i];
    DPoint l = inv.apply(p.x, p.y);
    apt[i] = POINT{round_half_up(l.x), round_half_up(l.y)};
    types[i] = p.type;
  }
  return count;
}

QVAPI HRGN WINAPI PathToRegion(HDC hdc) {
  QV_GDI_DC(hdc, nullptr);
  if (!dc.st.path_closed) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return nullptr;
  }
  std::vector<std::vector<POINT>> polys;
  for (const Figure &f : to_figures(dc.st.path)) {
    std::vector<POINT> poly;
    // Regions are made of whole pixels, so the fractions that curves leave are rounded off here.
    for (const DPoint &p : f.pts) poly.push_back(POINT{round_half_up(p.x), round_half_up(p.y)});
    polys.push_back(poly);
  }
  auto r = std::make_shared<Region>();
  r->rects = polygon_rects(polys, dc.st.fill_mode);
  // The path is used up, as in use_path; the new region is the caller's to delete.
  dc.st.path.clear();
  dc.st.path_closed = false;
  return (HRGN)add_object(r);
}

QVAPI BOOL WINAPI SelectClipPath(HDC hdc, int mode) {
  HRGN rgn = PathToRegion(hdc);
  if (!rgn) return FALSE;
  int r = ExtSelectClipRgn(hdc, rgn, mode);
  // The region only carries the path to the clip and is deleted whether or not the selection
  // worked; the path is gone either way.
  DeleteObject(rgn);
  return r != ERROR;
}
