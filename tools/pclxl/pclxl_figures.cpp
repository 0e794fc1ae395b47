// Painted figures: a small PCL XL path interpreter over the decoded operators.
#include "pclxl_figures.h"

#include "pclxl_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace qv::pclxl {
namespace {

// The base type matches Operation::op, so these values serve directly as case labels in step(). An
// operator not listed here falls to its default case and changes nothing.
enum : uint8_t {
  kSetDefaultGS = 0x57, kPopGS = 0x60, kPushGS = 0x61, kSetClipReplace = 0x62, kSetBrushSource = 0x63,
  kSetClipIntersect = 0x67, kSetColorSpace = 0x6A, kSetCursor = 0x6B, kSetCursorRel = 0x6C,
  kSetPageDefaultCTM = 0x74, kSetPageOrigin = 0x75, kSetPageRotation = 0x76, kSetPageScale = 0x77,
  kSetPenSource = 0x79, kSetPenWidth = 0x7A, kSetROP = 0x7B, kSetPathToClip = 0x80, kCloseSubPath = 0x84,
  kNewPath = 0x85, kPaintPath = 0x86, kArcPath = 0x91, kBezierPath = 0x93, kBezierRelPath = 0x95, kChord = 0x96,
  kChordPath = 0x97, kEllipse = 0x98, kEllipsePath = 0x99, kLinePath = 0x9B, kLineRelPath = 0x9D, kPie = 0x9E,
  kPiePath = 0x9F, kRectangle = 0xA0, kRectanglePath = 0xA1, kRoundRectangle = 0xA2, kRoundRectanglePath = 0xA3,
  kBeginPage = 0x43, kEndPage = 0x44,
};
enum : uint16_t {
  kColorSpace = 3, kNullBrush = 4, kNullPen = 5, kPaletteData = 6, kPatternSelectID = 8, kGrayLevel = 9,
  kRGBColor = 11, kROP3 = 44, kBoundingBox = 66,
  kEndPoint = 69, kPenWidth = 75, kPoint = 76, kNumberOfPoints = 77, kPointType = 80, kControlPoint1 = 81,
  kControlPoint2 = 82,
};

// This is what PushGS copies and PopGS brings back. The path and the current point live in
// Interpreter instead, so a pop leaves them alone. Keep ctm as the first member: SetDefaultGS
// builds its fresh state with GraphicsState{gs_.ctm}, which fills members in order.
struct GraphicsState {
  Matrix ctm;
  Source pen, brush;
  double pen_width = 1;
  uint8_t rop = 252;
  bool gray_space = true;
  std::vector<uint8_t> palette;
};

// Real values count from 0 to 1 and are scaled, so 0.5 becomes 127.5 and rounds to 128. Integer
// values are taken as they are. The clamp comes before the narrowing cast, so 300 gives 255
// instead of wrapping to 44.
uint8_t to_level(const Value &v, size_t i) {
  double n = v.number(i);
  if (v.tag == Tag::Real32 || v.tag == Tag::Real32Array) n *= 255.0;
  return static_cast<uint8_t>(std::clamp(std::lround(n), 0L, 255L));
}

Point corner_rotated(const Matrix &m, double x, double y) { return m.apply({x, y}); }

// Walks the operators once, in stream order. Path operators append to path_ and shape_boxes_,
// state operators change gs_, and paint() turns both into a Figure. Geometry is stored in page
// pixels as soon as it arrives, while cursor_ stays in user space. A later page transform
// therefore moves what is drawn next but not the points already in the path.
class Interpreter {
 public:
  // Stops at the first operator that step() refuses and drops the figures found so far, so a
  // result has either an error or figures, never both. The result is moved out of out_, so an
  // Interpreter serves for one run.
  FigureResult run(const Job &job) {
    for (const auto &op : job.operations) {
      if (!step(op)) {
        char where[24];
        std::snprintf(where, sizeof where, "offset 0x%zx: ", op.offset);
        out_.error = where + std::string(op.name()) + ": " + error_;
        out_.figures.clear();
        return std::move(out_);
      }
    }
    return std::move(out_);
  }

 private:
  bool fail(std::string msg) {
    error_ = std::move(msg);
    return false;
  }

