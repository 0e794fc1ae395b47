// Glyph outlines to path operators: a well-formed contour becomes SetCursor, lines, curves and CloseSubPath
// at the glyph's origin; a buffer whose records do not fit, or of an unknown kind, is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "outline_text.h"
#include "pclxl_decode.h"
#include "pclxl_figures.h"
#include "record/separator_page.h"
#include "settings_fixups.h"

namespace qv::render {
namespace {

FIXED Fx(int v) { return FIXED{0, static_cast<SHORT>(v)}; }

// One contour: start (0,0), a line to (10,0), a cubic to (10,10), in GGO_BEZIER form.
std::vector<BYTE> Contour() {
  std::vector<BYTE> b(sizeof(TTPOLYGONHEADER) + 4 + 8 + 4 + 24);
  TTPOLYGONHEADER h{static_cast<DWORD>(b.size()), TT_POLYGON_TYPE, {Fx(0), Fx(0)}};
  std::memcpy(b.data(), &h, sizeof h);
  size_t at = sizeof h;
  WORD line[2] = {TT_PRIM_LINE, 1};
  POINTFX p1{Fx(10), Fx(0)};
  std::memcpy(&b[at], line, 4), std::memcpy(&b[at + 4], &p1, 8);
  at += 12;
  WORD curve[2] = {TT_PRIM_CSPLINE, 3};
  POINTFX c[3] = {{Fx(12), Fx(2)}, {Fx(12), Fx(8)}, {Fx(10), Fx(10)}};
  std::memcpy(&b[at], curve, 4), std::memcpy(&b[at + 4], c, 24);
  return b;
}

std::vector<std::string> Ops(const MemorySink &sink) {
  auto decoded = qv::pclxl::decode_stream(sink.bytes());
  std::vector<std::string> names;
  if (!decoded.job) return {"undecodable: " + decoded.error.message};
  for (const auto &op : decoded.job->operations) names.emplace_back(op.name());
  return names;
}

TEST(SeparatorOutlines, ContoursBecomePathsAndBadBuffersAreRefused) {
  XLWriterState dev;
  MemorySink sink;
  dev.sink = &sink;
  std::vector<BYTE> good = Contour();
  ASSERT_TRUE(WriteGlyphOutlinePath(dev, good.data(), static_cast<DWORD>(good.size()), 100, 200));
  EXPECT_EQ(Ops(sink), (std::vector<std::string>{"SetCursor", "LinePath", "BezierPath", "CloseSubPath"}));
  auto decoded = qv::pclxl::decode_stream(sink.bytes());
  // the contour starts at the glyph's origin on the baseline
  ASSERT_FALSE(decoded.job->operations.empty());
  const auto &cursor = decoded.job->operations[0];
  ASSERT_FALSE(cursor.attributes.empty());
  EXPECT_EQ(cursor.attributes[0].value.numbers, (std::vector<double>{100, 200}));

  struct Case {
    const char *what;
    size_t cut;          // bytes kept
    size_t poke_at;      // a byte overwritten (npos: none)
    BYTE value;
  } cases[] = {
      {"header cut", 10, std::string::npos, 0},
      {"curve cut", good.size() - 4, std::string::npos, 0},
      {"contour longer than the buffer", good.size(), 0, 0xFF},
      {"unknown curve kind", good.size(), 16, 9},
      {"curve with no points", good.size(), 18, 0},
      {"not a polygon", good.size(), 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> bad(good.begin(), good.begin() + static_cast<long>(c.cut));
    if (c.poke_at != std::string::npos) bad[c.poke_at] = c.value;
    EXPECT_FALSE(WriteGlyphOutlinePath(dev, bad.data(), static_cast<DWORD>(bad.size()), 0, 0));
  }
  EXPECT_TRUE(WriteGlyphOutlinePath(dev, nullptr, 0, 0, 0));  // a space: no contour at all
}

// The page's letters are the separator face's outlines whatever the device's default font is: here the
// record's Japanese default, whose stand-in on this system has no Latin letters (they would print as boxes).
TEST(SeparatorPage, ItsFaceDrawsTheLettersNotTheDefaultFont) {
  auto draw = [](const char16_t *default_face, BYTE charset) {
    XLWriterState dev;
    MemorySink sink;
    dev.sink = &sink;
    LOGFONTW lf{};
    lf.lfHeight = -100;
    lf.lfWeight = 400;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = 2;
    lf.lfPitchAndFamily = 17;
    std::memcpy(lf.lfFaceName, default_face, std::char_traits<char16_t>::length(default_face) * sizeof(WCHAR));
    SeparatorFacts facts;
    facts.user = u"alice";
    facts.printer = u"Demo";
    facts.sheets = 3;
    EXPECT_TRUE(DrawSeparatorPage(dev, lf, 600, 1, 4000, 6000, true, facts, BuiltInSeparatorTexts()));
    return sink.bytes();
  };
  auto gothic = draw(u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", SHIFTJIS_CHARSET);
  auto mono = draw(u"DejaVu Sans Mono", ANSI_CHARSET);
  auto decoded = qv::pclxl::decode_stream(gothic);
  ASSERT_TRUE(decoded.job.has_value()) << decoded.error.message;
  EXPECT_GT(decoded.job->all(0x93).size(), 40u);  // curves: letters, not missing-glyph boxes
  EXPECT_EQ(gothic, mono);
}

SeparatorTextRow TextRow(const char16_t *text, const char *face, LONG points) {
  SeparatorTextRow row{};
  std::char_traits<char16_t>::copy(row.szText, text, std::char_traits<char16_t>::length(text));
  std::strncpy(row.szFace, face, sizeof row.szFace - 1);
  row.nPointSize = points;
  return row;
}

// The page's text read back from its outlines: the title in its row's face and size, the facts labelled
// by the table's rows in row 2's face and size, a line the model leaves out missing with its row kept free,
// the sheet count on the end page only, the printer at the foot.
TEST(SeparatorPage, ItsLinesReadBackWithTheTablesLabels) {
  SeparatorTextTable texts = {TextRow(u"Start of Job", "Times New Roman", 48), TextRow(u"End of Job", "Times New Roman", 40),
                              TextRow(u"User", "Arial", 12), TextRow(u"Host", "", 0),
                              TextRow(u"Access No.", "", 0), TextRow(u"Sheets Used", "", 0)};
  const LONG title48 = MulDiv(48, 600, 72), title40 = MulDiv(40, 600, 72), fact = MulDiv(12, 600, 72);
  const std::vector<outline_text::Font> fonts = {
      {u"Times New Roman", title48}, {u"Times New Roman", title40}, {u"Arial", fact}};
  struct Case {
    const char *what;
    bool end_page;
    std::optional<std::u16string> host, access;
    std::vector<std::string> lines;
    std::vector<long> baselines;  // of the fact lines, from the user's
  };
  const std::vector<Case> cases = {
      {"end page with every fact", true, u"qvhost", u"0042",
       {"End of Job", "User :alice", "Host :qvhost", "Access No. :0042", "Sheets Used :3", "Demo Printer"},
       {0, fact, 2 * fact, 3 * fact}},
      {"start page: no sheet count", false, u"qvhost", u"0042",
       {"Start of Job", "User :alice", "Host :qvhost", "Access No. :0042", "Demo Printer"}, {0, fact, 2 * fact}},
      {"no host line: its row stays free", true, std::nullopt, u"0042",
       {"End of Job", "User :alice", "Access No. :0042", "Sheets Used :3", "Demo Printer"}, {0, 2 * fact, 3 * fact}},
      {"no access number given", true, u"qvhost", u"",
       {"End of Job", "User :alice", "Host :qvhost", "Sheets Used :3", "Demo Printer"}, {0, fact, 3 * fact}},
  };
  LOGFONTW lf{};
  lf.lfHeight = -100;
  std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XLWriterState dev;
    MemorySink sink;
    dev.sink = &sink;
    SeparatorFacts facts;
    facts.user = u"alice";
    facts.host = c.host;
    facts.access = c.access;
    facts.printer = u"Demo Printer";
    facts.sheets = 3;
    ASSERT_TRUE(DrawSeparatorPage(dev, lf, 600, 1, 4000, 6000, c.end_page, facts, texts));
    auto decoded = qv::pclxl::decode_stream(sink.bytes());
    ASSERT_TRUE(decoded.job.has_value()) << decoded.error.message;
    auto figures = qv::pclxl::painted_figures(*decoded.job);
    ASSERT_TRUE(figures) << figures.error;
    ASSERT_EQ(figures.figures.size(), 1u);  // every letter in one path
    std::vector<outline_text::Line> lines = outline_text::ReadLines(figures.figures[0], fonts);
    std::vector<std::string> texts_read;
    for (const auto &l : lines) texts_read.push_back(l.text);
    EXPECT_EQ(texts_read, c.lines);
    ASSERT_EQ(lines.size(), c.lines.size());
    std::vector<long> baselines;
    for (size_t i = 1; i + 1 < lines.size(); ++i) baselines.push_back(lines[i].baseline - lines[1].baseline);
    EXPECT_EQ(baselines, c.baselines);
    EXPECT_EQ(lines.front().baseline, 2 * (c.end_page ? title40 : title48));
    EXPECT_EQ(lines.back().baseline, 6000 - fact);
  }
}

}  // namespace
}  // namespace qv::render
