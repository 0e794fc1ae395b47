/*
 * Checks the UTF-8 and UTF-16 conversions against literal bytes, for well-formed and malformed
 * input, and the comparison that ignores case.
 */
#include <gtest/gtest.h>

#include "qv/text.h"

namespace {

TEST(Utf, ConvertsBothWaysIncludingSurrogatePairs) {
  // Four characters of growing length: 1 + 2 + 3 + 4 = 10 UTF-8 bytes, but 5 UTF-16 units, as the
  // last needs a surrogate pair.
  const std::u16string wide = u"A\u00e9\u65e5\U0001F600";
  const std::string narrow = "A\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80";
  EXPECT_EQ(qv::to_utf8(wide), narrow);
  EXPECT_EQ(qv::to_utf16(narrow), wide);
}

TEST(Utf, ReplacesMalformedInputInsteadOfDroppingIt) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"a\xff" "b", u"a\xFFFD" "b"},
      {"\xc3", u"\xFFFD"},                  // truncated sequence
      {"\xc0\xaf", u"\xFFFD\xFFFD"},        // overlong '/'
      {"\xed\xa0\x80", u"\xFFFD\xFFFD\xFFFD"},  // encoded surrogate
  };
  for (const auto &c : cases) EXPECT_EQ(qv::to_utf16(c.in), c.out) << c.in;
  // A lone high surrogate becomes U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(qv::to_utf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
}

TEST(Utf, CaseInsensitiveCompareFoldsAsciiAndLatin1) {
  EXPECT_TRUE(qv::iequals(u"Private DevMode01", u"PRIVATE devmode01"));
  EXPECT_TRUE(qv::iequals(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_FALSE(qv::iequals(u"abc", u"abd"));
  EXPECT_FALSE(qv::iequals(u"abc", u"ab"));
}

}  // namespace
