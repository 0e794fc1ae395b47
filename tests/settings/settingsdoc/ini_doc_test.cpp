// The settings document: line rules, the text written back byte for byte, typed values, and the UTF-8 file
// checked against iconv.
#include "ini_doc.h"

#include <gtest/gtest.h>
#include <qv/platform.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ini_doc_support.h"
#include "qvtest.h"
#include "read_file.h"

namespace {

// One line as the parser saw it: its section, kind, key and value.
struct LineCase {
  std::u16string text;
  // If this is not empty, the text is a header: the test then expects a section without lines and
  // does not look at kind, key or value.
  std::u16string section;
  IniLineKind kind;
  // Both stay empty for Plain and Comment lines. For an entry the key and the value come without
  // the blanks around them, except that a line of nothing but blanks keeps them as its key.
  std::u16string key, value;
};

TEST(IniDocParse, LineRules) {
  const std::vector<LineCase> cases = {
      {u"  [Sec] trailing", u"Sec", IniLineKind::Plain, u"", u""},      // header: text after "]" ignored
      {u"[ Sec ]", u" Sec ", IniLineKind::Plain, u"", u""},             // blanks inside the name stay
      {u"[]", u"", IniLineKind::Entry, u"[]", u""},                     // not a header: a key of its own
      {u"key = a=b ; c", u"", IniLineKind::Entry, u"key", u"a=b ; c"},  // later "=" and ";" stay in the value
      {u" \t ;x", u"", IniLineKind::Comment, u"", u""},
      {u"x;=1", u"", IniLineKind::Entry, u"x;", u"1"},
      {u" =1", u"", IniLineKind::Plain, u"", u""},      // empty key before "="
      {u"   ", u"", IniLineKind::Entry, u"   ", u""},   // a line of blanks is a key
      {u"a\rb", u"", IniLineKind::Entry, u"a\rb", u""},  // lone CR is a character
      {u"\tk\t=\tv\t", u"", IniLineKind::Entry, u"k", u"v"},
  };
  for (const auto &c : cases) {
    Doc doc = ParseDoc(c.text);
    ASSERT_NE(doc, nullptr) << Narrow(c.text);
    // Lines in front of any header belong to a section with an empty name. A document that starts
    // with a header has no such section, so its first section is the named one.
    const IniSection *section = doc->first;
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->name, c.section) << Narrow(c.text);
    if (c.section.empty()) {
      ASSERT_NE(section->first, nullptr) << Narrow(c.text);
      EXPECT_EQ(section->first->kind, c.kind) << Narrow(c.text);
      EXPECT_EQ(section->first->key, c.key) << Narrow(c.text);
      EXPECT_EQ(section->first->value, c.value) << Narrow(c.text);
      // The line is also kept as it was read, blanks included, next to its trimmed key and value.
      EXPECT_EQ(section->first->raw, c.text);
    } else {
      // A header is held as the section's name and does not appear among its lines.
      EXPECT_EQ(section->first, nullptr);
    }
  }
}

TEST(IniDocParse, NamesKeysAndValuesAreCut) {
  // Longer than the limits that the checks below show: 255 characters for a section name, 1023 for
  // a key and for a value.
  std::u16string name(300, u'n'), key(1100, u'k'), value(1100, u'v');
  Doc doc = ParseDoc(u"[" + name + u"]\r\n" + key + u"=" + value);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->first->name.size(), 255u);
  EXPECT_EQ(doc->first->first->key.size(), 1023u);
  EXPECT_EQ(doc->first->first->value.size(), 1023u);
  EXPECT_EQ(doc->first->first->raw.size(), 2201u) << "the raw line stays whole";
  // Entries are written from the raw line, so 1100 + 1 + 1100 = 2201 characters come back whole.
  // The header is written from the stored name and comes back cut to 255.
  EXPECT_EQ(Text(doc.get()), u"[" + name.substr(0, 255) + u"]\r\n" + key + u"=" + value + u"\r\n");
}