  // The first attribute found decides, in the order null, pattern, grey, RGB. With none of them
  // the default Source stands, which is grey level 0. Palette indexes are resolved here, so a
  // later SetColorSpace does not change a pen or brush already set.
  static Source source_of(const Operation &op, const GraphicsState &gs, uint16_t null_id) {
    Source s;
    if (op.find(null_id)) {
      s.kind = Source::Kind::None;
    } else if (const Attribute *p = op.find(kPatternSelectID)) {
      s.kind = Source::Kind::Pattern;
      s.pattern = static_cast<int>(p->value.number());
    } else if (const Attribute *g = op.find(kGrayLevel)) {
      uint8_t level = to_level(g->value, 0);
      size_t entry = gs.gray_space ? 1 : 3;
      // Only a ubyte value can be an index, and its whole entry must lie inside the palette. Index
      // 2 in an RGB palette needs (2 + 1) * 3 = 9 bytes. Otherwise the value is used below as a
      // plain grey level.
      if (!gs.palette.empty() && g->value.tag == Tag::UByte && (level + 1u) * entry <= gs.palette.size()) {
        // with a palette the value is an index into it
        const uint8_t *e = gs.palette.data() + level * entry;
        if (entry == 1) {
          s.kind = Source::Kind::Gray;
          s.gray = e[0];
          s.rgb[0] = s.rgb[1] = s.rgb[2] = e[0];
        } else {
          s.kind = Source::Kind::Rgb;
          std::copy(e, e + 3, s.rgb);
        }
        return s;
      }
      s.kind = Source::Kind::Gray;
      s.gray = level;
      s.rgb[0] = s.rgb[1] = s.rgb[2] = level;
    } else if (const Attribute *c = op.find(kRGBColor)) {
      s.kind = Source::Kind::Rgb;
      for (size_t i = 0; i < 3; ++i) s.rgb[i] = to_level(c->value, i);
    }
    return s;
  }

  bool need_point(const Operation &op, uint16_t id, Point &out) {
    const Attribute *a = op.find(id);
    // Exactly two numbers are required, because Value::number() would quietly give 0 for a missing
    // one.
    if (!a || a->value.numbers.size() != 2) return fail("no " + attribute_name(id) + " point");
    out = {a->value.number(0), a->value.number(1)};
    return true;
  }

  bool need_box(const Operation &op, Box &out) {
    const Attribute *a = op.find(kBoundingBox);
    if (!a || a->value.numbers.size() != 4) return fail("no BoundingBox");
    out = {a->value.number(0), a->value.number(1), a->value.number(2), a->value.number(3)};
    return true;
  }

  // The points of a path operator: embedded data of NumberOfPoints points of PointType, or the attributes.
  bool path_points(const Operation &op, bool bezier, std::vector<Point> &pts) {
    const Attribute *n = op.find(kNumberOfPoints);
    if (!n) {
      Point p;
      if (bezier) {
        // The order matters: add_path() copies these points in sequence into Segment::p, which
        // holds control 1, control 2, end.
        for (uint16_t id : {kControlPoint1, kControlPoint2, kEndPoint}) {
          if (!need_point(op, id, p)) return false;
          pts.push_back(p);
        }
      } else {
        if (!need_point(op, kEndPoint, p)) return false;
        pts.push_back(p);
      }
      return true;
    }
    const Attribute *t = op.find(kPointType);
    if (!t) return fail("NumberOfPoints without PointType");
    auto type = static_cast<int>(t->value.number());
    if (type < 0 || type > 3) return fail("PointType " + std::to_string(type) + " is not a point type");
    auto count = static_cast<size_t>(n->value.number());
    size_t esize = type < 2 ? 1 : 2;
    if (!op.data) return fail("no embedded point data");
    // The size must match exactly, which keeps the element reads below within the data. Three
    // points of type 3 need 3 * 2 * 2 = 12 bytes.
    if (op.data->size() != count * 2 * esize)
      return fail(std::to_string(count) + " points need " + std::to_string(count * 2 * esize) +
                  " bytes of data, not " + std::to_string(op.data->size()));
    if (bezier && count % 3 != 0) return fail(std::to_string(count) + " points are no run of Bézier curves");
    const uint8_t *d = op.data->data();
    // Element i is one coordinate, so point k takes elements 2k and 2k + 1. Two-byte elements are
    // little-endian: the bytes FF FF read as 65535 for type 2 and as -1 for type 3.
    auto element = [&](size_t i) -> double {
      switch (type) {
        case 0: return d[i];
        case 1: return static_cast<int8_t>(d[i]);
        case 2: return static_cast<uint16_t>(d[2 * i] | d[2 * i + 1] << 8);
        default: return static_cast<int16_t>(d[2 * i] | d[2 * i + 1] << 8);
      }
    };
    for (size_t i = 0; i < count; ++i) pts.push_back({element(2 * i), element(2 * i + 1)});
    return true;
  }

