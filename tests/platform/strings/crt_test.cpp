/*
 * Checks C runtime calls for numbers, wide strings and paths, plus MulDiv, mostly at their edges:
 * overflow, null input, buffers too small and rounding. The checked _s calls return a nonzero code
 * on trouble, and where a buffer is too small the tests also look at what is left in it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "qv/text.h"

#include <cerrno>

namespace {

TEST(Crt, NumberParsingTable) {
  // consumed is how far the end pointer moved: two blanks and "-17" give 5, and text without
  // digits gives 0. Base 0 picks the base from the prefix, so "017" is octal 15; "zz" in base 36
  // is 35*36+35 = 1295. Overflow clamps the value but still consumes every digit.
  struct Case {
    const WCHAR *text;
    int base;
    long value;
    size_t consumed;
  } cases[] = {
      {u"42", 10, 42, 2},          {u"  -17x", 10, -17, 5},     {u"0x1F", 0, 31, 4},        {u"0x1F", 16, 31, 4},
      {u"017", 0, 15, 3},          {u"zz", 36, 1295, 2},        {u"abc", 10, 0, 0},         {u"+", 10, 0, 0},
      {u"99999999999", 10, 2147483647, 11},                      {u"-99999999999", 10, -2147483647 - 1, 12},
  };
  for (const auto &c : cases) {
    WCHAR *end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << qv::to_utf8(c.text);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << qv::to_utf8(c.text);
  }
  // Library calls do not reset errno on success, so it is cleared before the check.
  errno = 0;
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295ul);
  EXPECT_EQ(errno, ERANGE);
  // The minus sign negates within the unsigned 32-bit range, so -1 wraps to the maximum.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295ul);
  EXPECT_EQ(_wtol(u"123abc"), 123);
  EXPECT_EQ(_wtoi(nullptr), 0);
  EXPECT_EQ(_wtoi64(u"-9000000000"), -9000000000LL);
  EXPECT_DOUBLE_EQ(_wtof(u"2.5e2"), 250.0);
}

TEST(Crt, NumberPrinting) {
  WCHAR b[72];
  EXPECT_EQ(std::u16string(_itow(-255, b, 10)), u"-255");
  // Only base 10 prints a sign; other bases show the bit pattern.
  EXPECT_EQ(std::u16string(_itow(-1, b, 16)), u"ffffffff");
  EXPECT_EQ(std::u16string(_ultow(5, b, 2)), u"101");
  EXPECT_EQ(std::u16string(_i64tow(-9000000000LL, b, 10)), u"-9000000000");
}

TEST(Crt, WideStringCalls) {
  WCHAR b[16];
  wcscpy(b, u"ab");
  wcscat(b, u"cab");
  EXPECT_EQ(wcslen(b), 5u);
  EXPECT_EQ(wcschr(b, u'c'), b + 2);
  EXPECT_EQ(wcsrchr(b, u'a'), b + 3);
  EXPECT_EQ(wcsstr(b, u"ca"), b + 2);
  EXPECT_EQ(wcsstr(b, u"zz"), nullptr);
  // The terminator counts as part of the string, so searching for it finds the end.
  EXPECT_EQ(wcschr(b, u'\0'), b + 5);
  EXPECT_LT(wcscmp(u"a", u"b"), 0);
  EXPECT_EQ(wcsncmp(u"abX", u"abY", 2), 0);
  // A source shorter than the count is padded with nulls; b[3] held 'a' before, so this proves the
  // padding.
  wcsncpy(b, u"xy", 4);
  EXPECT_EQ(b[3], u'\0');
  // "abc" needs four units. The plain copy fails and empties the buffer, while _TRUNCATE keeps
  // "ab" and reports the cut.
  EXPECT_EQ(wcscpy_s(b, 3, u"abc"), 34);
  EXPECT_EQ(b[0], u'\0');
  EXPECT_EQ(wcsncpy_s(b, 3, u"abc", _TRUNCATE), 80);
  EXPECT_EQ(std::u16string(b), u"ab");
  // wcstok writes nulls into the text, so it must be a writable array. Adjacent commas count as
  // one separator, so the empty field yields no token.
  WCHAR text[] = u"a,b,,c";
  WCHAR *ctx = nullptr;
  std::u16string tokens;
  for (WCHAR *t = wcstok(text, u",", &ctx); t; t = wcstok(nullptr, u",", &ctx)) tokens += std::u16string(t) + u"|";
  EXPECT_EQ(tokens, u"a|b|c|");
}

TEST(Crt, SplitAndMakePath) {
  struct Case {
    const WCHAR *path, *drive, *dir, *fname, *ext;
  } cases[] = {
      {u"C:\\Windows\\System32\\QVPDRJ1U.DLL", u"C:", u"\\Windows\\System32\\", u"QVPDRJ1U", u".DLL"},
      {u"file.tar.gz", u"", u"", u"file.tar", u".gz"},
      {u"C:dir/name", u"C:", u"dir/", u"name", u""},
      {u"\\\\server\\share\\x.y", u"", u"\\\\server\\share\\", u"x", u".y"},
      {u"C:\\dot.dir\\noext", u"C:", u"\\dot.dir\\", u"noext", u""},
  };
  for (const auto &c : cases) {
    WCHAR d[_MAX_DRIVE], di[_MAX_DIR], f[_MAX_FNAME], e[_MAX_EXT];
    ASSERT_EQ(_wsplitpath_s(c.path, d, _MAX_DRIVE, di, _MAX_DIR, f, _MAX_FNAME, e, _MAX_EXT), 0);
    EXPECT_EQ(std::u16string(d), c.drive);
    EXPECT_EQ(std::u16string(di), c.dir);
    EXPECT_EQ(std::u16string(f), c.fname);
    EXPECT_EQ(std::u16string(e), c.ext);
  }
  WCHAR small[3];
  WCHAR ext[8] = u"keep";
  // One part that does not fit empties the others as well, so ext loses its earlier text.
  EXPECT_EQ(_wsplitpath_s(u"C:\\a\\longname.txt", nullptr, 0, nullptr, 0, small, 3, ext, 8), 34);
  EXPECT_EQ(ext[0], u'\0');
  EXPECT_EQ(_wsplitpath_s(u"x", nullptr, 5, nullptr, 0, nullptr, 0, nullptr, 0), 22);

  WCHAR out[_MAX_PATH];
  // The missing colon, backslash and dot are added; the next call shows that they are not doubled
  // when present.
  ASSERT_EQ(_wmakepath_s(out, _MAX_PATH, u"C", u"\\Windows", u"win", u"ini"), 0);
  EXPECT_EQ(std::u16string(out), u"C:\\Windows\\win.ini");
  _wmakepath(out, nullptr, u"dir\\", u"name", u".ext");
  EXPECT_EQ(std::u16string(out), u"dir\\name.ext");
  EXPECT_EQ(_wmakepath_s(out, 5, u"C:", u"\\dir", u"name", nullptr), 34);
  EXPECT_EQ(out[0], u'\0');
}

TEST(Crt, MulDivRoundsAndReportsOverflow) {
  // Halves round away from zero: 10*3/4 = 7.5 gives 8, and -1/2 gives -1. The product is wider
  // than 32 bits, so 0x7FFFFFFF*2/2 still fits. A zero divisor or an oversized result gives -1,
  // which can also be a genuine answer.
  struct Case {
    int a, b, c, r;
  } cases[] = {{10, 3, 4, 8},     {1, 1, 2, 1},      {-1, 1, 2, -1},    {3, 1, -2, -2},   {600, 72, 300, 144},
               {5, 7, 0, -1},     {0x7FFFFFFF, 2, 1, -1},               {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
               {-0x7FFFFFFF - 1, 1, 1, -0x7FFFFFFF - 1},               {-0x7FFFFFFF - 1, -1, 1, -1}};
  for (const auto &c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace
