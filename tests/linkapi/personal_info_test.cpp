// The personal-info line reader: the password value as files write it (blanks, quotes, comments, sections,
// line ends, code page 1252), and the import export that reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "personal_info.h"
#include "qvtest.h"

using namespace qv::devlink;

// Writes small ini files as raw bytes under the test's C: drive, reads them back through
// ReadPersonalInfoFile and GetPersonalInfoUserKey, and compares the text that comes out with a
// table. A second test calls the line list, the section check and the key/value split directly,
// with no file between. The exported function declared here is called at the end for its return
// value alone.
extern "C" DWORD Popup_UserSettingSecurityDlg();

namespace {

// When ok is false, length stays 0 and value still holds the text the buffer started with.
struct Read {
  bool ok;
  size_t length;
  std::u16string value;
};

Read ReadBytes(const std::string &bytes, const char *name = "info.ini") {
  const auto host = qvtest::root() / "drive_c" / name;
  std::filesystem::create_directories(host.parent_path());
  // Binary mode keeps \r\n and lone \n as given, which the line-end cases rely on. The stream is a
  // temporary, so it is closed, and the bytes written out, before the reader opens the file.
  std::ofstream(host, std::ios::binary) << bytes;
  std::u16string path = u"C:\\";
  for (const char *p = name; *p; ++p) path += char16_t(*p);
  PersonalInfoDocument document;
  Read r{ReadPersonalInfoFile(&document, path.c_str()) != FALSE, 0, u"unset"};
  // The starting text tells an untouched buffer from an emptied one: a file without the section
  // leaves "unset", while a section in which the key is not found gives "".
  WCHAR value[kPersonalInfoTextChars] = {u'u', u'n', u's', u'e', u't'};
  if (r.ok) r.length = GetPersonalInfoUserKey(&document, value, kPersonalInfoTextChars);
  r.value = value;
  return r;
}

TEST(PersonalInfo, UserKeyCases) {
  // The case with a zero byte passes its length to std::string, because a plain literal would
  // already end at the zero and the "cd" behind it would not reach the file.
  struct Case {
    const char *name;
    std::string file;
    bool ok;
    std::u16string value;
  } cases[] = {
      {"quotes and blanks", "[PersonalInfo]\r\n  VQUserKey \t=  \"  a b  \"  \r\n", true, u"  a b  "},
      {"only an opening quote", "[PersonalInfo]\r\nVQUserKey=\"abc\r\n", true, u"\"abc"},
      {"a lone quote", "[PersonalInfo]\r\nVQUserKey=\"\r\n", true, u""},
      {"key in another case", "[personalinfo]\r\nvquserkey=pw\r\n", true, u"pw"},
      {"comment before the key", "[PersonalInfo]\r\n; note\r\nVQUserKey=pw\r\n", true, u""},
      {"empty line before the key", "[PersonalInfo]\r\n\r\nVQUserKey=pw\r\n", true, u""},
      {"blanks inside the brackets", "[ PersonalInfo ]\r\nVQUserKey=pw\r\n", true, u"unset"},
      {"only the first section", "[PersonalInfo]\r\nVQUserName=a\r\n[PersonalInfo]\r\nVQUserKey=pw\r\n", true, u""},
      {"another section ends it", "[PersonalInfo]\r\nVQUserName=a\r\n[Other]\r\nVQUserKey=pw\r\n", true, u""},
      {"unix line ends are one line", "[PersonalInfo]\nVQUserKey=pw\n", true, u""},
      {"no line end at the end", "[PersonalInfo]\r\nVQUserKey=last", true, u"last"},
      {"code page 1252", "[PersonalInfo]\r\nVQUserKey=p\x80\xe9\r\n", true, u"p\u20ac\u00e9"},
      {"text ends at a zero", std::string("[PersonalInfo]\r\nVQUserKey=ab\0cd\r\n", 32), true, u"ab"},
      {"empty file", "", false, u"unset"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = ReadBytes(c.file);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.value, c.value);
    // The returned length leaves out the terminator: "  a b  " gives 7, blanks included.
    if (c.ok && c.value != u"unset") {
      EXPECT_EQ(r.length, c.value.size());
    }
  }
  PersonalInfoDocument missing;
  EXPECT_FALSE(ReadPersonalInfoFile(&missing, u"C:\\nowhere.ini"));
}

TEST(PersonalInfo, LinesAndKeyValues) {
  PersonalInfoDocument document;
  ASSERT_TRUE(AppendPersonalInfoLine(&document, u"first", 5));
  // The count decides how much is taken, not the end of the text: 6 of "second line" stores
  // "second".
  ASSERT_TRUE(AppendPersonalInfoLine(&document, u"second line", 6));
  EXPECT_EQ(std::u16string(document.head->text), u"first");
  EXPECT_EQ(std::u16string(document.tail->text), u"second");
  EXPECT_EQ(document.head->next, document.tail);
  // Blanks before the bracket and text after it are allowed, but the name may not be empty and the
  // bracket must close.
  EXPECT_TRUE(IsPersonalInfoSectionLine(u" \t[Any Name]tail", nullptr));
  EXPECT_FALSE(IsPersonalInfoSectionLine(u"[]", nullptr));
  EXPECT_FALSE(IsPersonalInfoSectionLine(u"[Open", nullptr));
  WCHAR key[kPersonalInfoTextChars], value[kPersonalInfoTextChars];
  EXPECT_FALSE(ParsePersonalInfoKeyValue(u"no equals", key, value));
  // The first equals sign splits the line and blanks around both parts go, so later signs stay in
  // the value.
  EXPECT_TRUE(ParsePersonalInfoKeyValue(u"k = v = w", key, value));
  EXPECT_EQ(std::u16string(key), u"k");
  EXPECT_EQ(std::u16string(value), u"v = w");
  // The 300 characters after the sign come out as 259, cut and terminated rather than refused.
  const std::u16string longLine = u"K=" + std::u16string(300, u'x');
  EXPECT_TRUE(ParsePersonalInfoKeyValue(longLine.c_str(), key, value));
  EXPECT_EQ(std::u16string(value).size(), 259u);
  EXPECT_EQ(Popup_UserSettingSecurityDlg(), 5u);
}

}  // namespace
