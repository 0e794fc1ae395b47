// Packed DIBs (header, colour table or masks, bits) as the system gets them from resources and files: the
// header checks must refuse what they cannot draw, and what they accept must draw without reading or
// writing out of bounds. Like any caller, the fuzzer hands over only DIBs whose bits are all there.
#include <cstdint>
#include <cstring>
#include <vector>

#include "windows.h"

namespace {

size_t table_bytes(const BITMAPINFOHEADER &h) {
  if (h.biBitCount <= 8) {
    size_t max = (size_t)1 << h.biBitCount;
    return (h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max) * sizeof(RGBQUAD);
  }
  // Masks after a plain header, then any colour table the header announces.
  return (h.biCompression == BI_BITFIELDS && h.biSize < 52 ? 3 * sizeof(DWORD) : 0) + (size_t)h.biClrUsed * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < sizeof(BITMAPINFOHEADER)) return 0;
  // An aligned copy.
  std::vector<uint8_t> buf(size + 16);
  std::memcpy(buf.data(), data, size);
  auto *bmi = (BITMAPINFO *)buf.data();
  BITMAPINFOHEADER &h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 124 || h.biBitCount > 32) return 0;
  long w = h.biWidth, ht = h.biHeight < 0 ? -(long)h.biHeight : h.biHeight;
  if (w <= 0 || ht <= 0 || w > 512 || ht > 512) return 0;
  size_t stride = (((size_t)w * h.biBitCount + 31) / 32) * 4;
  size_t bits_at = h.biSize + table_bytes(h);
  if (bits_at + stride * (size_t)ht > size) return 0;
  const uint8_t *bits = buf.data() + bits_at;

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO canvas{};
  canvas.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, 64, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void *cbits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &canvas, DIB_RGB_COLORS, &cbits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  SetStretchBltMode(dc, (data[0] & 1) ? HALFTONE : COLORONCOLOR);
  StretchDIBits(dc, -3, -3, 70, 40, 0, 0, (int)w, (int)ht, bits, bmi, DIB_RGB_COLORS, SRCCOPY);
  SetDIBitsToDevice(dc, 5, 5, (DWORD)w, (DWORD)ht, 0, 0, 0, (UINT)ht, bits, bmi, DIB_RGB_COLORS);
  void *sbits = nullptr;
  HBITMAP section = CreateDIBSection(dc, bmi, DIB_RGB_COLORS, &sbits, nullptr, 0);
  if (section) {
    SetDIBits(dc, section, 0, (UINT)ht, bits, bmi, DIB_RGB_COLORS);
    std::vector<uint8_t> out(64 * 4 * (size_t)ht + 64);
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[256];
    } info{};
    info.h = {sizeof(BITMAPINFOHEADER), (LONG)std::min(w, 64L), (LONG)ht, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(dc, section, 0, (UINT)ht, out.data(), (BITMAPINFO *)&info, DIB_RGB_COLORS);
    DeleteObject(section);
  }
  HBRUSH brush = CreateDIBPatternBrushPt(buf.data(), DIB_RGB_COLORS);
  if (brush) {
    RECT r{0, 0, 64, 64};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}