  // Starts a new sub-path. Its start is stored transformed, but the cursor keeps the untransformed
  // point, because relative operators add to it in user units.
  void move_to(Point p) {
    path_.push_back(SubPath{gs_.ctm.apply(p), {}, false});
    cursor_ = p;
    have_cursor_ = true;
  }

  bool add_path(const Operation &op, bool bezier, bool relative) {
    std::vector<Point> pts;
    if (!path_points(op, bezier, pts)) return false;
    if (!have_cursor_) return fail("no current point");
    // After a paint the path is empty, and after a close its last sub-path is finished. In both
    // cases the new segments open a sub-path at the current point.
    if (path_.empty() || path_.back().closed) path_.push_back(SubPath{gs_.ctm.apply(cursor_), {}, false});
    SubPath &sp = path_.back();
    Point base = cursor_;
    size_t step = bezier ? 3 : 1;
    // path_points() has ensured that a Bézier run is a multiple of three points, so pts[i + k]
    // stays in range.
    for (size_t i = 0; i < pts.size(); i += step) {
      Segment s;
      s.kind = bezier ? Segment::Kind::Bezier : Segment::Kind::Line;
      for (size_t k = 0; k < step; ++k) {
        Point p = pts[i + k];
        // relative points: each from the one before it (a curve's three from the curve's start)
        if (relative) p = {base.x + p.x, base.y + p.y};
        s.p[k] = gs_.ctm.apply(p);
        if (k == step - 1) cursor_ = p;
      }
      // The base moves only after a whole segment. From (100,100), the relative curve points
      // (10,0), (20,10), (30,30) give (110,100), (120,110), (130,130), and the next curve counts
      // from (130,130).
      if (relative) base = cursor_;
      sp.segments.push_back(s);
    }
    return true;
  }

  // Stores the start corner and three lines; the closed flag stands for the fourth side. Each
  // corner is transformed by itself, so a rotated page keeps the true corners. The cursor ends at
  // the left top corner, and a following line opens a new sub-path there.
  void add_box(const Box &b) {
    const Matrix &m = gs_.ctm;
    SubPath sp{corner_rotated(m, b.left, b.top), {}, true};
    for (Point p : {Point{b.right, b.top}, Point{b.right, b.bottom}, Point{b.left, b.bottom}})
      sp.segments.push_back(Segment{Segment::Kind::Line, {m.apply(p), {}, {}}});
    path_.push_back(std::move(sp));
    cursor_ = {b.left, b.top};
    have_cursor_ = true;
  }

  // Ellipse-based shapes keep only their box, as four corners.
  void add_shape_box(const Box &b) {
    shape_boxes_.push_back(gs_.ctm.box_of(b));
  }

  // Records one figure from the gathered geometry and empties it, so a second PaintPath without
  // new geometry adds nothing. A figure with neither pen nor brush is still recorded, with stroked
  // and filled both false. The cursor survives, and a later line can go on from it.
  void paint(const Operation &op) {
    if (path_.empty() && shape_boxes_.empty()) return;
    Figure f;
    f.page = page_;
    f.op = op.op;
    f.offset = op.offset;
    // From here on path_ is moved from, so the bounds below must be taken from f.subpaths.
    f.subpaths = std::move(path_);
    f.pen = gs_.pen;
    f.brush = gs_.brush;
    f.stroked = gs_.pen.paints();
    f.filled = gs_.brush.paints();
    // The root of the determinant is the mean scale of the two axes. With scales 2 and 8 it is
    // sqrt(16) = 4, so a width of 3 becomes 12.
    f.pen_width = gs_.pen_width * std::sqrt(std::abs(gs_.ctm.a * gs_.ctm.d - gs_.ctm.b * gs_.ctm.c));
    f.rop = gs_.rop;
    f.box = bounds(f.subpaths, shape_boxes_);
    out_.figures.push_back(std::move(f));
    clear_path();
  }

