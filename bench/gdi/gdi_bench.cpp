// Rasterising speed of the platform's GDI on page-sized and dialog-sized surfaces, in pixels per second: the
// fills, copies, HALFTONE shrinks and text that pages, sheets and the preview pane are drawn with.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "windows.h"

namespace {

// A memory DC with a DIB section of the size and depth; an 8-bit one gets the default colour table.
struct Page {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void *bits = nullptr;
  int width, height;
  Page(int w, int h, int bpp) : width(w), height(h) {
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[256];
    } bi{};
    bi.h.biSize = sizeof bi.h;
    bi.h.biWidth = w;
    bi.h.biHeight = -h;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = static_cast<WORD>(bpp);
    for (int i = 0; i < 256; ++i) bi.colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~Page() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Stripes and blocks of colour, so copies and shrinks see more than one value.
  void paint() {
    for (int y = 0; y < height; y += 16)
      for (int x = 0; x < width; x += 24) {
        HBRUSH b = CreateSolidBrush(RGB((x * 3) & 255, (y * 5) & 255, ((x + y) * 7) & 255));
        RECT r{x, y, x + 24, y + 16};
        FillRect(dc, &r, b);
        DeleteObject(b);
      }
  }
};

constexpr int kPageW = 1700, kPageH = 2200;  // a letter page at 200 dpi
constexpr int kSheetW = 420, kSheetH = 360;  // a property page

void set_pixels(benchmark::State &state, int64_t per_iteration) {
  state.SetItemsProcessed(state.iterations() * per_iteration);
}

void BM_FillSolid(benchmark::State &state) {
  Page page(kPageW, kPageH, static_cast<int>(state.range(0)));
  HBRUSH brush = CreateSolidBrush(RGB(10, 120, 200));
  RECT r{0, 0, kPageW, kPageH};
  for (auto _ : state) FillRect(page.dc, &r, brush);
  DeleteObject(brush);
  set_pixels(state, int64_t{kPageW} * kPageH);
}
BENCHMARK(BM_FillSolid)->Arg(1)->Arg(8)->Arg(24)->Arg(32);

void BM_FillHatched(benchmark::State &state) {
  Page page(kPageW, kPageH, 24);
  HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0));
  RECT r{0, 0, kPageW, kPageH};
  for (auto _ : state) FillRect(page.dc, &r, brush);
  DeleteObject(brush);
  set_pixels(state, int64_t{kPageW} * kPageH);
}
BENCHMARK(BM_FillHatched);

void BM_FillPattern(benchmark::State &state) {
  Page page(kPageW, kPageH, static_cast<int>(state.range(0)));
  Page tile(8, 8, 24);
  tile.paint();
  HBITMAP pattern = CreateCompatibleBitmap(tile.dc, 8, 8);
  HDC t = CreateCompatibleDC(tile.dc);
  HGDIOBJ o = SelectObject(t, pattern);
  BitBlt(t, 0, 0, 8, 8, tile.dc, 0, 0, SRCCOPY);
  SelectObject(t, o);
  DeleteDC(t);
  HBRUSH brush = CreatePatternBrush(pattern);
  RECT r{0, 0, kPageW, kPageH};
  for (auto _ : state) FillRect(page.dc, &r, brush);
  DeleteObject(brush);
  DeleteObject(pattern);
  set_pixels(state, int64_t{kPageW} * kPageH);
}
BENCHMARK(BM_FillPattern)->Arg(8)->Arg(32);

void BM_Ellipses(benchmark::State &state) {
  Page page(kPageW, kPageH, 24);
  HBRUSH brush = CreateSolidBrush(RGB(0, 160, 0));
  HGDIOBJ old = SelectObject(page.dc, brush);
  SetROP2(page.dc, static_cast<int>(state.range(0)));
  for (auto _ : state) Ellipse(page.dc, 20, 20, kPageW - 20, kPageH - 20);
  SelectObject(page.dc, old);
  DeleteObject(brush);
  set_pixels(state, int64_t{kPageW} * kPageH);
}
BENCHMARK(BM_Ellipses)->Arg(R2_COPYPEN)->Arg(R2_XORPEN);

