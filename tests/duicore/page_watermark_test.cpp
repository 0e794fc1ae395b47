// The page watermark drawn on a memory DC: the calls the DC records (where the text goes, how a tiling steps,
// the path of a simulated bold) and the pixels (grey for a monochrome job), and a framed tiled page as a PNG.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "oemdev_block.h"
#include "print_job.h"
#include "qv/gdi.h"
#include "qvtest.h"
#include "settings_fixups.h"

namespace {

// Draws watermarks into a white bitmap in memory and checks them in two ways: by the GDI calls
// recorded on the DC and by the pixels left behind. Settings supplies a plain single stamp, each
// test changes the few fields it is about, Draw records one drawing, and Texts keeps the calls
// that put out the stamp's word. Measure works out the text size separately, so expected positions
// follow from the installed font and not from fixed numbers. The page size and the resolution of
// 150 in Settings belong together and must change together.
constexpr int kWidth = 1240, kHeight = 1754;  // A4 at 150 dpi

struct Page {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  BYTE *bits = nullptr;
  HGDIOBJ old = nullptr;
  Page() {
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, so row y starts at y * kWidth pixels, as Ink
    // reckons.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
    old = SelectObject(dc, bitmap);
    // White is the blank state: Ink counts a pixel as drawn once one of its three colour bytes
    // differs from 0xFF.
    std::memset(bits, 0xFF, size_t(kWidth) * kHeight * 4);
  }
  ~Page() {
    // The bitmap has to leave the DC before it can be deleted, so the old object goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The drawn pixels' box.
  RECT Ink() const {
    // Starts inside out, so a page without ink returns right and bottom as -1. The edges are
    // inclusive: ink in the last column gives kWidth - 1.
    RECT r{kWidth, kHeight, -1, -1};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const BYTE *p = bits + (size_t(y) * kWidth + x) * 4;
        // The fourth byte of a pixel is left out of the test, since it carries no colour.
        if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) continue;
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x);
        r.bottom = std::max<LONG>(r.bottom, y);
      }
    return r;
  }
};

OEMDEV Settings(const char16_t *face = u"DejaVu Sans") {
  OEMDEV b = GetOEMDevTemplate();
  WatermarkRecord &w = b.WmkInfo;
  std::memset(w.szWmkStr, 0, sizeof w.szWmkStr);
  // Ten bytes are the five characters; the cleared field supplies the terminator.
  std::memcpy(w.szWmkStr, u"DRAFT", 10);
  std::memset(w.szFontName, 0, sizeof w.szFontName);
  std::memcpy(w.szFontName, face, std::char_traits<char16_t>::length(face) * 2);
  w.nStyle = 1;
  w.wSize = 48;
  w.crColor = 0x0000FF;
  w.nAngle = 0;
  // Position 0, 0 is the centre of the page; an x of 100 moves the stamp's centre to the right
  // edge.
  w.ptWmkPos = {0, 0};
  w.wFrame = 1;
  w.bBkGrnd = 0;
  w.bMultiStamp = 0;
  b.nResoH = b.nResoV = 150;
  b.nColorMode = 0;
  return b;
}

// The text's width and cell height in the watermark's font, as the drawing measures them.
SIZE Measure(const OEMDEV &b) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  // A negative height asks for the character height without internal leading: 48 points at 150 dpi
  // give -100. The weight stays at its default, so the result fits the regular face, not a bold
  // one.
  lf.lfHeight = -MulDiv(b.WmkInfo.wSize, b.nResoV, 72);
  std::memcpy(lf.lfFaceName, b.WmkInfo.szFontName, sizeof b.WmkInfo.szFontName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, b.WmkInfo.szWmkStr, lstrlenW(b.WmkInfo.szWmkStr), &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The cell height comes from the font's metrics and replaces the one from the text extent.
  size.cy = tm.tmHeight;
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return size;
}

