// Pixels of engine bitmaps: reading and writing one pixel in any of the bitmap formats, and the rectangles
// a CLIPOBJ lets through.
#pragma once

#include <vector>

#include "winddi.h"

namespace qv::ddi {

ULONG format_bits(ULONG format);  // 0 for formats without pixels
ULONG read_pixel(const SURFOBJ &so, LONG x, LONG y);
void write_pixel(const SURFOBJ &so, LONG x, LONG y, ULONG value);
// Whether the engine can draw on the surface itself: a bitmap with its pixels in memory.
bool engine_drawable(const SURFOBJ *so);
// The parts of `area` the clip leaves visible, within the surface.
std::vector<RECTL> visible_parts(const SURFOBJ &so, CLIPOBJ *pco, RECTL area);

}  // namespace qv::ddi
