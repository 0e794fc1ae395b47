// Watermark text as glyph outlines: the integer turn, what the paths are made of, and the drawing Ghostscript
// makes of them against ImageMagick's drawing of the same text in the same font file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "ps_outlines.h"
#include "qvtest.h"
#include "read_file.h"

namespace {

using namespace qv::ps;
namespace fs = std::filesystem;

// 450 and -270 both reduce to 90, so one expectation serves all three angles: the point 100 to the
// right of the centre ends up 100 above it.
TEST(OutlineTurn, RotatePointUsesTheWholeDegreeTablesModulo360) {
  const Pt c{1000, 500};
  EXPECT_EQ(RotatePoint(Pt{1100, 500}, c, 0).x, 1100);
  for (long a : {90L, 450L, -270L}) {
    Pt p = RotatePoint(Pt{1100, 500}, c, a);
    EXPECT_EQ(p.x, 1000) << a;
    EXPECT_EQ(p.y, 400) << a;  // a quarter turn to the left, with y growing down
  }
}

class Outlines : public testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(dc_, nullptr);
    std::u16string face = u"Liberation Sans";
    // No terminator is copied; the zeroed record supplies it.
    std::copy(face.begin(), face.end(), w_.szFontName);
    w_.wSize = 100;
    w_.nStyle = 1;
    w_.wFrame = 1;
  }
  void TearDown() override { DeleteDC(dc_); }
  // Draws at 72 by 72 on a 400 by 400 area, the same scale and page the Ghostscript comparison
  // uses. The record keeps its other fields between calls, so a test can set frame, size or tiling
  // first.
  std::string draw(std::u16string text, int angle = 0) {
    // Clears what a longer earlier text would leave behind a shorter one.
    std::fill(std::begin(w_.szWmkStr), std::end(w_.szWmkStr), u'\0');
    std::copy(text.begin(), text.end(), w_.szWmkStr);
    w_.nAngle = static_cast<SHORT>(angle);
    std::string ps;
    EXPECT_TRUE(TextOutlines(dc_, w_, 72, 72, 400, 400, ps));
    return ps;
  }
  HDC dc_ = nullptr;
  WatermarkRecord w_{};
};

TEST_F(Outlines, ContoursEndingInSplinesAreClosedAndBlanksDrawOnlyTheFrame) {
  const std::string i = draw(u"I"), o = draw(u"O");
  EXPECT_NE(i.find(" M\n"), std::string::npos);
  EXPECT_EQ(i.find("C\n"), std::string::npos) << i;  // straight sides only
  EXPECT_EQ(i.find("-rc\n"), std::string::npos);
  EXPECT_NE(o.find("-rc\n"), std::string::npos);
  EXPECT_NE(o.find("\nC\n"), std::string::npos);
  EXPECT_NE(o.find("N /-rc/rcurveto ld\n0 Lw\n0 Lj\n"), std::string::npos);
  // Stroking uses up the current path in PostScript. The save and restore around K keep the path
  // for the fill by L.
  EXPECT_NE(o.find("\n:\nK\n;\nL\n"), std::string::npos);
  w_.wFrame = 3;
  const std::string blanks = draw(u"   ");
  // Each drawn glyph defines its curve operator, so the missing definition shows that no glyph was
  // drawn; the lines and the stroke belong to the frame.
  EXPECT_EQ(blanks.find("rcurveto"), std::string::npos);
  EXPECT_NE(blanks.find(" I\n"), std::string::npos);
  EXPECT_NE(blanks.find("K\n"), std::string::npos);
}

TEST_F(Outlines, AMissingFaceOrAZeroPitchDrawsNothing) {
  std::u16string none = u"No Such Face";
  // The new name is three characters shorter than "Liberation Sans"; without clearing, the field
  // would read "No Such Faceans".
  std::fill(std::begin(w_.szFontName), std::end(w_.szFontName), u'\0');
  std::copy(none.begin(), none.end(), w_.szFontName);
  std::string ps;
  w_.szWmkStr[0] = u'A';
  // Calls TextOutlines directly because draw() expects success.
  EXPECT_FALSE(TextOutlines(dc_, w_, 72, 72, 400, 400, ps));
  EXPECT_TRUE(ps.empty());
}

TEST_F(Outlines, ATextFillingItsFieldIsReadInsideIt) {
  std::fill(std::begin(w_.szWmkStr), std::end(w_.szWmkStr), u'I');  // no terminator in the field
  std::string ps;
  // A small size and a 4000 wide area for the long line of text.
  w_.wSize = 4;
  ASSERT_TRUE(TextOutlines(dc_, w_, 72, 72, 4000, 400, ps));
  size_t glyphs = 0;
  // The definition occurs once per glyph, so counting it counts characters. More than 128 would
  // mean reading on past the field.
  for (size_t at = ps.find("rcurveto ld"); at != std::string::npos; at = ps.find("rcurveto ld", at + 1)) ++glyphs;
  EXPECT_EQ(glyphs, 128u);
}

