// The page transform of a PCL XL session (SetPageOrigin, SetPageRotation, SetPageScale), shared by the
// figure and image readers so both place what they find in the same page pixels.
#pragma once

#include <string>

#include "pclxl_decode.h"
#include "pclxl_figures.h"

namespace qv::pclxl {

// x' = a x + c y + e, y' = b x + d y + f
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The user-space change `m` applied before this one.
  Matrix then(const Matrix &m) const {
    return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d, a * m.e + c * m.f + e,
            b * m.e + d * m.f + f};
  }
  // The turn of the user's x axis on the page, in whole degrees (0, 90, 180, 270 for the page rotations).
  int degrees() const;
  // The page box of a user-space rectangle.
  Box box_of(const Box &user) const;
};

// Applies a page transform operator (SetPageDefaultCTM, SetPageOrigin, SetPageRotation, SetPageScale) to `m`:
// true when `op` is one (false with `error` set when its attribute is missing or malformed); other operators
// leave `m` alone and give false with `error` empty.
bool apply_page_transform(const Operation &op, Matrix &m, std::string &error);

}  // namespace qv::pclxl