TEST(IniDocText, WrittenBackAsTheLineRulesSay) {
  // An empty line goes in front of a header when the text before it ends in an entry, but not
  // after a comment. Each line is closed with CR LF, even if the input did not close its last one.
  // That is why "z" with a lone CR at the end comes back with CR CR LF.
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"a=1\r\n[S]\r\nb=2", u"a=1\r\n\r\n[S]\r\nb=2\r\n"},
      {u"a=1\r\n", u"a=1\r\n"},  // no empty line after a closing CR LF
      {u"; c\r\n[S]\r\n", u"; c\r\n[S]\r\n"},                     // a comment takes no blank line after it
      {u"[A]\r\nk=1\r\n[B]\r\n[C]\r\n", u"[A]\r\nk=1\r\n\r\n[B]\r\n\r\n[C]\r\n"},  // carried over an empty B
      {u"x\ny\r\nz\r", u"x\ny\r\nz\r\r\n"},                       // lone LF and CR stay in their lines
  };
  for (const auto &[in, out] : cases) {
    Doc doc = ParseDoc(in);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Text(doc.get()), out) << Narrow(in);
  }
}

TEST(IniDocText, ReadWriteReadGivesTheSameBytes) {
  // Already in the form the writer produces, so the first pass must change nothing. [T] has its
  // empty line and must not get a second one, while the second [S] follows a comment and needs
  // none. Sections with the same name stay apart.
  const std::u16string text =
      u"; exported settings\r\n"
      u"\r\n"
      u"[S]\r\n"
      u"  spaced  =  value with = and ; \r\n"
      u"bare line\r\n"
      u"\r\n"
      u"; inside\r\n"
      u"[S]\r\n"
      u"dup=2\r\n"
      u"cr\rin\nline=3\r\n"
      u"\r\n"
      u"[T]\r\n"
      u"k=\u00e9\u65e5\r\n";
  Doc first = ParseDoc(text);
  ASSERT_NE(first, nullptr);
  std::u16string written = Text(first.get());
  EXPECT_EQ(written, text);
  // Parsing the written text again shows that the form is stable and does not grow by empty lines
  // on each save.
  Doc second = ParseDoc(written);
  EXPECT_EQ(Text(second.get()), written);
}

