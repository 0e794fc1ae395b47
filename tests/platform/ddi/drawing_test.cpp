// Drawing on a printer DC reaches the graphics driver as the Drv* calls Windows makes, with the engine
// objects the driver reads back: path points in 28.4, clip rectangles, brush colours, image bits, glyphs.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include "qvtest.h"
#include "printer_fixture.h"
#include "spooler_fixture.h"
#include "winddi.h"

namespace {

using dditest::add_recording_driver;
using dditest::configure;
using dditest::driver_log;

// Passed as a decimal in the driver's "hooks" line. Tests that want to see a call broken down or
// composed by the engine pass a smaller set instead.
constexpr FLONG kAllHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                            HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_GRADIENTFILL;

// Each test calls page() once and draws on the DC it returns. dc_ holds that DC so TearDown can
// delete it even when an assertion ends the test early.
class PrinterDrawing : public ::testing::Test {
 protected:
  // The driver and the printer have to exist before page() asks for a DC on that printer by name.
  void SetUp() override {
    add_recording_driver();
    spltest::add_test_printer(spltest::add_file_port(u"C:\\out\\draw.prn"));
  }
  void TearDown() override {
    // dc_ is still null when the DC could not be created, hence the check.
    if (dc_) DeleteDC(dc_);
  }
  // A DC in a page of a document, with the driver hooking `hooks`; the log starts empty.
  HDC page(FLONG hooks) {
    // Written before the DC is created, so the hooks are settled by the time the driver is first
    // used for it.
    configure("hooks " + std::to_string(hooks) + "\n");
    dc_ = CreateDCW(u"WINSPOOL", spltest::kPrinter, nullptr, nullptr);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
    // function has to return an HDC.
    EXPECT_NE(dc_, nullptr) << GetLastError();
    DOCINFOW di{sizeof(di), u"Drawing", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc_, &di), 0);
    EXPECT_GT(StartPage(dc_), 0);
    // Opening with trunc empties the file, and the unnamed stream closes it at once. Whatever was
    // logged while the DC, document and page were started is dropped, so tests can compare the
    // whole log with the calls they provoke.
    std::ofstream(qvtest::root() / "ddi-driver.log", std::ios::trunc);
    return dc_;
  }
  HDC dc_ = nullptr;
};

// One row of the table below: the hooks to offer, the drawing to do, and the exact log it must
// leave.
struct DrawCase {
  const char *name;
  FLONG hooks;
  std::function<void(HDC)> draw;
  // The whole log in call order. An empty list means that nothing may reach the driver.
  std::vector<std::string> calls;
};

// Selects the new brush first and deletes the one it displaced, since a brush must not be deleted
// while selected. On a fresh DC the displaced brush is a stock object, for which DeleteObject is
// harmless.
void solid_brush(HDC dc, COLORREF c) { DeleteObject(SelectObject(dc, CreateSolidBrush(c))); }

// Arial of `pixels` em height selected into a DC, for as long as it lives.
class Arial {
 public:
  // The negative height asks for the em height; a positive one would ask for the cell height. old_
  // is initialised from font_, so font_ has to stay declared before old_.
  Arial(HDC dc, int pixels)
      : dc_(dc), font_(CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial")),
        old_(SelectObject(dc, font_)) {}
  // The previous font goes back first, because a font must not be deleted while a DC holds it. The
  // DC has to outlive this object; in the tests it does, as the object is a local and the DC goes
  // in TearDown.
  ~Arial() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

// Path coordinates are in sixteenths of a pixel, so 100 is logged as 1600. Rectangle leaves out
// its right and bottom edges: 100 to 200 ends at 199 * 16 = 3184, and 100 to 150 ends at 149 * 16
// = 2384. Pen and brush colours are logged as COLORREF values with blue in the high byte, so
// RGB(255, 0, 0) reads 0000FF.
const DrawCase kCases[] = {
    {"rectangle with pen and brush is one stroke-and-fill", kAllHooks,
     [](HDC dc) {
       solid_brush(dc, RGB(255, 0, 0));
       Rectangle(dc, 100, 100, 200, 150);
     },
     {"DrvStrokeAndFillPath M1600,1600 L3184,1600 L3184,2384 L1600,2384 Z clip=all pen=000000 width=1 "
      "brush=0000FF mode=1 mix=3341"}},
    {"without the combined hook the fill comes before the stroke", HOOK_FILLPATH | HOOK_STROKEPATH,
     [](HDC dc) {
       // One Rectangle gives two calls with the same path. The order matters: stroking last keeps
       // the outline on top of the fill.
       solid_brush(dc, RGB(0, 0, 255));
       Rectangle(dc, 100, 100, 200, 150);
     },
     {"DrvFillPath M1600,1600 L3184,1600 L3184,2384 L1600,2384 Z clip=all brush=FF0000 mode=1 mix=3341",
      "DrvStrokePath M1600,1600 L3184,1600 L3184,2384 L1600,2384 Z clip=all pen=000000 width=1 mix=3341"}},
    {"a line is stroked from the current position", kAllHooks,
     [](HDC dc) {
       // The path is open, so no Z is logged, and the end point is passed on as given: 30,40
       // becomes 480,640.
       MoveToEx(dc, 10, 20, nullptr);
       LineTo(dc, 30, 40);
     },
     {"DrvStrokePath M160,320 L480,640 clip=all pen=000000 width=1 mix=3341"}},
    {"a wide pen is geometric", kAllHooks,
     [](HDC dc) {
       // A solid pen wider than one pixel is logged with a g after its width, unlike the default
       // pen's plain width=1.
       DeleteObject(SelectObject(dc, CreatePen(PS_SOLID, 5, RGB(0, 128, 0))));
       MoveToEx(dc, 0, 0, nullptr);
       LineTo(dc, 10, 0);
     },
     {"DrvStrokePath M0,0 L160,0 clip=all pen=008000 width=5g mix=3341"}},
    {"Béziers stay curves", kAllHooks,
     [](HDC dc) {
       // Four points make one curve: the first is the start, the other three are two control
       // points and the end. Flattening would show up as a series of L entries.
       POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
       PolyBezier(dc, pts, 4);
     },
     {"DrvStrokePath M0,0 B160,0 B160,160 B0,160 clip=all pen=000000 width=1 mix=3341"}},
    {"a polygon without a pen is filled inside the clip", kAllHooks,
     [](HDC dc) {
       // With no pen there is nothing to stroke, so the call is a plain fill even though the
       // combined hook is offered. WINDING is what turns mode=1 of the other cases into mode=2.
       // The clip is logged as it was set, although the triangle lies wholly inside it.
       SelectObject(dc, GetStockObject(NULL_PEN));
       SetPolyFillMode(dc, WINDING);
       IntersectClipRect(dc, 5, 6, 50, 60);
       POINT pts[] = {{10, 10}, {40, 10}, {10, 40}};
       Polygon(dc, pts, 3);
     },
     {"DrvFillPath M160,160 L640,160 L160,640 Z clip=5,6,50,60 brush=FFFFFF mode=2 mix=3341"}},
    {"a clip wholly outside the page draws nothing", kAllHooks,
     [](HDC dc) {
       // The clip has no pixel in common with the page, so the call is dropped before the driver
       // sees it.
       IntersectClipRect(dc, -50, -50, -10, -10);
       Rectangle(dc, 0, 0, 10, 10);
     },
     {}},
    {"a pattern fill is a block transfer with the brush's colour", kAllHooks,
     [](HDC dc) {
       // PatBlt takes a width and height, but the driver gets right and bottom edges: 10 + 20 =
       // 30. No clip was set, so clip=all.
       solid_brush(dc, RGB(0, 255, 0));
       PatBlt(dc, 10, 10, 20, 20, PATCOPY);
     },
     {"DrvBitBlt 10,10,30,30 rop=00F0F0 src=none brush=00FF00 clip=all"}},
    {"a transfer's clip lies within its target", kAllHooks,
     [](HDC dc) {
       // The clip of 0 to 1000 is cut down to the target, 10,10,30,30. It is still reported as a
       // rectangle rather than as all. BLACKNESS uses no brush, hence brush=none.
       IntersectClipRect(dc, 0, 0, 1000, 1000);
       PatBlt(dc, 10, 10, 20, 20, BLACKNESS);
     },
     {"DrvBitBlt 10,10,30,30 rop=000000 src=none brush=none clip=10,10,30,30"}},
    {"a hatched brush is realized by the driver", kAllHooks,
     [](HDC dc) {
       // A hatch is a pattern, so the driver is first asked to realize it and the transfer then
       // refers to the result. The two log lines must come in that order.
       DeleteObject(SelectObject(dc, CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0))));
       PatBlt(dc, 0, 0, 8, 8, PATCOPY);
     },
     {"DrvRealizeBrush hatch=0 pattern=8x8", "DrvBitBlt 0,0,8,8 rop=00F0F0 src=none brush=pattern:0:FFFFFF clip=all"}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of the bytes of the struct, so it has to stay in DrawCase's namespace.
void PrintTo(const DrawCase &c, std::ostream *os) { *os << c.name; }

class DrawCalls : public PrinterDrawing, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawCalls, ReachTheDriverWithTheirObjects) {
  HDC dc = page(GetParam().hooks);
  GetParam().draw(dc);
  // Comparing the whole log also catches extra calls and a wrong order. The draw functions check
  // no return values; a failed call shows up here as a missing line.
  EXPECT_EQ(driver_log(), GetParam().calls);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so spaces and
// punctuation are dropped. Two case names must still differ after that, since duplicates are
// rejected.
INSTANTIATE_TEST_SUITE_P(Shapes, DrawCalls, ::testing::ValuesIn(kCases), [](const auto &info) {
  std::string n;
  // The cast to unsigned char is needed because a name may hold UTF-8 bytes above 127, and isalnum
  // is undefined for negative values.
  for (const char *p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
  return n;
});

// A 2x1 top-down 32-bit DIB: red, then blue.
struct TwoPixels {
  BITMAPINFO bmi{};
  // A 32-bit pixel is 0x00RRGGBB as an integer, so its bytes in memory run blue, green, red.
  uint32_t bits[2] = {0x00FF0000, 0x000000FF};
  // Fields not set here stay zero through bmi{}, which makes the compression BI_RGB. At 32 bits no
  // colour table is needed and the row of 8 bytes has no padding.
  TwoPixels() {
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 2;
    bmi.bmiHeader.biHeight = -1;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
  }
};

TEST_F(PrinterDrawing, ImagesArriveAsCopiesOrStretchesWithTheirBits) {
  HDC dc = page(kAllHooks);
  TwoPixels img;
  EXPECT_GT(StretchDIBits(dc, 100, 100, 2, 1, 0, 0, 2, 1, img.bits, &img.bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_GT(StretchDIBits(dc, 100, 100, 4, 2, 0, 0, 2, 1, img.bits, &img.bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_GT(StretchDIBits(dc, 100, 100, 4, 2, 0, 0, 2, 1, img.bits, &img.bmi, DIB_RGB_COLORS, SRCAND), 0);
  // Mirrored: the driver gets the pixels in the order they land.
  EXPECT_GT(StretchDIBits(dc, 102, 100, -2, 1, 0, 0, 2, 1, img.bits, &img.bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  // The operation and sizes pick the call: 2x1 to 2x1 is a copy, 2x1 to 4x2 a stretch, and SRCAND
  // needs the variant that carries a rop. The mirrored call starts at 102 with width -2, so it
  // covers 100 to 102; its size is unchanged, so it is a copy again with the two pixels swapped.
  // Image pixels are logged as RRGGBB, the reverse of the brush colours.
  EXPECT_EQ(driver_log(), (std::vector<std::string>{
                              "DrvCopyBits 100,100,102,101 src=2x1:FF0000 0000FF clip=all",
                              "DrvStretchBlt 100,100,104,102 from=0,0,2,1 src=2x1:FF0000 0000FF mode=1 clip=all",
                              "DrvStretchBltROP 100,100,104,102 from=0,0,2,1 src=2x1:FF0000 0000FF mode=1 "
                              "rop=008888 brush=none",
                              "DrvCopyBits 100,100,102,101 src=2x1:0000FF FF0000 clip=all",
                          }));
}

TEST_F(PrinterDrawing, WithoutTheCopyHookASourceCopyIsABlockTransfer) {
  HDC dc = page(HOOK_BITBLT);
  TwoPixels img;
  // Same size and SRCCOPY, so the image needs no composing: the driver gets its two pixels
  // directly, with the copy expressed as a rop.
  EXPECT_GT(StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 1, img.bits, &img.bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(driver_log(), (std::vector<std::string>{"DrvBitBlt 0,0,2,1 rop=00CCCC src=2x1:FF0000 0000FF "
                                                    "brush=none clip=all"}));
}

TEST_F(PrinterDrawing, TextIsOneRunOfGlyphsAtTheirPositions) {
  HDC dc = page(kAllHooks);
  Arial font(dc, 100);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  // The advance of H alone fixes where the second glyph must start.
  SIZE h{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"H", 1, &h));
  ASSERT_TRUE(TextOutW(dc, 100, 200, u"Hi", 2));
  auto log = driver_log();
  // An ASSERT, because log[0] is read next and would be out of range on an empty log.
  ASSERT_EQ(log.size(), 1u);
  std::smatch m;
  // Groups 1 to 3 are the first glyph's handle and position, 4 to 6 the second's, 7 the spacing, 8
  // the units per em and 9 to 12 the opaque box. The opaque box is there because the background
  // mode is left at its default, OPAQUE.
  std::regex line(R"(DrvTextOut "Hi" (\d+)@(\d+),(\d+);(\d+)@(\d+),(\d+) fxD=(\d+) bits ttf=yes upem=(\d+) )"
                  R"(opaque=(\d+),(\d+),(\d+),(\d+) fore=000000 back=FFFFFF clip=all mix=3341)");
  // The matches point into log[0], so log must stay alive and unchanged while m is read.
  ASSERT_TRUE(std::regex_match(log[0], m, line)) << log[0];
  int y = 200 + tm.tmAscent;  // TA_TOP: the baseline is one ascent down
  EXPECT_EQ(std::stoi(m[2]), 100);
  EXPECT_EQ(std::stoi(m[3]), y);
  EXPECT_EQ(std::stoi(m[5]), 100 + h.cx);  // the second glyph one advance on
  EXPECT_EQ(std::stoi(m[6]), y);
  EXPECT_EQ(std::stoi(m[7]), h.cx * 16);  // the advance in 28.4
  EXPECT_NE(m[1], m[4]);                  // different glyph handles
  EXPECT_GT(std::stoi(m[8]), 0);
  EXPECT_EQ(std::stoi(m[9]), 100);  // the opaque background box
  EXPECT_EQ(std::stoi(m[10]), 200);
  EXPECT_EQ(std::stoi(m[12]), 200 + tm.tmAscent + tm.tmDescent);
}

TEST_F(PrinterDrawing, UnderlinesComeWithTheTextAsExtraRectangles) {
  HDC dc = page(kAllHooks);
  // The two TRUE arguments are underline and strike-out; the 0 before them is italic.
  HFONT font = CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, TRUE, TRUE, ANSI_CHARSET, 0, 0, 0, 0, u"Arial");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"ab", 2, &size));
  ASSERT_TRUE(TextOutW(dc, 100, 200, u"ab", 2));
  SelectObject(dc, old);
  DeleteObject(font);
  auto log = driver_log();
  ASSERT_EQ(log.size(), 1u);
  std::smatch m;
  // The $ ties the match to the end of the line, so exactly two rectangles must be listed: groups
  // 1 to 4 are the underline, 5 to 8 the strike-out.
  ASSERT_TRUE(std::regex_search(log[0], m, std::regex(R"( extra=(\d+),(\d+),(\d+),(\d+);(\d+),(\d+),(\d+),(\d+)$)")))
      << log[0];
  // Exact offsets and thicknesses come from the font, so the vertical checks only ask which side
  // of the baseline each line's top edge is on.
  int baseline = 200 + tm.tmAscent;
  // The underline just below the baseline, the strike-out above it, both the run's width.
  EXPECT_EQ(std::stoi(m[1]), 100);
  EXPECT_EQ(std::stoi(m[3]), 100 + size.cx);
  EXPECT_GE(std::stoi(m[2]), baseline);
  EXPECT_LT(std::stoi(m[6]), baseline);
  EXPECT_EQ(std::stoi(m[7]), 100 + size.cx);
}

TEST_F(PrinterDrawing, GradientsReachTheDriverInDeviceSpace) {
  HDC dc = page(kAllHooks);
  SetViewportOrgEx(dc, 10, 20, nullptr);
  // Vertex colours are 16 bits per channel, so 0xFF00 is full intensity and is logged as FF. The
  // viewport origin moves 0,0 to 10,20 and 40,30 to 50,50, which is also the expected extents.
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {40, 30, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(driver_log(), (std::vector<std::string>{"DrvGradientFill mode=1 10,20=0000FF 50,50=FF0000 mesh=0,1 "
                                                    "extents=10,20,50,50 clip=all"}));
}

// An unhooked gradient is composed by the engine and copied in, only where it covers the page.
TEST_F(PrinterDrawing, UnhookedGradientsAreCopiedInThroughWhatTheyCover) {
  HDC dc = page(HOOK_BITBLT);
  // All three corners are white, so the interpolated pixels are known exactly. The corner pixels
  // count as covered: a corner at 13 gives a right edge of 14, and the rows then shrink by one
  // pixel each, from 10-14 down to 10-11. The 4x4 image lists just the four pixels of its first
  // row.
  TRIVERTEX v[3] = {{10, 10, 0xFF00, 0xFF00, 0xFF00, 0}, {13, 10, 0xFF00, 0xFF00, 0xFF00, 0}, {10, 13, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_TRIANGLE t{0, 1, 2};
  ASSERT_TRUE(GradientFill(dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(driver_log(), (std::vector<std::string>{"DrvCopyBits 10,10,14,14 src=4x4:FFFFFF FFFFFF FFFFFF FFFFFF "
                                                    "clip=10,10,14,11;10,11,13,12;10,12,12,13;10,13,11,14"}));
}

// Calls the driver leaves to the engine reach it again in the forms it takes: a shape as a fill clipped to
// the shape's pixels, an image composed in a bitmap of the device's format and copied in.
TEST_F(PrinterDrawing, UnhookedCallsComeBackAsFillsAndCopies) {
  HDC dc = page(HOOK_BITBLT);
  solid_brush(dc, RGB(255, 0, 0));
  // Without a pen the polygon is a fill alone and leaves a single log line.
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Unlike the gradient triangle, a polygon leaves out its right and bottom edges, so corners at
  // 14 give the same four rows, 10-14 down to 10-11.
  POINT tri[] = {{10, 10}, {14, 10}, {10, 14}};
  ASSERT_TRUE(Polygon(dc, tri, 3));
  TwoPixels img;
  // Doubling the width repeats each source pixel: red, red, blue, blue. Being stretched, it
  // arrives composed through DrvCopyBits, whereas a same-size copy under the same hook arrives as
  // DrvBitBlt.
  EXPECT_GT(StretchDIBits(dc, 100, 100, 4, 1, 0, 0, 2, 1, img.bits, &img.bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  auto log = driver_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "DrvBitBlt 10,10,14,14 rop=00F0F0 src=none brush=0000FF clip=10,10,14,11;10,11,13,12;10,12,12,13;"
                    "10,13,11,14");
  EXPECT_EQ(log[1], "DrvCopyBits 100,100,104,101 src=4x1:FF0000 FF0000 0000FF 0000FF clip=all");
}

// A driver that hands the engine's copy straight back gets it refused, not passed round for ever.
TEST_F(PrinterDrawing, ACopyHandedBackToTheEngineIsRefused) {
  HDC dc = page(HOOK_BITBLT);
  // page() has already configured the hooks, so this second call repeats them and adds the option.
  configure("hooks " + std::to_string(HOOK_BITBLT) + "\npunt 1\n");
  TwoPixels img;
  // Zero reports the refusal to the caller. The single log line shows that the copy was offered to
  // the driver once and did not come round again.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 2, 1, img.bits, &img.bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(driver_log(), (std::vector<std::string>{"DrvCopyBits 0,0,4,1 src=4x1:FF0000 FF0000 0000FF 0000FF clip=all"}));
}

TEST_F(PrinterDrawing, UnhookedTextIsFilledThroughItsGlyphs) {
  HDC dc = page(HOOK_BITBLT);
  Arial font(dc, 40);
  // An opaque background would need its own fill, and the test expects exactly one call.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 255));
  ASSERT_TRUE(TextOutW(dc, 100, 100, u"l", 1));
  auto log = driver_log();
  ASSERT_EQ(log.size(), 1u);
  // A lower-case l is one upright bar: its mask is one rectangle inside the glyph's cell.
  std::smatch m;
  // The pattern has room for one clip rectangle and must match the whole line, so a mask of
  // several rectangles fails here.
  ASSERT_TRUE(std::regex_match(log[0], m, std::regex(R"(DrvBitBlt (\d+),(\d+),(\d+),(\d+) rop=00F0F0 src=none )"
                                                     R"(brush=FF0000 clip=(\d+),(\d+),(\d+),(\d+))")))
      << log[0];
  // The transfer's left edge is the mask's left edge, not the glyph cell's.
  EXPECT_EQ(m[1], m[5]);
  EXPECT_GE(std::stoi(m[1]), 100);
  EXPECT_GT(std::stoi(m[3]), std::stoi(m[1]));
  EXPECT_GT(std::stoi(m[4]) - std::stoi(m[2]), 20);  // most of the 40-pixel em
}

TEST_F(PrinterDrawing, OutsideAPageNothingReachesTheDriver) {
  HDC dc = page(kAllHooks);
  ASSERT_GT(EndPage(dc), 0);
  // The log is emptied again after EndPage so that anything logged while ending the page is not
  // mistaken for the Rectangle. The document itself is still open.
  std::ofstream(qvtest::root() / "ddi-driver.log", std::ios::trunc);
  Rectangle(dc, 0, 0, 10, 10);
  EXPECT_TRUE(driver_log().empty());
}

}  // namespace

// ---- Image sources in their own format ------------------------------------------------------------------
// A driver gets an image's source (StretchDIBits, SetDIBitsToDevice) as the image holds it: indices with the colour table in the XLATEOBJ's
// table (as long as the format has indices), direct colours as they are, rows bottom-up (negative lDelta) or top-down as the DIB lies.

struct DibWithColors {
  // The header must come first with the colours directly after it, because the struct is passed as
  // a BITMAPINFO. BITMAPINFO itself has room for one colour; this has room for the 256 an 8-bit
  // image can use.
  BITMAPINFOHEADER h{};
  RGBQUAD colors[256]{};
};

struct SourceCase {
  const char *name;
  WORD bpp;
  LONG height;  // negative: top-down
  // Empty for the direct-colour formats. It may be shorter than the format allows: four colours in
  // a 4-bit image are still reported as a table of 16.
  std::vector<RGBQUAD> colors;
  std::vector<uint8_t> bits;  // rows in memory order
  int xs, width;              // the source rectangle's columns
  // What the log shows between "src=" and " clip=all". Pixels are those of the top row as seen,
  // first as translated colours, then after raw= as stored values.
  std::string expected;
};

// RGBQUAD runs blue, green, red, reserved, so red is the third value.
constexpr RGBQUAD kBlack{0, 0, 0, 0}, kRed{0, 0, 255, 0}, kGreen{0, 255, 0, 0}, kBlue{255, 0, 0, 0};

const std::vector<SourceCase> &source_cases() {
  // Rows are padded to 4 bytes. In the 1-bit cases 0xA0 is 1010, giving red, black, red, black,
  // and 0x50 is 0101. Top-down, the first row in memory is the top one; bottom-up, the second is,
  // and delta turns negative. Starting at column 1 drops the leading pixel, so 1010 becomes 010.
  // Direct colours are little-endian: bytes 00 7C are 0x7C00, red in 5-5-5, and bytes 1, 2, 3 read
  // 030201. Four 24-bit pixels fill 12 bytes exactly, hence delta=-12.
  static const std::vector<SourceCase> cases = {
      {"1 bit top-down", 1, -2, {kBlack, kRed}, {0xA0, 0, 0, 0, 0x50, 0, 0, 0}, 0, 4,
       "4x2:FF0000 000000 FF0000 000000 bpp=1 delta=4 xo=2/1 table=2 palette=2 raw=000001 000000 000001 000000"},
      {"1 bit bottom-up", 1, 2, {kBlack, kRed}, {0xA0, 0, 0, 0, 0x50, 0, 0, 0}, 0, 4,
       "4x2:000000 FF0000 000000 FF0000 bpp=1 delta=-4 xo=2/1 table=2 palette=2 raw=000000 000001 000000 000001"},
      {"1 bit from column 1", 1, -2, {kBlack, kRed}, {0xA0, 0, 0, 0, 0x50, 0, 0, 0}, 1, 3,
       "3x2:000000 FF0000 000000 bpp=1 delta=4 xo=2/1 table=2 palette=2 raw=000000 000001 000000"},
      {"4 bits top-down", 4, -2, {kBlack, kRed, kGreen, kBlue}, {0x12, 0x30, 0, 0, 0, 0, 0, 0}, 0, 4,
       "4x2:FF0000 00FF00 0000FF 000000 bpp=4 delta=4 xo=2/1 table=16 palette=16 raw=000001 000002 000003 000000"},
      {"4 bits bottom-up", 4, 2, {kBlack, kRed, kGreen, kBlue}, {0, 0, 0, 0, 0x12, 0x30, 0, 0}, 0, 4,
       "4x2:FF0000 00FF00 0000FF 000000 bpp=4 delta=-4 xo=2/1 table=16 palette=16 raw=000001 000002 000003 000000"},
      {"4 bits from column 1", 4, -2, {kBlack, kRed, kGreen, kBlue}, {0x12, 0x30, 0, 0, 0, 0, 0, 0}, 1, 3,
       "3x2:00FF00 0000FF 000000 bpp=4 delta=4 xo=2/1 table=16 palette=16 raw=000002 000003 000000"},
      {"8 bits bottom-up", 8, 2, {kBlack, kRed, kGreen}, {0, 0, 0, 0, 2, 1, 0, 2}, 0, 4,
       "4x2:00FF00 FF0000 000000 00FF00 bpp=8 delta=-4 xo=2/1 table=256 palette=256 raw=000002 000001 000000 000002"},
      {"16 bits top-down", 16, -2, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 4,
       "4x2:FF0000 00FF00 0000FF FFFFFF bpp=16 delta=8 xo=0/2 table=0 palette=0 raw=007C00 0003E0 00001F 007FFF"},
      {"24 bits bottom-up", 24, 2, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 1, 2, 3},
       0, 4, "4x2:FF0000 00FF00 0000FF 030201 bpp=24 delta=-12 xo=1/8 table=0 palette=0 raw=FF0000 00FF00 0000FF 030201"},
      {"32 bits top-down", 32, -2, {},
       {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 4,
       "4x2:FF0000 00FF00 0000FF 030201 bpp=32 delta=16 xo=1/8 table=0 palette=0 raw=FF0000 00FF00 0000FF 030201"},
  };
  return cases;
}

TEST_F(PrinterDrawing, ImageSourcesKeepTheirFormatAndPalette) {
  HDC dc = page(kAllHooks);
  // The sources option adds the format, stride, palette and raw values to each logged image. The
  // hooks are repeated unchanged.
  configure("hooks " + std::to_string(kAllHooks) + "\nsources 1\n");
  for (const SourceCase &c : source_cases()) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, as the comparison below covers the whole log.
    std::ofstream(qvtest::root() / "ddi-driver.log", std::ios::trunc);
    // A fresh, zeroed struct per case, so no colours are left over from the case before.
    DibWithColors dib;
    dib.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, c.height, 1, c.bpp, BI_RGB, 0, 0, 0,
                             static_cast<DWORD>(c.colors.size()), 0};
    std::copy(c.colors.begin(), c.colors.end(), dib.colors);
    const auto *bmi = reinterpret_cast<const BITMAPINFO *>(&dib);
    ASSERT_GT(StretchDIBits(dc, 0, 0, c.width, 2, c.xs, 0, c.width, 2, c.bits.data(), bmi, DIB_RGB_COLORS, SRCCOPY),
              0);
    // The return value is the number of scan lines set, here both rows.
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, c.width, 2, c.xs, 0, 0, 2, c.bits.data(), bmi, DIB_RGB_COLORS), 2);
    std::string call = "DrvCopyBits 0,0," + std::to_string(c.width) + ",2 src=" + c.expected + " clip=all";
    // Both functions must produce the same line, so the expected log is that line twice.
    EXPECT_EQ(driver_log(), (std::vector<std::string>{call, call}));
  }
}

// A bitmap selected into a memory DC reaches the driver the same way, and the engine's own copy, where the
// driver hands it back, reads the indices through the translation.
TEST_F(PrinterDrawing, MemoryBitmapsArriveIndexedAndTheEngineTranslatesThem) {
  HDC dc = page(HOOK_BITBLT);
  configure("hooks " + std::to_string(HOOK_BITBLT) + "\nsources 1\n");
  DibWithColors dib;
  // An 8-bit image of 2x1 that declares three colours; the driver is still shown a table of 256.
  dib.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 8, BI_RGB, 0, 0, 0, 3, 0};
  dib.colors[0] = kBlack;
  dib.colors[1] = kRed;
  dib.colors[2] = kBlue;
  void *bits = nullptr;
  // The pixel memory belongs to the bitmap and is valid until the bitmap is deleted.
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&dib), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  // Index 2 is blue and index 1 red, so the row reads 0000FF FF0000 once translated.
  static_cast<uint8_t *>(bits)[0] = 2;
  static_cast<uint8_t *>(bits)[1] = 1;
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  EXPECT_TRUE(BitBlt(dc, 5, 5, 2, 1, mem, 0, 0, SRCCOPY));
  // Stretched and unhooked, the engine composes the image in the device's format and copies it in.
  EXPECT_TRUE(StretchBlt(dc, 10, 10, 4, 1, mem, 0, 0, 2, 1, SRCCOPY));
  // The first call keeps the source's 8-bit indices and palette. The second holds finished 24-bit
  // colours with no table: four pixels of 3 bytes give delta=12.
  EXPECT_EQ(driver_log(), (std::vector<std::string>{
                              "DrvBitBlt 5,5,7,6 rop=00CCCC src=2x1:0000FF FF0000 bpp=8 delta=4 xo=2/1 table=256 "
                              "palette=256 raw=000002 000001 brush=none clip=all",
                              "DrvCopyBits 10,10,14,11 src=4x1:0000FF 0000FF FF0000 FF0000 bpp=24 delta=12 xo=0/0 "
                              "table=0 palette=0 raw=0000FF 0000FF FF0000 FF0000 clip=all",
                          }));
  // The bitmap is deselected before it is deleted, since a selected bitmap cannot be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
}

// A monochrome bitmap stays 1 bit: its 0 bits stand for the destination's text colour, its 1 bits for the
// background colour, and that is the source palette the driver reads.
TEST_F(PrinterDrawing, MonochromeBitmapsArriveAsOneBitInTextAndBackgroundColours) {
  HDC dc = page(kAllHooks);
  configure("hooks " + std::to_string(kAllHooks) + "\nsources 1\n");
  // 0x40 is 01000000, so the first three pixels are 0, 1, 0. The second byte is padding, because
  // CreateBitmap expects rows aligned to 16 bits.
  const BYTE row[2] = {0x40, 0};  // 0 1 0
  HBITMAP bm = CreateBitmap(3, 1, 1, 1, row);
  ASSERT_NE(bm, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  // The colours are set on the printer DC, not the memory DC. With red text on blue, the bits 0,
  // 1, 0 must arrive as red, blue, red while raw= still shows the bits themselves.
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 1, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(driver_log(), (std::vector<std::string>{"DrvCopyBits 0,0,3,1 src=3x1:FF0000 0000FF FF0000 bpp=1 "
                                                    "delta=4 xo=2/1 table=2 palette=2 raw=000000 000001 000000 "
                                                    "clip=all"}));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
}
