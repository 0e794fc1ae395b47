/*
 * Pins down how the Win32 string calls order, case-map and copy text, including null pointers and
 * short buffers. The two comparison families report differently: lstrcmp gives -1, 0 or 1 here,
 * while CompareString gives a CSTR_ constant and keeps 0 for failure.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "qv/text.h"

namespace {

TEST(Compare, LstrcmpOrdersLinguistically) {
  // cmp is the case-sensitive result and cmpi the case-insensitive one. Order is linguistic, not
  // by code unit: "abc" sorts before "ABC" although 'a' has the higher code. A null sorts before
  // any text here and equals another null.
  struct Case {
    const WCHAR *a, *b;
    int cmp, cmpi;
  } cases[] = {
      {u"abc", u"abc", 0, 0},     {u"abc", u"ABC", -1, 0},  {u"a", u"B", -1, -1},   {u"B", u"a", 1, 1},
      {u"ab", u"abc", -1, -1},    {u"1", u"a", -1, -1},     {u"_", u"1", -1, -1},   {u"co-op", u"coop", 1, 1},
      {u"\u00E9t\u00E9", u"\u00C9T\u00C9", -1, 0},          {u"\u0434\u0430", u"\u0414\u0410", -1, 0},
      {nullptr, u"a", -1, -1},    {nullptr, nullptr, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.a ? qv::to_utf8(c.a) : "NULL") << " vs " << (c.b ? qv::to_utf8(c.b) : "NULL"));
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
  }
  EXPECT_EQ(lstrcmpiA("Printer", "PRINTER"), 0);
  EXPECT_LT(lstrcmpA("a", "b"), 0);
}

TEST(Compare, CompareStringLengthsAndFlags) {
  // A length of 5 limits the first text to HELLO; -1 means that the text runs to its terminator.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"HELLO there", 5, u"hello", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abc", -1, u"abd", -1), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abd", 3, u"abc", 3), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNOREWIDTH | NORM_IGNORECASE, u"\uFF21\uFF42", -1, u"ab", -1),
            CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORESYMBOLS, u"a.b c", -1, u"abc", -1), CSTR_EQUAL);
  // String sort treats the hyphen as an ordinary symbol that sorts before letters, so the result
  // is the reverse of the lstrcmpW row for the same pair.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT, u"co-op", -1, u"coop", -1), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, "\xE9", -1, "\xC9", -1), CSTR_EQUAL);
  // Cleared first so that the error read below must come from this call.
  SetLastError(0);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Compare, CaseMappingCalls) {
  // The sharp s has no single-character capital, so it stays as it is and the text keeps its
  // length in place.
  WCHAR s[] = u"stra\u00DFe \u00E9\u0451";
  CharUpperW(s);
  EXPECT_EQ(std::u16string(s), u"STRA\u00DFE \u00C9\u0401");
  // Only the first four units are lowered, so the accented capitals at the end must remain.
  EXPECT_EQ(CharLowerBuffW(s, 4), 4u);
  EXPECT_EQ(std::u16string(s), u"stra\u00DFE \u00C9\u0401");
  // A pointer value below 0x10000 is one character.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(u'q')))),
            static_cast<uintptr_t>(u'Q'));
  char a[] = "caf\xE9";
  CharUpperA(a);
  EXPECT_STREQ(a, "CAF\xC9");
  EXPECT_EQ(_wcsicmp(u"File.TXT", u"file.txt"), 0);
  EXPECT_LT(_wcsicmp(u"a", u"B"), 0);
  EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
}

TEST(Compare, CopyCallsTruncateAndTerminate) {
  WCHAR b[5];
  std::fill(std::begin(b), std::end(b), u'#');
  // The limit of 4 counts the terminator: three characters and a null are written, and b[4] keeps
  // its filler.
  EXPECT_EQ(lstrcpynW(b, u"abcdefg", 4), b);
  EXPECT_EQ(std::u16string(b), u"abc");
  EXPECT_EQ(b[4], u'#');
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
  lstrcpyW(b, u"ab");
  // Four characters and the terminator fill b exactly.
  lstrcatW(b, u"cd");
  EXPECT_EQ(lstrlenW(b), 4);
  char n[4];
  lstrcpynA(n, "xyz123", 4);
  EXPECT_STREQ(n, "xyz");
}

}  // namespace
