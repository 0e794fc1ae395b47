// The watermark's texts: the pattern's colour (grey when monochrome) and cell size, and the matrix from the
// model paper's length and margins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_tables.h"
#include "ps_plugin.h"
#include "qv/paths.h"
#include "qvtest.h"

namespace {

using namespace qv::ps;

// Each test starts from a fresh copy of the model's defaults, but inside a test the cases share
// one block. A case therefore has to set every field its result depends on, or it inherits the
// previous case's value.
class WatermarkText : public DemoModelTables {
 protected:
  void SetUp() override { block_ = Tables().defaults; }
  OEMDEV block_{};
};

// The line after the pattern procedure: colour, background switch and cell size.
std::string ColourLine(const std::string &pattern) {
  // The marker is 14 characters long including its line end, so the result starts on the next
  // line. Without the marker the result is empty and the comparisons fail.
  const size_t at = pattern.find("setpattern}d\r\n");
  return at == std::string::npos ? std::string() : pattern.substr(at + 14);
}

TEST_F(WatermarkText, ThePatternTakesTheColourOrItsGreyAndACellForTheLayout) {
  // The colour is a COLORREF with red in the low byte: 0x0000FF is red and 0xFF8000 has green 128
  // and blue 255. The components are cut to two digits, not rounded: grey 76 of 255 is 0.298 and
  // is printed as 0.29.
  struct Case {
    const char *name;
    LONG colour;
    int16_t mode, scale;
    int32_t nup;
    BYTE background;
    const char *line;
  };
  const std::vector<Case> cases = {
      {"red, colour", 0x0000FF, 2, 100, 0, 0, "1.00 0.00 0.00 false @"},
      {"red, mono: grey 76", 0x0000FF, 1, 100, 0, 0, "0.29 0.29 0.29 false @"},
      {"blue-green, mono", 0xFF8000, 1, 100, 0, 1, "0.40 0.40 0.40 true @"},
      {"white", 0xFFFFFF, 2, 100, 0, 0, "1.00 1.00 1.00 false @"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    block_.WmkInfo.crColor = c.colour, block_.nColorMode = c.mode, block_.nScale = c.scale;
    block_.WmkInfo.bBkGrnd = c.background;
    const std::string line = ColourLine(WatermarkPatternText(block_, c.nup));
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
    EXPECT_NE(line.find(" {<AA55AA55AA55AA55>}{<FFFFFFFFFFFFFFFF>}? "), std::string::npos) << line;
  }
  // The cell does not simply shrink with the page: mono 4-up gives 8 at zoom 50 but 16 at zoom 25.
  // The colour row keeps 32 even at 16-up and zoom 25.
  struct Cell {
    const char *name;
    int16_t mode, scale;
    int32_t nup;
    const char *size;
  };
  const std::vector<Cell> cells = {
      {"colour 16-up", 2, 25, 5, "32 32 SetPt"},      {"mono, one a sheet", 1, 100, 0, "32 32 SetPt"},
      {"mono, one a sheet, zoom 25", 1, 25, 0, "16 16 SetPt"}, {"mono 16-up", 1, 100, 5, "16 16 SetPt"},
      {"mono 4-up zoom 50", 1, 50, 2, "8 8 SetPt"},    {"mono 4-up zoom 25", 1, 25, 2, "16 16 SetPt"},
  };
  for (const Cell &c : cells) {
    SCOPED_TRACE(c.name);
    block_.nColorMode = c.mode, block_.nScale = c.scale;
    const std::string line = ColourLine(WatermarkPatternText(block_, c.nup));
    EXPECT_NE(line.find(std::string("? ") + c.size + "\r\n\r\n"), std::string::npos) << line;
  }
}

TEST_F(WatermarkText, TheMatrixStartsAtThePapersMarginInItsLength) {
  const ModelInfo *model = Tables().model;
  // The last number is the sheet's length in points less the 12-point margin: 842 - 12 = 830 for
  // A4. Landscape takes the A4 width, 2100 tenths or 595 points, which gives 583. A paper the
  // model lacks gives 0 0, and a null text marks the case checked by range.
  struct Case {
    const char *name;
    int16_t paper;
    BYTE orientation;
    int16_t custom_width, custom_length;
    const char *want;
  };
  // A4 is 2970 tenths long (842 points), Letter 2794 (792); the demo's margins of 4.2 mm are 12 points.
  const std::vector<Case> cases = {
      {"A4 portrait", 9, 1, 0, 0, "/wmsetup [ 72 600 V 0 0 -72 600 V 12 830 ] def\n"},
      {"Letter portrait", 1, 1, 0, 0, "/wmsetup [ 72 600 V 0 0 -72 600 V 12 780 ] def\n"},
      {"A4 landscape: the turned sheet", 9, 2, 0, 0, "/wmsetup [ 72 600 V 0 0 -72 600 V 12 583 ] def\n"},
      {"no model paper", 77, 1, 0, 0, "/wmsetup [ 72 600 V 0 0 -72 600 V 0 0 ] def\n"},
      {"custom, longer than the model takes", 256, 1, 2100, 32000, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    block_.nPaperSize = c.paper, block_.nOrientation = c.orientation, block_.nResoH = block_.nResoV = 600;
    block_.sizInUserDefPaperMM.cx = c.custom_width, block_.sizInUserDefPaperMM.cy = c.custom_length;
    const std::string text = WatermarkMatrixText(model, block_, nullptr);
    if (c.want) {
      EXPECT_EQ(text, c.want);
      continue;
    }
    // The custom length stops at the model's longest.
    const long longest = (model->nUserPaperMaxLength * 72 + 127) / 254;
    long x = 0, y = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "/wmsetup [ 72 600 V 0 0 -72 600 V %ld %ld ] def", &x, &y), 2) << text;
    // The start must lie below the longest length by some margin. The window of 40 points leaves
    // that margin open, yet a start computed from the 32000 asked for would fall outside it if the
    // model's limit is shorter.
    EXPECT_LT(y, longest);
    EXPECT_GT(y, longest - 40);
  }
}

}  // namespace
