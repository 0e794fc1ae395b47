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

// ---- Surfaces the driver manages ------------------------------------------------------------------------
// The engine cannot touch their pixels, so it draws the way Windows does for them: shapes and glyphs become
// a mask whose rectangles clip a pattern fill the driver does itself (DrvBitBlt); images it composes in a
// bitmap of the device's format and hands to the driver's DrvCopyBits.
bool device_managed(const SURFOBJ *so);
// The set pixels of a 1-bit bitmap placed at `at`, as rectangles.
std::vector<RECTL> mask_rects(const SURFOBJ &mask, POINTL at);
// Fills rectangles of the device through the clip with the brush: the driver's DrvBitBlt when it hooks it.
bool fill_rects_on_device(SURFOBJ *dev, CLIPOBJ *pco, const std::vector<RECTL> &rects, BRUSHOBJ *pbo, POINTL *org,
                          ROP4 rop4);
// Fills the set pixels of the 1-bit `mask`, placed at `at`, through the clip with the brush.
bool fill_mask_on_device(SURFOBJ *dev, CLIPOBJ *pco, const SURFOBJ &mask, POINTL at, BRUSHOBJ *pbo, POINTL *org,
                         ROP4 rop4);
// Renders `box` of the device into a bitmap of its format (`render` gets the bitmap, box at its origin) and
// copies the result to the device through the clip.
template <class Render>
bool copy_through_bitmap(SURFOBJ *dev, CLIPOBJ *pco, RECTL box, Render render);
// The ROP3 a binary raster operation (MIX foreground byte) stands for.
BYTE rop3_of_mix(MIX mix);

// A temporary engine bitmap, locked while it lives.
class TempBitmap {
 public:
  TempBitmap(LONG width, LONG height, ULONG format);
  // Over pixels the caller keeps: rows of `stride` bytes, the first one the top row when `top_down`.
  TempBitmap(LONG width, LONG height, ULONG format, LONG stride, bool top_down, void *bits);
  ~TempBitmap();
  TempBitmap(const TempBitmap &) = delete;
  TempBitmap &operator=(const TempBitmap &) = delete;
  SURFOBJ *get() const { return so_; }

 private:
  HBITMAP hb_ = nullptr;
  SURFOBJ *so_ = nullptr;
};

bool copy_bitmap_to_device(SURFOBJ *dev, CLIPOBJ *pco, RECTL box, SURFOBJ *bitmap);

template <class Render>
bool copy_through_bitmap(SURFOBJ *dev, CLIPOBJ *pco, RECTL box, Render render) {
  if (box.right <= box.left || box.bottom <= box.top) return true;
  TempBitmap temp(box.right - box.left, box.bottom - box.top, dev->iBitmapFormat);
  if (!temp.get() || !render(temp.get())) return false;
  return copy_bitmap_to_device(dev, pco, box, temp.get());
}

}  // namespace qv::ddi