TEST(IniDocParse, BadArgumentsFail) {
  SetLastError(0);
  EXPECT_EQ(IniDocParseText(nullptr, 3), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A length of 0 is refused like a null pointer, so an empty text does not give an empty
  // document. IniDocCreate is used for that.
  EXPECT_EQ(IniDocParseText(u"a", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(IniDocLoadFile(u""), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(IniDocLoadFile(nullptr), nullptr);
  // Freeing null must do nothing, which lets DocFree and callers skip a test for it.
  IniDocFree(nullptr);
}

TEST(IniDocValues, RawLookupAndReplaceInPlace) {
  // Two sections share a name, an entry has blanks around "=", and one value is empty. The lookups
  // and changes below each depend on one of these.
  Doc doc = ParseDoc(u"[S]\r\na=1\r\n; note\r\nb = 2\r\n[S]\r\na=9\r\nc=3\r\n[E]\r\nempty=\r\n");
  EXPECT_EQ(Raw(doc.get(), u"S", u"a"), u"1") << "the first section of the name";
  EXPECT_EQ(Raw(doc.get(), u"S", u"c"), u"<none>") << "the second is never looked into";
  EXPECT_EQ(Raw(doc.get(), u"E", u"empty"), u"<none>") << "an empty value gives the default";
  EXPECT_EQ(Raw(doc.get(), u"s", u"a"), u"<none>") << "names are case-sensitive";
  WCHAR small[3];
  // A buffer of one character has room for the terminator only. That counts as success with a cut
  // value, not as an error.
  ASSERT_TRUE(IniDocGetRaw(doc.get(), u"S", u"b", small, 1, nullptr));
  EXPECT_EQ(small[0], 0);

  // Replacing rewrites the whole line, so "b = 2" turns into "b=22" in its old place. A new key
  // goes to the end of the first section of the name, and a new section to the end of the
  // document.
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"S", u"b", u"22"));
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"S", u"new", u"4"));
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"Added", u"k", u"v"));
  EXPECT_EQ(Text(doc.get()),
            u"[S]\r\na=1\r\n; note\r\nb=22\r\nnew=4\r\n\r\n[S]\r\na=9\r\nc=3\r\n\r\n[E]\r\nempty=\r\n\r\n"
            u"[Added]\r\nk=v\r\n");

  SetLastError(0);
  // An empty value is refused on writing, since reading one back gives the default just as a
  // missing key does.
  EXPECT_FALSE(IniDocSetRaw(doc.get(), u"S", u"a", u""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(IniDocSetRaw(doc.get(), u"", u"a", u"1"));
  // A null key or a buffer of size 0 is an error, unlike a key that is merely not there.
  EXPECT_FALSE(IniDocGetRaw(doc.get(), u"S", nullptr, small, 3, nullptr));
  EXPECT_FALSE(IniDocGetRaw(doc.get(), u"S", u"a", small, 0, nullptr));
}

// Lookups go through an index of the first section and entry of each name: it has to follow every change.
TEST(IniDocValues, LookupsFollowReplacedAndRemovedLines) {
  // Holds a repeated key, a key without "=" and a repeated section, the cases in which an index of
  // first occurrences can go wrong.
  Doc doc = ParseDoc(u"[S]\r\na=1\r\na=2\r\nb\r\n[T]\r\nx=1\r\n[S]\r\nc=5\r\n");
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"S", u"a", u"3"));
  EXPECT_EQ(Raw(doc.get(), u"S", u"a"), u"3") << "the first of two entries is replaced";
  // Replaces the same entry again. An index still pointing at the line before the first change, or
  // at the second "a", would show up in the text below.
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"S", u"a", u"4"));
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"S", u"b", u"6"));
  EXPECT_EQ(Raw(doc.get(), u"S", u"b"), u"6") << "a key without a value is an entry too";
  EXPECT_EQ(Text(doc.get()), u"[S]\r\na=4\r\na=2\r\nb=6\r\n\r\n[T]\r\nx=1\r\n\r\n[S]\r\nc=5\r\n");

  // Removes both sections called S, while the index must still find T, which stood between them.
  ASSERT_TRUE(IniDocRemoveSection(doc.get(), u"S"));
  EXPECT_EQ(Raw(doc.get(), u"S", u"a"), u"<none>");
  EXPECT_EQ(Raw(doc.get(), u"S", u"c"), u"<none>") << "every section of the name goes";
  EXPECT_EQ(Raw(doc.get(), u"T", u"x"), u"1");
  // The section is gone, so this creates a new one behind [T]. The next call must find that one
  // and not create another.
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"S", u"c", u"7"));
  ASSERT_TRUE(IniDocSetRaw(doc.get(), u"S", u"d", u"8"));
  EXPECT_EQ(Raw(doc.get(), u"S", u"c"), u"7");
  EXPECT_EQ(Text(doc.get()), u"[T]\r\nx=1\r\n\r\n[S]\r\nc=7\r\nd=8\r\n");
}

