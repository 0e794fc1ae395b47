// The device-font table read from the built font module, its glyph-data answers, the substitution of
// TrueType faces by resident fonts, the codes a resident font is sent, and the rotated advances.
#include <gtest/gtest.h>

#include <cstring>

#include "font_objects.h"
#include "oemdev_block.h"
#include "qv/paths.h"
#include "qvtest.h"
#include "text/device_fonts.h"
#include "text/text_output.h"
#include "xlfont_records.h"

using namespace qv::render;

namespace {

using texttest::kArial, texttest::kCourier, texttest::kSymbol, texttest::kHGGothic;

class DeviceFonts : public texttest::DeviceFontModule {};

TEST_F(DeviceFonts, TheTableHoldsEveryFaceWithItsPatchedMetrics) {
  ASSERT_EQ(table_.entries.size(), 128u);
  for (const DeviceFontEntry &e : table_.entries) ASSERT_NE(e.ifi(), nullptr);
  EXPECT_EQ(MetricsFamilyName(&M(kArial)), u"Arial");
  EXPECT_EQ(std::string(table_.entries[kArial - 1].printer_name, 16), "Arial           ");
  EXPECT_EQ(std::string(table_.entries[kArial].printer_name, 16), "Arial         Bd");
  EXPECT_EQ(M(kArial).flInfo, 0x00082038u);
  EXPECT_EQ(M(kArial).fsType, 2);
  EXPECT_EQ(M(kArial).panose.bSerifStyle, 11);  // swiss
  EXPECT_EQ(M(kArial).panose.bWeight, 400 / 100 + 1);
  EXPECT_FALSE(table_.entries[kArial - 1].widths.empty());
  // Fixed pitch: no width table; ANSI fonts are constant width, Shift-JIS ones double-byte fixed.
  EXPECT_EQ(M(kCourier).flInfo, 0x00483038u);
  EXPECT_TRUE(table_.entries[kCourier - 1].widths.empty());
  EXPECT_EQ(M(kHGGothic).flInfo, 0x10482038u);
  // The symbol font's names are stored in the private-use page and offered masked.
  EXPECT_EQ(MetricsFamilyName(&M(kSymbol)), u"Symbol");
  EXPECT_EQ(M(kSymbol).lCharBias, 0);
  // Glyph sets: computed for the one-byte sets, built from the resource for Shift-JIS.
  ASSERT_NE(table_.entries[kArial - 1].glyphs, nullptr);
  const FD_GLYPHSET *sjis = DeviceFontGlyphSetOf(table_, kHGGothic);
  ASSERT_NE(sjis, nullptr);
  EXPECT_EQ(sjis->flAccel, static_cast<FLONG>(GS_UNICODE_HANDLES));
  EXPECT_GT(sjis->cGlyphsSupported, 7000u);
  // Bold simulated only where the font says so (Albertus Medium has no italic face).
  EXPECT_EQ(table_.entries[3 * 4 - 2].simulate_italic, 1);
  EXPECT_EQ(table_.entries[3 * 4 - 3].simulate_italic, 0);
  EXPECT_EQ(DeviceFontMetricsOf(table_, 0), nullptr);
  EXPECT_EQ(DeviceFontMetricsOf(table_, 129), nullptr);
}

TEST(DeviceFontSymbolSets, ByFontNumber) {
  const std::pair<uint32_t, uint16_t> cases[] = {{76, 629}, {77, 621}, {84, 621}, {85, 629}, {101, 18540},
                                                 {104, 18540}, {109, 460}, {113, 619}, {128, 619}, {129, 629}};
  for (auto [n, set] : cases) EXPECT_EQ(DeviceFontSymbolSet(n), set) << n;
}

TEST(DeviceFontResources, ResourcesThatDoNotHoldTogetherLeaveNothing) {
  // A glyph set whose runs claim more handles than it holds, or whose arrays pass its end.
  std::vector<uint8_t> gs(16 + 8 + 4 * 2, 0);
  XLGlyphSetHeader h{0, 0, 2, 1};
  std::memcpy(gs.data(), &h, sizeof h);
  XLGlyphRun run{0x41, 3, 0};
  std::memcpy(gs.data() + 16, &run, sizeof run);
  EXPECT_EQ(BuildResourceGlyphSet(gs), nullptr);
  run.cGlyphs = 2;
  std::memcpy(gs.data() + 16, &run, sizeof run);
  EXPECT_NE(BuildResourceGlyphSet(gs), nullptr);
  gs.pop_back();
  EXPECT_EQ(BuildResourceGlyphSet(gs), nullptr);
  // A metrics block longer than the resource, or a name outside it.
  std::vector<uint8_t> m(sizeof(IfiMetrics32) + 8, 0);
  IfiMetrics32 ifi{};
  ifi.cjThis = static_cast<DWORD>(m.size());
  ifi.dpwszFamilyName = sizeof(IfiMetrics32);
  std::memcpy(m.data(), &ifi, sizeof ifi);
  EXPECT_FALSE(DeviceFontMetrics(m, 0).empty());
  EXPECT_TRUE(DeviceFontMetrics(m, 4).empty());
  ifi.dpwszFamilyName = 4000;
  std::memcpy(m.data(), &ifi, sizeof ifi);
  EXPECT_TRUE(DeviceFontMetrics(m, 0).empty());
}

TEST(Substitution, TheListDecidesWhichRunsPrintResident) {
  std::u16string path = qv::windows_path((qvtest::driver_dir() / "QVPDRJ1F.DLL").string());
  HANDLE module = EngLoadModule(path.data());
  ASSERT_NE(module, nullptr);
  DeviceFontTable table;
  BuildDeviceFontTable(module, 128, table);
  OEMDEV block{};
  const auto add = [&](int i, const char *face, BYTE font) {
    std::strncpy(block.SubTTFontName[i], face, 31);
    block.bySubPrnFontIndex[i] = font;
    block.SubTTFontNameNumber[i] = SubTTFontNameNumberOf(block.SubTTFontName[i]);
  };
  add(0, "Arial", 5);
  add(1, "Times New Roman", 23);
  add(2, "Empty", 0);
  add(3, "Arail", 11);  // the same byte sum as "Arial"
  add(4, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", 29);
  block.SubFontEntryNum = 5;
  struct Case {
    const char *what;
    SubstitutionQuery q;
    int index;
  };
  const auto q = [](std::string face, bool bold, bool italic, DWORD cp, std::u16string chars, BYTE cs = 0) {
    SubstitutionQuery s;
    s.face = std::move(face);
    s.bold = bold;
    s.italic = italic;
    s.code_page = cp;
    s.chars = std::move(chars);
    s.char_set = cs;
    return s;
  };
  std::vector<Case> cases = {
      {"regular", q("Arial", false, false, 1252, u"A\u00E9\u20AC"), 16},
      {"bold italic", q("Arial", true, true, 1252, u"A"), 19},
      {"italic serif", q("Times New Roman", false, true, 0, u"A"), 90},
      {"vertical name", q("@Arial", false, false, 1252, u"A"), 16},
      {"above U+00FF outside 1252", q("Arial", false, false, 0, u"\u0101"), -1},
      {"index 0 substitutes nothing", q("Empty", false, false, 1252, u"A"), -1},
      {"equal byte sum, other name", q("Arail", false, false, 1252, u"A"), 40},
      {"not listed", q("Verdana", false, false, 1252, u"A"), -1},
      {"code page not served", q("Arial", false, false, 1250, u"A"), -1},
      {"character set differs", q("Arial", false, false, 1252, u"A", 128), -1},
      {"Shift-JIS in the repertoire", q("\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", false, false, 932,
                                        u"\u3042\u6F22", 128), 112},
      {"Shift-JIS outside it", q("\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", false, false, 932,
                                 u"\u3042\uE000", 128), -1},
  };
  for (const Case &c : cases) EXPECT_EQ(FindSubstituteFont(block, table, c.q), c.index) << c.what;
  // "Arial" does not take "Arail"'s entry although the sums are equal: the first entry with its name.
  block.nTTFont = 1;
  EXPECT_EQ(FindSubstituteFont(block, table, q("Arial", false, false, 1252, u"A")), -1);
  block.nTTFont = 0;
  SubstitutionQuery glyphs = q("Arial", false, false, 1252, u"A");
  glyphs.glyph_index_mode = true;
  EXPECT_EQ(FindSubstituteFont(block, table, glyphs), -1);
  // A count above the arrays' 27 entries reads no further.
  block.SubFontEntryNum = 60000;
  EXPECT_EQ(FindSubstituteFont(block, table, q("Verdana", false, false, 1252, u"A")), -1);
  FreeDeviceFontTable(table);
  EngFreeModule(module);
}

TEST(ResidentCodes, ByTheDeviceFontsCharacterSet) {
  ResidentCodes ansi = ResidentFontCodes(0, u"A\u00E9\u20AC");
  EXPECT_EQ(ansi.bytes, (std::vector<uint8_t>{0x41, 0xE9, 0x80}));
  ResidentCodes symbol = ResidentFontCodes(2, u"\uF061b");
  EXPECT_EQ(symbol.wide, (std::vector<uint16_t>{0x61, 0x62}));
  ResidentCodes kana = ResidentFontCodes(128, u"A\uFF71");
  EXPECT_EQ(kana.bytes, (std::vector<uint8_t>{0x41, 0xB1}));
  EXPECT_TRUE(kana.double_byte);
  ResidentCodes kanji = ResidentFontCodes(128, u"A\u3042");
  EXPECT_TRUE(kanji.bytes.empty());
  EXPECT_EQ(kanji.wide, (std::vector<uint16_t>{0x41, 0x82A0}));
}

TEST(RotatedAdvances, WidthsTurnedWithTheTextAndClamped) {
  for (uint16_t angle : {0, 90, 180, 270, 359}) {
    std::vector<int16_t> got = GetRotatedAdvances({100, 0}, angle);
    EXPECT_EQ(got[1], 0) << angle;  // a width of 0 stays 0
    EXPECT_EQ(got[3], 0) << angle;
  }
  std::vector<int16_t> flat = GetRotatedAdvances({100}, 0);
  EXPECT_EQ(flat[0], 100);
  EXPECT_EQ(flat[1], 0);
  std::vector<int16_t> up = GetRotatedAdvances({1000}, 90);
  EXPECT_EQ(up[0], 0);
  EXPECT_EQ(up[1], -999);  // sin1000[900] is 999
  std::vector<int16_t> far = GetRotatedAdvances({70000}, 180);
  EXPECT_EQ(far[0], -32768);
}

}  // namespace
