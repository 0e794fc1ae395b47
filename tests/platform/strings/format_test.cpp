/*
 * Checks printf-style formatting in two layers: the Windows calls with C variadic arguments, and
 * the qv functions that take a typed argument list. Two variadic helpers turn one call into a
 * string, so a table row can hold a label, the expected text and a lambda that makes the call.
 * Loops then run the rows and print the label on a mismatch. Separate tests cover what a string
 * comparison hides: return values, terminators and untouched buffer cells.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

namespace {

// Goes through vswprintf with a count of 512, so a text that does not fit gives a negative result
// and comes back as <cut> rather than as a shortened string.
std::u16string W(const WCHAR *format, ...) {
  WCHAR buf[512];
  va_list ap;
  va_start(ap, format);
  int n = vswprintf(buf, 512, format, ap);
  va_end(ap);
  return n < 0 ? u"<cut>" : std::u16string(buf);
}

std::string A(const char *format, ...) {
  // wvsprintfA takes no buffer size; it stops at 1024 characters with the terminator, so 1100
  // leaves room.
  char buf[1100];
  va_list ap;
  va_start(ap, format);
  wvsprintfA(buf, format, ap);
  va_end(ap);
  return buf;
}

struct WideCase {
  const char *what;
  std::u16string expected;
  // Deferred call: the formatting happens in the loop, next to the comparison that reports the
  // label.
  std::function<std::u16string()> run;
};

const char16_t kWide[] = u"wide";
const char kNarrow[] = "narrow";

// Some rows combine rules. With %*.*d and 7, 5, 42 the precision makes 00042 and the width adds
// two spaces; the 0 flag changes nothing once a precision is given. A star width of -3 means
// left-aligned in 3 columns. %hd keeps the low 16 bits, so 65535 prints as -1. In %S the bytes E9
// and 80 are read through code page 1252 as é and the euro sign.
TEST(Format, WideDirectivesTable) {
  const WideCase cases[] = {
      {"plain", u"abc", [] { return W(u"abc"); }},
      {"%s wide", u"[wide]", [] { return W(u"[%s]", kWide); }},
      {"%S narrow", u"[narrow]", [] { return W(u"[%S]", kNarrow); }},
      {"%ls and %hs", u"wide narrow", [] { return W(u"%ls %hs", kWide, kNarrow); }},
      {"%c %C", u"xy", [] { return W(u"%c%C", u'x', 'y'); }},
      {"%d %i negative", u"-12 7", [] { return W(u"%d %i", -12, 7); }},
      {"%u of -1", u"4294967295", [] { return W(u"%u", -1); }},
      {"%ld is 32-bit", u"-5", [] { return W(u"%ld", static_cast<LONG>(-5)); }},
      {"%lu", u"3000000000", [] { return W(u"%lu", static_cast<DWORD>(3000000000u)); }},
      {"%x %X", u"ff FF", [] { return W(u"%x %X", 255, 255); }},
      {"%08ld", u"-0000042", [] { return W(u"%08ld", static_cast<LONG>(-42)); }},
      {"%0*.*d", u"  00042", [] { return W(u"%*.*d", 7, 5, 42); }},
      {"%0*.*d precision wins over 0", u"  00042", [] { return W(u"%0*.*d", 7, 5, 42); }},
      {"%06X", u"00BEEF", [] { return W(u"%06X", 0xBEEF); }},
      {"%08x", u"0000abcd", [] { return W(u"%08x", 0xABCD); }},
      {"%p", u"00000000DEADBEEF", [] { return W(u"%p", reinterpret_cast<void *>(0xDEADBEEF)); }},
      {"%%", u"100%", [] { return W(u"%d%%", 100); }},
      {"left width", u"ab   |", [] { return W(u"%-5s|", u"ab"); }},
      {"string precision", u"wi", [] { return W(u"%.2s", kWide); }},
      {"negative star width", u"7  |", [] { return W(u"%*d|", -3, 7); }},
      {"+ and space", u"+3  3", [] { return W(u"%+d % d", 3, 3); }},
      {"#x", u"0x1f", [] { return W(u"%#x", 31); }},
      {"I64d", u"-9000000000", [] { return W(u"%I64d", -9000000000LL); }},
      {"lld", u"9000000000", [] { return W(u"%lld", 9000000000LL); }},
      {"zu", u"12", [] { return W(u"%zu", static_cast<size_t>(12)); }},
      {"hd", u"-1", [] { return W(u"%hd", 65535); }},
      {"NULL %s", u"(null)", [] { return W(u"%s", static_cast<const WCHAR *>(nullptr)); }},
      {"%f", u"3.50", [] { return W(u"%.2f", 3.5); }},
      {"%e", u"1.000000e+03", [] { return W(u"%e", 1000.0); }},
      {"precision 0 of 0", u"[]", [] { return W(u"[%.0d]", 0); }},
      {"non-ASCII narrow through the ANSI page", u"\u00E9\u20AC", [] { return W(u"%S", "\xE9\x80"); }},
      {"%n writes nothing", u"ab", [] {
         // The sentinel shows whether %n stored anything: a working %n would put 2 here, the
         // characters written before it, and the row would return a text that cannot match.
         int sink = 99;
         auto s = W(u"a%nb", &sink);
         return sink == 99 ? s : u"written";
       }},
  };
  for (const auto &c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// The same idea for the narrow calls, where %s takes char text and %S or %ls takes wide text. The
// euro sign given to %C comes out as the single byte 80 of code page 1252. In %05d the sign counts
// towards the width: -42 gives -0042.
TEST(Format, NarrowDirectivesTable) {
  struct Case {
    const char *what;
    std::string expected;
    std::function<std::string()> run;
  } cases[] = {
      {"%s narrow", "narrow", [] { return A("%s", kNarrow); }},
      {"%S wide", "wide", [] { return A("%S", kWide); }},
      {"%ls", "wide", [] { return A("%ls", kWide); }},
      {"%c", "q", [] { return A("%c", 'q'); }},
      {"%C", "\x80", [] { return A("%C", u'\u20AC'); }},
      {"%05d", "-0042", [] { return A("%05d", -42); }},
      {"%lX", "DEADBEEF", [] { return A("%lX", 0xDEADBEEFu); }},
  };
  for (const auto &c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(Format, WsprintfStopsAt1024Characters) {
  std::u16string long_text(2000, u'x');
  // Longer than the 1024 limit and filled with a marker, so a write past the limit would show.
  std::u16string buf(1100, u'#');
  EXPECT_EQ(wsprintfW(buf.data(), u"%s", long_text.c_str()), 1023);
  // The 1023 characters take indexes 0 to 1022 and the terminator takes 1023; the next cell must
  // keep its marker.
  EXPECT_EQ(buf[1023], u'\0');
  EXPECT_EQ(buf[1024], u'#');
}

TEST(Format, BufferRulesOfEachCall) {
  WCHAR b[6];
  // _snwprintf: exact fit is not terminated, a longer text is cut and answers -1.
  std::fill(std::begin(b), std::end(b), u'#');
  EXPECT_EQ(_snwprintf(b, 3, u"%s", u"abc"), 3);
  // The marker survives because three characters filled the count of 3 and left no place for a
  // terminator.
  EXPECT_EQ(b[3], u'#');
  EXPECT_EQ(_snwprintf(b, 3, u"%s", u"abcd"), -1);
  // The length is given explicitly since nothing terminates the cut text within the three cells.
  EXPECT_EQ(std::u16string(b, 3), u"abc");
  EXPECT_EQ(_snwprintf(b, 6, u"%d", 12), 2);
  EXPECT_EQ(std::u16string(b), u"12");
  // swprintf with a count always terminates.
  EXPECT_EQ(swprintf(b, 4, u"%s", u"abcdef"), -1);
  // A count of 4 keeps three characters and the terminator.
  EXPECT_EQ(std::u16string(b), u"abc");
  // This overload has no count; 1-2 and its terminator need 4 of the 6 cells.
  EXPECT_EQ(swprintf(b, u"%d-%d", 1, 2), 3);
  EXPECT_EQ(std::u16string(b), u"1-2");
  // The _s forms empty the buffer, or cut it with _TRUNCATE.
  EXPECT_EQ(swprintf_s(b, 6, u"%s", u"toolong"), -1);
  // toolong needs 8 cells with its terminator, so a size of 6 fails and leaves an empty string.
  EXPECT_EQ(b[0], u'\0');
  // Cutting still answers -1 although the buffer holds a usable text of five characters.
  EXPECT_EQ(_snwprintf_s(b, 6, _TRUNCATE, u"%s", u"toolong"), -1);
  EXPECT_EQ(std::u16string(b), u"toolo");
  // Only measures: nothing is written, and the terminator is not counted.
  EXPECT_EQ(_scwprintf(u"%05d", 3), 5);
}

// Formats from data files get typed arguments; anything that does not match is refused.
TEST(Format, CheckedFormatterTable) {
  const void *ptr = reinterpret_cast<const void *>(0x1234);
  struct Case {
    const char *what;
    std::u16string format;
    // No value means that the formatter must refuse the whole format, not return a part of it.
    std::optional<std::u16string> expected;
    // The row's format is passed in, so each lambda fixes only the arguments. The %n row supplies
    // a pointer, the kind of argument that %n would take in C, so its refusal cannot be put down
    // to a missing argument.
    std::function<std::optional<std::u16string>(const std::u16string &)> run;
  } cases[] = {
      {"text", u"Paper: %s", u"Paper: A4", [](auto &f) { return qv::format_checked(f, {u"A4"}); }},
      {"capital S takes text too", u"%S/%ls", u"a/b", [](auto &f) { return qv::format_checked(f, {u"a", u"b"}); }},
      {"numbers", u"%d copies, %08lx", u"3 copies, 0000ffff",
       [](auto &f) { return qv::format_checked(f, {3, 0xFFFFu}); }},
      {"star", u"%0*.*d", u"  007", [](auto &f) { return qv::format_checked(f, {5, 3, 7}); }},
      {"pointer", u"%p", u"0000000000001234", [ptr](auto &f) { return qv::format_checked(f, {ptr}); }},
      {"extra arguments are ignored", u"none", u"none", [](auto &f) { return qv::format_checked(f, {1, 2}); }},
      {"%s given an integer", u"%s", std::nullopt, [](auto &f) { return qv::format_checked(f, {42}); }},
      {"%d given text", u"%d", std::nullopt, [](auto &f) { return qv::format_checked(f, {u"x"}); }},
      {"%p given an integer", u"%p", std::nullopt, [](auto &f) { return qv::format_checked(f, {0x1234}); }},
      {"too few", u"%s %s", std::nullopt, [](auto &f) { return qv::format_checked(f, {u"one"}); }},
      {"%n", u"%n", std::nullopt, [ptr](auto &f) { return qv::format_checked(f, {ptr}); }},
      {"unknown directive", u"%y", std::nullopt, [](auto &f) { return qv::format_checked(f, {1}); }},
      {"trailing percent", u"50%", std::nullopt, [](auto &f) { return qv::format_checked(f, {}); }},
      {"huge width", u"%99999d", std::nullopt, [](auto &f) { return qv::format_checked(f, {1}); }},
      {"huge star width", u"%*d", std::nullopt, [](auto &f) { return qv::format_checked(f, {100000, 1}); }},
  };
  for (const auto &c : cases) EXPECT_EQ(c.run(c.format), c.expected) << c.what;
  // On refusal the format itself comes back unchanged, even the %d that would have matched. Here
  // %s meets the integer 1.
  EXPECT_EQ(qv::format_or_verbatim(u"%s of %d", {1, 2}), u"%s of %d");
  EXPECT_EQ(qv::format_or_verbatim(u"%d of %d", {1, 2}), u"1 of 2");
}

}  // namespace
