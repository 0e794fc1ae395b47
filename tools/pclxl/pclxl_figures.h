// The painted figures of a decoded job: every path the stream paints (PaintPath, and the painting forms
// Rectangle, Ellipse, RoundRectangle, Chord and Pie), with its points in page pixels, its bounding box, and
// the pen and brush in force when it was painted. Tests compare figures of two producers with it.
// Page pixels are the session's units after the page transforms (SetPageOrigin, SetPageRotation,
// SetPageScale), in the page's own orientation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pclxl_decode.h"

namespace qv::pclxl {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point &) const = default;
};

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  bool operator==(const Box &) const = default;
};

// A pen or brush source: none (NullPen/NullBrush), a grey level, an RGB colour or a raster pattern.
struct Source {
  enum class Kind { None, Gray, Rgb, Pattern };
  Kind kind = Kind::Gray;
  uint8_t gray = 0;             // 0 black .. 255 white
  uint8_t rgb[3] = {0, 0, 0};  // for Rgb; for Gray the grey in all three
  int pattern = 0;              // PatternSelectID for Pattern
  bool operator==(const Source &) const = default;
  bool paints() const { return kind != Kind::None; }
  std::string describe() const;
};

struct Segment {
  enum class Kind { Line, Bezier };
  Kind kind = Kind::Line;
  Point p[3];  // Line: the end in p[0]; Bezier: control 1, control 2, end
};

struct SubPath {
  Point start;
  std::vector<Segment> segments;
  bool closed = false;
};

struct Figure {
  int page = 0;        // 1 for the first BeginPage of the stream
  uint8_t op = 0;      // the painting operator
  size_t offset = 0;   // of the painting operator
  std::vector<SubPath> subpaths;  // empty for the box shapes (Ellipse, RoundRectangle, Chord, Pie)
  Box box;             // of the geometry, without the pen's width; Béziers by their curve
  bool stroked = false;
  bool filled = false;
  double pen_width = 1;  // in page pixels
  Source pen, brush;
  uint8_t rop = 252;     // ROP3 in force

  // Every point as written, in order: each sub-path's start, then its segments' points.
  std::vector<Point> points() const;
  std::string describe() const;
};

struct FigureResult {
  std::vector<Figure> figures;
  std::string error;  // a path operator whose points do not make sense (no data, a short array)
  explicit operator bool() const { return error.empty(); }
};

// Walks the operators of a decoded job, keeping the page transform, the graphics state (with PushGS/PopGS)
// and the current path, and collects one figure per paint.
FigureResult painted_figures(const Job &job);

}  // namespace qv::pclxl
