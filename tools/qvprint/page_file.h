// The page-description file the print command reads (docs/print-format.md): pages with paper and
// orientation, and on them text, lines, rectangles, polygons, Béziers and PNG images. The whole file is read
// and checked before anything prints, so a bad file stops the command with its line number and no job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "png_image.h"
#include "result.h"

namespace qvprint {

// Lengths are millimetres from the page's top-left corner; font sizes are points.
struct PointMm {
  double x = 0, y = 0;
};

// A colour as 0x00BBGGRR (a COLORREF), or none.
using Colour = std::optional<uint32_t>;

struct Font {
  std::u16string face = u"DejaVu Sans";
  double size_pt = 12;
  bool bold = false, italic = false;
  bool device = false;  // the printer's own face of that name rather than a TrueType one
  double angle_deg = 0;  // the baseline turned counter-clockwise
  int char_set = 1;      // the character set asked for: DEFAULT_CHARSET unless the file names one
};

struct Pen {
  Colour colour = 0x000000;
  double width_mm = 0.25;
};

struct Style {
  Font font;
  Pen pen;
  Colour text_colour = 0x000000;
  Colour fill;  // none
};

struct Text {
  PointMm at;  // the start of the baseline
  std::u16string text;
};
struct Polyline {
  std::vector<PointMm> points;
};
struct Rect {
  PointMm at;
  double width = 0, height = 0;
};
struct Polygon {
  std::vector<PointMm> points;
};
struct Bezier {
  std::vector<PointMm> points;  // a start point and three for each segment
};
struct Picture {
  Rect place;
  Image image;
};

// Each element carries the style in force on its line.
struct Element {
  std::variant<Text, Polyline, Rect, Polygon, Bezier, Picture> shape;
  Style style;
};

enum class Orientation { portrait, landscape };

struct Page {
  std::optional<short> paper;  // DMPAPER_*; none: the document's paper
  std::optional<Orientation> orientation;
  std::vector<Element> elements;
};

struct Document {
  std::vector<Page> pages;
};

// The paper names the file and the command line know, and their DMPAPER_* codes.
std::optional<short> paper_code(std::string_view name);
std::optional<std::string_view> paper_name(short code);

// `base` is the folder image paths are taken from when they are relative. Errors read "line N: ...".
Result<Document> parse_page_file(std::string_view text, const std::filesystem::path &base);
Result<Document> read_page_file(const std::filesystem::path &file);

}  // namespace qvprint
