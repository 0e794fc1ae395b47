// The whole picture against an outside renderer: lines, a polygon, a Bézier, an ellipse and text in two
// fonts drawn into a 24-bit DIB section, and the same figures drawn by ImageMagick. Raster details differ
// between renderers, so a pixel matches when the other picture has its colour within one pixel.
#include <cstdlib>

#include "gdi_fixture.h"
#include "qv/gdi.h"
#include "qvtest.h"

namespace {

using gditest::Canvas;
using gditest::Gdi;

// Draws one fixed picture with GDI into a memory canvas and checks it in two ways. The first test
// saves it as a PNG, has ImageMagick draw the same figures, reads both files back as RGB and
// counts, in each direction, inked pixels with no similar neighbour in the other picture. The
// second blits a two-tone mask over the drawing and compares the result with the raster-operation
// formula. A change to a figure or to the picture size must also be made in the ImageMagick
// command, which repeats them as text.
constexpr int kPictureW = 320, kPictureH = 200;

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  // Pixels are three bytes each in rows without padding: at width 320, (10, 2) starts at byte (2 *
  // 320 + 10) * 3 = 1950. There is no range check, so callers keep x and y inside the picture.
  COLORREF at(int x, int y) const {
    const uint8_t *p = &rgb[((size_t)y * w + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

// Each channel may differ by at most 63, so close shades match, while black and the (0, 160, 0)
// green do not.
bool near_colour(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) < 64 && std::abs(GetGValue(a) - GetGValue(b)) < 64 &&
         std::abs(GetBValue(a) - GetBValue(b)) < 64;
}

// Pixels of `a` that are not white and have no pixel of their colour within one pixel in `b`.
int unmatched(const Picture &a, const Picture &b, int &ink) {
  int bad = 0;
  ink = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      COLORREF c = a.at(x, y);
      if (c == RGB(255, 255, 255)) continue;
      ++ink;
      bool found = false;
      // Searches the 3 x 3 block around the pixel until the first match. Neighbours outside `b`
      // are skipped, so a corner pixel has only four candidates.
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < b.w && v < b.h && near_colour(b.at(u, v), c)) found = true;
        }
      bad += !found;
    }
  return bad;
}

void draw_with_gdi(HDC dc, LPCWSTR font1, LPCWSTR font2) {
  Gdi black(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  Gdi red(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  Gdi blue(CreateSolidBrush(RGB(0, 0, 255)));
  Gdi green(CreateSolidBrush(RGB(0, 160, 0)));
  SelectObject(dc, black);
  MoveToEx(dc, 10, 10, nullptr);
  // LineTo leaves out its end point, which is why the ImageMagick command ends this line at
  // 149,59.
  LineTo(dc, 150, 60);
  MoveToEx(dc, 10, 60, nullptr);
  LineTo(dc, 150, 12);
  SelectObject(dc, blue);
  POINT poly[4] = {{20, 100}, {80, 70}, {120, 140}, {40, 150}};
  Polygon(dc, poly, 4);
  SelectObject(dc, red);
  POINT bez[4] = {{160, 20}, {200, 100}, {260, 0}, {300, 80}};
  PolyBezier(dc, bez, 4);
  SelectObject(dc, black);
  SelectObject(dc, green);
  // The right and bottom edges are exclusive: columns 190 to 270 and rows 115 to 165 give centre
  // (230, 140) and radii 40 and 25, as in the ImageMagick command.
  Ellipse(dc, 190, 115, 271, 166);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  // A negative height asks for the em size rather than the cell height, so -20 corresponds to
  // -pointsize 20.
  Gdi f1(CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, font1));
  Gdi f2(CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, font2));
  HGDIOBJ old = SelectObject(dc, f1);
  TextOutW(dc, 10, 190, u"Hello GDI", 9);
  SelectObject(dc, f2);
  TextOutW(dc, 160, 190, u"Serif text", 10);
  // Deselects f2 before the destructors of f1 and f2 delete the fonts.
  SelectObject(dc, old);
}

