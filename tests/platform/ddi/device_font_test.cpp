// A printer's own faces: GDI lists them on the printer's DC, realises a font that names one with the driver's
// metrics and advances, and hands its text to DrvTextOut as a device font with the driver's glyph handles.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "printer_fixture.h"
#include "qvtest.h"
#include "spooler_fixture.h"
#include "winddi.h"

namespace {

using dditest::add_recording_driver;
using dditest::configure;
using dditest::driver_log;

class DeviceFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    add_recording_driver();
    spltest::add_test_printer(spltest::add_file_port(u"C:\\out\\faces.prn"));
  }
  void TearDown() override {
    if (font_) DeleteObject(SelectObject(dc_, old_));
    if (dc_) DeleteDC(dc_);
  }
  HDC printer(bool with_faces) {
    configure(std::string("hooks ") + std::to_string(HOOK_TEXTOUT) + "\n" + (with_faces ? "devicefonts 1\n" : ""));
    dc_ = CreateDCW(u"WINSPOOL", spltest::kPrinter, nullptr, nullptr);
    EXPECT_NE(dc_, nullptr) << GetLastError();
    return dc_;
  }
  // A page of a document on the printer, the driver's log emptied.
  void start_page() {
    DOCINFOW di{sizeof(di), u"Faces", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
    ASSERT_GT(StartPage(dc_), 0);
  }
  void select(const char16_t *face, int height) {
    font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    old_ = SelectObject(dc_, font_);
  }
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

struct Listed {
  std::u16string face;
  DWORD type;
  LONG height;
};

int CALLBACK collect(const LOGFONTW *lf, const TEXTMETRICW *tm, DWORD type, LPARAM param) {
  reinterpret_cast<std::vector<Listed> *>(param)->push_back(Listed{lf->lfFaceName, type, tm->tmHeight});
  return 1;
}

std::vector<Listed> families(HDC dc) {
  std::vector<Listed> out;
  EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&out));
  return out;
}

const Listed *find(const std::vector<Listed> &all, const std::u16string &face) {
  for (const Listed &l : all)
    if (l.face == face) return &l;
  return nullptr;
}

TEST_F(DeviceFaces, ThePrintersFacesAreListedAsDeviceFontsFirst) {
  auto listed = families(printer(true));
  ASSERT_GE(listed.size(), 3u);
  EXPECT_EQ(listed[0].face, u"Fixie");
  EXPECT_EQ(listed[0].type, static_cast<DWORD>(DEVICE_FONTTYPE));
  EXPECT_EQ(listed[0].height, 1050);  // ascender and descender at the em of 1000 pixels
  EXPECT_EQ(listed[1].face, u"Propo");
  EXPECT_EQ(listed[1].type, static_cast<DWORD>(DEVICE_FONTTYPE));
  const Listed *installed = find(listed, u"Liberation Sans");
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->type, static_cast<DWORD>(TRUETYPE_FONTTYPE));

  // One family asked for by name lists only its faces.
  std::vector<Listed> one;
  EnumFontFamiliesW(dc_, u"propo", collect, reinterpret_cast<LPARAM>(&one));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].face, u"Propo");
}

TEST_F(DeviceFaces, ADriverWithoutFacesAndAMemoryDcListOnlyInstalledFaces) {
  for (const Listed &l : families(printer(false))) EXPECT_NE(l.type, static_cast<DWORD>(DEVICE_FONTTYPE)) << l.face.size();
  HDC memory = CreateCompatibleDC(nullptr);
  for (const Listed &l : families(memory)) EXPECT_NE(l.face, u"Fixie");
  DeleteDC(memory);
}

TEST_F(DeviceFaces, MetricsExtentsAndWidthsAreTheDriversAtTheRealisedSize) {
  printer(true);
  select(u"Propo", -100);  // an em of 100 pixels: one notional unit is a tenth of a pixel
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(tm.tmAscent, 80);
  EXPECT_EQ(tm.tmDescent, 25);
  EXPECT_EQ(tm.tmHeight, 105);
  EXPECT_EQ(tm.tmInternalLeading, 5);
  EXPECT_EQ(tm.tmAveCharWidth, 50);
  EXPECT_EQ(tm.tmMaxCharWidth, 65);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_DEVICE);
  EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // variable pitch, as Windows spells it
  WCHAR face[LF_FACESIZE] = {};
  ASSERT_GT(GetTextFaceW(dc_, LF_FACESIZE, face), 0);
  EXPECT_EQ(std::u16string(face), u"Propo");

  INT widths[3] = {};
  ASSERT_TRUE(GetCharWidth32W(dc_, 'A', 'C', widths));
  EXPECT_EQ(widths[0], 40);
  EXPECT_EQ(widths[1], 41);
  EXPECT_EQ(widths[2], 42);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"AZ a", 4, &size));
  EXPECT_EQ(size.cx, 40 + 65 + 40 + 40);
  EXPECT_EQ(size.cy, 105);
  // A device face has no outline metrics and no file.
  EXPECT_EQ(GetOutlineTextMetricsW(dc_, 0, nullptr), 0u);
  EXPECT_EQ(GetFontData(dc_, 0, 0, nullptr, 0), GDI_ERROR);

  // A cell height asks for the em that gives that cell.
  select(u"Fixie", 210);
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(tm.tmHeight, 210);
  EXPECT_EQ(tm.tmAveCharWidth, 120);
  EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
}

TEST_F(DeviceFaces, TheSameFontOnAScreenDcIsAnInstalledFace) {
  printer(true);
  select(u"Fixie", -100);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_DEVICE);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, font_);
  ASSERT_TRUE(GetTextMetricsW(memory, &tm));
  EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_DEVICE);
  SelectObject(memory, old);
  DeleteDC(memory);
}

TEST_F(DeviceFaces, TextInADeviceFaceReachesTheDriverWithItsFaceNumberAndGlyphHandles) {
  printer(true);
  start_page();
  select(u"Propo", -100);
  std::ofstream(qvtest::root() / "ddi-driver.log", std::ios::trunc);
  SetTextAlign(dc_, TA_BASELINE);
  ASSERT_TRUE(TextOutW(dc_, 100, 200, u"AB~", 3));
  // Outside the glyph set: the default character's handle.
  ASSERT_TRUE(TextOutW(dc_, 100, 300, u"\u00e9", 1));
  auto log = driver_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "DrvTextOut device face=2 Propo \"AB~\" 1065@100,200;1066@140,200;1126@181,200 ttf=no");
  EXPECT_EQ(log[1], "DrvTextOut device face=2 Propo \"\xE9\" 1032@100,300 ttf=no");
  EndPage(dc_);
  EndDoc(dc_);
}

TEST_F(DeviceFaces, AnInstalledFaceOnTheSamePrinterStaysTrueType) {
  printer(true);
  start_page();
  select(u"Arial", -100);
  std::ofstream(qvtest::root() / "ddi-driver.log", std::ios::trunc);
  ASSERT_TRUE(TextOutW(dc_, 100, 200, u"A", 1));
  auto log = driver_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("ttf=yes"), std::string::npos) << log[0];
  EXPECT_EQ(log[0].find("device"), std::string::npos) << log[0];
  EndPage(dc_);
  EndDoc(dc_);
}

}  // namespace
