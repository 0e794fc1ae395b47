// PCL XL path, rectangle and clip writers, and the page clip every page starts with.
#pragma once

#include <cstdint>
#include <span>

#include "xl_state.h"

namespace qv::render {

struct XLPoint {
  int16_t x, y;
};
struct XLBox {
  int16_t left, top, right, bottom;
};

// NewPath, CloseSubPath and PaintPath: the operator alone.
void XLNewPath(XLWriterState &dev);
void XLCloseSubPath(XLWriterState &dev);
void XLPaintPath(XLWriterState &dev);
// Absolute points as sint16 pairs; one point is written as EndPoint.
void XLLinePath(XLWriterState &dev, std::span<const XLPoint> points);
void XLBezierPath(XLWriterState &dev, std::span<const XLPoint> points);
// Relative points: point type 0 or 1 sends the low byte of each coordinate, any other type sint16 pairs.
void XLLineRelPath(XLWriterState &dev, std::span<const XLPoint> points, uint8_t point_type);
void XLBezierRelPath(XLWriterState &dev, std::span<const XLPoint> points, uint8_t point_type);
void XLRectanglePath(XLWriterState &dev, const XLBox *box);
void XLRectangle(XLWriterState &dev, const XLBox *box);
void XLRectanglePathU16(XLWriterState &dev, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);

void XLSetClipIntersect(XLWriterState &dev);
void XLSetClipRectangle(XLWriterState &dev, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLSetClipToPage(XLWriterState &dev);
// The current path replaces the clip; the page clip is intersected again.
void XLSetClipReplace(XLWriterState &dev);
// The clip becomes the box (0, 0, width, height), intersected with the page clip.
void XLSetClipToBox(XLWriterState &dev, uint16_t width, uint16_t height);

// The page clip: written once a page, while the page clip done flag is clear.
void XLClipToPrintableArea(XLWriterState &dev);
void XLIntersectPageClip(XLWriterState &dev);
void GetSheetClipSize(const XLWriterState &dev, int32_t &width, int32_t &height);
void GetPageClipSize(const XLWriterState &dev, int32_t &width, int32_t &height);

// The smallest r with r * r >= a * a + b * b.
int64_t IntHypot(int64_t a, int64_t b);

}  // namespace qv::render