TEST(GdiReference, DrawingMatchesImageMagick) {
  std::string convert = gditest::convert_tool();
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  auto sans = gditest::font_file("Liberation Sans"), serif = gditest::font_file("Liberation Serif");
  ASSERT_TRUE(std::filesystem::exists(sans) && std::filesystem::exists(serif));

  Canvas c(kPictureW, kPictureH);
  draw_with_gdi(c.dc, u"Arial", u"Times New Roman");
  auto ours = qvtest::root() / "gdi.png", theirs = qvtest::root() / "magick.png";
  ASSERT_TRUE(qv::gdi::write_png(c.bitmap, ours));

  // ImageMagick: pixel centres at integer coordinates; GDI's pixel (x, y) is the square from x to x+1.
  std::string cmd = convert + " -size 320x200 xc:white +antialias -strokewidth 1" +
                    " -fill none -stroke black -draw 'line 10,10 149,59' -draw 'line 10,60 149,12'" +
                    " -fill 'rgb(0,0,255)' -stroke black -draw 'polygon 20,100 80,70 120,140 40,150'" +
                    " -fill none -stroke 'rgb(255,0,0)' -draw 'bezier 160,20 200,100 260,0 300,80'" +
                    " -fill 'rgb(0,160,0)' -stroke black -draw 'ellipse 230,140 40,25 0,360'" +
                    " -stroke none -fill black -font " + gditest::quote(sans.string()) +
                    " -pointsize 20 -annotate +10+190 'Hello GDI'" + " -font " + gditest::quote(serif.string()) +
                    " -pointsize 24 -annotate +160+190 'Serif text' " + gditest::quote(theirs.string());
  ASSERT_EQ(qvtest::run(cmd), 0) << cmd;
  Picture a, b;
  ASSERT_TRUE(gditest::read_rgb(ours, a.w, a.h, a.rgb));
  ASSERT_TRUE(gditest::read_rgb(theirs, b.w, b.h, b.rgb));
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  int ink_a = 0, ink_b = 0;
  // A figure missing from one picture shows only in the count that starts from the other, so both
  // directions are needed.
  int bad_a = unmatched(a, b, ink_a), bad_b = unmatched(b, a, ink_b);
  EXPECT_GT(ink_a, 3000) << "something was drawn";
  // Under two per cent may miss: with 5000 ink pixels the limit is 100, so 99 pass.
  EXPECT_LT(bad_a, ink_a / 50) << "of our pixels, not near theirs (see " << ours << ")";
  EXPECT_LT(bad_b, ink_b / 50) << "of ImageMagick's pixels, not near ours (see " << theirs << ")";
  // The text took the fonts it asked for.
  HDC dc = c.dc;
  Gdi f(CreateFontW(-20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Times New Roman"));
  HGDIOBJ old = SelectObject(dc, f);
  WCHAR face[LF_FACESIZE];
  GetTextFaceW(dc, LF_FACESIZE, face);
  EXPECT_EQ(std::u16string(face), u"Liberation Serif");
  SelectObject(dc, old);
}

TEST(GdiReference, SrcAndAndSrcInvertOverTheDrawingAreExact) {
  Canvas c(kPictureW, kPictureH);
  draw_with_gdi(c.dc, u"Arial", u"Times New Roman");
  Canvas mask(kPictureW, kPictureH);
  Gdi grey(CreateSolidBrush(RGB(0xF0, 0x0F, 0xAA)));
  RECT r{0, 0, kPictureW / 2, kPictureH};
  FillRect(mask.dc, &r, grey);
  // The first blit overwrites the drawing, so its pixels are saved beforehand, row by row, to
  // match the index used below.
  std::vector<COLORREF> before;
  for (int y = 0; y < kPictureH; ++y)
    for (int x = 0; x < kPictureW; ++x) before.push_back(c.at(x, y));
  BitBlt(c.dc, 0, 0, kPictureW, kPictureH, mask.dc, 0, 0, SRCAND);
  BitBlt(c.dc, 0, 0, kPictureW, kPictureH, mask.dc, 0, 0, SRCINVERT);
  int wrong = 0;
  for (int y = 0; y < kPictureH; ++y)
    for (int x = 0; x < kPictureW; ++x) {
      COLORREF s = mask.at(x, y), d = before[(size_t)y * kPictureW + x];
      // Equals S and not D: red (FF, 00, 00) under the grey (F0, 0F, AA) becomes (00, 0F, AA).
      COLORREF want = ((s & d) ^ s) & 0xFFFFFF;  // (D and S) xor S
      wrong += c.at(x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
  auto file = qvtest::root() / "rops.png";
  EXPECT_TRUE(qv::gdi::write_png(c.dc, file));
}

}  // namespace
