/*
 * Checks the locale calls against fixed expectations. A helper reads one item as text, and a table
 * pairs locale ids and item types with the values wanted. Further tests cover sizes, numeric
 * results, error codes and the narrow form. The last one changes the saved settings, resets the
 * platform layer and expects the user, system and thread defaults to follow.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "qv/platform.h"

namespace {

// A result of 0 is the failure answer, so it becomes <fail>, a text that no row expects.
std::u16string info(LCID lcid, LCTYPE type) {
  WCHAR buf[128];
  int n = GetLocaleInfoW(lcid, type, buf, 128);
  return n ? std::u16string(buf) : u"<fail>";
}

// Numbers come back as text here. LOCALE_IMEASURE is 0 for metric and 1 for US units, and
// LOCALE_IREADINGLAYOUT is 1 for right-to-left, as for Hebrew (040D) and Arabic (0401). The last
// row sets a bit above the 16-bit language id, where the sort id lies.
TEST(Locale, InfoTable) {
  struct Case {
    LCID lcid;
    LCTYPE type;
    std::u16string value;
  } cases[] = {
      {0x0409, LOCALE_ICOUNTRY, u"1"},           {0x0409, LOCALE_IMEASURE, u"1"},
      {0x0409, LOCALE_SENGLANGUAGE, u"English"}, {0x0409, LOCALE_SISO639LANGNAME, u"en"},
      {0x0409, LOCALE_SISO3166CTRYNAME, u"US"},  {0x0409, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
      {0x0409, LOCALE_ILANGUAGE, u"0409"},       {0x0409, LOCALE_SNAME, u"en-US"},
      {0x0809, LOCALE_IMEASURE, u"0"},           {0x0809, LOCALE_ICOUNTRY, u"44"},
      {0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"}, {0x0411, LOCALE_SNATIVELANGNAME, u"\u65E5\u672C\u8A9E"},
      {0x0411, LOCALE_ICOUNTRY, u"81"},          {0x0407, LOCALE_SDECIMAL, u","},
      {0x0407, LOCALE_STHOUSAND, u"."},          {0x040C, LOCALE_SISO3166CTRYNAME, u"FR"},
      {0x0804, LOCALE_IDEFAULTANSICODEPAGE, u"936"}, {0x0404, LOCALE_IDEFAULTANSICODEPAGE, u"950"},
      {0x0412, LOCALE_SISO639LANGNAME, u"ko"},   {0x0410, LOCALE_SENGCOUNTRY, u"Italy"},
      {0x0C0A, LOCALE_SNAME, u"es-ES"},          {0x040D, LOCALE_IREADINGLAYOUT, u"1"},
      {0x0401, LOCALE_IREADINGLAYOUT, u"1"},     {0x0409, LOCALE_IREADINGLAYOUT, u"0"},
      {MAKELCID(0x0411, SORT_DEFAULT) | 0x10000, LOCALE_SISO639LANGNAME, u"ja"},  // a sort id does not matter
  };
  // Hex output makes the failing id read as it is written in the table.
  for (const auto &c : cases) EXPECT_EQ(info(c.lcid, c.type), c.value) << std::hex << c.lcid << " " << c.type;
}

TEST(Locale, SizesNumbersAndErrors) {
  // Seven letters and the terminator.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, nullptr, 0), 8);
  WCHAR small[3];
  SetLastError(0);
  // No shortened text is reported: three cells cannot hold English, so the answer is 0.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  DWORD value = 0;
  // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD. Its size is still counted in
  // WCHARs, so 4 bytes are passed as 2 and reported as 2.
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value), 2), 2);
  EXPECT_EQ(value, 81u);
  // An unknown locale is a bad parameter, which must be told apart from the short buffer above.
  EXPECT_EQ(GetLocaleInfoW(0x0999, LOCALE_ICOUNTRY, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  char narrow[32];
  // Two characters of two bytes each in page 932, and the terminator.
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SNATIVECTRYNAME, narrow, 32), 5);
  EXPECT_STREQ(narrow, "\x93\xFA\x96\x7B");  // in the locale's own page, 932
}

TEST(Locale, DefaultsFollowTheSettings) {
  // Read before the change, so the values below are known to come from the new settings.
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
  auto s = qv::platform::settings();
  s.locale = 0x0411;
  s.ui_language = 0x0411;
  qv::platform::save_settings(s);
  qv::platform::reset();
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
  // Until SetThreadLocale is called, the thread uses the configured locale.
  EXPECT_EQ(GetThreadLocale(), 0x0411u);
  // The placeholder ids must resolve to the configured locale: Japan, which is metric.
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME), u"JP");
  EXPECT_EQ(info(LOCALE_SYSTEM_DEFAULT, LOCALE_IMEASURE), u"0");
  EXPECT_TRUE(SetThreadLocale(0x0407));
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  EXPECT_EQ(LocaleNameToLCID(u"de-DE", 0), 0x0407u);
}

}  // namespace