TEST(IniDocValues, Integers) {
  Doc doc = ParseDoc(u"[N]\r\nneg=-7\r\nmixed=12abc\r\nword=abc\r\nbig=99999999999\r\nsmall=-99999999999\r\nplus=+5");
  // Reading stops at the first character that is not a digit, so "12abc" gives 12 and "abc" gives
  // 0. Values out of range are held at the limits of LONG. The lowest value is written as
  // -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
  const std::vector<std::pair<const char16_t *, LONG>> cases = {
      {u"neg", -7}, {u"mixed", 12}, {u"word", 0}, {u"missing", 0},
      {u"big", 2147483647}, {u"small", -2147483647 - 1}, {u"plus", 5},
  };
  for (auto [key, expected] : cases) {
    // A value that no case expects, which shows that a missing key stores 0 and does not leave the
    // variable as it was.
    LONG value = 55;
    ASSERT_TRUE(IniDocGetInt(doc.get(), u"N", key, &value));
    EXPECT_EQ(value, expected) << Narrow(key);
  }
  // The lowest LONG has no positive counterpart, so code that negates before it formats would
  // overflow on it.
  ASSERT_TRUE(IniDocSetInt(doc.get(), u"N", u"min", -2147483647 - 1));
  EXPECT_EQ(Raw(doc.get(), u"N", u"min"), u"-2147483648");
}

TEST(IniDocValues, QuotedStrings) {
  Doc doc(IniDocCreate());
  const std::u16string text = u"say \"hi\"\\ it's\nnext\rend";
  ASSERT_TRUE(IniDocSetString(doc.get(), u"T", u"s", text.c_str()));
  // The value is put in quotes, and quotes, backslashes, apostrophes, LF and CR are escaped. A CR
  // LF inside a text therefore cannot end the line in the document.
  EXPECT_EQ(Raw(doc.get(), u"T", u"s"), u"\"say \\\"hi\\\"\\\\ it\\'s\\nnext\\rend\"");
  WCHAR back[64];
  ASSERT_TRUE(IniDocGetString(doc.get(), u"T", u"s", back, 64));
  EXPECT_EQ(std::u16string(back), text);
  // Four characters hold "say" and the NUL. The call still succeeds, whereas IniDocGetAnsiString
  // fails when its buffer is too small.
  ASSERT_TRUE(IniDocGetString(doc.get(), u"T", u"s", back, 4));
  EXPECT_EQ(std::u16string(back), u"say") << "cut to the buffer";

  struct Case {
    const char16_t *raw, *expected;
  };
  // Values stored raw need not be well formed. An opening and a closing quote are dropped
  // independently, so a lone one goes too. An unknown escape loses both its characters, so x\qy
  // gives "xy", and a backslash at the end is dropped. An escaped quote does not count as the
  // closing one.
  const Case cases[] = {
      {u"\"\"", u""},          {u"plain", u"plain"},    {u"\"open", u"open"},  {u"a\"", u"a"},
      {u"\"", u""},            {u"x\\qy", u"xy"},       {u"end\\", u"end"},    {u"\"a\\\"\"", u"a\""},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(IniDocSetRaw(doc.get(), u"T", u"r", c.raw));
    // Filled beforehand, so that the cases with an empty result prove that the buffer was written.
    WCHAR out[32] = u"untouched";
    ASSERT_TRUE(IniDocGetString(doc.get(), u"T", u"r", out, 32));
    EXPECT_EQ(std::u16string(out), c.expected) << Narrow(c.raw);
  }
  WCHAR kept[16] = u"kept";
  // A missing key succeeds and leaves the caller's text in place, so a default can be put in the
  // buffer before the call. IniDocGetInt differs: it stores 0.
  ASSERT_TRUE(IniDocGetString(doc.get(), u"T", u"missing", kept, 16));
  EXPECT_EQ(std::u16string(kept), u"kept");
}

