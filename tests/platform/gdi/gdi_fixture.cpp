/*
 * Gives the GDI tests a bitmap to draw into and read back byte by byte, and runs outside programs
 * for tools, fonts and decoded PNG pixels. Drawing through a canvas's DC lands in the section
 * memory that at() and fill() reach through row(). read_rgb() takes its converter from
 * convert_tool(), so callers check that one first.
 */
#include "gdi_fixture.h"

#include <cstdio>
#include <fstream>

#include "qvtest.h"

namespace gditest {

Canvas::Canvas(int w, int h, int b, bool bu, COLORREF c) : width(w), height(h), bpp(b), bottom_up(bu) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = bu ? h : -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = (WORD)b;
  bmi.bmiHeader.biCompression = BI_RGB;
  dc = CreateCompatibleDC(nullptr);
  void *p = nullptr;
  bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
  bits = (uint8_t *)p;
  // Rows are padded to 32 bits: 30 pixels at 24 bits are 720 bits, which takes 23 words or 92
  // bytes.
  stride = ((w * b + 31) / 32) * 4;
  old = SelectObject(dc, bitmap);
  if (b >= 24) fill(c);
}

Canvas::~Canvas() {
  // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

COLORREF Canvas::at(int x, int y) const {
  const uint8_t *p = row(y) + x * (bpp / 8);
  return RGB(p[2], p[1], p[0]);
}

void Canvas::fill(COLORREF c) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *p = row(y) + x * (bpp / 8);
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
}

std::string python() {
  for (const char *p : {"/usr/bin/python3", "python3"})
    if (qvtest::run(std::string(p) + " -c 'import fontTools' 2>/dev/null") == 0) return p;
  return {};
}

std::string convert_tool() {
  for (const char *p : {"/usr/bin/convert", "convert"})
    if (qvtest::run(std::string(p) + " -version >/dev/null 2>&1") == 0) return p;
  return {};
}

bool read_rgb(const std::filesystem::path &png, int &w, int &h, std::vector<uint8_t> &rgb) {
  std::filesystem::path ppm = png;
  ppm.replace_extension(".ppm");
  if (qvtest::run(convert_tool() + " " + quote(png.string()) + " -depth 8 " + quote("ppm:" + ppm.string())) != 0)
    return false;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> w >> h >> maxval;
  // Skips the single whitespace byte after maxval; left in, it would shift every sample by one.
  in.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  rgb.resize((size_t)w * h * 3);
  in.read((char *)rgb.data(), (std::streamsize)rgb.size());
  return (bool)in;
}

std::filesystem::path font_file(const char *family, const char *style) {
  std::string out;
  qvtest::run("fc-match -f '%{file}' " + quote(std::string(family) + ":style=" + style), &out);
  return out;
}

}  // namespace gditest