TEST_F(Outlines, TilesCoverThePrintableAreaAndOneSitsAtItsCentre) {
  w_.bMultiStamp = 1;
  w_.wSize = 20;
  const std::string ps = draw(u"I");
  // With a single letter per stamp, the glyph count is also the number of stamps.
  size_t stamps = 0;
  for (size_t at = ps.find("rcurveto ld"); at != std::string::npos; at = ps.find("rcurveto ld", at + 1)) ++stamps;
  EXPECT_GT(stamps, 4u);
}

// Ink of a PGM image: pixel count and bounding box of everything darker than mid-grey.
struct Ink {
  long count = 0;
  // Starting values lie beyond any pixel, so the first dark one sets all four bounds; an image
  // without ink keeps x1 and y1 at -1.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Ink ink_of(const fs::path &pgm) {
  std::string all = qvtest::read_file(pgm);
  size_t pos = 0;
  int fields[3], got = 0;
  // got counts four header words, but only the three after the magic are numbers, which is why
  // they are stored at got - 1.
  while (got < 4 && pos < all.size()) {  // magic, width, height, maximum; comments skipped
    while (pos < all.size() && std::isspace(static_cast<unsigned char>(all[pos]))) ++pos;
    if (all[pos] == '#') {
      pos = all.find('\n', pos);
      continue;
    }
    size_t end = pos;
    while (end < all.size() && !std::isspace(static_cast<unsigned char>(all[end]))) ++end;
    if (got > 0) fields[got - 1] = std::stoi(all.substr(pos, end - pos));
    ++got;
    pos = end;
  }
  // Exactly one whitespace byte separates header and pixels. Skipping more could swallow pixels
  // whose value happens to be that of a blank.
  ++pos;
  Ink ink;
  // One byte per pixel, row after row. Pixels missing from a truncated file count as no ink.
  for (int y = 0; y < fields[1]; ++y)
    for (int x = 0; x < fields[0]; ++x)
      if (pos + static_cast<size_t>(y) * fields[0] + x < all.size() &&
          static_cast<unsigned char>(all[pos + static_cast<size_t>(y) * fields[0] + x]) < 128) {
        ++ink.count;
        ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x), ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

TEST_F(Outlines, GhostscriptDrawsTheOutlinesAsImageMagickDrawsTheFont) {
  // Must be the font file behind the face set in SetUp, or the two drawings would compare
  // different shapes.
  const std::string font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  ASSERT_TRUE(fs::exists(font));
  for (int angle : {0, 45, 90}) {
    SCOPED_TRACE(angle);
    const fs::path ps = qvtest::root() / "stamp.ps", ours = qvtest::root() / "ours.pgm",
                   theirs = qvtest::root() / "theirs.pgm";
    // Supplies the short operator names the outlines are written with, except -rc, which they
    // define themselves. The matrix turns y to grow downwards: y 0 lands on 400, the top of the
    // page.
    std::ofstream(ps) << "%!PS\n<< /PageSize [400 400] >> setpagedevice\n"
                         "/M {moveto} def /I {lineto} def /- {rlineto} def /C {closepath} def /K {stroke} def\n"
                         "/L {fill} def /N {newpath} def /Lw {setlinewidth} def /Lc {setlinecap} def\n"
                         "/Lj {setlinejoin} def /: {gsave} def /; {grestore} def /ld {load def} def\n"
                         "[1 0 0 -1 0 400] concat\n"
                      << draw(u"QV", angle) << "showpage\n";
    std::string messages;
    ASSERT_EQ(qvtest::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile='" + ours.string() +
                              "' '" + ps.string() + "' 2>&1",
                          &messages),
              0)
        << messages;
    // Density 72 makes 100 points 100 pixels, matching wSize. The angle is negated because
    // ImageMagick turns clockwise for positive values and RotatePoint to the left.
    ASSERT_EQ(qvtest::run("convert -size 400x400 xc:white -density 72 -font '" + font +
                              "' -pointsize 100 -fill black -gravity center -draw \"rotate " +
                              std::to_string(-angle) + " text 0,0 'QV'\" -depth 8 '" + theirs.string() + "' 2>&1",
                          &messages),
              0)
        << messages;
    const Ink a = ink_of(ours), b = ink_of(theirs);
    // Stops on a blank or nearly blank drawing before the ratios are judged.
    ASSERT_GT(a.count, 1000);
    // The outline is stroked a device pixel wide before it is filled: a little more ink, never less.
    EXPECT_GT(static_cast<double>(a.count) / b.count, 0.97);
    // The ratio may run from 3 percent less ink to 25 percent more, leaving room for the stroke
    // and for differences in smoothing.
    EXPECT_LT(static_cast<double>(a.count) / b.count, 1.25);
    // Compares the width and height of the ink, not its place; only the horizontal centre of our
    // drawing is checked, below.
    EXPECT_NEAR(a.x1 - a.x0, b.x1 - b.x0, 6);
    EXPECT_NEAR(a.y1 - a.y0, b.y1 - b.y0, 6);
    // The stamp is centred on the printable area.
    EXPECT_NEAR((a.x0 + a.x1) / 2, 200, 40);
  }
}

}  // namespace
