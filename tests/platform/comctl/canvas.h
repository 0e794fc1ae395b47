// A memory DC over a 32-bit bitmap, for reading back what a control or an image list drew.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#ifndef PRF_CLIENT
#define PRF_CLIENT 0x00000004L
#endif

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  Canvas(int w, int h, COLORREF fill) : bitmap(CreateBitmap(w, h, 1, 32, nullptr)), old(SelectObject(dc, bitmap)) {
    RECT r{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
  // What a window shows, painted into this canvas.
  void print(HWND window) { SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT); }
};

// A 32-bit bitmap from rows of COLORREFs.
inline HBITMAP colour_bitmap(int w, int h, const std::vector<COLORREF> &px) {
  std::vector<uint32_t> bgra(px.size());
  for (size_t i = 0; i < px.size(); ++i)
    bgra[i] = (uint32_t(GetRValue(px[i])) << 16) | (uint32_t(GetGValue(px[i])) << 8) | GetBValue(px[i]);
  return CreateBitmap(w, h, 1, 32, bgra.data());
}
