// Watermark text drawn as glyph outlines into the job, for the page-end insert.
#pragma once

#include <string>

#include "ps_plugin.h"

namespace qv::ps {

// A point in device pixels, wide enough for the turned products.
struct Pt {
  long x, y;
};

// (x, y) turned about the centre by whole degrees (any value, taken modulo 360), on the integer tables.
Pt RotatePoint(Pt p, Pt centre, long degrees);
// The watermark's paths for a printable area of `width` x `height` pixels; false when nothing can be drawn
// (no such face, no font, no metrics, a failing glyph). `dc` is a screen DC used for metrics and outlines.
bool TextOutlines(HDC dc, const WatermarkRecord &w, int reso_h, int reso_v, int width, int height, std::string &ps);
// The same written through the driver's writer; TRUE when something was drawn.
BOOL DrawTextAsOutlines(PDEVOBJ obj, IPrintOemDriverPS *writer, HDC dc, const OEMDEV &block, int width, int height);

}  // namespace qv::ps
