// The INF reader through the Setup API's calls: syntax (fields, quotes, comments, continued lines,
// [Strings]), styles and classes, appended files, and the buffer rules of the field calls.
#include <gtest/gtest.h>
#include <setupapi.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qv/paths.h"
#include "qvtest.h"

namespace {

// The folders are made first because an ofstream cannot create them, and binary mode keeps the
// exact bytes, which the UTF-16 file and the line counts depend on.
void write_file(const std::u16string &win_path, const std::string &bytes) {
  auto host = *qv::host_path(win_path);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

std::string header(const char *cls = "Printer") {
  return std::string("[Version]\nSignature=\"$Windows NT$\"\nClass=") + cls + "\n";
}

// A null class accepts an INF of any class.
HINF open(const char *path, const char *cls = nullptr, DWORD style = INF_STYLE_WIN4) {
  return SetupOpenInfFileA(path, cls, style, nullptr);
}

std::vector<std::string> fields_of(const INFCONTEXT &ctx) {
  std::vector<std::string> out;
  DWORD n = SetupGetFieldCount(&ctx);
  // Field 0 is the key and the values run from 1 to the count, hence <=. A line without a key
  // gives its first value at 0 as well, so "FILE1.DLL" reads as two equal entries.
  for (DWORD i = 0; i <= n; ++i) {
    char buf[512];
    EXPECT_TRUE(SetupGetStringFieldA(&ctx, i, buf, sizeof buf, nullptr)) << i;
    out.emplace_back(buf);
  }
  return out;
}

// Every line of a section as {key or first value, fields...}.
std::vector<std::vector<std::string>> section_of(HINF inf, const char *section) {
  std::vector<std::vector<std::string>> out;
  INFCONTEXT ctx;
  // The same context serves as input and output, moving forward line by line. A missing section
  // fails the first call and gives an empty list.
  for (BOOL ok = SetupFindFirstLineA(inf, section, nullptr, &ctx); ok; ok = SetupFindNextLine(&ctx, &ctx))
    out.push_back(fields_of(ctx));
  return out;
}

using Lines = std::vector<std::vector<std::string>>;

struct SyntaxCase {
  const char *name;
  const char *body;  // the [S] section's lines
  // The expected result in the form section_of returns: one list per line, with the key first.
  Lines lines;
};

class InfSyntax : public testing::TestWithParam<SyntaxCase> {};

TEST_P(InfSyntax, ReadsLinesAsTheSetupApiDoes) {
  const auto &c = GetParam();
  // [Strings] stands after the section that uses it, so replacement cannot depend on the order of
  // sections in the file.
  write_file(u"C:\\drv\\t.inf",
             header() + "[S]\n" + c.body + "\n[Strings]\nMaker=\"Veldra\"\nPct=\"100%%\"\nList=\"a,b\"\n");
  HINF inf = open("C:\\drv\\t.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(section_of(inf, "S"), c.lines);
  SetupCloseInfFile(inf);
}

// Each case isolates one syntax rule. Strings are put in after the line is split: %List% stands
// for "a,b" and stays one field. An equals sign after the first comma is text, so "a,b=c" has the
// value "b=c" and no key. A backslash continues a line only at its end, even with a comment behind
// it. Case names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfSyntax,
    testing::Values(
        SyntaxCase{"KeyAndFields", "Key = a , b,,c", {{"Key", "a", "b", "", "c"}}},
        SyntaxCase{"BlanksInsideKept", "Long Key = two words ,x", {{"Long Key", "two words", "x"}}},
        SyntaxCase{"QuotesGroupCommasAndBlanks", "k=\" a, b \",c", {{"k", " a, b ", "c"}}},
        SyntaxCase{"DoubledQuoteIsOne", "k=\"say \"\"hi\"\"\"", {{"k", "say \"hi\""}}},
        SyntaxCase{"QuotedKey", "\"Maker RX 410\"=RX410,USBPRINT\\X", {{"Maker RX 410", "RX410", "USBPRINT\\X"}}},
        SyntaxCase{"CommentEndsLine", "k=a ; b, c\n; whole line\n  \nk2=\"x;y\"", {{"k", "a"}, {"k2", "x;y"}}},
        SyntaxCase{"ContinuedLines", "CopyFiles=@A.DLL, \\\n   Files, \\ ; note\n   Profiles",
                   {{"CopyFiles", "@A.DLL", "Files", "Profiles"}}},
        SyntaxCase{"BackslashInsideIsText", "k=a\\b,c\\d", {{"k", "a\\b", "c\\d"}}},
        SyntaxCase{"KeylessLines", "FILE1.DLL\nFILE2.DLL,,,2", {{"FILE1.DLL", "FILE1.DLL"}, {"FILE2.DLL", "FILE2.DLL", "", "", "2"}}},
        SyntaxCase{"EqualsAfterCommaIsText", "a,b=c", {{"a", "a", "b=c"}}},
        SyntaxCase{"StringsReplaced", "%Maker%=%Maker% RX,%Pct%,%List%", {{"Veldra", "Veldra RX", "100%", "a,b"}}},
        SyntaxCase{"UnknownStringKept", "k=%Nobody%,50%% off,%x", {{"k", "%Nobody%", "50% off", "%x"}}},
        SyntaxCase{"RepeatedSectionContinues", "k=1\n[Other]\no=1\n[s]\nk=2", {{"k", "1"}, {"k", "2"}}}),
    [](const auto &info) { return std::string(info.param.name); });

class InfCalls : public testing::Test {};

TEST_F(InfCalls, Utf16FilesAndSearchFolders) {
  std::u16string text = u"[Version]\r\nSignature=\"$Chicago$\"\r\nClass=USB\r\n[S]\r\nName=\"Ümlaut ✓\"\r\n";
  // The byte order mark of little-endian UTF-16; the loop below therefore writes the low byte of
  // each unit before the high one.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  write_file(u"C:\\Windows\\Inf\\usbdev.inf", bytes);
  // A bare name is looked for in the Windows folder's Inf folder.
  HINF inf = SetupOpenInfFileW(u"usbdev.inf", u"USB", INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx;
  // The file spells these "S" and "Name", so section and key must match without regard to case.
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"s", u"NAME", &ctx));
  WCHAR buf[32];
  DWORD need = 0;
  ASSERT_TRUE(SetupGetStringFieldW(&ctx, 1, buf, 32, &need));
  EXPECT_EQ(std::u16string(buf), u"Ümlaut ✓");
  // Eight characters and the terminating null, counted in UTF-16 units and not in bytes.
  EXPECT_EQ(need, 9u);
  SetupCloseInfFile(inf);
}

TEST_F(InfCalls, StyleAndClassAreChecked) {
  write_file(u"C:\\drv\\p.inf", header("Printer") + "[S]\nk=v\n");
  write_file(u"C:\\drv\\guid.inf",
             "[Version]\nSignature=\"$Windows NT$\"\nClassGUID={4d36e979-e325-11ce-bfc1-08002be10318}\n");
  // Has no Signature line, which makes it an old-style INF: INF_STYLE_WIN4 refuses it and
  // INF_STYLE_OLDNT takes it.
  write_file(u"C:\\drv\\old.inf", "[Version]\nk=v\n");
  // An error of 0 means that the open must succeed. The guid.inf rows show that a class name is
  // also checked against an INF giving only its ClassGUID.
  struct Case {
    const char *path, *cls;
    DWORD style, error;
  } cases[] = {
      {"C:\\drv\\p.inf", "Printer", INF_STYLE_WIN4, 0},
      {"C:\\drv\\p.inf", "printer", INF_STYLE_WIN4, 0},
      {"C:\\drv\\p.inf", nullptr, INF_STYLE_WIN4, 0},
      {"C:\\drv\\p.inf", "USB", INF_STYLE_WIN4, ERROR_CLASS_MISMATCH},
      {"C:\\drv\\guid.inf", "Printer", INF_STYLE_WIN4, 0},
      {"C:\\drv\\guid.inf", "USB", INF_STYLE_WIN4, ERROR_CLASS_MISMATCH},
      {"C:\\drv\\old.inf", nullptr, INF_STYLE_WIN4, ERROR_WRONG_INF_STYLE},
      {"C:\\drv\\old.inf", nullptr, INF_STYLE_OLDNT, 0},
      {"C:\\drv\\p.inf", nullptr, INF_STYLE_OLDNT, ERROR_WRONG_INF_STYLE},
      {"C:\\drv\\missing.inf", nullptr, INF_STYLE_WIN4, ERROR_FILE_NOT_FOUND},
  };
  for (const auto &c : cases) {
    HINF inf = open(c.path, c.cls, c.style);
    if (c.error) {
      EXPECT_EQ(inf, INVALID_HANDLE_VALUE) << c.path << " " << (c.cls ? c.cls : "-");
      EXPECT_EQ(GetLastError(), c.error) << c.path;
    } else {
      EXPECT_NE(inf, INVALID_HANDLE_VALUE) << c.path << " " << (c.cls ? c.cls : "-");
      SetupCloseInfFile(inf);
    }
  }
}

TEST_F(InfCalls, SyntaxErrorsNameTheLine) {
  struct Case {
    std::string text;
    DWORD error;
    UINT line;
  } cases[] = {
      {header() + "[S]\n[Broken\nk=v\n", ERROR_BAD_SECTION_NAME_LINE, 5},
      {"k=v\n" + header(), ERROR_EXPECTED_SECTION_NAME, 1},
      {header() + "[" + std::string(256, 'x') + "]\n", ERROR_SECTION_NAME_TOO_LONG, 4},
  };
  for (const auto &c : cases) {
    write_file(u"C:\\drv\\bad.inf", c.text);
    // Reset for each case, so a line number left by the previous one cannot satisfy the check.
    UINT line = 0;
    EXPECT_EQ(SetupOpenInfFileA("C:\\drv\\bad.inf", nullptr, INF_STYLE_WIN4, &line), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(InfCalls, AppendedFilesReadAsOneSection) {
  write_file(u"C:\\drv\\main.inf", header() + "LayoutFile=layout.inf, second.inf\n[Files]\nA.DLL\n[Only]\nm=1\n");
  write_file(u"C:\\drv\\layout.inf", header() + "[SourceDisksFiles]\nA.DLL=1\n[Files]\nB.DLL\nC.DLL\n");
  write_file(u"C:\\drv\\second.inf", header() + "[Files]\nD.DLL\n");
  write_file(u"C:\\Windows\\Inf\\ntsys.inf", header() + "[SysFiles]\nUNIDRV.DLL\n");
  HINF inf = open("C:\\drv\\main.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  // Opening does not load the files named by LayoutFile; until they are appended just A.DLL
  // counts.
  EXPECT_EQ(SetupGetLineCountA(inf, "Files"), 1);
  ASSERT_TRUE(SetupOpenAppendInfFileA(nullptr, inf, nullptr));  // the layout files beside the INF
  ASSERT_TRUE(SetupOpenAppendInfFileA(nullptr, inf, nullptr));  // appending again adds nothing
  ASSERT_TRUE(SetupOpenAppendInfFileA("ntsys.inf", inf, nullptr));  // from the Windows folder's Inf folder
  // One line from main.inf, two from layout.inf and one from second.inf. Had the repeated append
  // counted, there would be more.
  EXPECT_EQ(SetupGetLineCountA(inf, "Files"), 4);
  EXPECT_EQ(section_of(inf, "Files"),
            (Lines{{"A.DLL", "A.DLL"}, {"B.DLL", "B.DLL"}, {"C.DLL", "C.DLL"}, {"D.DLL", "D.DLL"}}));
  INFCONTEXT ctx;
  // Indexes run on across the joined files in the order they were appended, so 3 is the line from
  // second.inf and 4 is past the end.
  ASSERT_TRUE(SetupGetLineByIndexA(inf, "Files", 3, &ctx));
  EXPECT_EQ(fields_of(ctx), (std::vector<std::string>{"D.DLL", "D.DLL"}));
  EXPECT_FALSE(SetupGetLineByIndexA(inf, "Files", 4, &ctx));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  ASSERT_TRUE(SetupFindFirstLineA(inf, "SysFiles", "unidrv.dll", &ctx));
  ASSERT_TRUE(SetupFindFirstLineA(inf, "SourceDisksFiles", "A.DLL", &ctx));
  // A missing section gives -1 with an error, not a count of 0.
  EXPECT_EQ(SetupGetLineCountA(inf, "Nowhere"), -1);
  EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
  EXPECT_FALSE(SetupOpenAppendInfFileA("absent.inf", inf, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetupCloseInfFile(inf);
  // A closed handle is no handle.
  EXPECT_EQ(SetupGetLineCountA(inf, "Files"), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // ctx was filled while the INF was open; a context must stop working once its handle is closed.
  EXPECT_FALSE(SetupGetStringFieldA(&ctx, 0, nullptr, 0, nullptr));
}

TEST_F(InfCalls, MatchLinesByKey) {
  write_file(u"C:\\drv\\m.inf", header() + "[S]\nNeeds=a\nOther=x\nneeds=b,c\nNeeds\n");
  HINF inf = open("C:\\drv\\m.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx;
  std::vector<std::string> seen;
  // Matches pass over "Other=x" and ignore case. The last field is collected, so "needs=b,c" gives
  // "c".
  for (BOOL ok = SetupFindFirstLineA(inf, "S", "NEEDS", &ctx); ok; ok = SetupFindNextMatchLineA(&ctx, "Needs", &ctx))
    seen.push_back(fields_of(ctx).back());
  // The keyless one-value line "Needs" matches its value as a key.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "Needs"}));
  EXPECT_FALSE(SetupFindFirstLineA(inf, "S", "Missing", &ctx));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  SetupCloseInfFile(inf);
}

TEST_F(InfCalls, FieldBuffersAndNumbers) {
  write_file(u"C:\\drv\\f.inf", header() + "[S]\nk=abcdef,66000,0x1F,-3,12x,\n");
  HINF inf = open("C:\\drv\\f.inf");
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx;
  ASSERT_TRUE(SetupFindFirstLineA(inf, "S", "k", &ctx));
  // The comma at the end of the line opens a sixth, empty field.
  EXPECT_EQ(SetupGetFieldCount(&ctx), 6u);
  DWORD need = 0;
  EXPECT_TRUE(SetupGetStringFieldA(&ctx, 1, nullptr, 0, &need));  // a size query
  EXPECT_EQ(need, 7u);
  // Exactly the size of "abcdef" with its null, so the calls with 6 and 7 test both sides of the
  // limit.
  char buf[7];
  EXPECT_FALSE(SetupGetStringFieldA(&ctx, 1, buf, 6, &need));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(SetupGetStringFieldA(&ctx, 1, buf, 7, &need));
  EXPECT_STREQ(buf, "abcdef");
  // Field 7 is one past the count of 6 and is refused, while the empty field 6 exists.
  EXPECT_FALSE(SetupGetStringFieldA(&ctx, 7, buf, 7, &need));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  struct Num {
    DWORD field;
    bool ok;
    // Hexadecimal is read, so 0x1F gives 31, and so is a minus sign. "12x" is refused whole rather
    // than read as 12, and so are the empty field and plain text.
    INT value;
  } nums[] = {{2, true, 66000}, {3, true, 31}, {4, true, -3}, {5, false, 0}, {6, false, 0}, {1, false, 0}};
  for (const auto &n : nums) {
    INT v = 0;
    EXPECT_EQ(SetupGetIntField(&ctx, n.field, &v) != FALSE, n.ok) << n.field;
    if (n.ok) {
      EXPECT_EQ(v, n.value) << n.field;
    }
  }
  SetupCloseInfFile(inf);
}

TEST_F(InfCalls, FileListByStyle) {
  write_file(u"C:\\media\\b.inf", header());
  // Written after b.inf but expected before it, with its extension in capitals, so the list must
  // be in name order and find the extension in any case.
  write_file(u"C:\\media\\a.INF", header("USB"));
  write_file(u"C:\\media\\old.inf", "[Version]\nk=v\n");
  write_file(u"C:\\media\\notes.txt", header());
  char buf[64];
  DWORD need = 0;
  ASSERT_TRUE(SetupGetInfFileListA("C:\\media", INF_STYLE_WIN4, buf, sizeof buf, &need));
  // The list is names each ended by a null, with one more null to close it: 6 + 6 + 1 = 13. The
  // length is passed explicitly because a string built from the literal alone would stop at the
  // first null.
  EXPECT_EQ(std::string(buf, need), std::string("a.INF\0b.inf\0\0", 13));
  ASSERT_TRUE(SetupGetInfFileListA("C:\\media", INF_STYLE_OLDNT, buf, sizeof buf, &need));
  EXPECT_EQ(std::string(buf, need), std::string("old.inf\0\0", 9));
  EXPECT_FALSE(SetupGetInfFileListA("C:\\media", INF_STYLE_WIN4, buf, 4, &need));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(SetupGetInfFileListA("C:\\nowhere", INF_STYLE_WIN4, buf, sizeof buf, &need));
}

}  // namespace
