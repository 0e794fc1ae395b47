// Calls for the other platform areas (windows, resources) that build on GDI.
#pragma once

#include "win/gdi.h"

namespace qv::gdi {

// A DC that draws into the given bitmap, the way a window's DC draws into the window's pixels: MM_TEXT,
// 96 dpi, the stock objects selected, the whole bitmap visible. The DC does not own the bitmap; the bitmap
// stays alive while the DC exists. DeleteDC (or ReleaseDC's implementation calling it) frees the DC.
// Returns NULL when `bitmap` is not a bitmap.
QV_PLATFORM_API HDC create_surface_dc(HBITMAP bitmap);
// A 32-bit top-down DIB section of the given size, for a window's surface; *bits receives its pixels.
QV_PLATFORM_API HBITMAP create_surface_bitmap(int width, int height, void **bits);

}  // namespace qv::gdi
