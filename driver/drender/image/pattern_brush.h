// Bitmap pattern brushes: the realized record of a pattern surface, and its download as a PCL XL raster
// pattern with delta-row rows.
#pragma once

#include <windows.h>
#include <winddi.h>

#include "draw/draw_state.h"
#include "draw/pens_brushes.h"
#include "render_pdev.h"

namespace qv::render {

// Fills the engine's brush realization from the pattern surface; FALSE when memory runs out or a grey
// conversion fails.
BOOL RealizeBitmapPattern(RenderPDEV *pdev, BRUSHOBJ *brush, SURFOBJ *pattern, XLATEOBJ *xlate);
// Selects the pattern as the brush, defining it first when it is not the pattern in force; 0 when memory runs
// out.
int WriteBitmapPatternBrush(XLWriterState &dev, DrawState &ds, const RealizedBrush &rb, uint32_t paint_bits);

}  // namespace qv::render
