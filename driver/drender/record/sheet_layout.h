// Where a recorded page lands on its sheet: the N-up and booklet cell grid, the order pages fill it, the scale
// that fits a page into its cell, and the page-coordinate operators that put it there. Pure arithmetic on
// device pixels; scales in millionths.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

namespace qv::render {

inline constexpr int kBookletRow = 6;

struct NupRow {
  int pages;
  int sheet_for_portrait, sheet_for_landscape;  // 1 portrait, 2 landscape
  int columns_landscape, rows_landscape, columns_portrait, rows_portrait;
};

// The table row of an N-up kind (0 for kinds outside the table); booklets take the booklet row.
const NupRow &GetNupRow(int kind, bool booklet);
int GetNupRowIndex(int kind, bool booklet);
// The sheet orientation of a document page of `orientation` on that row.
int SheetOrientationFor(int row, int orientation);
// Cell number of the page at `index` (0-based) on its sheet.
int CellOfPage(int row, int page_layout, bool landscape_sheet, int index);

// How far a page moves for its binding margin and its image shift, in pixels.
struct ShiftOffset {
  LONG x = 0, y = 0;
};

// The paper in pixels for one orientation: its size, printable size and top-left margins.
struct SheetExtent {
  LONG width = 0, height = 0, printable_width = 0, printable_height = 0, left = 0, top = 0;
};

struct CellGrid {
  int columns = 1, rows = 1;
  LONG cell_width = 0, cell_height = 0;
  LONG scale = 1000000;  // page to cell
  LONG scaled_width = 0, scaled_height = 0;
  LONG centre_x = 0, centre_y = 0;
  std::array<POINT, 16> origins{};
};

// `sheet` is the printed paper in the sheet's orientation, `page` the document page in its own orientation.
// A sheet or page without size gives scale 1.0 (nothing divides by zero).
CellGrid ComputeCellGrid(int row, int sheet_orientation, const SheetExtent &sheet, const SheetExtent &page);

// The page coordinates of one cell: origin, optional rotation, then scale.
struct CellPlacement {
  LONG origin_x = 0, origin_y = 0;
  int rotation = 0;  // 0, 90, -90 or 180; a rotation comes with its own origin
  LONG rotate_origin_x = 0, rotate_origin_y = 0;
  LONG scale = 1000000;
};
CellPlacement PlacePageInCell(const CellGrid &grid, int row, int page_layout, int sheet_orientation, int cell_counter,
                              bool turn_180);

// The zoom of a plain page: the fit of the page's printable area to the printed paper's, or nScale percent.
// Zero sizes or a zero percentage give 1.0.
LONG ComputeFitScale(const SheetExtent &out, const SheetExtent &page);
LONG ZoomScale(int percent);

// The fit of a page's printable area to the printed paper's, width and height apart (millionths).
void ComputeFitRatios(const SheetExtent &out, const SheetExtent &page, LONG *x, LONG *y);

// A page fitted whole onto a separate output paper and centred on it: the origin and the placed size.
struct PlacementValues {
  LONG x = 0, y = 0, width = 0, height = 0;
};
PlacementValues ComputePlacementValues(const SheetExtent &out, const SheetExtent &page);

// The percentage an N-up or booklet zoom is taken relative to: the output paper's printable size over the
// page's (0.1 mm), the smaller axis; 100 for zero sizes.
int ComputeZoomBase(LONG out_width, LONG out_height, LONG page_width, LONG page_height);
// `percent` of `zoom_base` as a page scale in millionths; zero values give 1.0.
LONG ZoomScale(int percent, int zoom_base);

// The extra reduction that makes room for a binding margin of `margin_mm` on the mapped binding `position`
// (millionths, 1.0 when the fitted page still fits beside it). Printable sizes in 0.1 mm; `fit` the page's
// fit to the output paper.
LONG ComputeBindingReduction(int position, int margin_mm, LONG fit, LONG page_width, LONG page_height,
                             LONG out_width, LONG out_height);
// Where a page reduced for its binding margin goes: centred in the output paper's printable area beside the
// margin, then moved past the margin on the bound edge. Sizes in pixels at x and y resolutions `rx`, `ry`.
struct BindingFrame {
  int position = 0;     // mapped binding position
  bool back_side = false;
  int margin_up = 0, margin_down = 0;  // millimetres, front and back
  LONG rx = 600, ry = 600;
  LONG fit = 1000000, reduction = 1000000;
  LONG out_width = 0, out_height = 0, page_width = 0, page_height = 0;  // printable, pixels
};
ShiftOffset ComputeCenteredBindingOffset(const BindingFrame &f);

// One poster tile in the enlarged page's own units: the shift offsets and the tile's width and height. The
// page is drawn `tiles` times its placement scale; `width` and `height` are the placed page's size in pixels.
// Fit mode divides by the fit ratios (each axis by its own), zoom mode by `percent` of `zoom_base`; a zero
// ratio, percentage or base gives no scaling.
struct PosterTile {
  LONG shift_x = 0, shift_y = 0, width = 0, height = 0;
};
PosterTile ComputePosterTile(int tiles, bool fit, LONG fit_x, LONG fit_y, int percent, int zoom_base, LONG shift_x,
                             LONG shift_y, LONG width, LONG height);
// Tiles a side of a poster kind (nNup 7, 8, 9 give 2, 3, 4), 1 for anything else.
int PosterTilesPerSide(int nup);

// Image shift in 0.1 mm: a positive x moves right, a positive y moves up.
ShiftOffset ComputeImageShiftOffset(int shift_x, int shift_y, LONG dpi);
// On a model with four binding edges the position as the page's orientation sees it; `flag` is the inverse
// of bLandscape270. Other models keep the position.
int MapBindingPosition(bool four_edges, int orientation, bool flag, int position);
// The binding margin of `margin_mm` millimetres on the mapped binding `position`: the page moves away from
// the bound edge on a front side and the other way on a back side.
ShiftOffset ComputeBindingOffset(int position, bool back_side, int margin_mm, LONG dpi);

// Booklet imposition of `count` (a multiple of 4) slots: for each sheet its front (left, right) and back
// (left, right) as indexes into the page list.
void ImposeBookletOrder(int count, int booklet_order, int *slots);

}  // namespace qv::render
