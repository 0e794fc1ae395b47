// Form files and the two overlay form lists in the user's key.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "form_store.h"
#include "library_generation_scope.h"
#include "qvtest.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::stores;

constexpr WCHAR kCompany[] = u"VELDRA QUORSEN";
constexpr WCHAR kDriver[] = u"QV RXT410";
// The leading backslashes are not part of the registry path: the store functions reach this
// printer's values under "server\Forms Printer", the key that OpenKey spells out. A change to any
// of these three names needs the same change there.
constexpr WCHAR kPrinter[] = u"\\\\server\\Forms Printer";

// Builds a file image of exactly the given size, so a size below the header's own cuts the header
// short while its fields still claim the full length: version 2 with 100 bytes still states 224. A
// headerSize of 0 picks 96 for version 1 and 224 for the others; any other value is written as it
// is, to make a header that contradicts its version.
std::vector<BYTE> Header(WORD version, const char *name, size_t size, const char *magic = "VFO1",
                         WORD headerSize = 0) {
  std::vector<BYTE> bytes(size, 0);
  FormFileHeader h{};
  std::memcpy(h.magic, magic, 4);
  h.wVersion = version;
  h.wHeaderSize = headerSize ? headerSize : version == 1 ? 96 : 224;
  std::strncpy(h.szFormName, name, 63);
  h.nPaperWidth = 2100;
  std::memcpy(bytes.data(), &h, std::min(size, sizeof h));
  return bytes;
}

// C:\forms\<name> with the bytes; its Windows path.
std::u16string WriteFile(const char *name, const std::vector<BYTE> &bytes) {
  // The file is written through the host's path to the emulated C: drive and returned as the
  // Windows path the library opens. Opening truncates, so a name can be used again with new
  // contents. Names must be ASCII, because each char is widened on its own.
  fs::path dir = qvtest::root() / "drive_c" / "forms";
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  std::string path = std::string("C:\\forms\\") + name;
  return std::u16string(path.begin(), path.end());
}

// Creates the key when it does not exist yet. The caller closes the handle.
HKEY OpenKey() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VELDRA QUORSEN\\QV RXT410\\server\\Forms Printer", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

// The byte count includes the terminator, two bytes a character. Passing REG_BINARY stores the
// same bytes under a type that is not text.
void SetText(HKEY key, const WCHAR *name, const std::u16string &text, DWORD type = REG_SZ) {
  RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
}
// The tests for both kinds of list store their count here and their entries in Form1, Form2 and so
// on, all in the same key, so each test sets the count along with its own entries.
void SetCount(HKEY key, DWORD count) {
  RegSetValueExW(key, u"FormCount", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&count), 4);
}
// Without a buffer the query only asks whether the value exists, whatever its type.
bool HasValue(HKEY key, const WCHAR *name) { return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == 0; }

TEST(FormFileHeader, VersionsAndTruncations) {
  const struct {
    std::vector<BYTE> bytes;
    bool valid;
  } cases[] = {
      {Header(1, "Letterhead", 96), true},
      {Header(2, "Letterhead", 224), true},
      {Header(2, "Letterhead", 100), false},  // version 2 needs all 224 bytes
      {Header(3, "Letterhead", 224), false},
      {Header(0, "Letterhead", 224), false},
      {Header(1, "Letterhead", 95), false},
      {std::vector<BYTE>(224, 'V'), false},
  };
  // Each image goes through both entry points, from memory and from a file, and they must agree on
  // it. The fields are compared only for valid images.
  for (size_t i = 0; i < std::size(cases); ++i) {
    FormFileHeader h{};
    EXPECT_EQ(ParseFormFileHeader(cases[i].bytes, &h) != FALSE, cases[i].valid) << i;
    std::u16string path = WriteFile(("case" + std::to_string(i) + ".vfo").c_str(), cases[i].bytes);
    EXPECT_EQ(ReadFormFileHeader(path.c_str(), &h) != FALSE, cases[i].valid) << i;
    if (cases[i].valid) {
      EXPECT_EQ(FormHeaderName(h), u"Letterhead");
      EXPECT_EQ(h.nPaperWidth, 2100);
    }
  }
  FormFileHeader h{};
  EXPECT_FALSE(ReadFormFileHeader(u"C:\\forms\\missing.vfo", &h));
  // A version-1 header reads with the version-2 part zero, even when more bytes follow.
  std::vector<BYTE> v1 = Header(1, "Old", 224);
  // The filler covers everything after the 96 bytes of version 1. Had the parser copied it, the
  // wide name would start with 0x4141 instead of 0.
  std::fill(v1.begin() + 96, v1.end(), 0x41);
  ASSERT_TRUE(ParseFormFileHeader(v1, &h));
  EXPECT_EQ(h.szFormNameW[0], 0);
}

