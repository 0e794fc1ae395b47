// Helpers for the GDI tests: RAII handles, 24-bit DIB sections to draw into, and the outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell_quote.h"
#include "windows.h"

namespace gditest {

// The colours the tests draw with and look for.
inline constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0),
                          kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

struct Gdi {
  HGDIOBJ h = nullptr;
  Gdi() = default;
  explicit Gdi(HGDIOBJ o) : h(o) {}
  Gdi(const Gdi &) = delete;
  Gdi &operator=(const Gdi &) = delete;
  ~Gdi() {
    if (h) DeleteObject(h);
  }
  template <class T>
  operator T() const {
    return (T)h;
  }
};

// A memory DC with a DIB section selected; pixels are read straight from the section's bits.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t *bits = nullptr;
  int width = 0, height = 0, bpp = 24, stride = 0;
  bool bottom_up = true;
  Canvas(int w, int h, int bpp = 24, bool bottom_up = true, COLORREF fill = RGB(255, 255, 255));
  ~Canvas();
  uint8_t *row(int y) const { return bits + (size_t)(bottom_up ? height - 1 - y : y) * stride; }
  COLORREF at(int x, int y) const;  // 24/32-bit canvases
  void fill(COLORREF c);
};

// The Python interpreter that has fontTools; empty when none has.
std::string python();
// ImageMagick's convert; empty when it is not installed.
std::string convert_tool();
using qvtest::quote;
// Reads a PNG through ImageMagick as 8-bit RGB.
bool read_rgb(const std::filesystem::path &png, int &w, int &h, std::vector<uint8_t> &rgb);
std::filesystem::path font_file(const char *family, const char *style = "Regular");

}  // namespace gditest
