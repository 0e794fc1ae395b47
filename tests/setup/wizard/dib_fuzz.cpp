// Any bytes as a banner bitmap (a "BM" file) and as a licence or readme text: the bitmap is either refused or
// drawn within its bits; the text loads without reading past its bytes.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "wizard/custom_controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  wiz::CDib dib;
  if (dib.ReadBytes(data, size)) {
    if (dib.Width() <= 0 || dib.Height() <= 0) std::abort();
    // Drawing reads every row of the bits: a small target keeps the run quick.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, target);
    const RECT small{0, 0, 16, 16};
    const RECT all{0, 0, dib.Width(), dib.Height()};
    if (dib.Width() <= 4096 && dib.Height() <= 4096) dib.Draw(dc, small, all);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  const std::u16string text = wiz::Utf16TextOfBytes(data, size);
  if (text.size() > size / 2) std::abort();
  return 0;
}
