// The resources of the built library as the render core and the table builder read them: types 258 and
// 259 with ids 1 to 128, and the Shift-JIS glyph set "GLYPHSET" 1.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "xlfont_records.h"
#include "xlfont_support.h"

namespace {

struct Resource {
  const BYTE *data = nullptr;
  DWORD size = 0;
  template <typename T>
  T At(size_t offset) const {
    T value{};
    EXPECT_LE(offset + sizeof(T), size) << "read past the resource";
    if (offset + sizeof(T) <= size) std::memcpy(&value, data + offset, sizeof(T));
    return value;
  }
};

class XLFontResources : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(module_, nullptr); }
  void TearDown() override { FreeLibrary(module_); }

  Resource Find(LPCWSTR type, WORD id) const {
    HRSRC info = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (!info) return {};
    return {static_cast<const BYTE *>(LockResource(LoadResource(module_, info))), SizeofResource(module_, info)};
  }
  Resource Find(WORD type, WORD id) const { return Find(MAKEINTRESOURCEW(type), id); }

  HMODULE module_ = LoadLibraryW(xlfonttest::DriverLibraryPath().c_str());
};

std::u16string WideAt(const Resource &r, size_t offset, size_t end) {
  std::u16string s;
  for (size_t at = offset; at + 2 <= end; at += 2) {
    const auto c = r.At<char16_t>(at);
    if (c == 0) return s;
    s.push_back(c);
  }
  ADD_FAILURE() << "name without terminator inside its block";
  return s;
}

TEST_F(XLFontResources, EveryFaceHasBothRecordsAndNothingFollowsTheLastId) {
  for (WORD id = kXLFirstFontId; id <= kXLLastFontId; ++id) {
    EXPECT_NE(Find(kXLDeviceFontType, id).data, nullptr) << "type 258 id " << id;
    EXPECT_NE(Find(kXLMetricsType, id).data, nullptr) << "type 259 id " << id;
  }
  EXPECT_EQ(Find(kXLDeviceFontType, 129).data, nullptr);
  EXPECT_EQ(Find(kXLMetricsType, 129).data, nullptr);
  EXPECT_EQ(Find(kXLMetricsType, 0).data, nullptr);
}

TEST_F(XLFontResources, DeviceFontRecordsHoldTheNameAndCharacterSetWhereTheReadersLook) {
  struct Case {
    WORD id;
    const char *name;
    BYTE charset;
  };
  for (const Case c : {Case{1, "ITC AvantGarde Book", 0}, Case{44, "Courier", 0}, Case{79, "Symbol", 2},
                       Case{128, "HGPMincho-Light", 128}}) {
    const Resource r = Find(kXLDeviceFontType, c.id);
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.At<BYTE>(19), c.charset) << c.id;
    const auto name_at = r.At<DWORD>(39);
    ASSERT_LT(name_at + std::strlen(c.name), r.size) << c.id;
    EXPECT_STREQ(reinterpret_cast<const char *>(r.data + name_at), c.name) << c.id;
  }
}

TEST_F(XLFontResources, MetricsResourcesAreWholeAndConsistent) {
  for (WORD id = kXLFirstFontId; id <= kXLLastFontId; ++id) {
    SCOPED_TRACE("type 259 id " + std::to_string(id));
    const Resource r = Find(kXLMetricsType, id);
    ASSERT_NE(r.data, nullptr);
    const auto h = r.At<XLMetricsHeader>(0);
    const auto m = r.At<IfiMetrics32>(h.dpIfiMetrics);
    ASSERT_LE(size_t{h.dpIfiMetrics} + m.cjThis, r.size);
    ASSERT_GE(m.cjThis, sizeof(IfiMetrics32));
    const size_t end = h.dpIfiMetrics + m.cjThis;
    for (LONG name : {m.dpwszFamilyName, m.dpwszStyleName, m.dpwszFaceName, m.dpwszUniqueName}) {
      ASSERT_GE(name, static_cast<LONG>(sizeof(IfiMetrics32)));
      EXPECT_FALSE(WideAt(r, h.dpIfiMetrics + static_cast<size_t>(name), end).empty());
    }
    const std::u16string family = WideAt(r, h.dpIfiMetrics + static_cast<size_t>(m.dpwszFamilyName), end);
    for (char16_t c : family) {
      if (m.jWinCharSet == kXLCharSetSymbol)
        EXPECT_EQ(c & 0xFF00, kXLSymbolNameBase) << "symbol-set names live in U+F0xx";
      else
        EXPECT_LT(c, 0x80);
    }
    EXPECT_EQ(m.fwdUnitsPerEm, 1000);
    EXPECT_GE(m.chLastChar, m.chFirstChar);
    EXPECT_GT(m.rclFontBox[1], m.rclFontBox[3]);
    const int style = (id - 1) % 4;
    const bool bold = style == 1 || style == 3, italic = style >= 2;
    if (bold) {
      EXPECT_EQ(m.usWinWeight, 700);
    }
    EXPECT_EQ((m.fsSelection & 0x20) != 0, bold);
    EXPECT_EQ((m.fsSelection & 0x01) != 0, italic);
    EXPECT_EQ(m.fsSelection == 0x40, !bold && !italic);
    ASSERT_NE(h.dpPrinterFont, 0u);
    const auto p = r.At<XLPrinterFont>(h.dpPrinterFont);
    EXPECT_NE(p.achName[0], ' ');
    EXPECT_TRUE(p.chBold == 'B' || p.chBold == ' ');
    const bool fixed = (m.jWinPitchAndFamily & 0x0F) == 1;
    if (fixed) {
      EXPECT_EQ(h.dpWidthTable, 0u) << "fixed-pitch fonts have no widths";
    } else {
      ASSERT_NE(h.dpWidthTable, 0u);
      const size_t count = m.chLastChar - m.chFirstChar + 2u;
      ASSERT_LE(h.dpWidthTable + 2 * count, r.size);
      for (size_t i = 0; i < count; ++i) {
        const auto w = r.At<WORD>(h.dpWidthTable + 2 * i);
        EXPECT_GT(w, 0);
        EXPECT_LE(w, m.fwdMaxCharInc);
      }
    }
  }
}