  void clear_path() {
    path_.clear();
    shape_boxes_.clear();
  }

  // The box starts inside out, so that the first point replaces all four sides. The caller must
  // pass at least one path or box, which the early return in paint() ensures.
  static Box bounds(const std::vector<SubPath> &paths, const std::vector<Box> &boxes) {
    Box b{1e300, 1e300, -1e300, -1e300};
    auto add = [&](Point p) {
      b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
    };
    for (const auto &sp : paths) {
      add(sp.start);
      Point from = sp.start;
      for (const auto &s : sp.segments) {
        if (s.kind == Segment::Kind::Line) {
          add(s.p[0]);
          from = s.p[0];
          continue;
        }
        // the curve itself, not its control polygon
        constexpr int kSteps = 256;
        for (int i = 1; i <= kSteps; ++i) {
          double t = static_cast<double>(i) / kSteps, u = 1 - t;
          double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
          add({w0 * from.x + w1 * s.p[0].x + w2 * s.p[1].x + w3 * s.p[2].x,
               w0 * from.y + w1 * s.p[0].y + w2 * s.p[1].y + w3 * s.p[2].y});
        }
        from = s.p[2];
      }
    }
    for (const auto &x : boxes) {
      add({x.left, x.top});
      add({x.right, x.bottom});
    }
    return b;
  }

  // Applies one operator. A false return comes with the reason in error_, which run() puts into
  // its message.
  bool step(const Operation &op) {
    switch (op.op) {
      case kBeginPage:
        ++page_;
        // Nothing carries over from the page before: not the transform, the saved states, an
        // unpainted path or the current point.
        gs_ = GraphicsState{};
        stack_.clear();
        clear_path();
        have_cursor_ = false;
        return true;
      case kEndPage: clear_path(); return true;
      case kSetDefaultGS: gs_ = GraphicsState{gs_.ctm}; return true;
      case kPushGS: stack_.push_back(gs_); return true;
      case kPopGS:
        if (stack_.empty()) return fail("PopGS without PushGS");
        gs_ = stack_.back();
        stack_.pop_back();
        return true;
      case kSetColorSpace:
        // Without a ColorSpace attribute the space stays as it was, but the palette is replaced
        // each time and is empty when the operator brings none.
        if (const Attribute *a = op.find(kColorSpace)) gs_.gray_space = a->value.number() == 1;
        gs_.palette.clear();
        if (const Attribute *p = op.find(kPaletteData)) gs_.palette = p->value.bytes;
        return true;
      case kSetPenSource: gs_.pen = source_of(op, gs_, kNullPen); return true;
      case kSetBrushSource: gs_.brush = source_of(op, gs_, kNullBrush); return true;
      case kSetPenWidth:
        if (const Attribute *a = op.find(kPenWidth)) gs_.pen_width = a->value.number();
        return true;
      case kSetROP:
        if (const Attribute *a = op.find(kROP3)) gs_.rop = static_cast<uint8_t>(a->value.number());
        return true;
      case kSetPageDefaultCTM:
      case kSetPageOrigin:
      case kSetPageRotation:
      case kSetPageScale:
        // The transform is changed inside gs_, so PopGS also undoes page transforms made since the
        // matching PushGS.
        if (!apply_page_transform(op, gs_.ctm, error_)) return false;
        return true;
      case kSetCursor: {
        Point p;
        if (!need_point(op, kPoint, p)) return false;
        move_to(p);
        return true;
      }
      case kSetCursorRel: {
        Point p;
        if (!need_point(op, kPoint, p)) return false;
        if (!have_cursor_) return fail("no current point");
        move_to({cursor_.x + p.x, cursor_.y + p.y});
        return true;
      }
      case kNewPath:
        clear_path();
        have_cursor_ = false;
        return true;
      case kCloseSubPath:
        if (!path_.empty() && !path_.back().closed) {
          path_.back().closed = true;
          // the current point returns to the sub-path's start (kept in user space for relative forms)
          cursor_ = subpath_start_user();
        }
        return true;
      case kLinePath: return add_path(op, false, false);
      case kLineRelPath: return add_path(op, false, true);
      case kBezierPath: return add_path(op, true, false);
      case kBezierRelPath: return add_path(op, true, true);
      case kRectangle:
      case kRectanglePath: {
        Box b;
        if (!need_box(op, b)) return false;
        // The painting form discards a path under construction and paints only its own box; the
        // Path form adds to that path.
        if (op.op == kRectangle) clear_path();
        add_box(b);
        if (op.op == kRectangle) paint(op);
        return true;
      }
      case kEllipse:
      case kEllipsePath:
      case kRoundRectangle:
      case kRoundRectanglePath:
      case kChord:
      case kChordPath:
      case kPie:
      case kPiePath:
      case kArcPath: {
        Box b;
        if (!need_box(op, b)) return false;
        // The other operators of this group, ArcPath among them, only add their box to what a
        // later PaintPath takes.
        bool paints = op.op == kEllipse || op.op == kRoundRectangle || op.op == kChord || op.op == kPie;
        if (paints) clear_path();
        add_shape_box(b);
        if (paints) paint(op);
        return true;
      }
      case kPaintPath: paint(op); return true;
      case kSetClipReplace:
      case kSetClipIntersect:
      // The clip region itself is not kept: the operator uses up the path, and figures report
      // their full geometry.
      case kSetPathToClip: clear_path(); return true;
      default: return true;
    }
  }