TEST(IniDocValues, AnsiTextsFollowTheCodePage) {
  Doc doc(IniDocCreate());
  // Relies on an ANSI code page that maps byte E9 to U+00E9, as 1252 does; the test itself selects
  // none.
  ASSERT_TRUE(IniDocSetAnsiString(doc.get(), u"A", u"k", "caf\xe9"));
  EXPECT_EQ(Raw(doc.get(), u"A", u"k"), u"\"caf\u00e9\"");
  char out[8];
  ASSERT_TRUE(IniDocGetAnsiString(doc.get(), u"A", u"k", out, sizeof out));
  EXPECT_STREQ(out, "caf\xe9");
  SetLastError(0);
  EXPECT_FALSE(IniDocGetAnsiString(doc.get(), u"A", u"k", out, 4)) << "four bytes and the NUL do not fit";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The buffer is emptied on failure, so no cut text is left behind.
  EXPECT_EQ(out[0], 0);
  ASSERT_TRUE(IniDocGetAnsiString(doc.get(), u"A", u"missing", out, sizeof out));
  EXPECT_STREQ(out, "");
}

// ---- Files ----

std::filesystem::path TestFile(const char *name) { return qvtest::root() / name; }

// Puts the host path on drive Z: and turns the slashes round, so /tmp/doc.ini becomes
// Z:\tmp\doc.ini. Each byte is widened on its own, which is right for ASCII paths only.
std::u16string WindowsPath(const std::filesystem::path &path) {
  std::string text = "Z:" + path.string();
  for (char &c : text)
    if (c == '/') c = '\\';
  return std::u16string(text.begin(), text.end());
}