TEST_F(XLFontResources, PrinterFontRecordsNameTheFaceAndTheSimulatedStyles) {
  struct Case {
    WORD id;
    const char *printer_name;
    char bold, italic;
    WORD symbol_set;
  };
  const Case cases[] = {
      {17, "Arial           ", ' ', ' ', 629},  {20, "Arial       BdIt", ' ', ' ', 629},
      {8, "AlbertusXb      ", 'B', 'I', 629},   {11, "AlbertusMd      ", ' ', 'I', 629},
      {12, "AlbertusMd    Bd", ' ', 'I', 629},  {77, "Symbol          ", ' ', ' ', 621},
      {102, "Wingdings       ", 'B', ' ', 18540}, {109, "ZapfDingbats    ", ' ', ' ', 460},
      {113, "HGGothicB       ", ' ', ' ', 619},
  };
  for (const Case &c : cases) {
    const Resource r = Find(kXLMetricsType, c.id);
    ASSERT_NE(r.data, nullptr);
    const auto p = r.At<XLPrinterFont>(r.At<XLMetricsHeader>(0).dpPrinterFont);
    EXPECT_EQ(std::string(p.achName, 16), c.printer_name) << c.id;
    EXPECT_EQ(p.chBold, c.bold) << c.id;
    EXPECT_EQ(p.chItalic, c.italic) << c.id;
    EXPECT_EQ(p.wSymbolSet, c.symbol_set) << c.id;
  }
}

TEST_F(XLFontResources, TheGlyphSetMapsEveryCharacterToItsShiftJisCode) {
  const Resource r = Find(kXLGlyphSetType, kXLGlyphSetId);
  ASSERT_NE(r.data, nullptr);
  ASSERT_EQ(r.size, 63928u);
  const auto h = r.At<XLGlyphSetHeader>(0);
  EXPECT_EQ(h.cGlyphs, 7484u);
  EXPECT_EQ(h.cRuns, 4247u);
  EXPECT_EQ(h.cbHeaderAndRuns, sizeof h + 8 * h.cRuns);
  ASSERT_EQ(r.size, h.cbHeaderAndRuns + 4 * h.cGlyphs);
  std::map<char16_t, DWORD> map;
  DWORD handle = 0, next_low = 0;
  for (DWORD i = 0; i < h.cRuns; ++i) {
    const auto run = r.At<XLGlyphRun>(sizeof h + 8 * i);
    ASSERT_GT(run.cGlyphs, 0) << "run " << i;
    // Runs ascend, neither overlap nor touch (touching runs would be one).
    if (i > 0) {
      ASSERT_GT(run.wcLow, next_low) << "run " << i;
    }
    next_low = run.wcLow + run.cGlyphs;
    for (WORD k = 0; k < run.cGlyphs; ++k, ++handle)
      map[static_cast<char16_t>(run.wcLow + k)] = r.At<DWORD>(h.cbHeaderAndRuns + 4 * handle);
  }
  EXPECT_EQ(handle, h.cGlyphs);
  struct Case {
    char16_t unicode;
    DWORD sjis;
  };
  for (const Case c : {Case{u' ', 0x20}, Case{u'A', 0x41}, Case{u'~', 0x7E}, Case{0xFF71, 0xB1},
                       Case{0x3042, 0x82A0}, Case{0x4E9C, 0x889F}, Case{0x3000, 0x8140}, Case{0xFFE5, 0x818F}})
    EXPECT_EQ(map[c.unicode], c.sjis) << std::hex << "U+" << static_cast<unsigned>(c.unicode);
  for (char16_t absent : {char16_t{0x0A}, char16_t{0x7F}, char16_t{0xE000}})
    EXPECT_EQ(map.count(absent), 0u) << std::hex << static_cast<unsigned>(absent);
}

}  // namespace
