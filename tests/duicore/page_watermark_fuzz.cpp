// Random watermark records through the page watermark: unterminated texts, any style, frame, angle, position
// and colour, and resolutions of either sign must draw within the page's DC or fail cleanly, never loop or read
// past a field. Size and resolution are bounded so that one run stays short; the face is one of a few.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "oemdev_block.h"
#include "print_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static HDC dc = [] {
    HDC memory = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 160, -120, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    SelectObject(memory, CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    return memory;
  }();
  OEMDEV block = GetOEMDevTemplate();
  WatermarkRecord &w = block.WmkInfo;
  std::memcpy(&w, data, std::min(size, sizeof w));
  size_t at = sizeof w;
  auto next = [&](int fallback) -> int {
    if (at + 2 > size) return fallback;
    int16_t v;
    std::memcpy(&v, data + at, 2);
    at += 2;
    return v;
  };
  static const char16_t *const kFaces[] = {u"DejaVu Sans", u"DejaVu Serif", u"Liberation Sans", u"No Such Face"};
  const int face = next(0) & 3;
  std::memset(w.szFontName, 0, sizeof w.szFontName);
  std::memcpy(w.szFontName, kFaces[face], std::char_traits<char16_t>::length(kFaces[face]) * 2);
  w.wSize = static_cast<WORD>(w.wSize % 120);
  block.nResoH = static_cast<SHORT>(next(150) % 1200);
  block.nResoV = static_cast<SHORT>(next(150) % 1200);
  block.nColorMode = static_cast<BYTE>(next(0));
  const int width = std::clamp(next(160), -10, 320), height = std::clamp(next(120), -10, 240);
  DrawPageWatermark(dc, nullptr, &block, width, height);
  return 0;
}
