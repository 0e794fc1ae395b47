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

// Icons made by CreateIconIndirect are GDI objects: the window system's DestroyIcon and GetIconInfo hand such
// handles to these (false when the handle is not one). icon_info gives the caller new copies of the bitmaps.
QV_PLATFORM_API bool destroy_icon(HICON icon);
QV_PLATFORM_API bool icon_info(HICON icon, struct tagICONINFO *info);
QV_PLATFORM_API bool is_gdi_icon(HICON icon);

// Icons loaded from resources belong to the window system. DrawIconEx asks this source for such an icon's
// RT_ICON image (a BITMAPINFOHEADER of twice the height, the colour table, the XOR image, then the 1-bit AND
// mask), and draws it; without a source, or for an unknown handle, DrawIconEx fails.
using IconImageSource = bool (*)(HICON icon, const void **image, size_t *size);
QV_PLATFORM_API void set_icon_image_source(IconImageSource source);

}  // namespace qv::gdi
