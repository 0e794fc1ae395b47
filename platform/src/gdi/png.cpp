// Any bitmap as an 8-bit RGB PNG, so a person can look at what was painted.
#include <png.h>

#include <cstdio>
#include <memory>

#include "gdi/gdi_impl.h"

namespace qv::gdi {
namespace {

// Reads a surface row by row, turns raw values into RGB through color_of and hands each row to
// libpng. Both write_png overloads resolve their handle first, then hold the lock while
// write_surface reads the pixels. They return false when the handle, the file or libpng fails.
struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

bool write_surface(const Surface &s, const std::filesystem::path &file) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(file.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row((size_t)s.width * 3);
  // libpng reports a fatal error by jumping back here, which is why the calls below check no
  // results.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, (png_uint_32)s.width, (png_uint_32)s.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint32_t> raw((size_t)s.width);
  COLORREF c = 0;
  uint32_t last = 0;
  for (int y = 0; y < s.height; ++y) {
    s.read_span(0, y, s.width, raw.data());
    for (int x = 0; x < s.width; ++x) {
      // Neighbours mostly share a value: convert each run once.
      if (x == 0 || raw[(size_t)x] != last) c = s.color_of(last = raw[(size_t)x]);
      row[(size_t)x * 3] = GetRValue(c);
      row[(size_t)x * 3 + 1] = GetGValue(c);
      row[(size_t)x * 3 + 2] = GetBValue(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(HBITMAP bitmap, const std::filesystem::path &file) {
  auto b = find<Bitmap>(bitmap, Kind::bitmap);
  if (!b) return false;
  std::lock_guard g(lock());
  return write_surface(b->surf, file);
}

bool write_png(HDC hdc, const std::filesystem::path &file) {
  auto dc = find_dc(hdc);
  if (!dc) return false;
  std::lock_guard g(lock());
  Surface *s = target(*dc);
  // A DC may have no surface to draw on; that counts as failure and no file is opened.
  return s && write_surface(*s, file);
}

}  // namespace qv::gdi
