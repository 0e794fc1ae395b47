// ORegManC over small files that show each rule of the format: encodings, quotes, case, repeats, skipped lines.
#include "engine/oregman.h"

#include <gtest/gtest.h>

#include <array>

#include "media.h"

namespace {

using mediatest::Utf16Bytes;
using mediatest::WriteFile;

std::u16string Value(const ORegManC &o, const char16_t *section, const char16_t *key) {
  std::u16string out;
  o.GetNodeValue(section, key, u"<none>", out);
  return out;
}

struct Lookup {
  const char16_t *section, *key, *want;
};

TEST(ORegManC, Utf16FileWithQuotesAndBlanks) {
  const auto path = WriteFile(u"C:\\u16.ini", Utf16Bytes("[A]\r\nk   =   \"v\"\r\n\r\n[B]\r\nlast=line"));
  ORegManC o;
  ASSERT_EQ(o.LoadTextFile(path.c_str()), 1);
  EXPECT_EQ(Value(o, u"A", u"k"), u"v");
  EXPECT_EQ(Value(o, u"b", u"LAST"), u"line");  // the last line has no line feed
  EXPECT_EQ(GetTextFilePath(o), path);
}

// A leading quote is dropped even when no closing one follows, while quotes inside a value stay,
// as Inner shows. A second header of the same name does not extend the first: lookups stop at the
// first [Common], so Other is not found.
TEST(ORegManC, AnsiRulesOfTheFormat) {
  const auto path = WriteFile(u"C:\\ansi.ini",
                              "early=skipped\r\n"
                              "  [Common]  \r\n"
                              "Key=  \"quoted at start only\r\n"
                              "Inner = a \"b\" c\r\n"
                              "=noKey\r\n"
                              "no equals sign\r\n"
                              "; comment=ignored?\r\n"
                              "Key=second\r\n"
                              "[common]\r\n"
                              "Other=never found\r\n"
                              "[Tail]\r\n"
                              "end=\"x\"");
  ORegManC o;
  ASSERT_EQ(o.LoadTextFile(path.c_str()), 1);
  constexpr std::array<Lookup, 8> kLookups = {{
      {u"common", u"KEY", u"quoted at start only"},  // case ignored; first of two keys wins
      {u"Common", u"Inner", u"a \"b\" c"},
      {u"Common", u"", u"<none>"},
      {u"Common", u"early", u"<none>"},             // before any header
      {u"Common", u"Other", u"<none>"},             // lives in the second [common]
      {u"Common", u"; comment", u"ignored?"},       // a comment holding "=" reads as a key line
      {u"Tail", u"end", u"x"},
      {u"Missing", u"end", u"<none>"},
  }};
  for (const auto &l : kLookups) EXPECT_EQ(Value(o, l.section, l.key), l.want) << qv::to_utf8(l.key);
}

TEST(ORegManC, UnreadableAndTinyFilesAnswerDefaults) {
  ORegManC missing;
  EXPECT_EQ(missing.LoadTextFile(u"C:\\absent.ini"), 0);
  // A failed load still leaves the object in text mode, so lookups answer the caller's default;
  // ReleaseTextFile is what ends that mode.
  EXPECT_TRUE(missing.text_mode());
  EXPECT_EQ(Value(missing, u"A", u"k"), u"<none>");

  ORegManC tiny;
  const auto path = WriteFile(u"C:\\tiny.ini", "[");
  // A single byte counts as a successful load, but a bracket that is not closed makes no section.
  EXPECT_EQ(tiny.LoadTextFile(path.c_str()), 1);
  EXPECT_EQ(tiny.FindSection(u"["), nullptr);
}

TEST(ORegManC, ReleaseEmptiesTheObject) {
  // Lines end with a bare line feed here, unlike the other files. Two sections make the release
  // deal with more than the first one.
  const auto path = WriteFile(u"C:\\r.ini", "[A]\nk=v\n[B]\nk=w\n");
  ORegManC o;
  ASSERT_EQ(o.LoadTextFile(path.c_str()), 1);
  // Shows that the second section was there, so its absence after the release means something.
  ASSERT_NE(o.FindSection(u"B"), nullptr);
  o.ReleaseTextFile();
  EXPECT_FALSE(o.text_mode());
  EXPECT_EQ(o.FindSection(u"A"), nullptr);
  EXPECT_EQ(o.FindSection(u"B"), nullptr);
}

// The result is ordered like strcmp's: negative, zero or positive. A longer text comes after its
// own prefix, and null equals the empty text.
TEST(ORegManC, NodeValueEqualsIgnoresCase) {
  EXPECT_EQ(NodeValueEquals(u"Restart", u"RESTART"), 0);
  EXPECT_LT(NodeValueEquals(u"abc", u"abd"), 0);
  EXPECT_GT(NodeValueEquals(u"abcd", u"ABC"), 0);
  EXPECT_EQ(NodeValueEquals(u"", nullptr), 0);
}

}  // namespace
