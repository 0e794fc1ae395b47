/*
 * Drives the Windows code page calls with literal bytes and the UTF-16 text they stand for. Two
 * helpers wrap the usual pair of calls, one for the size and one for the data, and the table tests
 * go through them; tests of buffers, errors and strict flags call the API directly. The last tests
 * change the ANSI page through the platform settings and check which bytes count as lead bytes.
 * Expected values follow Windows' own tables, so a row taken from another standard's mapping may
 * not hold.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "qv/platform.h"

namespace {

// Asks for the length first, then converts into a string of exactly that size and expects the same
// count again. A result of 0, from failure or from empty input, gives an empty string without a
// second call. The source length is explicit, so no terminator is counted.
std::u16string to_wide(UINT cp, const std::string &bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  }
  return out;
}

// The reverse of to_wide, with the same two calls. Both get the same default character and the
// same used pointer, because a replacement of another length would change the size; afterwards the
// flag holds what the converting call left there.
std::string to_bytes(UINT cp, const std::u16string &text, DWORD flags = 0, BOOL *used = nullptr,
                     const char *default_char = nullptr) {
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, default_char, used);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n,
                                  default_char, used),
              n);
  }
  return out;
}

struct RoundTrip {
  UINT cp;
  std::string bytes;
  std::u16string text;
};

// Characters that must convert both ways exactly, including where Windows' tables differ from the ISO/JIS ones.
const RoundTrip kRoundTrips[] = {
    {1252, "\x80", u"\u20AC"},
    {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // holes map to themselves
    {1252, "\x92\x9F\xE9", u"\u2019\u0178\u00E9"},
    {1250, "\x8A\xB9", u"\u0160\u0105"},
    {1251, "\xC0\xFF", u"\u0410\u044F"},
    {1253, "\xC1", u"\u0391"},
    {1254, "\xD0", u"\u011E"},
    {1255, "\xE0", u"\u05D0"},
    {1256, "\xC7", u"\u0627"},
    {437, "\x82\xB0", u"\u00E9\u2591"},
    {932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},   // 日本
    {932, "\xB1\xDD\xDF", u"\uFF71\uFF9D\uFF9F"},  // half-width katakana are single bytes
    {932, "\\~", u"\\~"},
    {932, "\x81\x60\x81\x5F\x81\x91", u"\uFF5E\uFF3C\uFFE0"},  // Microsoft's choices, not JIS's
    {932, "\x87\x54\xFA\x40\x81\xCA\xFA\x5C", u"\u2160\u2170\uFFE2\u7E8A"},
    {932, "a\x82\xA0z", u"a\u3042z"},
    {936, "\xD6\xD0", u"\u4E2D"},
    {949, "\xC7\xD1", u"\uD55C"},
    {950, "\xA4\xA4", u"\u4E2D"},
    {CP_UTF8, "\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"},
};

TEST(CodePage, RoundTripsTable) {
  for (const auto &c : kRoundTrips) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << " bytes " << testing::PrintToString(c.bytes));
    EXPECT_EQ(to_wide(c.cp, c.bytes), c.text);
    // Starts as TRUE so that the conversion has to clear it. UTF-8 takes no such pointer, which is
    // why that page gets null and skips the check below.
    BOOL used = TRUE;
    EXPECT_EQ(to_bytes(c.cp, c.text, 0, c.cp == CP_UTF8 ? nullptr : &used), c.bytes);
    if (c.cp != CP_UTF8) {
      EXPECT_FALSE(used);
    }
  }
}

// Characters 932 holds twice are written the way Windows writes them: the NEC-selected rows lose.
TEST(CodePage, ShiftJisPicksWindowsCodeForDuplicates) {
  // U+2252 also exists as 87 90, yet it is written as 81 E0.
  EXPECT_EQ(to_bytes(932, u"\u2252\u2235\u2170"), "\x81\xE0\x81\xE6\xFA\x40");
  // Decoding accepts the losing codes too: 87 90 gives U+2252, which would be written back as 81
  // E0, so these bytes do not round-trip.
  EXPECT_EQ(to_wide(932, "\xED\x40\x87\x90"), u"\u7E8A\u2252");
}

TEST(CodePage, ShiftJisBadBytes) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\x93", u"\u30FB"},               // lead byte cut off at the end
      {"\x81 x", u"\u30FB x"},           // lead byte before a byte that cannot trail
      {"\x85\x40", u"\u30FB"},           // unassigned pair
      {"\xA0\xFD", u"\uF8F0\uF8F1"},     // vendor bytes
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(to_wide(932, c.bytes), c.text);
    SetLastError(0);
    // U+30FB is what page 932 puts in place of bad bytes, so its presence in the expected text
    // marks the row as invalid. A row with a genuine U+30FB would be misjudged here. The vendor
    // bytes A0 and FD count as valid, even under MB_ERR_INVALID_CHARS.
    const bool valid = c.text.find(u'\u30FB') == std::u16string::npos;
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  nullptr, 0) != 0,
              valid);
    if (!valid) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
  }
}

// Without WC_NO_BEST_FIT_CHARS a close single character stands in, as Windows' best-fit tables do.
TEST(CodePage, BestFitReplacesWithoutMarkingTheDefault) {
  struct Case {
    UINT cp;
    std::u16string text;
    std::string bytes;
  } cases[] = {{1252, u"\u0100", "A"}, {1252, u"\u0107", "c"}, {1252, u"\uFF21", "A"}, {1250, u"\u00C5", "A"}};
  for (const auto &c : cases) {
    // TRUE beforehand, so the test fails unless a best-fit substitution is reported as an ordinary
    // conversion.
    BOOL used = TRUE;
    EXPECT_EQ(to_bytes(c.cp, c.text, 0, &used), c.bytes);
    EXPECT_FALSE(used);
  }
}

TEST(CodePage, UnmappableCharactersUseTheDefault) {
  struct Case {
    UINT cp;
    std::u16string text;
    DWORD flags;
    const char *default_char;
    std::string bytes;
  } cases[] = {
      {932, u"a\u0E01b", 0, nullptr, "a?b"},
      {932, u"a\u0E01b", WC_NO_BEST_FIT_CHARS, "*", "a*b"},
      {932, u"\u20AC", WC_NO_BEST_FIT_CHARS, "\x81\x45", "\x81\x45"},  // a double-byte default
      {1252, u"x\u3042", 0, nullptr, "x?"},
      {1252, u"\u0100", WC_NO_BEST_FIT_CHARS, nullptr, "?"},
      {1252, u"\U0001F600", 0, nullptr, "?"},  // one replacement for a surrogate pair
      {1252, u"\xD800z", 0, nullptr, "?z"},    // unpaired surrogate
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cp << " " << testing::PrintToString(c.bytes));
    // The opposite start from the best-fit test: here the conversion must set the flag itself.
    BOOL used = FALSE;
    EXPECT_EQ(to_bytes(c.cp, c.text, c.flags, &used, c.default_char), c.bytes);
    EXPECT_TRUE(used);
  }
}

TEST(CodePage, SizeQueryTerminatorAndShortBuffer) {
  // A length of -1 means up to and including the terminator: three letters and the null make 4.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  WCHAR w[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, w, 4), 4);
  EXPECT_EQ(std::u16string(w), u"abc");
  SetLastError(0);
  // Room for the letters but not for the terminator is a failure, not a truncated success.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // One double-byte character and the terminator: 2 + 1 = 3 bytes, so the buffer of 2 below is too
  // short.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", -1, nullptr, 0, nullptr, nullptr), 3);
  char b[3];
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", -1, b, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", -1, b, 3, nullptr, nullptr), 3);
  EXPECT_STREQ(b, "\x93\xFA");
}

TEST(CodePage, BadArguments) {
  WCHAR w[8];
  char b[8];
  struct Case {
    const char *what;
    // The lambdas capture nothing, so they convert to plain function pointers; the buffers come in
    // as arguments, and each lambda leaves the one it does not use unnamed.
    int (*call)(WCHAR *, char *);
    DWORD error;
  } cases[] = {
      {"null source", [](WCHAR *w, char *) { return MultiByteToWideChar(1252, 0, nullptr, 3, w, 8); },
       ERROR_INVALID_PARAMETER},
      {"zero length", [](WCHAR *w, char *) { return MultiByteToWideChar(1252, 0, "abc", 0, w, 8); },
       ERROR_INVALID_PARAMETER},
      {"negative length", [](WCHAR *w, char *) { return MultiByteToWideChar(1252, 0, "abc", -2, w, 8); },
       ERROR_INVALID_PARAMETER},
      {"unknown page", [](WCHAR *w, char *) { return MultiByteToWideChar(12345, 0, "abc", 3, w, 8); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 flags", [](WCHAR *w, char *) { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, w, 8); },
       ERROR_INVALID_FLAGS},
      {"utf-8 default char",
       [](WCHAR *, char *b) { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, b, 8, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 best fit",
       [](WCHAR *, char *b) {
         return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"abc", 3, b, 8, nullptr, nullptr);
       },
       ERROR_INVALID_FLAGS},
      {"strict on a table page",
       [](WCHAR *, char *b) {
         return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"abc", 3, b, 8, nullptr, nullptr);
       },
       ERROR_INVALID_FLAGS},
  };
  for (const auto &c : cases) {
    // Several neighbouring rows expect the same error, so a code left over from the row before
    // would hide a call that sets none.
    SetLastError(0);
    EXPECT_EQ(c.call(w, b), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST(CodePage, AnsiPageFollowsTheSetting) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
  EXPECT_EQ(to_wide(CP_ACP, "\x80"), u"\u20AC");

  auto s = qv::platform::settings();
  s.ansi_code_page = 932;
  qv::platform::save_settings(s);
  // Comes after the save, so the checks below have to see the stored 932 and not the 1252 that was
  // in use above.
  qv::platform::reset();
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x81));
  // In page 932 this byte is a complete half-width katakana, as the last check of this test shows.
  EXPECT_FALSE(IsDBCSLeadByte(0xB1));
  EXPECT_EQ(to_wide(CP_ACP, "\x93\xFA"), u"\u65E5");
  EXPECT_EQ(qv::utf16_to_ansi(u"\u672C"), "\x96\x7B");
  EXPECT_EQ(qv::ansi_to_utf16("\xB1"), u"\uFF71");
}

TEST(CodePage, InfoAndLeadBytes) {
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  // Inclusive ranges in pairs, closed by a pair of zeros: 81 to 9F and E0 to FC. A0 and FD in the
  // table below lie just outside them.
  const BYTE leads[6] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(info.LeadByte[i], leads[i]) << i;
  ASSERT_TRUE(GetCPInfo(1252, &info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  EXPECT_EQ(info.LeadByte[0], 0);
  ASSERT_TRUE(GetCPInfo(CP_UTF8, &info));
  EXPECT_EQ(info.MaxCharSize, 4u);
  EXPECT_FALSE(GetCPInfo(4242, &info));

  // Lead bytes exist only in double-byte pages: E3 begins a three-byte UTF-8 sequence and still
  // answers false, and 81 is a lead in 932 but not in 1252.
  struct Case {
    UINT cp;
    BYTE b;
    bool lead;
  } cases[] = {{932, 0x81, true},  {932, 0x9F, true},  {932, 0xA0, false}, {932, 0xE0, true},
               {932, 0xFD, false}, {932, 0x5C, false}, {936, 0xFE, true},  {1252, 0x81, false},
               {CP_UTF8, 0xE3, false}};
  for (const auto &c : cases) EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.b) != 0, c.lead) << c.cp << " " << int(c.b);
}

}  // namespace