// Recording is switched on just for this drawing, and the calls are fetched before it is switched
// off again.
std::vector<qv::gdi::RecordedCall> Draw(Page &page, const OEMDEV &b, BOOL *result = nullptr) {
  qv::gdi::record_calls(page.dc, true);
  BOOL ok = DrawPageWatermark(page.dc, nullptr, &b, kWidth, kHeight);
  if (result) *result = ok;
  auto calls = qv::gdi::recorded_calls(page.dc);
  qv::gdi::record_calls(page.dc, false);
  return calls;
}

// Matches the word that Settings writes, so a test that changes the text must change this too.
std::vector<qv::gdi::RecordedCall> Texts(const std::vector<qv::gdi::RecordedCall> &calls) {
  std::vector<qv::gdi::RecordedCall> out;
  for (const auto &c : calls)
    if (c.name == "ExtTextOutW" && c.text == u"DRAFT") out.push_back(c);
  return out;
}

TEST(PageWatermark, OneStampIsCentredAndMovesToTheRightEdge) {
  Page page;
  OEMDEV b = Settings();
  BOOL ok = FALSE;
  auto texts = Texts(Draw(page, b, &ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(texts.size(), 1u);
  SIZE s = Measure(b);
  // The first argument is the left edge of the text: half the page width less half the text width,
  // give or take a pixel of rounding.
  EXPECT_NEAR(texts[0].args[0], kWidth / 2 - s.cx / 2, 1);
  RECT ink = page.Ink();
  EXPECT_NEAR((ink.left + ink.right) / 2, kWidth / 2, s.cy / 10);  // the glyphs' side bearings differ
  EXPECT_NEAR((ink.top + ink.bottom) / 2, kHeight / 2, s.cy / 4);

  Page right;
  b.WmkInfo.ptWmkPos.x = 100;
  texts = Texts(Draw(right, b));
  ASSERT_EQ(texts.size(), 1u);
  // The centre now lies on the edge, so the right half of the text falls off the page and the ink
  // ends in the last column.
  EXPECT_NEAR(texts[0].args[0], kWidth - s.cx / 2, 1);
  EXPECT_EQ(right.Ink().right, kWidth - 1);
}

TEST(PageWatermark, MonochromeJobsDrawInGrey) {
  Page page;
  OEMDEV b = Settings();
  // The value agrees with the usual weight of red in luminance: 0.299 * 255 is about 76.
  b.nColorMode = 1;  // red 0x0000FF becomes grey 76
  Draw(page, b);
  bool grey76 = false, coloured = false;
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
    const BYTE *p = page.bits + i * 4;
    grey76 |= p[0] == 76 && p[1] == 76 && p[2] == 76;
    // One pixel with unequal channels is enough to fail, so blended glyph edges must be grey as
    // well.
    coloured |= p[0] != p[1] || p[1] != p[2];
  }
  EXPECT_TRUE(grey76);
  EXPECT_FALSE(coloured);
}

TEST(PageWatermark, TilingStepsByTheWiderExtentAndASixthOfAnInch) {
  Page page;
  OEMDEV b = Settings();
  b.WmkInfo.bMultiStamp = 1;
  auto texts = Texts(Draw(page, b));
  ASSERT_GT(texts.size(), 4u);
  SIZE s = Measure(b);
  // The gap is floor(0.167 * 150 + 0.5) = 25 pixels on both sides. A text 300 wide and 117 high
  // gives 2 * 150 + 50 = 350 across and 2 * 58 + 50 = 166 down; halving first drops the odd pixel.
  const LONG pitchX = 2 * std::max(s.cx / 2, s.cy / 2) + 2 * LONG(std::floor(0.167 * 150 + 0.5));
  const LONG pitchY = 2 * (s.cy / 2) + 2 * LONG(std::floor(0.167 * 150 + 0.5));
  EXPECT_EQ(texts[1].args[0] - texts[0].args[0], pitchX);
  // Stamps come row by row, so the first one with another y begins the second row.
  size_t nextRow = 1;
  while (nextRow < texts.size() && texts[nextRow].args[1] == texts[0].args[1]) ++nextRow;
  ASSERT_LT(nextRow, texts.size());
  EXPECT_EQ(texts[nextRow].args[1] - texts[0].args[1], pitchY);

  // At 90 degrees width and height change roles in the spans.
  Page turned;
  b.WmkInfo.nAngle = 90;
  texts = Texts(Draw(turned, b));
  ASSERT_GT(texts.size(), 4u);
  const LONG turnedPitchX = 2 * (s.cy / 2) + 2 * LONG(std::floor(0.167 * 150 + 0.5));
  size_t sameRow = 1;
  // The x difference is a horizontal step only if both stamps share a row.
  ASSERT_EQ(texts[sameRow].args[1], texts[0].args[1]);
  EXPECT_EQ(texts[1].args[0] - texts[0].args[0], turnedPitchX);
  RECT ink = turned.Ink();
  EXPECT_GT(ink.bottom - ink.top, 0);
}

TEST(PageWatermark, AngleOutsideTheTableIsTakenModulo360) {
  Page a, b2;
  OEMDEV b = Settings();
  b.WmkInfo.nAngle = 30;
  auto base = Texts(Draw(a, b));
  // 750 modulo 360 is 30, so both drawings must put the text at the same point.
  b.WmkInfo.nAngle = 30 + 720;
  auto wrapped = Texts(Draw(b2, b));
  ASSERT_EQ(base.size(), 1u);
  ASSERT_EQ(wrapped.size(), 1u);
  EXPECT_EQ(base[0].args[0], wrapped[0].args[0]);
  EXPECT_EQ(base[0].args[1], wrapped[0].args[1]);
}

TEST(PageWatermark, BoldWithoutABoldFaceIsAStrokedAndFilledPath) {
  Page page;
  OEMDEV b = Settings();
  b.WmkInfo.nStyle = 3;
  auto calls = Draw(page, b);
  // Captures calls by reference, so after the second Draw the same lambda looks at the new
  // recording.
  auto has = [&](const char *name) {
    return std::any_of(calls.begin(), calls.end(), [&](const auto &c) { return c.name == name; });
  };
  EXPECT_FALSE(has("StrokeAndFillPath"));  // DejaVu Sans has a real bold

  HDC probe = CreateCompatibleDC(nullptr);
  bool fallback = IsFontAvailable(probe, u"Droid Sans Fallback");
  DeleteDC(probe);
  // The skip comes after the first half, so the check on the face with a real bold has already
  // run.
  if (!fallback) GTEST_SKIP() << "no TrueType face without a bold variant here";
  Page simulated;
  OEMDEV plain = Settings(u"Droid Sans Fallback");
  plain.WmkInfo.nStyle = 3;
  calls = Draw(simulated, plain);
  EXPECT_TRUE(has("BeginPath"));
  EXPECT_TRUE(has("StrokeAndFillPath"));
}

TEST(PageWatermark, MissingFaceDrawsNothing) {
  Page page;
  OEMDEV b = Settings(u"No Such Face");
  // Starts as TRUE so that the FALSE below must come from the drawing.
  BOOL ok = TRUE;
  EXPECT_TRUE(Texts(Draw(page, b, &ok)).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(page.Ink().right, -1);
}

TEST(PageWatermark, FramedTiledPageAsPng) {
  Page page;
  OEMDEV b = Settings();
  b.WmkInfo.bMultiStamp = 1;
  b.WmkInfo.wFrame = 2;
  b.WmkInfo.nAngle = 45;
  b.WmkInfo.nStyle = 4;
  BOOL ok = FALSE;
  auto calls = Draw(page, b, &ok);
  EXPECT_TRUE(ok);
  size_t lines = std::count_if(calls.begin(), calls.end(), [](const auto &c) { return c.name == "Polyline"; });
  // Each stamp draws its frame as one Polyline, so the two counts must agree.
  EXPECT_EQ(lines, Texts(calls).size());
  std::filesystem::path out = qvtest::test_bin_dir() / "duicore-watermark";
  std::filesystem::create_directories(out);
  // The picture is for looking at; the test checks only that it could be written.
  EXPECT_TRUE(qv::gdi::write_png(page.bitmap, out / "tiled_framed.png"));
}

}  // namespace
