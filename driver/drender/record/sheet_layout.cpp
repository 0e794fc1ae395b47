// The tables are indexed by row; every division is guarded so a paper or cell without size never faults.
#include "record/sheet_layout.h"

#include <algorithm>
#include <cstdlib>

namespace qv::render {
namespace {

// Each row's pages equal columns times rows in both orientations, so every page gets a cell. Row 3
// puts six portrait pages on a landscape sheet, 3 across and 2 down. No row may exceed 16 pages,
// the size of CellGrid::origins.
constexpr std::array<NupRow, 7> kRows = {{
    {1, 1, 2, 1, 1, 1, 1},
    {2, 2, 1, 2, 1, 1, 2},
    {4, 1, 2, 2, 2, 2, 2},
    {6, 2, 1, 3, 2, 2, 3},
    {9, 1, 2, 3, 3, 3, 3},
    {16, 1, 2, 4, 4, 4, 4},
    {2, 2, 1, 2, 1, 1, 2},
}};

// Ratio a/b in millionths, 64-bit; 1.0 when b is not positive.
LONG Ratio(int64_t a, int64_t b) {
  if (b <= 0 || a < 0) return 1000000;
  // Rounds down, so a size scaled by the ratio cannot outgrow its target. The cap keeps a huge
  // ratio within a 32-bit LONG.
  return static_cast<LONG>(std::min<int64_t>(a * 1000000 / b, 0x7FFFFFFF));
}

LONG ScaleBy(LONG value, LONG millionths) { return static_cast<LONG>(int64_t{value} * millionths / 1000000); }

// Expects i to be 0 or 1. Layouts 1 and 3 swap the pair; other values keep it.
int OrderTwo(int layout, int i) { return (layout == 1 || layout == 3) ? 1 - i : i; }

// Columns-first orders (layout 5), mirrored rows (6), mirrored columns-first (7) for a c x r grid.
int GridOrder(int layout, int columns, int rows, int i) {
  // On a 3 x 2 grid, page 1 goes to cell 3 under layout 5, directly below cell 0, and to cell 5
  // under layout 7. Layout 6 puts page 0 in cell 2. Cells themselves are numbered row by row.
  switch (layout) {
    case 5: return (i % rows) * columns + i / rows;
    case 6: return (i / columns) * columns + (columns - 1 - i % columns);
    case 7: return (i % rows) * columns + (columns - 1 - i / rows);
    default: return i;
  }
}

}  // namespace

int GetNupRowIndex(int kind, bool booklet) {
  if (booklet) return kBookletRow;
  // The result stays within 0 to 6, so callers can index kRows with it. Kinds 7 to 9, the posters,
  // fall to row 0 and are laid out as single pages.
  return kind >= 0 && kind < kBookletRow ? kind : kind == kBookletRow ? kBookletRow : 0;
}

const NupRow &GetNupRow(int kind, bool booklet) { return kRows[static_cast<size_t>(GetNupRowIndex(kind, booklet))]; }

int SheetOrientationFor(int row, int orientation) {
  const NupRow &r = kRows[static_cast<size_t>(std::clamp(row, 0, kBookletRow))];
  return orientation == 2 ? r.sheet_for_landscape : r.sheet_for_portrait;
}

int CellOfPage(int row, int page_layout, bool landscape_sheet, int index) {
  row = std::clamp(row, 0, kBookletRow);
  const NupRow &r = kRows[static_cast<size_t>(row)];
  // The second modulo brings a negative index into range: on a 4-page row -1 becomes 3, and 5
  // becomes 1.
  index = ((index % r.pages) + r.pages) % r.pages;
  // Two-page rows must branch off before GridOrder, which leaves the order alone for layouts 1 and
  // 3.
  if (row == 1 || row == kBookletRow) return OrderTwo(page_layout, index);
  if (row == 0) return 0;
  int columns = landscape_sheet ? r.columns_landscape : r.columns_portrait;
  int rows = landscape_sheet ? r.rows_landscape : r.rows_portrait;
  return GridOrder(page_layout, columns, rows, index);
}

CellGrid ComputeCellGrid(int row, int sheet_orientation, const SheetExtent &sheet, const SheetExtent &page) {
  row = std::clamp(row, 0, kBookletRow);
  const NupRow &r = kRows[static_cast<size_t>(row)];
  bool landscape = sheet_orientation == 2;
  CellGrid g;
  g.columns = landscape ? r.columns_landscape : r.columns_portrait;
  g.rows = landscape ? r.rows_landscape : r.rows_portrait;
  // The right and bottom margins are not stored; they are what the printable size and the left or
  // top margin leave of the paper.
  LONG right = std::max<LONG>(0, sheet.width - sheet.printable_width - sheet.left);
  LONG bottom = std::max<LONG>(0, sheet.height - sheet.printable_height - sheet.top);
  // The larger margin is taken on both sides, so the grid is centred on the paper. With width
  // 4960, margins 80 and 120 and two columns, a cell is (4960 - 240) / 2 = 2360 wide.
  g.cell_width = std::max<LONG>(0, sheet.width - 2 * std::max(right, sheet.left)) / g.columns;
  g.cell_height = std::max<LONG>(0, sheet.height - 2 * std::max(bottom, sheet.top)) / g.rows;
  // The page's printable area is what was drawn: it is fitted whole into the cell.
  LONG pw = page.printable_width > 0 ? page.printable_width : page.width;
  LONG ph = page.printable_height > 0 ? page.printable_height : page.height;
  // Without a size on either side the scale keeps its default of 1.0. The smaller ratio wins so
  // that both axes fit, and it may exceed 1.0, enlarging a small page.
  if (pw > 0 && ph > 0 && g.cell_width > 0 && g.cell_height > 0)
    g.scale = std::min(Ratio(g.cell_width, pw), Ratio(g.cell_height, ph));
  g.scaled_width = ScaleBy(pw, g.scale);
  g.scaled_height = ScaleBy(ph, g.scale);
  g.centre_x = (g.cell_width - g.scaled_width) / 2;
  g.centre_y = (g.cell_height - g.scaled_height) / 2;
  LONG left = std::max(right, sheet.left), top = std::max(bottom, sheet.top);
  // All 16 entries are filled even for smaller grids; the modulo on rows wraps the surplus, so on
  // a 2 x 2 grid entry 4 repeats entry 0.
  for (int i = 0; i < 16; ++i) {
    g.origins[static_cast<size_t>(i)] = {left + g.cell_width * (i % g.columns),
                                         top + g.cell_height * ((i / g.columns) % g.rows)};
  }
  return g;
}

// The row and sheet orientation must be those the grid was computed with, or the cell number will
// not match the grid's origins.
CellPlacement PlacePageInCell(const CellGrid &grid, int row, int page_layout, int sheet_orientation, int cell_counter,
                              bool turn_180) {
  CellPlacement p;
  int cell = CellOfPage(row, page_layout, sheet_orientation == 2, cell_counter);
  const POINT &o = grid.origins[static_cast<size_t>(std::clamp(cell, 0, 15))];
  p.origin_x = o.x + grid.centre_x;
  p.origin_y = o.y + grid.centre_y;
  // A half turn about the page origin would draw up and left of the cell. Moving the origin to the
  // far corner of the scaled page brings it back over the same area; the corner is in scaled
  // pixels because the scale is applied after the rotation.
  if (turn_180) {
    p.rotation = 180;
    p.rotate_origin_x = grid.scaled_width;
    p.rotate_origin_y = grid.scaled_height;
  }
  p.scale = grid.scale;
  return p;
}

LONG ComputeFitScale(const SheetExtent &out, const SheetExtent &page) {
  if (out.printable_width <= 0 || out.printable_height <= 0 || page.printable_width <= 0 ||
      page.printable_height <= 0)
    return 1000000;
  return std::min(Ratio(out.printable_width, page.printable_width), Ratio(out.printable_height, page.printable_height));
}

void ComputeFitRatios(const SheetExtent &out, const SheetExtent &page, LONG *x, LONG *y) {
  // One missing size resets both axes to 1.0, so a page is not stretched on one axis alone.
  bool sized = out.printable_width > 0 && out.printable_height > 0 && page.printable_width > 0 &&
               page.printable_height > 0;
  *x = sized ? Ratio(out.printable_width, page.printable_width) : 1000000;
  *y = sized ? Ratio(out.printable_height, page.printable_height) : 1000000;
}

PlacementValues ComputePlacementValues(const SheetExtent &out, const SheetExtent &page) {
  LONG fit_x = 1000000, fit_y = 1000000;
  ComputeFitRatios(out, page, &fit_x, &fit_y);
  // Dropping to ten-thousandths rounds the scale down: 707106 becomes 7071.
  int64_t s = std::min(fit_x, fit_y) / 100;  // ten-thousandths
  PlacementValues v;
  v.width = static_cast<LONG>(int64_t{page.printable_width} * s / 10000);
  v.height = static_cast<LONG>(int64_t{page.printable_height} * s / 10000);
  LONG right = std::max<LONG>(0, page.width - page.printable_width - page.left);
  LONG bottom = std::max<LONG>(0, page.height - page.printable_height - page.top);
  // The page ends up centred on the full paper size, not the printable one: with 5000 of paper,
  // 4000 placed and a scaled margin of 100, the result is 100 + 800 / 2 = 500.
  auto place = [&](LONG margin, LONG out_size, LONG placed) {
    int64_t m = int64_t{margin} * s / 10000;
    return static_cast<LONG>(m + (out_size - 2 * m - placed) / 2);
  };
  v.x = place(std::max(right, page.left), out.width, v.width);
  v.y = place(std::max(bottom, page.top), out.height, v.height);
  return v;
}

int ComputeZoomBase(LONG out_width, LONG out_height, LONG page_width, LONG page_height) {
  if (out_width <= 0 || out_height <= 0 || page_width <= 0 || page_height <= 0) return 100;
  // Works in tenths of a percent, then rounds to the nearest whole: 2100 over 2970 gives 707, then
  // 71.
  auto percent = [](int64_t out, int64_t page) { return (out * 1000 / page + 5) / 10; };
  int64_t base = std::min(percent(out_width, page_width), percent(out_height, page_height));
  // A base that rounds to 0 becomes 100, since callers divide by it.
  return base > 0 && base <= 100000 ? static_cast<int>(base) : 100;
}

LONG ZoomScale(int percent, int zoom_base) {
  if (percent <= 0 || zoom_base <= 0) return 1000000;
  // The first division drops to a whole percent before scaling up: 50 of base 71 gives 70, so
  // 700000. ComputePosterTile truncates the same way, and the two must stay in step.
  return static_cast<LONG>(std::min<int64_t>(int64_t{percent} * 100 / zoom_base * 10000, 0x7FFFFFFF));
}

namespace {

// The axis a mapped binding position's margin takes room from: 0 across (x), 1 along (y), -1 none.
int BindingAxis(int position) {
  // ComputeBindingOffset and ComputeCenteredBindingOffset group the positions by the same axes, so
  // a new position has to be added in all three.
  switch (position) {
    case 0: case 1: case 4: case 5: case 15: case 16: return 0;
    case 2: case 3: case 6: case 7: case 17: return 1;
    default: return -1;
  }
}

}  // namespace

LONG ComputeBindingReduction(int position, int margin_mm, LONG fit, LONG page_width, LONG page_height,
                             LONG out_width, LONG out_height) {
  int axis = BindingAxis(position);
  // Millimetres become 0.1 mm, the unit of the page and paper sizes. The unbound axis gets no
  // margin but is still checked for overflow.
  int64_t mx = axis == 0 ? int64_t{margin_mm} * 10 : 0, my = axis == 1 ? int64_t{margin_mm} * 10 : 0;
  auto factor = [&](int64_t page, int64_t out, int64_t margin) -> int64_t {
    int64_t a = (page * fit + 500000) / 1000000;
    // A page that already fits beside the margin is not reduced. Otherwise a 2000 page on 2000
    // paper with a 10 mm margin gets 1900 / 2000, or 950000.
    if (a <= 0 || a < out - margin) return 1000000;
    // A margin wider than the paper leaves no room, and the reduction becomes 0.
    int64_t room = std::max<int64_t>(out - margin, 0);
    return (room * 1000000 + a / 2) / a;
  };
  int64_t r = std::min(factor(page_width, out_width, mx), factor(page_height, out_height, my));
  return static_cast<LONG>(std::clamp<int64_t>(r, 0, 1000000));
}

ShiftOffset ComputeCenteredBindingOffset(const BindingFrame &f) {
  int axis = BindingAxis(f.position);
  int margin = f.back_side ? f.margin_down : f.margin_up;
  int64_t mx = axis == 0 ? int64_t{margin} * 10 : 0, my = axis == 1 ? int64_t{margin} * 10 : 0;
  auto centre = [&](int64_t out, int64_t m, int64_t dpi, int64_t page) {
    // The binding reduction is applied before the fit, each rounded to the nearest pixel; merging
    // the two steps could shift the result by a pixel.
    int64_t reduced = (int64_t{f.reduction} * page + 500000) / 1000000;
    int64_t placed = (int64_t{f.fit} * reduced + 500000) / 1000000;
    return static_cast<LONG>((out - (m * dpi + 127) / 254 - placed) / 2);
  };
  ShiftOffset o{centre(f.out_width, mx, f.rx, f.page_width), centre(f.out_height, my, f.ry, f.page_height)};
  // This rounds up while the centring above rounds to nearest: 10 mm at 600 dpi is 237 here and
  // 236 there.
  auto pixels = [](int64_t dpi, int mm) { return static_cast<LONG>((dpi * mm * 10 + 253) / 254); };
  int p = f.position;
  // Centring has already set the margin's room aside. Only a margin at the left or top pushes the
  // page along; one at the right or bottom just stays empty. The back side swaps the edges.
  if (!f.back_side) {
    if (p == 0 || p == 4 || p == 15) o.x += pixels(f.rx, f.margin_up);
    if (p == 2 || p == 6 || p == 17) o.y += pixels(f.ry, f.margin_up);
  } else {
    if (p == 1 || p == 5 || p == 16) o.x += pixels(f.rx, f.margin_down);
    if (p == 3 || p == 7) o.y += pixels(f.ry, f.margin_down);
  }
  return o;
}

PosterTile ComputePosterTile(int tiles, bool fit, LONG fit_x, LONG fit_y, int percent, int zoom_base, LONG shift_x,
                             LONG shift_y, LONG width, LONG height) {
  tiles = std::max(1, tiles);
  // Each axis divides by tiles x its scale, in ten-thousandths.
  auto by = [](LONG v, int64_t divisor) {
    return static_cast<LONG>(int64_t{v} * 10000 / std::max<int64_t>(divisor, 1));
  };
  int64_t dx = 0, dy = 0;
  if (fit) {
    // With 2 tiles and a fit of 500000 the divisor is 2 x 5000 = 10000, so sizes stay as they are;
    // at a fit of 1000000 they halve.
    dx = int64_t{tiles} * (fit_x > 0 ? fit_x / 100 : 10000);
    dy = int64_t{tiles} * (fit_y > 0 ? fit_y / 100 : 10000);
  } else {
    // The floor of 1 percent below keeps a tiny zoom from giving a zero divisor. A zoom of 70 with
    // 2 tiles divides by 14000, turning 7000 into 5000.
    int64_t z = percent > 0 && zoom_base > 0 ? int64_t{percent} * 100 / zoom_base : 100;
    dx = dy = int64_t{tiles} * std::max<int64_t>(z, 1) * 100;
  }
  return {by(shift_x, dx), by(shift_y, dy), by(width, dx), by(height, dy)};
}

int PosterTilesPerSide(int nup) { return nup >= 7 && nup <= 9 ? nup - 5 : 1; }

ShiftOffset ComputeImageShiftOffset(int shift_x, int shift_y, LONG dpi) {
  // Rounding the absolute value up and adding the sign later makes opposite shifts equally long: 1
  // and -1 at 600 dpi give 3 and -3 pixels.
  auto pixels = [dpi](int v) { return static_cast<LONG>((int64_t{dpi} * std::abs(v) + 253) / 254); };
  ShiftOffset o;
  o.x = shift_x < 0 ? -pixels(shift_x) : pixels(shift_x);
  // The sign is reversed because y grows down the page.
  o.y = shift_y >= 0 ? -pixels(shift_y) : pixels(shift_y);
  return o;
}

int MapBindingPosition(bool four_edges, int orientation, bool flag, int position) {
  if (!four_edges) return position;
  struct Pair {
    int from, to;
  };
  static constexpr Pair kPortraitFlag[] = {{2, 0}, {3, 1}, {4, 7}, {5, 6}};
  static constexpr Pair kLandscapeFlag[] = {{0, 2}, {1, 3}, {6, 5}, {7, 4}};
  static constexpr Pair kPortrait[] = {{2, 1}, {3, 0}, {4, 6}, {5, 7}};
  static constexpr Pair kLandscape[] = {{0, 3}, {1, 2}, {6, 4}, {7, 5}};
  const Pair *table = orientation == 1 ? (flag ? kPortraitFlag : kPortrait) : (flag ? kLandscapeFlag : kLandscape);
  // The bound of 4 is the length of each table. Positions a table does not list, such as 15 to 17,
  // pass through unchanged.
  for (int i = 0; i < 4; ++i)
    if (table[i].from == position) return table[i].to;
  return position;
}

ShiftOffset ComputeBindingOffset(int position, bool back_side, int margin_mm, LONG dpi) {
  LONG d = static_cast<LONG>((int64_t{dpi} * margin_mm * 10 + 253) / 254);
  // Negating after the rounding keeps front and back shifts the same length.
  if (back_side) d = -d;
  ShiftOffset o;
  switch (position) {
    case 0: case 4: case 15: o.x = d; break;
    case 1: case 5: case 16: o.x = -d; break;
    case 2: case 6: case 17: o.y = d; break;
    case 3: case 7: o.y = -d; break;
    default: break;
  }
  return o;
}

LONG ZoomScale(int percent) { return percent > 0 ? static_cast<LONG>(int64_t{percent} * 10000) : 1000000; }

void ImposeBookletOrder(int count, int booklet_order, int *slots) {
  for (int s = 0; s < count / 4; ++s) {
    // Each sheet takes two pages from either end of the list. For 8 slots the default order gives
    // 7, 0, 1, 6 and then 5, 2, 3, 4; orders 2 and 4 give 0, 7, 6, 1 and then 2, 5, 4, 3. The
    // caller's array must hold count entries.
    int first = 2 * s, second = 2 * s + 1, last = count - 1 - 2 * s, before_last = count - 2 - 2 * s;
    int *out = slots + 4 * s;
    if (booklet_order == 2 || booklet_order == 4) {
      out[0] = first, out[1] = last, out[2] = before_last, out[3] = second;
    } else {
      out[0] = last, out[1] = first, out[2] = second, out[3] = before_last;
    }
  }
}

}  // namespace qv::render