// Copies between surfaces: same format (a window into the capture), and 8-bit pictures onto a 32-bit sheet.
void BM_Copy(benchmark::State &state) {
  const int from = static_cast<int>(state.range(0));
  Page src(kSheetW, kSheetH, from), dst(kSheetW, kSheetH, 32);
  src.paint();
  const DWORD rop = static_cast<DWORD>(state.range(1));
  for (auto _ : state) BitBlt(dst.dc, 0, 0, kSheetW, kSheetH, src.dc, 0, 0, rop);
  set_pixels(state, int64_t{kSheetW} * kSheetH);
}
BENCHMARK(BM_Copy)->Args({32, SRCCOPY})->Args({8, SRCCOPY})->Args({32, SRCAND})->Args({24, SRCINVERT});

// The preview pane's pictures: a page shrunk with HALFTONE averaging.
void BM_HalftoneShrink(benchmark::State &state) {
  Page src(kPageW / 2, kPageH / 2, 24), dst(kSheetW, kSheetH, 32);
  src.paint();
  SetStretchBltMode(dst.dc, HALFTONE);
  for (auto _ : state) StretchBlt(dst.dc, 0, 0, kSheetW, kSheetH, src.dc, 0, 0, kPageW / 2, kPageH / 2, SRCCOPY);
  set_pixels(state, int64_t{kSheetW} * kSheetH);
}
BENCHMARK(BM_HalftoneShrink);

void BM_StretchEnlarge(benchmark::State &state) {
  Page src(kSheetW / 4, kSheetH / 4, 8), dst(kSheetW, kSheetH, 32);
  src.paint();
  for (auto _ : state)
    StretchBlt(dst.dc, 0, 0, kSheetW, kSheetH, src.dc, 0, 0, kSheetW / 4, kSheetH / 4, SRCCOPY);
  set_pixels(state, int64_t{kSheetW} * kSheetH);
}
BENCHMARK(BM_StretchEnlarge);

// A dialog's labels: the same short texts drawn and measured again and again in one font.
void BM_DialogText(benchmark::State &state) {
  Page page(kSheetW, kSheetH, 32);
  LOGFONTW lf{};
  lf.lfHeight = -11;
  const char16_t face[] = u"MS Shell Dlg";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(page.dc, font);
  SetBkMode(page.dc, TRANSPARENT);
  const char16_t *labels[] = {u"Paper Size:", u"Orientation", u"Copies:", u"Print on Both Sides", u"Staple",
                              u"Output Size:", u"Layout", u"Restore Defaults"};
  int64_t chars = 0;
  for (auto _ : state) {
    int y = 0;
    for (const char16_t *label : labels) {
      int n = static_cast<int>(std::char_traits<char16_t>::length(label));
      RECT r{8, y, kSheetW - 8, y + 20};
      DrawTextW(page.dc, label, n, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
      y += 22;
      chars += n;
    }
  }
  SelectObject(page.dc, old);
  DeleteObject(font);
  state.SetItemsProcessed(chars);
}
BENCHMARK(BM_DialogText);

}  // namespace

int main(int argc, char **argv) {
  // The platform keeps its state under a root folder: a private one, removed at the end, unless the caller
  // names one.
  std::string root;
  if (!std::getenv("QV_PLATFORM_ROOT")) {
    root = (std::filesystem::temp_directory_path() / "qvgdi_bench.XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("QV_PLATFORM_ROOT", root.c_str(), 1);
  }
  benchmark::Initialize(&argc, argv);
  int rc = benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
  if (rc == 0) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!root.empty()) std::filesystem::remove_all(root, ec);
  return rc;
}