// Each build of the settings library reads its own generation's forms; the 2012 one only with the header sizes
// its plug-in replays.
TEST(FormFileHeader, MagicAndSizesByGeneration) {
  struct Case {
    const char *what;
    std::vector<BYTE> bytes;
    bool of2016, of2012;
  };
  // No row is accepted by both generations, since the magic alone already separates them. The last
  // row shows the looser side: the 2016 library takes a version 2 header that states 96 bytes,
  // while the same mismatch under "VFO2" is refused by the 2012 one.
  const Case cases[] = {
      {"VFO1 version 2", Header(2, "F", 224), true, false},
      {"VFO1 version 1", Header(1, "F", 96), true, false},
      {"VFO2 version 2", Header(2, "F", 224, "VFO2"), false, true},
      {"VFO2 version 1", Header(1, "F", 96, "VFO2"), false, true},
      {"VFO2 version 2 cut short", Header(2, "F", 200, "VFO2"), false, false},
      {"VFO2 version 2 with a 96-byte header", Header(2, "F", 224, "VFO2", 96), false, false},
      {"VFO2 version 1 with a 224-byte header", Header(1, "F", 224, "VFO2", 224), false, false},
      {"VFO1 version 2 with a 96-byte header", Header(2, "F", 224, "VFO1", 96), true, false},
  };
  for (const Case &c : cases) {
    std::u16string path = WriteFile("generation.vfo", c.bytes);
    for (ModelGeneration g : qvtest::kBothGenerations) {
      qvtest::LibraryGenerationScope scope(g);
      FormFileHeader h{};
      EXPECT_EQ(ReadFormFileHeader(path.c_str(), &h) != FALSE, g == ModelGeneration::k2012 ? c.of2012 : c.of2016)
          << c.what << " " << qvtest::GenerationName(g);
    }
  }
}

TEST(FormList, DeletedFilesAreLeftOutAndSavingRenumbers) {
  std::u16string a = WriteFile("a.vfo", Header(2, "A", 224));
  std::u16string b = WriteFile("b.vfo", Header(2, "B", 224));
  std::u16string c = WriteFile("c.vfo", Header(1, "C", 96));
  HKEY key = OpenKey();
  // Four entries are announced, but only Form1 and Form4 survive the opening: the file of Form2
  // does not exist and Form3 has the wrong type.
  SetCount(key, 4);
  SetText(key, u"Form1", a);
  SetText(key, u"Form2", u"C:\\forms\\deleted.vfo");
  SetText(key, u"Form3", b, REG_BINARY);  // not text: not a path
  SetText(key, u"Form4", c);
  FormList *list = OpenFormList(kCompany, kPrinter, kDriver);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries.front().path, a);
  EXPECT_EQ(FormHeaderName(list->entries.back().header), u"C");
  // Adding by path needs a readable form file as well; a refused path gives null and leaves the
  // two entries as they were.
  EXPECT_EQ(AddFormListEntry(u"C:\\forms\\deleted.vfo", list), nullptr);
  ASSERT_TRUE(SaveFormList(list));
  CloseFormList(list);
  // The two remaining entries are saved as Form1 and Form2, so the values above the new count have
  // to go. The path of c moves from Form4 to Form2, which the reopened list confirms.
  EXPECT_FALSE(HasValue(key, u"Form3"));
  EXPECT_FALSE(HasValue(key, u"Form4"));
  list = OpenFormList(kCompany, kPrinter, kDriver);
  ASSERT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->entries.back().path, c);
  CloseFormList(list);
  RegCloseKey(key);
}

// A creation job's file: registered first (a listed path, in any case, keeps its number), then made anew with
// the header of the library's generation, which the same library then lists.
TEST(FormList, ACreatedFormIsRegisteredBeforeItsFileIsReplaced) {
  for (ModelGeneration g : qvtest::kBothGenerations) {
    SCOPED_TRACE(qvtest::GenerationName(g));
    qvtest::LibraryGenerationScope scope(g);
    HKEY key = OpenKey();
    // Both generations work on the same key, so the count is removed to start each pass with an
    // empty list.
    RegDeleteValueW(key, u"FormCount");
    // These three bytes are no form header. The list can show the entry later only because the
    // file has been replaced by then.
    const std::u16string first = WriteFile("made.vfo", {'o', 'l', 'd'});
    OEMDEV block{};
    block.sizOutPaper.cx = 2100, block.sizOutPaper.cy = 2970, block.nColorMode = 1, block.nOrientation = 2;
    block.nResoH = 600;
    // Must run inside the generation scope, which decides the magic that is checked below.
    const FormFileHeader header = MakeFormFileHeader(block, u"Letterhead");
    ASSERT_TRUE(CreateRegisteredFormFile(key, first.c_str(), header));
    DWORD value = 0, size = 4;
    RegQueryValueExW(key, u"FormCount", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size);
    EXPECT_EQ(value, 1u);
    FormList *list = OpenFormList(kCompany, kPrinter, kDriver);
    ASSERT_EQ(list->entries.size(), 1u);
    const FormFileHeader &read = list->entries.front().header;
    EXPECT_EQ(std::string(read.magic, 4), g == ModelGeneration::k2012 ? "VFO2" : "VFO1");
    EXPECT_EQ(FormHeaderName(read), u"Letterhead");
    EXPECT_EQ(read.nPaperLength, 2970);
    EXPECT_EQ(read.nColor, 1);
    EXPECT_EQ(read.nOrientation, 2);
    EXPECT_EQ(read.nResolution, 600);
    CloseFormList(list);
    // The same file named in other letters keeps number 1; another is appended as number 2.
    ASSERT_TRUE(CreateRegisteredFormFile(key, u"c:\\FORMS\\MADE.VFO", header));
    ASSERT_TRUE(CreateRegisteredFormFile(key, WriteFile("second.vfo", {}).c_str(), header));
    // The count stays at 2 after three registrations because the second one found its path already
    // listed. The size is reset before each query, as the call overwrites it.
    for (const auto &[name, want] : {std::pair{u"FormCount", 2u}, std::pair{u"FormLastAccessed", 2u}}) {
      size = 4;
      RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size);
      EXPECT_EQ(value, want);
    }
    // A count no list holds refuses the registration and leaves the file.
    SetCount(key, kMaxFormCount + 1);
    const std::u16string kept = WriteFile("kept.vfo", {'o', 'l', 'd'});
    EXPECT_FALSE(CreateRegisteredFormFile(key, kept.c_str(), header));
    // Still the three old bytes: a failed registration stops before the file is touched.
    EXPECT_EQ(fs::file_size(qvtest::root() / "drive_c" / "forms" / "kept.vfo"), 3u);
    RegCloseKey(key);
  }
}