void WriteBytes(const std::filesystem::path &path, const std::string &bytes) {
  // Binary mode keeps CR LF and NUL bytes as given. The stream is a temporary, so the file is
  // closed and complete when the statement ends.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Splits each unit low byte first whatever the host's byte order, to match iconv's UTF-16LE:
// U+20AC becomes AC 20. Characters beyond U+FFFF are already two units in the text.
std::string Utf16Bytes(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xff);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string Iconv(const std::filesystem::path &in, const char *from, const char *to) {
  std::string out;
  // The path goes into the command line without quotes, so it must not contain blanks.
  EXPECT_EQ(qvtest::run("iconv -f " + std::string(from) + " -t " + to + " " + in.string(), &out), 0);
  return out;
}

TEST(IniDocFile, SavedTextIsUtf8BehindTheBomAsIconvReadsIt) {
  // Covers UTF-8 sequences of two, three and four bytes, the last from a surrogate pair, as well
  // as a lone CR that must not be taken for a line end.
  Doc doc = ParseDoc(u"; \u00e9t\u00e9\r\n[\u65e5\u672c]\r\nk=\U0001F600 \u20ac\r\nx\ry\r\n");
  auto path = TestFile("doc.ini");
  ASSERT_TRUE(IniDocSaveFile(doc.get(), WindowsPath(path).c_str()));
  std::string bytes = qvtest::read_file(path);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  auto body = TestFile("body.txt");
  // The document's text has no BOM, so the three bytes are cut off before iconv converts the rest
  // for the comparison.
  WriteBytes(body, bytes.substr(3));
  EXPECT_EQ(Iconv(body, "UTF-8", "UTF-16LE"), Utf16Bytes(Text(doc.get())));

  Doc back(IniDocLoadFile(WindowsPath(path).c_str()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Text(back.get()), Text(doc.get()));
  // Overwrites the same file without its BOM; loading must give the same text.
  WriteBytes(path, bytes.substr(3));
  Doc bare(IniDocLoadFile(WindowsPath(path).c_str()));
  ASSERT_NE(bare, nullptr) << "a file without the BOM reads the same";
  EXPECT_EQ(Text(bare.get()), Text(doc.get()));
}

TEST(IniDocFile, AnsiTextsUnderCodePages1252And932) {
  struct Case {
    UINT code_page;
    const char *iconv_name;
    std::string ansi;
  };
  const Case cases[] = {
      {1252, "CP1252", "caf\xe9 \x80 \x9f"},
      {932, "CP932", "\x93\xfa\x96\x7b \xb1\xb2 A"},  // two double-byte kanji, two half-width kana
  };
  for (const auto &c : cases) {
    auto settings = qv::platform::settings();
    settings.ansi_code_page = c.code_page;
    // Must come before the ANSI calls below, which convert by the code page in force when they
    // run.
    qv::platform::save_settings(settings);
    Doc doc(IniDocCreate());
    ASSERT_TRUE(IniDocSetAnsiString(doc.get(), u"A", u"k", c.ansi.c_str()));
    auto path = TestFile("ansi.ini");
    ASSERT_TRUE(IniDocSaveFile(doc.get(), WindowsPath(path).c_str()));
    auto ansi_file = TestFile("ansi.bin");
    WriteBytes(ansi_file, c.ansi);
    // iconv converts the same bytes independently. The quotes are those that IniDocSetAnsiString
    // adds, and no character in either text needs an escape.
    std::string expected = "\xEF\xBB\xBF[A]\r\nk=\"" + Iconv(ansi_file, c.iconv_name, "UTF-8") + "\"\r\n";
    EXPECT_EQ(qvtest::read_file(path), expected) << c.iconv_name;
    Doc back(IniDocLoadFile(WindowsPath(path).c_str()));
    ASSERT_NE(back, nullptr);
    char out[64];
    ASSERT_TRUE(IniDocGetAnsiString(back.get(), u"A", u"k", out, sizeof out));
    // The way back through UTF-8 and the code page must give the original bytes, double-byte
    // characters included.
    EXPECT_EQ(std::string(out), c.ansi) << c.iconv_name;
  }
}

// Damaged and hostile files: each reads as the rules say or is refused with its error.
TEST(IniDocFile, DamagedFiles) {
  struct Case {
    const char *what;
    std::string bytes;
    std::u16string text;  // what the document gives back; empty: refused
    DWORD error;
  };
  // A broken sequence gives one U+FFFD, and the "(" that interrupts it is kept as a character. The
  // two bytes of a truncated sequence, or of a partial BOM, also give one. The NUL case passes its
  // length of 14 because a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"invalid UTF-8 reads as U+FFFD", "[S]\r\nk=\xff\xc3(\r\n", u"[S]\r\nk=\ufffd\ufffd(\r\n", 0},
      {"a NUL ends the text", std::string("[S]\r\na=1\0b=2\r\n", 14), u"[S]\r\na=1\r\n", 0},
      {"a BOM alone is empty", "\xEF\xBB\xBF", u"", ERROR_INVALID_PARAMETER},
      {"an empty file", "", u"", ERROR_INVALID_PARAMETER},
      {"a truncated sequence at the end", "k=\xe6\x97", u"k=\ufffd\r\n", 0},
      {"only a BOM fragment", "\xEF\xBB", u"\ufffd\r\n", 0},
  };
  auto path = TestFile("damaged.ini");
  for (const auto &c : cases) {
    WriteBytes(path, c.bytes);
    SetLastError(0);
    Doc doc(IniDocLoadFile(WindowsPath(path).c_str()));
    // An empty expected text means refusal, and only then is the case's error code compared.
    if (c.text.empty()) {
      EXPECT_EQ(doc, nullptr) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    } else {
      ASSERT_NE(doc, nullptr) << c.what;
      EXPECT_EQ(Text(doc.get()), c.text) << c.what;
    }
  }
  SetLastError(0);
  EXPECT_EQ(IniDocLoadFile(WindowsPath(TestFile("missing.ini")).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Cutting to 0 first drops the old content, so the enlarged file is all zero bytes, one more
  // than the limit. Had it been read, its first NUL would have ended the text and given
  // ERROR_INVALID_PARAMETER; the error expected below shows that the size is checked first.
  std::filesystem::resize_file(path, 0);
  std::filesystem::resize_file(path, kIniDocMaxFileBytes + 1);
  SetLastError(0);
  EXPECT_EQ(IniDocLoadFile(WindowsPath(path).c_str()), nullptr) << "not read into memory";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

}  // namespace
