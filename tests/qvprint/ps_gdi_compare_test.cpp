// The 2012 printer's page against the platform GDI's drawing of it: the sample's first page printed through the
// PostScript driver and rendered by Ghostscript, and the same page drawn by qvprint's page drawer into a DIB at
// the same resolution. ImageMagick counts the pixels whose colours differ beyond a fuzz; renderers differ along
// edges, so the count is held against the ink of the page, and a page moved by a millimetre fails it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell_quote.h"
#include "dib_canvas.h"
#include "draw_page.h"
#include "page_file.h"
#include "qv/gdi.h"
#include "qvtest.h"

namespace ps_gdi_compare {
namespace fs = std::filesystem;

using qvtest::quote;

constexpr int kDpi = 96;                          // a memory DC's resolution
constexpr int kA4W = 794, kA4H = 1123;            // A4 at 96 dpi, as Ghostscript rounds it

// Pixels that differ beyond the fuzz, as `compare -metric AE` counts them (it writes the count to stderr).
inline long differing(const fs::path &a, const fs::path &b, const char *fuzz) {
  std::string out;
  qvtest::run("compare -metric AE -fuzz " + std::string(fuzz) + " " + quote(a) + " " + quote(b) + " null: 2>&1",
              &out);
  return std::strtol(out.c_str(), nullptr, 10);
}

// The page drawn by GDI on white, written as PNG; `shift_x` moves the drawing right by that many pixels.
inline testing::AssertionResult draw_with_gdi(const qvprint::Page &page, const fs::path &png, int shift_x, long &ink) {
  qvtest::DibCanvas canvas(kA4W, kA4H);
  PatBlt(canvas.dc, 0, 0, kA4W, kA4H, WHITENESS);
  SetViewportOrgEx(canvas.dc, shift_x, 0, nullptr);
  auto drawn = qvprint::draw_page(canvas.dc, page);
  if (!drawn) return testing::AssertionFailure() << drawn.error();
  SetViewportOrgEx(canvas.dc, 0, 0, nullptr);
  ink = 0;
  for (int y = 0; y < kA4H; ++y)
    for (int x = 0; x < kA4W; ++x) ink += GetPixel(canvas.dc, x, y) != RGB(255, 255, 255);
  if (!qv::gdi::write_png(canvas.bitmap, png)) return testing::AssertionFailure() << "no PNG " << png;
  return testing::AssertionSuccess();
}

TEST(PostScriptAgainstGdi, TheSamplePageRendersCloseToItsGdiDrawing) {
  const fs::path sample = qvtest::source_dir() / "samples" / "sample.qvp";
  const fs::path job = qvtest::root() / "sample.ps", rendered = qvtest::root() / "gs-page1.png";
  std::string messages;
  ASSERT_EQ(qvtest::run(quote(QV_QVPRINT) + " --root " + quote(qvtest::root()) + " --driver-folder " +
                            quote(qvtest::driver_dir()) + " --printer 'QV RXT410 PS' " + quote(sample) + " -o " +
                            quote(job),
                        &messages),
            0)
      << messages;
  ASSERT_EQ(qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(kDpi) +
                            " -dFirstPage=1 -dLastPage=1 -sOutputFile=" + quote(rendered) + " " + quote(job) +
                            " 2>&1",
                        &messages),
            0)
      << messages;

  auto document = qvprint::read_page_file(sample);
  ASSERT_TRUE(document) << document.error();
  ASSERT_FALSE(document->pages.empty());
  ASSERT_EQ(GetDeviceCaps(qvtest::DibCanvas(1, 1).dc, LOGPIXELSX), kDpi);
  const fs::path drawn = qvtest::root() / "gdi-page1.png", moved = qvtest::root() / "gdi-page1-moved.png";
  long ink = 0, moved_ink = 0;
  ASSERT_TRUE(draw_with_gdi(document->pages[0], drawn, 0, ink));
  ASSERT_GT(ink, 20000);  // text, lines, shapes and the picture

  // The same page, the same size.
  std::string size;
  qvtest::run("identify -format '%wx%h' " + quote(rendered), &size);
  EXPECT_EQ(size, std::to_string(kA4W) + "x" + std::to_string(kA4H));

  // Ghostscript paints every pixel a shape touches and GDI's pens are a pixel thinner, so about a tenth of the
  // ink differs along edges; the same page a millimetre off differs in well over twice as many.
  const long bound = ink / 7;
  EXPECT_LT(differing(drawn, rendered, "20%"), bound) << "of " << ink << " ink pixels";

  // The measure sees a fault: the drawing moved by 4 pixels (about a millimetre) is beyond the bound.
  ASSERT_TRUE(draw_with_gdi(document->pages[0], moved, 4, moved_ink));
  EXPECT_GT(differing(moved, rendered, "20%"), bound);
}

}  // namespace ps_gdi_compare
