/*
 * Checks the small conversions that turn settings and system values into a class number or a
 * display text. The system tests change the machine's version or locale before each call, while
 * the others pass a model, a block or plain values. Most tables include values just outside the
 * known ones, to pin down what the fallback gives.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "helpers_support.h"
#include "oemdev_block.h"
#include "settings_helpers.h"

namespace {

TEST(ConvertAnsiToUtf8, ConvertsCodePage1252AndRefusesWhatCannotFit) {
  char out[16];
  // The length counts source bytes without the terminator. Five bytes become eight here, since the
  // last two take two and three bytes in UTF-8, so the output can need more room than the input.
  ASSERT_TRUE(ConvertAnsiToUtf8(5, out, sizeof out, "caf\xe9\x80"));
  EXPECT_STREQ(out, "caf\xc3\xa9\xe2\x82\xac");  // e-acute and the euro sign
  ASSERT_TRUE(ConvertAnsiToUtf8(3, out, sizeof out, "abcdef"));
  EXPECT_STREQ(out, "abc");  // only `length` bytes are read

  EXPECT_FALSE(ConvertAnsiToUtf8(3, nullptr, 16, "abc"));
  EXPECT_FALSE(ConvertAnsiToUtf8(3, out, 0, "abc"));
  EXPECT_FALSE(ConvertAnsiToUtf8(0, out, sizeof out, "abc"));
  // The fill makes sure that the zero checked below was written by the refused call.
  std::memset(out, 'x', sizeof out);
  EXPECT_FALSE(ConvertAnsiToUtf8(4, out, 4, "caf\xe9"));  // five bytes and a terminator into four
  EXPECT_EQ(out[0], '\0');
}

TEST(OsVersion, ClassAndVistaTest) {
  struct Case {
    DWORD major, minor;
    int versionClass;
    BOOL vista;
  };
  // Versions 5.0 to 5.2 have classes of their own and anything later shares 4. That is why 5.3 has
  // class 4 without passing the Vista test, which needs major version 6.
  const Case cases[] = {{4, 0, 0, FALSE}, {5, 0, 1, FALSE}, {5, 1, 2, FALSE}, {5, 2, 3, FALSE}, {5, 3, 4, FALSE},
                        {6, 0, 4, TRUE},  {6, 1, 4, TRUE},  {10, 0, 4, TRUE}, {3, 51, -1, FALSE}};
  for (const auto &c : cases) {
    ChangeMachine([&](qv::platform::Settings &s) {
      s.os_major = c.major;
      s.os_minor = c.minor;
    });
    EXPECT_EQ(GetOsVersionClass(), c.versionClass) << c.major << "." << c.minor;
    EXPECT_EQ(IsVistaOrLater(), c.vista) << c.major << "." << c.minor;
  }
}

TEST(LocaleTests, MeasurementSystemOfTheUserLocale) {
  // 0x0809 shares its primary language with 0x0409 but is metric, so the language part alone
  // cannot decide.
  const std::pair<LCID, BOOL> cases[] = {{0x0409, TRUE}, {0x0407, FALSE}, {0x0411, FALSE}, {0x0809, FALSE}};
  for (auto [locale, inches] : cases) {
    ChangeMachine([&](qv::platform::Settings &s) { s.locale = locale; });
    EXPECT_EQ(IsUsMeasureLocale(), inches) << std::hex << locale;
  }
}

TEST(LanguageCode, NamesMatchTheWholeIdentifier) {
  // An identifier without an entry of its own becomes four hex digits: 0x0011 is JA, but 0x0411 is
  // not shortened to it.
  const std::pair<LONG, const char16_t *> cases[] = {
      {0x0409, u"EN-US"}, {0x0009, u"EN"}, {0x0809, u"EN-GB"}, {0x0011, u"JA"}, {0x0416, u"PT-BR"},
      {0x000F, u"IS"},    {0x0C0A, u"0C0A"}, {0x0411, u"0411"}, {0, u"0000"},
  };
  for (auto [id, name] : cases) EXPECT_EQ(LanguageCodeName(id), name) << std::hex << id;

  ModelInfo model{};
  model.nLanguageId = 0x0C0A;
  const WCHAR *first = GetLanguageCodeName(&model);
  EXPECT_EQ(std::u16string(first), u"0C0A");
  model.nLanguageId = 0x0007;
  // The next call overwrites the text behind an earlier pointer, so a caller that needs to keep a
  // name has to copy it.
  EXPECT_EQ(GetLanguageCodeName(&model), first);  // the same process-wide buffer
  EXPECT_EQ(std::u16string(first), u"DE");
}

TEST(NupKind, PageLayoutGroupOfTheBlock) {
  struct Case {
    BYTE orientation, bNup, nNup;
    int kind;
  };
  // Orientation matters only for kind 1, which gives 0 or 1; kinds 2 and 5 give 2 either way.
  const Case cases[] = {{1, 1, 1, 0}, {2, 1, 1, 1}, {1, 1, 2, 2}, {2, 1, 5, 2}, {1, 0, 2, -1},
                        {1, 1, 6, -1}, {1, 1, 7, -1}, {2, 1, 9, -1}, {1, 1, 0, -1}};
  for (const auto &c : cases) {
    OEMDEV block = GetOEMDevTemplate();
    block.nOrientation = c.orientation;
    block.bNup = c.bNup;
    block.nNup = c.nNup;
    EXPECT_EQ(GetNupKind(block), c.kind) << int(c.orientation) << "/" << int(c.bNup) << "/" << int(c.nNup);
  }
}

TEST(PageNumberText, EachFormatWithItsNumbers) {
  const std::pair<BYTE, const char16_t *> cases[] = {
      {1, u"12/Total"}, {2, u"12"}, {3, u"-12-"}, {4, u"3-12"}, {0, u"P12"}, {9, u"P12"},
  };
  OEMDEV block = GetOEMDevTemplate();
  block.DateTimePageNo.nPN_StartNum = 12;
  block.DateTimePageNo.nPN_ChapterNum = 3;
  for (auto [format, text] : cases) {
    block.DateTimePageNo.bPN_PageNumFormat = format;
    EXPECT_EQ(PageNumberPreviewText(block, u"Total"), text) << int(format);
  }
  block.DateTimePageNo.bPN_PageNumFormat = 1;
  // A negative start number keeps its sign, and a null total counts as an empty text after the
  // slash.
  block.DateTimePageNo.nPN_StartNum = -5;
  EXPECT_EQ(PageNumberPreviewText(block, nullptr), u"-5/");
}

}  // namespace
