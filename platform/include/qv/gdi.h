// The GDI area's own services: recording what was drawn on a DC, and writing a bitmap as PNG.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "win/gdi.h"

namespace qv::gdi {

// One drawing or state call made on a DC while recording was on: the Win32 name, its integer arguments in
// the order of the call (points flattened to x, y; colours as COLORREF values), and its text if any.
struct RecordedCall {
  std::string name;
  std::vector<long long> args;
  std::u16string text;
  // Blits from a DC: the resource id of the bitmap selected in the source DC when that bitmap came from
  // LoadBitmap or LoadImage, else 0; so a test can tell which picture landed where.
  uintptr_t source = 0;
};

// Starts (or stops) recording the calls made on the DC; starting clears what was recorded before.
QV_PLATFORM_API bool record_calls(HDC hdc, bool on);
QV_PLATFORM_API std::vector<RecordedCall> recorded_calls(HDC hdc);

// Writes the bitmap's pixels as an 8-bit RGB PNG. False when the handle is not a bitmap or the file cannot
// be written.
QV_PLATFORM_API bool write_png(HBITMAP bitmap, const std::filesystem::path &file);
// The bitmap selected in a memory DC (or the surface of a window/display DC) as PNG.
QV_PLATFORM_API bool write_png(HDC hdc, const std::filesystem::path &file);

}  // namespace qv::gdi
