// The four exports of the built QVPDRJ1F.DLL, taken by name from the driver folder, with the demo model
// (which switches no device font off) beside it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "xlfont_records.h"
#include "xlfont_support.h"

namespace {

using xlfonttest::ListedFonts;

// Loads the built library through a fixture and checks the one font table that its init, count,
// data and term calls share. Init fills the table for the flag it is given, count and data read it
// by zero-based index, and term empties it. Names come back as char16_t text after
// kXLFontsFromMetrics and as char text after kXLFontsFromDeviceFont, so a buffer read back as text
// must match the flag last used. The names below stand in index order, which the listing test
// relies on.
constexpr std::array<const char *, 32> kFontNames = {
    "ITC AvantGarde Book", "Albertus Extra", "Albertus Medium", "Antique Olive", "Arial", "ITC Bookman Light",
    "Clarendon Condensed", "CG Omega", "CG Times", "Coronet", "Courier", "Courier PS", "Garamond", "Helvetica",
    "Helvetica Narrow", "Letter Gothic", "Marigold", "New Century Schoolbook", "Palatino", "Symbol", "Symbol PS",
    "Times", "Times New Roman", "Univers", "Univers Condensed", "Wingdings", "ITC Zapf Chancery",
    "ITC Zapf Dingbats", "HGGothic-Bold", "HGPGothic-Bold", "HGMincho-Light", "HGPMincho-Light"};

class XLFontExports : public ::testing::Test {
 protected:
  // Runs even when the ASSERT on bound() ends a test early, hence the check before calling through
  // the library. It may also follow a test that already called term, so a repeated term has to be
  // harmless.
  void TearDown() override {
    if (lib.bound()) lib.term()();
  }
  XLFontLibrary lib{xlfonttest::DriverLibraryPath()};
};

TEST_F(XLFontExports, BothFlagsListTheThirtyTwoFontsByTheFirstIdOfEachGroup) {
  ASSERT_TRUE(lib.bound());
  for (DWORD flag : {kXLFontsFromMetrics, kXLFontsFromDeviceFont}) {
    const auto listed = ListedFonts(lib, flag);
    // An ASSERT, because the loop indexes kFontNames by the listed size and a longer list would
    // read past the array.
    ASSERT_EQ(listed.size(), kFontNames.size()) << "flag " << flag;
    for (size_t i = 0; i < listed.size(); ++i) {
      // Ids step by four from 1: index 10 (Courier) gives 41 and the last, index 31, gives 125.
      EXPECT_EQ(listed[i].first, static_cast<int>(4 * i + 1)) << "flag " << flag << " font " << i;
      EXPECT_EQ(listed[i].second, kFontNames[i]) << "flag " << flag << " font " << i;
    }
  }
}

TEST_F(XLFontExports, MetricsNamesAreWideAndSymbolNamesComeOutAsPlainAscii) {
  ASSERT_TRUE(lib.bound());
  ASSERT_TRUE(lib.init()(kXLFontsFromMetrics));
  struct Case {
    SHORT index, id, charset;
    const char16_t *name;
  };
  const Case cases[] = {{0, 1, 0, u"ITC AvantGarde Book"}, {4, 17, 0, u"Arial"},         {10, 41, 0, u"Courier"},
                        {19, 77, 2, u"Symbol"},              {25, 101, 2, u"Wingdings"},   {27, 109, 2, u"ITC Zapf Dingbats"},
                        {28, 113, 128, u"HGGothic-Bold"},    {31, 125, 128, u"HGPMincho-Light"}};
  for (const Case &c : cases) {
    SHORT id = -1, charset = -1;
    char16_t name[32];
    // With no zero left in the buffer, the terminator that ends the string below can only come
    // from the call. The length passed is in bytes: 64 for 32 char16_t.
    std::memset(name, 0xAA, sizeof name);
    ASSERT_TRUE(lib.data()(c.index, &id, name, sizeof name, &charset)) << c.index;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(charset, c.charset);
    EXPECT_EQ(std::u16string(name), c.name) << "font " << c.index;
  }
}

TEST_F(XLFontExports, DeviceFontNamesAreNarrow) {
  ASSERT_TRUE(lib.bound());
  ASSERT_TRUE(lib.init()(kXLFontsFromDeviceFont));
  char name[64];
  SHORT id = 0, charset = 0;
  ASSERT_TRUE(lib.data()(19, &id, name, sizeof name, &charset));
  EXPECT_STREQ(name, "Symbol");
  EXPECT_EQ(id, 77);
  EXPECT_EQ(charset, kXLCharSetSymbol);
}

TEST_F(XLFontExports, AnIndexOutOfRangeFailsAndWritesNothing) {
  ASSERT_TRUE(lib.bound());
  ASSERT_TRUE(lib.init()(kXLFontsFromMetrics));
  // 32 is the first index past the table, -1 catches a missing lower bound, and 0x7FFF is the
  // largest SHORT.
  for (SHORT index : {SHORT{32}, SHORT{33}, SHORT{-1}, SHORT{0x7FFF}}) {
    SHORT id = 77, charset = 77;
    char name[64];
    std::memset(name, 0x5A, sizeof name);
    EXPECT_FALSE(lib.data()(index, &id, name, sizeof name, &charset)) << index;
    EXPECT_EQ(id, 77);
    EXPECT_EQ(charset, 77);
    EXPECT_EQ(name[0], 0x5A);
  }
}

TEST_F(XLFontExports, TheNameCopyIsBoundedByTheLengthAndByTheField) {
  ASSERT_TRUE(lib.bound());
  ASSERT_TRUE(lib.init()(kXLFontsFromDeviceFont));
  char buffer[80];
  struct Case {
    DWORD length;
    size_t copied;
  };
  // Length 10 cuts the name with no terminator; length 80 still stops at the 64-byte field.
  for (const Case c : {Case{10, 10}, Case{0, 0}, Case{64, 64}, Case{80, 64}}) {
    std::memset(buffer, 0x5A, sizeof buffer);
    ASSERT_TRUE(lib.data()(0, nullptr, buffer, c.length, nullptr)) << c.length;
    // The name has 19 characters and the other 45 bytes are zeros, which are copied too.
    const std::string field = "ITC AvantGarde Book" + std::string(64 - 19, '\0');
    EXPECT_EQ(std::string(buffer, c.copied), field.substr(0, c.copied)) << c.length;
    for (size_t i = c.copied; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5A) << "length " << c.length << " byte " << i;
  }
  // Every output may be left out.
  EXPECT_TRUE(lib.data()(0, nullptr, nullptr, 64, nullptr));
}

TEST_F(XLFontExports, TermEmptiesTheTableAndANewInitReplacesIt) {
  ASSERT_TRUE(lib.bound());
  ASSERT_TRUE(lib.init()(kXLFontsFromMetrics));
  ASSERT_TRUE(lib.init()(kXLFontsFromDeviceFont));
  EXPECT_EQ(lib.count()(), 32) << "a second init must replace the table, not add to it";
  char name[64] = {};
  // Index 4 read as char also shows which init won: a wide name would end after its "A".
  ASSERT_TRUE(lib.data()(4, nullptr, name, sizeof name, nullptr));
  EXPECT_STREQ(name, "Arial") << "the table of the last init answers";
  lib.term()();
  EXPECT_EQ(lib.count()(), 0);
  SHORT id = 5;
  EXPECT_FALSE(lib.data()(0, &id, nullptr, 0, nullptr));
  EXPECT_EQ(id, 5);
}

}  // namespace