TEST(DeviceOverlayList, DuplicatesMergeCommasAreRefusedLettersReadAsZero) {
  HKEY key = OpenKey();
  // Each value reads "name,comment,number". Four values give three entries, and the merged one
  // keeps the comment of Form1, the first read.
  SetCount(key, 4);
  SetText(key, u"Form1", u"Logo,Company logo,3");
  SetText(key, u"Form2", u"LOGO,Same logo,3");  // same name in other case, same number: one entry
  SetText(key, u"Form3", u"Seal,Seal,7");
  SetText(key, u"Form4", u"Stamp,,x12");        // a lettered number is 0, not the previous entry's 7
  DeviceOverlayList *list = OpenFormList2(kCompany, kPrinter, kDriver);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->entries.size(), 3u);
  EXPECT_STREQ(list->entries.front().szComment, "Company logo");
  EXPECT_EQ(list->entries.back().nNumber, 0);
  // A lookup ignores the case of the name but needs the number to match too, so "seal" is found
  // with 7 and not with 8.
  EXPECT_NE(FindFormListEntry2(list, "seal", 7), nullptr);
  EXPECT_EQ(FindFormListEntry2(list, "seal", 8), nullptr);

  EXPECT_EQ(AddFormListEntry2(list, "Seal", 7), nullptr);
  // A comma separates the fields of a stored value, so one inside a name or a comment would shift
  // the fields when read back; both are refused.
  EXPECT_EQ(AddFormListEntry2(list, "Two,Parts", 1), nullptr);
  DeviceOverlayEntry *added = AddFormListEntry2(list, std::string(50, 'n').c_str(), 9);
  ASSERT_NE(added, nullptr);
  // A longer name is cut to 40 characters rather than refused.
  EXPECT_EQ(std::strlen(added->szName), 40u);
  EXPECT_FALSE(SetFormListComment2(added, "with, comma"));
  EXPECT_TRUE(SetFormListComment2(added, "Long name"));
  added->bUsed = TRUE;
  // "Stamp" is found under 0, the number its lettered text was read as. Three entries plus one
  // added less this one leave three, so Form4 must be gone after saving.
  RemoveFormListEntry2(list, FindFormListEntry2(list, "stamp", 0));
  ASSERT_TRUE(SaveFormList2(list));
  CloseFormList2(list);
  EXPECT_FALSE(HasValue(key, u"Form4"));
  list = OpenFormList2(kCompany, kPrinter, kDriver);
  ASSERT_EQ(list->entries.size(), 3u);
  EXPECT_STREQ(list->entries.back().szComment, "Long name");
  EXPECT_EQ(list->entries.back().nNumber, 9);
  CloseFormList2(list);
  RegCloseKey(key);
}

TEST(FormInitialDir, StoredFolderElseTheWindowsDrive) {
  EXPECT_EQ(ReadFormInitialDir(kCompany, u"Nobody", kDriver), u"C:\\");
  ASSERT_TRUE(WriteFormInitialDir(kCompany, kPrinter, kDriver, u"C:\\forms\\"));
  EXPECT_EQ(ReadFormInitialDir(kCompany, kPrinter, kDriver), u"C:\\forms\\");
  // This is the key WriteFormInitialDir has just written to, so the next line replaces the stored
  // folder under the same value name and the reader falls back to the drive.
  HKEY key = OpenKey();
  SetText(key, u"FormInitialDir", u"D:\\binary\\", REG_BINARY);  // only text counts
  EXPECT_EQ(ReadFormInitialDir(kCompany, kPrinter, kDriver), u"C:\\");
  RegCloseKey(key);
}

}  // namespace
