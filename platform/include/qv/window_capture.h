// A window as a person would see it: the window and its visible children painted afresh and put together
// into one bitmap, frame and caption included. Used by tests and by the tool that pictures the driver's sheets.
#pragma once

#include <filesystem>

#include "win/gdi.h"
#include "win/user.h"

namespace qv::user {

// A new 32-bit bitmap the size of the window's rectangle (the caller deletes it): the frame, then the client
// area as the window's WM_PAINT draws it, then each visible child the same way, clipped to its parent's client
// area. Owned popups are not part of it. NULL when `window` is not a window.
QV_PLATFORM_API HBITMAP capture_window(HWND window);
// capture_window written as a PNG; false when the window is not there or the file cannot be written.
QV_PLATFORM_API bool write_window_png(HWND window, const std::filesystem::path &file);

}  // namespace qv::user
