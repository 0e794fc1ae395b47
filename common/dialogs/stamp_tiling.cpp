// Stamp tiling over a page area: the grid of rotated text boxes the watermark drawing steps through.
#include <array>
#include <cmath>
#include <cstdlib>

#include "dialog_functions.h"

namespace {

// Covers an area with a grid of cells sized for a rotated text box and reports each cell's origin
// to an optional callback. The text is only checked for character widths here, not drawn. A
// failing check ends the walk at once, although origins reported before it stand. This limit of
// 1,048,576 cells refuses a grid too fine to step through before any cell is visited.
constexpr long long kMostCells = 1 << 20;

struct Trig {
  std::array<double, 360> sine{}, cosine{};
  Trig() {
    // Entry i is the angle i - 180 degrees.
    for (int i = 0; i < 360; ++i) {
      double radians = (i - 180) * 3.14159265358979323846 / 180.0;
      sine[i] = std::sin(radians);
      cosine[i] = std::cos(radians);
    }
  }
};

const Trig &Tables() {
  // Built on the first call and only read afterwards; C++ makes this initialisation thread-safe.
  static const Trig tables;
  return tables;
}

// (angle + 180) mod 360 in 0..359 for every angle, negative ones included.
int TableIndex(int angle) { return static_cast<int>(((static_cast<long long>(angle) + 180) % 360 + 360) % 360); }

}  // namespace

BOOL DrawLabelText(HDC dc, int, int, SIZE, LPCWSTR text) {
  if (!dc || !text) return FALSE;
  for (const WCHAR *c = text; *c; ++c) {
    ABC widths{};
    if (!GetCharABCWidthsW(dc, *c, *c, &widths)) return FALSE;
  }
  return TRUE;
}

BOOL DrawRotatedLabel(HDC dc, int xResolution, int yResolution, SIZE textSize, LPCWSTR text, int angle,
                      int xOffsetPercent, int yOffsetPercent, int areaWidth, int areaHeight,
                      void (*tile)(void *context, StampTile origin), void *context) {
  int index = TableIndex(angle);
  // Absolute values give the bounding box for any quadrant: a 200 x 50 text at 90 degrees needs a
  // box of 50 x 200.
  double s = std::fabs(Tables().sine[index]), c = std::fabs(Tables().cosine[index]);
  long long boxWidth = std::llround(textSize.cx * c + textSize.cy * s);
  long long boxHeight = std::llround(textSize.cx * s + textSize.cy * c);
  long long cellWidth = boxWidth + 2 * std::llround(0.167 * xResolution);
  long long cellHeight = boxHeight + 2 * std::llround(0.167 * yResolution);
  // A cell without size would never leave its row.
  if (cellWidth <= 0 || cellHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return FALSE;
  // The grid must begin at or before the edge. With cells 120 wide, an offset of 25 per cent gives
  // 30, which moves back to -90, so a partial cell fills the gap.
  long long startX = cellWidth * (xOffsetPercent % 100) / 100, startY = cellHeight * (yOffsetPercent % 100) / 100;
  if (startX > 0) startX -= cellWidth;
  if (startY > 0) startY -= cellHeight;
  // Rounded up to count the cut cell at the far edge: from -90 to 1000 in steps of 120 makes 10
  // columns.
  long long columns = (areaWidth - startX + cellWidth - 1) / cellWidth;
  long long rows = (areaHeight - startY + cellHeight - 1) / cellHeight;
  if (columns * rows > kMostCells) return FALSE;
  for (long long y = startY; y < areaHeight; y += cellHeight) {
    for (long long x = startX; x < areaWidth; x += cellWidth) {
      StampTile origin{static_cast<int>(x + (cellWidth - textSize.cx) / 2), static_cast<int>(y + (cellHeight - textSize.cy) / 2)};
      if (!DrawLabelText(dc, origin.x, origin.y, textSize, text)) return FALSE;
      if (tile) tile(context, origin);
    }
  }
  return TRUE;
}