  // The open sub-path's start in user space: the inverse of the page transform applied to its start.
  Point subpath_start_user() const {
    const Matrix &m = gs_.ctm;
    double det = m.a * m.d - m.b * m.c;
    // A transform without an inverse leaves the current point where it was.
    if (det == 0) return cursor_;
    Point p = path_.back().start;
    double x = p.x - m.e, y = p.y - m.f;
    // With scale 2 and offset (10,20), a start stored as (30,60) gives x = 20, y = 40 and det = 4,
    // hence (2 * 20 / 4, 2 * 40 / 4) = (10,20).
    return {(m.d * x - m.c * y) / det, (-m.b * x + m.a * y) / det};
  }

  FigureResult out_;
  std::string error_;
  GraphicsState gs_;
  std::vector<GraphicsState> stack_;
  // Holds page pixels, unlike cursor_, which is in user space.
  std::vector<SubPath> path_;
  std::vector<Box> shape_boxes_;
  Point cursor_;
  // Tells a real current point from the default (0,0). NewPath and BeginPage clear it, and path
  // lines or relative moves are then refused until a point is set.
  bool have_cursor_ = false;
  int page_ = 0;
};

// Keeps six significant digits and drops trailing zeros: 12.50 prints as 12.5.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::string Source::describe() const {
  switch (kind) {
    case Kind::None: return "none";
    case Kind::Gray: return "grey " + std::to_string(gray);
    case Kind::Rgb:
      return "rgb(" + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]) + ")";
    case Kind::Pattern: return "pattern " + std::to_string(pattern);
  }
  return "?";
}

std::vector<Point> Figure::points() const {
  std::vector<Point> out;
  for (const auto &sp : subpaths) {
    out.push_back(sp.start);
    for (const auto &s : sp.segments) {
      // A line uses only p[0]; its other two points are unset defaults and must not reach the
      // list.
      size_t n = s.kind == Segment::Kind::Bezier ? 3 : 1;
      out.insert(out.end(), s.p, s.p + n);
    }
  }
  return out;
}

std::string Figure::describe() const {
  std::string out = "page " + std::to_string(page) + " " + std::string(operator_name(op)) + " box (" +
                    num(box.left) + "," + num(box.top) + ")-(" + num(box.right) + "," + num(box.bottom) + ")";
  if (stroked) out += " pen " + pen.describe() + " width " + num(pen_width);
  if (filled) out += " brush " + brush.describe();
  return out;
}

// A fresh Interpreter for each call keeps one job's state out of the next.
FigureResult painted_figures(const Job &job) { return Interpreter().run(job); }

}  // namespace qv::pclxl
