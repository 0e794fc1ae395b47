// The readers by key-table row over the media fixture: the sentinel, the trim, language texts in ANSI and
// UTF-16, the component and readme section variants by OS and language, and the language-code helpers.
#include "engine/ini_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/ini_nt4.h"
#include "engine/os_type.h"
#include "media.h"
#include "win/system.h"

namespace {

using mediatest::MediaPath;

// Both profile functions: the system's and the NT 4.0 reader of loaded files.
void ChooseProfile(bool nt4) {
  // Version 4.0 leads to the NT 4.0 reader and 6.1 to the system's. System type, choice of reader
  // and loaded files are all cached, so without the resets the second pass of a loop would go on
  // with the first pass's reader.
  if (nt4)
    mediatest::SetOs(4, 0, PROCESSOR_ARCHITECTURE_INTEL);
  else
    mediatest::SetOs(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
  ResetOsTypeCache();
  ResetIniProfileChoice();
  ReleaseIniStringNT4Cache();
}

struct SentinelCase {
  const char16_t *section, *key, *default_value;
  int want;
  const char16_t *text;
};

// When no default is given, the reader asks with a marker as the default and takes the marker
// coming back as a missing key; that is how an empty value, 1, differs from no value, 0.
// GetCommunity holds the marker's own text in the file, so it reads as missing until a real
// default such as public takes the marker's place.
constexpr std::array<SentinelCase, 8> kSentinelCases = {{
    {u"Version", u"DefaultLang", nullptr, 1, u"0409"},
    {u"Version", u"IPAddress", nullptr, 1, u""},                 // present and empty
    {u"Version", u"NoSuchKey", nullptr, 0, u""},                 // missing
    {u"Version", u"NoSuchKey", u"fallback", 1, u"fallback"},     // missing with a default
    {u"Version", u"ColorofStepTitle", nullptr, 1, u"0,0,128"},   // blanks and tabs around
    {u"Version", u"GetCommunity", nullptr, 0, u""},              // the marker itself reads as missing
    {u"Version", u"GetCommunity", u"public", 1, u"#1Emp9#"},     // ... unless a default was given
    {u"NoSection", u"Date", nullptr, 0, u""},
}};

TEST(ReadIniWithSentinel, SetupIniThroughBothProfileFunctions) {
  const auto setup = MediaPath("Setup.ini");
  for (bool nt4 : {false, true}) {
    ChooseProfile(nt4);
    for (const auto &c : kSentinelCases) {
      SCOPED_TRACE(testing::Message() << (nt4 ? "NT4 " : "") << qv::to_utf8(c.key));
      // The old content shows that a missing key clears the buffer. size goes in as the capacity
      // and comes back as the length without the terminator: 64 becomes 4 for "0409" and 0 for a
      // missing key.
      WCHAR out[64] = u"garbage";
      DWORD size = 64;
      EXPECT_EQ(ReadIniWithSentinel(c.section, c.key, c.default_value, out, size, setup.c_str()), c.want);
      EXPECT_EQ(std::u16string(out), c.text);
      EXPECT_EQ(size, std::u16string_view(c.text).size());
    }
  }
}

TEST(ReadIniWithSentinel, NoFileAndShortBuffer) {
  ChooseProfile(false);
  WCHAR out[8] = u"x";
  DWORD size = 8;
  // Without a file name not even the default d is used: the result is 0, and size and buffer are
  // cleared. size is therefore set again before the next call, where 5 leaves room for four
  // characters and the terminator.
  EXPECT_EQ(ReadIniWithSentinel(u"Version", u"Date", u"d", out, size, u""), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(out[0], 0);
  size = 5;
  const auto setup = MediaPath("Setup.ini");
  EXPECT_EQ(ReadIniWithSentinel(u"Version", u"Date", nullptr, out, size, setup.c_str()), 1);
  EXPECT_EQ(std::u16string(out), u"2026");
}

TEST(ReadIniWithSentinel, AnsiForm) {
  const std::string setup = qv::to_utf8(MediaPath("Setup.ini"));
  char out[32];
  DWORD size = 32;
  EXPECT_EQ(ReadIniWithSentinelA("Dirs", "SubDir", nullptr, out, size, setup.c_str()), 1);
  EXPECT_STREQ(out, "Drivers");
  size = 32;
  EXPECT_EQ(ReadIniWithSentinelA("Version", "GetCommunity", nullptr, out, size, setup.c_str()), 0);
  EXPECT_EQ(size, 0u);
}

TEST(SetupIni, RowsAndDestinationSuffix) {
  ChooseProfile(false);
  const auto setup = MediaPath("Setup.ini");
  WCHAR out[64];
  EXPECT_EQ(GetSetupIniValue(setup.c_str(), 23, out, 64, nullptr), 1);  // NeedDiskSpace
  EXPECT_EQ(std::u16string(out), u"20480");
  EXPECT_EQ(GetSetupIniValue(setup.c_str(), 37, out, 64, nullptr), 1);  // SupportOSWinVSx64
  EXPECT_EQ(GetSetupIniValue(setup.c_str(), 52, out, 64, nullptr), 1);  // UpdateTempDir
  EXPECT_EQ(std::u16string(out), u"VQUpdateTemp");
  // The Ex form completes the row's key with the given suffix, so one row serves a numbered family
  // of keys.
  EXPECT_EQ(GetSetupIniValueEx(setup.c_str(), 40, u"0001", out, 64, nullptr), 1);  // [Dest] DestCond.0001
  EXPECT_EQ(std::u16string(out), u"JP");
  // A row number past the table gives 0 even though a default is passed.
  EXPECT_EQ(GetSetupIniValue(setup.c_str(), kSetupIniKeyCount, out, 64, u"d"), 0);  // past the table
  EXPECT_EQ(SetupIniKeys().back().section, nullptr);
}

struct LangCase {
  const char *file;
  int index;
  int want;
  const char16_t *text;
};

constexpr std::array<LangCase, 7> kLangCases = {{
    {"Lang/0409/Lang.ini", 1, 1, u"English"},
    {"Lang/0409/Lang.ini", 2, 1, u"License Agreement"},
    {"Lang/0409/Lang.ini", 270, 1, u"Do you want to cancel?\nSetup is not complete.\nPress Yes to quit."},
    {"Lang/0409/Lang.ini", 276, 1, u""},  // HelpWidth present and empty
    {"Lang/0409/Lang.ini", 301, 1, u"VELDRA QUORSEN"},
    {"Lang/0411/Lang.ini", 2, 1, u"\u4f7f\u7528\u8a31\u8afe"},  // UTF-16 file, quotes and blanks around
    {"Lang/0411/Lang.ini", 269, 1, u"\u30d7\u30ea\u30f3\u30bf\u30fc\u30bb\u30c3\u30c8\u30a2\u30c3\u30d7"},
}};

std::vector<std::u16string> g_trace;
void Collect(std::u16string_view text) { g_trace.emplace_back(text); }

TEST(GetLangText, TextsFromAnsiAndUtf16FilesWithTheTrace) {
  for (bool nt4 : {false, true}) {
    ChooseProfile(nt4);
    for (const auto &c : kLangCases) {
      SCOPED_TRACE(testing::Message() << (nt4 ? "NT4 " : "") << c.file << " " << c.index);
      WCHAR out[128] = u"";
      EXPECT_EQ(GetLangText(MediaPath(c.file).c_str(), c.index, out, 128, nullptr), c.want);
      EXPECT_EQ(std::u16string(out), c.text);
    }
  }
  const auto lang = MediaPath("Lang/0409/Lang.ini");
  // The trace is collected from here on, after the loop, so the count below covers the two calls
  // that follow and nothing earlier.
  auto previous = qv::set_debug_output_sink(Collect);
  WCHAR out[16] = u"untouched";
  // The row number for no text gives 0 without touching the buffer, and the default is ignored.
  EXPECT_EQ(GetLangText(lang.c_str(), kLangIniNoText, out, 16, u"d"), 0);
  EXPECT_EQ(std::u16string(out), u"untouched");
  EXPECT_EQ(GetLangText(lang.c_str(), 3, out, 16, nullptr), 0);  // StepTitle is not in the file
  // Put back before the checks: a failing ASSERT leaves the test at once and would otherwise leave
  // Collect installed for later tests.
  qv::set_debug_output_sink(previous);
  ASSERT_EQ(g_trace.size(), 4u);
  EXPECT_EQ(g_trace[0], u"--------------------------------------------------------------b");
  EXPECT_EQ(g_trace[1], lang);
}

TEST(SectionVariants, MostSpecificFirst) {
  int n = 0;
  // The code's low word is the language and its high word the variant, so 0x00010409 is written
  // 0409-0001. The language sections come first, for this system and then for ALL, followed by the
  // system's own and the base. n tells how many entries count.
  auto v = SectionVariants(u"Comp.2", kOsVistaX64, 0x00010409, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(v[0], u"Comp.2.VS64.0409-0001");
  EXPECT_EQ(v[1], u"Comp.2.ALL.0409-0001");
  EXPECT_EQ(v[2], u"Comp.2.VS64");
  EXPECT_EQ(v[3], u"Comp.2");
  v = SectionVariants(u"Comp.1", kOsWin95, 0x0409, &n);  // no OS suffix: the base alone
  ASSERT_EQ(n, 1);
  EXPECT_EQ(v[0], u"Comp.1");
  v = SectionVariants(u"Readme", kOsWinXP, 0, &n);  // no code: no language variants
  ASSERT_EQ(n, 2);
  EXPECT_EQ(v[0], u"Readme.XP");
}

TEST(SectionVariants, OsSuffixOfEveryCode) {
  // Bit 0x800000 marks the 64-bit systems: 0x1100 gives XP and 0x801100 gives XP64. A code without
  // a suffix, such as 0x8100, gives an empty text.
  constexpr std::array<std::pair<DWORD, const char16_t *>, 17> kSuffixes = {{
      {0, u""}, {3, u""}, {5, u"98"}, {0xD, u"98"}, {0x11, u"ME"}, {0x21, u""}, {0x300, u""},
      {0x500, u"NT"}, {0x900, u"2K"}, {0x1100, u"XP"}, {0x2100, u"03"}, {0x4100, u"VS"}, {0x8100, u""},
      {0xF0F0, u""}, {0x801100, u"XP64"}, {0x802100, u"0364"}, {0x804100, u"VS64"},
  }};
  for (auto [code, suffix] : kSuffixes) EXPECT_EQ(OsSectionSuffix(code), suffix) << std::hex << code;
}

struct CompCase {
  int component;
  DWORD os_type, code;
  int index;
  const char16_t *default_value;
  int want;
  const char16_t *text;
};

// A row is answered by the first variant that has the key. For component 1 with 0x0411 on 64-bit
// Vista, VS64.0411 has no name to give and ALL.0411 supplies it. A key that is present and empty
// ends the search, so Comp.2.VS gives an empty text and not dflt. VS64 does not fall back to VS,
// so the same key there takes the default, or 0 without one.
constexpr std::array<CompCase, 11> kCompCases = {{
    {1, kOsVistaX64, 0x00010409, kDrvCompName, nullptr, 1, u"PCL XL driver (market 1)"},
    {1, kOsVistaX64, 0x0411, kDrvCompName, nullptr, 1, u"PCL XL driver (Japanese)"},  // the ALL variant
    {1, kOsVistaX64, 0x0409, kDrvCompSrcDir, nullptr, 1, u"Drivers\\VS64"},           // OS section
    {1, kOsVistaX64, 0x0409, kDrvCompName, nullptr, 1, u"PCL XL driver"},             // base
    {1, kOsWinXP, 0x0409, kDrvCompName, nullptr, 1, u"PCL XL driver for XP"},
    {1, kOsWin95, 0x0411, kDrvCompName, nullptr, 1, u"PCL XL driver"},  // 95: base only
    {2, kOsVista, 0x0409, kDrvCompSrcDir, u"dflt", 1, u""},             // present and empty in Comp.2.VS
    {2, kOsVistaX64, 0x0409, kDrvCompSrcDir, u"dflt", 1, u"dflt"},
    {2, kOsVistaX64, 0x0409, kDrvCompSrcDir, nullptr, 0, u""},
    {3, kOsVistaX64, 0, 23, nullptr, 1, u"1"},  // Depend
    {2, kOsVistaX64, 0x0409, 24, nullptr, 0, u""},  // no InfPath anywhere
}};

TEST(GetDriverIniCompValue, ComponentSectionVariantsFromTheMedia) {
  ChooseProfile(false);
  const auto driver = MediaPath("Driver/Driver.ini");
  for (const auto &c : kCompCases) {
    SCOPED_TRACE(testing::Message() << "Comp." << c.component << " os " << std::hex << c.os_type << " code "
                                    << c.code << " row " << std::dec << c.index);
    WCHAR out[64] = u"";
    EXPECT_EQ(GetDriverIniCompValue(driver.c_str(), c.index, out, 64, c.default_value, c.component, c.os_type, c.code),
              c.want);
    EXPECT_EQ(std::u16string(out), c.text);
  }
  WCHAR out[64];
  EXPECT_EQ(GetDriverIniValue(driver.c_str(), kDrvDriverCodes, out, 64, nullptr), 1);
  EXPECT_EQ(std::u16string(out), u"0409,0411,0409-0001,0411-0002");
}

struct ReadmeCase {
  WORD major, minor, arch;
  DWORD wanted;
  DWORD longest;
  int want;
  const char16_t *path;
};

// The wanted code is looked for among the file's own codes; with no match the first one is kept,
// as for 0x0416. 0x00020411 gives Readme-0002 on 6.1 but the general path on 5.1, because the
// section also depends on the system. A path that does not fit in longest gives 0 and leaves the
// buffer empty.
constexpr std::array<ReadmeCase, 6> kReadmeCases = {{
    {6, 1, PROCESSOR_ARCHITECTURE_AMD64, 0x00010409, 260, 1, u"0409\\Readme.txt"},  // 0411-0002 dropped
    {6, 1, PROCESSOR_ARCHITECTURE_AMD64, 0x0407, 260, 1, u"0407\\Liesmich.txt"},   // exact code
    {6, 1, PROCESSOR_ARCHITECTURE_AMD64, 0x0416, 260, 1, u"0409\\Readme.txt"},     // first kept
    {6, 1, PROCESSOR_ARCHITECTURE_AMD64, 0x00020411, 260, 1, u"0411\\Readme-0002.txt"},
    {6, 1, PROCESSOR_ARCHITECTURE_AMD64, 0, 10, 0, u""},                           // too long
    {5, 1, PROCESSOR_ARCHITECTURE_INTEL, 0x00020411, 260, 1, u"0409\\Readme.txt"},  // no XP variant
}};

TEST(GetReadmePath, CodeChoiceAndVariants) {
  const auto readme = MediaPath("Readme/Readme.ini");
  for (const auto &c : kReadmeCases) {
    mediatest::SetOs(c.major, c.minor, c.arch);
    ResetOsTypeCache();
    ResetIniProfileChoice();
    SCOPED_TRACE(testing::Message() << std::hex << c.wanted);
    WCHAR out[260] = u"";
    EXPECT_EQ(GetReadmePath(readme.c_str(), out, c.wanted, c.longest), c.want);
    EXPECT_EQ(std::u16string(out), c.path);
  }
  // ReadmePath is there but no list of language codes, and without one the reader gives 0.
  const auto no_codes = mediatest::WriteFile(u"C:\\Readme.ini", "[Common]\r\nReadmeDate=x\r\n[Readme]\r\nReadmePath=a\r\n");
  WCHAR out[16];
  EXPECT_EQ(GetReadmePath(no_codes.c_str(), out, 0, 16), 0);
}

TEST(LanguageCodes, RtlParseAndFormat) {
  // The test is on the primary language, the low ten bits: 0x0801 and 0x3C01 both reduce to 0x01,
  // Arabic. Hebrew, 0x040D, gives 0.
  constexpr std::array<std::pair<LANGID, int>, 5> kRtl = {{{0x0401, 1}, {0x0801, 1}, {0x3C01, 1}, {0x040D, 0}, {0x0409, 0}}};
  for (auto [id, want] : kRtl) EXPECT_EQ(IsRtlLangId(id), want) << std::hex << id;
  EXPECT_EQ(ParseLangIdHex(u"0411"), 0x0411);
  EXPECT_EQ(ParseLangIdHex(u"0c0A"), 0x0C0A);
  EXPECT_EQ(ParseLangIdHex(u"zz"), 0);
  WCHAR out[8];
  // This form writes lower-case digits, while FormatDriverCode below writes upper-case ones and
  // adds the variant when it is not 0.
  FormatLangIdHex(0x0C0A, out);
  EXPECT_EQ(std::u16string(out), u"0c0a");

  constexpr std::array<std::pair<const char16_t *, DWORD>, 4> kCodes = {{
      {u"0409", 0x0409}, {u"0409-0001", 0x00010409}, {u"0c0a-00ff", 0x00FF0C0A}, {u"0409-", 0xFFFFFFFF}}};
  for (auto [text, want] : kCodes) {
    // The preset value doubles as the expected result of a refused text, such as a dash with no
    // variant after it.
    DWORD code = 0xFFFFFFFF;
    const bool ok = ParseDriverCode(text, &code);
    EXPECT_EQ(ok ? code : 0xFFFFFFFF, want) << qv::to_utf8(text);
  }
  EXPECT_EQ(FormatDriverCode(0x0409), u"0409");
  EXPECT_EQ(FormatDriverCode(0x00010C0A), u"0C0A-0001");
}

}  // namespace
