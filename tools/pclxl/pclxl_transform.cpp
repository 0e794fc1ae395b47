/*
 * Builds the user-to-page matrix one operator at a time and maps boxes through it. Origin,
 * rotation and scale each become a small matrix joined on by Matrix::then, so the newest change
 * acts on user coordinates first and the order of operators matters. The caller keeps the matrix
 * between calls.
 */
#include "pclxl_transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::pclxl {
namespace {

enum : uint8_t { TfSetPageDefaultCTM = 0x74, TfSetPageOrigin = 0x75, TfSetPageRotation = 0x76, TfSetPageScale = 0x77 };
enum : uint16_t { TfPageAngle = 41, TfPageOrigin = 42, TfPageScale = 43 };

}  // namespace

int Matrix::degrees() const {
  double deg = std::atan2(b, a) * 180.0 / std::numbers::pi;
  int whole = static_cast<int>(std::lround(deg));
  // atan2 gives -180 to 180; adding 360 between the two remainders brings that to 0..359, so -90
  // becomes 270.
  return (whole % 360 + 360) % 360;
}

Box Matrix::box_of(const Box &u) const {
  // Starts inside out so that the first corner sets every side.
  Box t{1e300, 1e300, -1e300, -1e300};
  for (Point p : {Point{u.left, u.top}, Point{u.right, u.top}, Point{u.right, u.bottom}, Point{u.left, u.bottom}}) {
    Point q = apply(p);
    t = {std::min(t.left, q.x), std::min(t.top, q.y), std::max(t.right, q.x), std::max(t.bottom, q.y)};
  }
  return t;
}

bool apply_page_transform(const Operation &op, Matrix &m, std::string &error) {
  error.clear();
  auto point = [&](uint16_t id, Point &out) {
    const Attribute *a = op.find(id);
    if (!a || a->value.numbers.size() != 2) {
      error = "no " + attribute_name(id) + " point";
      return false;
    }
    out = {a->value.number(0), a->value.number(1)};
    return true;
  };
  Point p;
  switch (op.op) {
    case TfSetPageDefaultCTM: m = Matrix{}; return true;
    case TfSetPageOrigin:
      if (!point(TfPageOrigin, p)) return false;
      m = m.then(Matrix{1, 0, 0, 1, p.x, p.y});
      return true;
    case TfSetPageRotation: {
      const Attribute *a = op.find(TfPageAngle);
      if (!a) {
        error = "no PageAngle";
        return false;
      }
      double r = a->value.number() * std::numbers::pi / 180.0;
      double c = std::cos(r), s = std::sin(r);
      m = m.then(Matrix{c, s, -s, c, 0, 0});
      return true;
    }
    case TfSetPageScale:
      if (!point(TfPageScale, p)) return false;
      // After an origin of (100, 200), a scale of (2, 2) sends user (10, 10) to (120, 220).
      m = m.then(Matrix{p.x, 0, 0, p.y, 0, 0});
      return true;
    default: return false;
  }
}

}  // namespace qv::pclxl
