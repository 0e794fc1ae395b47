/*
 * Checks CP_UTF8 through the Windows conversion calls, in both directions. By default ill-formed
 * input is replaced by U+FFFD, while the strict flags make the whole call fail with
 * ERROR_NO_UNICODE_TRANSLATION; the same inputs are run both ways.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

struct Decode {
  std::string bytes;
  std::u16string text;  // with U+FFFD where the input is ill-formed
};

// A correct beginning that is cut short becomes one replacement, but a byte that cannot belong to
// any sequence gets its own. After ED only 80 to 9F may follow, so ED A0 80 gives three.
const Decode kDecodes[] = {
    {"plain", u"plain"},
    {"\xC3\xA9", u"\u00E9"},
    {"\xF0\x9F\x98\x80", u"\U0001F600"},
    {"\xC3(", u"\uFFFD("},
    {"\xE2\x82", u"\uFFFD"},                      // cut short: one replacement
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // an encoded surrogate is not a character
    {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
    {"a\xFFz", u"a\uFFFDz"},
};

TEST(Utf8, DecodesAndReplacesIllFormedInput) {
  for (const auto &c : kDecodes) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const int len = static_cast<int>(c.bytes.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), len, nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), len, out.data(), n);
    EXPECT_EQ(out, c.text);
    // No row contains a genuine U+FFFD, so finding one in the expected text means the strict call
    // must refuse the input.
    const bool valid = c.text.find(u'\uFFFD') == std::u16string::npos;
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), len, nullptr, 0) != 0, valid);
    if (!valid) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
  }
}

TEST(Utf8, EncodesUnpairedSurrogatesAsReplacement) {
  const std::u16string text = u"a\xDC00" u"b";
  char out[16] = {};
  // One byte for each letter and three for U+FFFD: 1 + 3 + 1 = 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 3, out, sizeof out, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(out, 5), "a\xEF\xBF\xBD" "b");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), 3, out, sizeof out, nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(Utf8, TerminatorCountsWithMinusOne) {
  // The euro sign takes three bytes and the terminator one.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 4);
  char out[4];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, out, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(out, "\xE2\x82\xAC");
}

}  // namespace
