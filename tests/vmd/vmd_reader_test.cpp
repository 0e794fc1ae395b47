// The model description reader over fixtures made by the compiler: the container's edge cases as one table,
// then files whose offsets loop back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "qvtest.h"
#include "vmd_file.h"
#include "vmdc.h"

namespace {

using Bytes = std::vector<std::byte>;

// An ASSERT that fails returns from the test at once; holding the file in a unique_ptr with this
// closer still closes it on that path.
struct FileCloser {
  void operator()(VmdFile *f) const { VmdCloseFile(f); }
};
using File = std::unique_ptr<VmdFile, FileCloser>;

// In this file the bytes are always declared before the File opened over them, so the file closes
// before its bytes are destroyed. Keep that order when adding a test.
File Open(const Bytes &bytes) { return File(VmdOpenMemory(bytes)); }

// Goes through memcpy because an offset into the file need not be aligned. There is no bounds
// check: at + 4 must not exceed the size of the buffer.
uint32_t U32(const Bytes &b, uint32_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Overwrites four bytes in place and never grows the buffer, so every other offset in the file
// stays valid.
void PutU32(Bytes &b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The first linked item of a section (all zero when there is none).
VmdItem FirstItem(VmdFile *f, LPCSTR section) {
  VmdSectionEntry entry = {};
  VmdItem item = {};
  // An absent section gives offset 0, which VmdReadSectionEntry refuses, so the item stays zeroed.
  if (VmdReadSectionEntry(f, VmdFindSection(f, section), &entry))
    VmdReadAt(f, &item, sizeof item, entry.dwFirstItem);
  return item;
}
// The result is the file offset of the key string, not the string itself. For an absent section it
// is 0, which the string readers refuse.
DWORD FirstKey(VmdFile *f, LPCSTR section) { return FirstItem(f, section).dwKey; }
DWORD FirstText(VmdFile *f, LPCSTR section) { return FirstItem(f, section).dwText; }

// One row of the table: the source is compiled, the bytes are optionally patched, and the check
// runs on the file opened over the result.
struct EdgeCase {
  const char *name;
  std::string source;
  std::function<void(Bytes &)> patch;  // damage the compiled bytes, when the case needs it
  // Receives the bytes after patching, so their size is the size of the open file. An ASSERT that
  // fails in here leaves only this function, and the remaining cases still run.
  std::function<void(VmdFile *, const Bytes &)> check;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Built once, on the first call. The sources leave out the "file model" line that Compile insists
// on, so they have to go through CompileFixture.
const std::vector<EdgeCase> &Cases() {
  static const std::vector<EdgeCase> cases = {
      {"a prefix of the name, or the name as a prefix, is not found; case does not matter",
       "[Copy]\n[CopiesMax]\n[COPIES]\n", nullptr,
       [](VmdFile *f, const Bytes &) {
         // [CopiesMax] stands before [COPIES], so a comparison that stopped at the length of the
         // wanted name would return the wrong entry here.
         DWORD copies = VmdFindSection(f, "Copies");
         VmdSectionEntry entry = {};
         ASSERT_TRUE(VmdReadSectionEntry(f, copies, &entry));
         EXPECT_STREQ(entry.szName, "COPIES");
         EXPECT_EQ(VmdFindSection(f, "Cop"), 0u);
         EXPECT_EQ(VmdFindSection(f, "CopiesMaxX"), 0u);
         EXPECT_EQ(VmdFindSection(f, "copiesmax"), VmdFindSection(f, "CopiesMax"));
         EXPECT_NE(VmdFindSection(f, "copy"), 0u);
       }},
      {"an entry at or beyond the end offset is not found even when its name matches",
       "[First]\n[Second]\n",
       [](Bytes &b) { PutU32(b, 4, U32(b, 8 + 48)); },  // the end offset now points at the second entry
       [](VmdFile *f, const Bytes &) {
         // Offset 4 holds the end offset, and 8 + 48 = 56 is the link from the first entry to the
         // second. After the patch the link equals the end offset, so the search has to stop on
         // equality, not only beyond it.
         EXPECT_NE(VmdFindSection(f, "First"), 0u);
         EXPECT_EQ(VmdFindSection(f, "Second"), 0u);
       }},
      {"a 290-character string is read and a 291-character one refused, ASCII and UTF-16",
       "[Long290]\n" + Repeat('k', 290) + " \"" + Repeat('t', 290) + "\"\n[Long291]\n" + Repeat('k', 291) + " \"" +
           Repeat('t', 291) + "\"\n",
       nullptr,
       [](VmdFile *f, const Bytes &) {
         // Both buffers have room for far more than 291 characters, so a refusal below comes from
         // the reader's own length limit and not from the capacity.
         char ascii[400] = {};
         WCHAR wide[400] = {};
         EXPECT_TRUE(VmdReadAnsiString(f, FirstKey(f, "Long290"), ascii, sizeof ascii));
         EXPECT_EQ(std::strlen(ascii), 290u);
         EXPECT_TRUE(VmdReadWideString(f, FirstText(f, "Long290"), wide, 400));
         EXPECT_EQ(std::u16string(wide).size(), 290u);
         // Compile reports a text longer than 290 characters as an error, so this half of the case
         // relies on CompileFixture letting 291 through.
         EXPECT_FALSE(VmdReadAnsiString(f, FirstKey(f, "Long291"), ascii, sizeof ascii));
         EXPECT_FALSE(VmdReadWideString(f, FirstText(f, "Long291"), wide, 400));
       }},
      {"a string longer than its destination is refused, never cut or written past",
       "[Key]\nPaperSize \"Papier\"\n", nullptr,
       [](VmdFile *f, const Bytes &) {
         char ascii[12];
         std::memset(ascii, '#', sizeof ascii);
         EXPECT_FALSE(VmdReadAnsiString(f, FirstKey(f, "Key"), ascii, 9));  // 9 characters need 10 bytes
         // The first byte still holds the filler, so the length is settled before anything is
         // copied.
         EXPECT_EQ(ascii[0], '#');
         EXPECT_TRUE(VmdReadAnsiString(f, FirstKey(f, "Key"), ascii, 10));
         EXPECT_STREQ(ascii, "PaperSize");
         WCHAR wide[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
         // The capacity counts UTF-16 units, not bytes: "Papier" has 6 and needs 7 with its
         // terminator.
         EXPECT_FALSE(VmdReadWideString(f, FirstText(f, "Key"), wide, 6));
         EXPECT_EQ(wide[0], u'#');
         EXPECT_TRUE(VmdReadWideString(f, FirstText(f, "Key"), wide, 7));
         EXPECT_EQ(std::u16string(wide), u"Papier");
       }},
      {"an empty UTF-16 text gives 0 and leaves the destination; an empty ASCII key gives 1 and empties it",
       "[Empty]\n\"\" \"\"\n", nullptr,
       [](VmdFile *f, const Bytes &) {
         char ascii[8] = "before";
         WCHAR wide[8] = u"before";
         // An empty key still has an offset of its own. Without this check, a key of 0 would mean
         // that no string was stored at all.
         ASSERT_NE(FirstKey(f, "Empty"), 0u);
         EXPECT_TRUE(VmdReadAnsiString(f, FirstKey(f, "Empty"), ascii, sizeof ascii));
         EXPECT_STREQ(ascii, "");
         EXPECT_FALSE(VmdReadWideString(f, FirstText(f, "Empty"), wide, 8));
         EXPECT_EQ(std::u16string(wide), u"before");
       }},
      {"reads past the end: a dword read succeeds and changes nothing, a record read gives 0",
       "[Any]\nkey \"text\"\n", nullptr,
       [](VmdFile *f, const Bytes &b) {
         auto size = static_cast<DWORD>(b.size());
         DWORD dword = 0xA5A5A5A5;
         // The result is 1 even though nothing was read, so a caller can't detect the failure from
         // it and has to preset the variable.
         EXPECT_EQ(VmdReadDword(f, size + 4, &dword), 1);
         EXPECT_EQ(dword, 0xA5A5A5A5u);
         BYTE record[320] = {};
         EXPECT_FALSE(VmdReadRecord148(f, size, record));
         EXPECT_FALSE(VmdReadRecord320(f, size + 100, record));
         EXPECT_EQ(VmdReadAt(f, record, 16, size), 0u);
         EXPECT_EQ(VmdReadAt(f, record, 16, size - 3), 3u);  // the bytes left, never more
         // In 32 bits 0xFFFFFFF0 + 16 wraps to 0, so a bounds test on that sum would let this read
         // through.
         EXPECT_EQ(VmdReadAt(f, record, 16, 0xFFFFFFF0u), 0u);
         char ascii[8] = "x";
         EXPECT_FALSE(VmdReadAnsiString(f, size, ascii, sizeof ascii));
         EXPECT_FALSE(VmdReadAnsiString(f, 0, ascii, sizeof ascii));  // offset 0 names no string
         VmdSectionEntry entry = {};
         EXPECT_FALSE(VmdReadSectionEntry(f, 0, &entry));
       }},
      {"a string cut by the end of the file ends there",
       "[Any]\nkey \"text\"\n",
       [](Bytes &b) { b.push_back(std::byte{'e'}), b.push_back(std::byte{'n'}), b.push_back(std::byte{'d'}); },
       [](VmdFile *f, const Bytes &b) {
         char ascii[8] = {};
         EXPECT_TRUE(VmdReadAnsiString(f, static_cast<DWORD>(b.size() - 3), ascii, sizeof ascii));
         EXPECT_STREQ(ascii, "end");
       }},
      {"VmdReadRange hands out the maximum (+40) first and the minimum (+36) second",
       "[Copies] range=1,999,7\n", nullptr,
       [](VmdFile *f, const Bytes &) {
         // The source and the file both keep the order minimum, maximum, default, while the reader
         // returns maximum, minimum, default. Three different numbers make any swap visible.
         LONG values[3] = {};
         EXPECT_TRUE(VmdReadRange(f, VmdFindSection(f, "Copies") + kVmdRangeAt, values));
         EXPECT_EQ(values[0], 999);
         EXPECT_EQ(values[1], 1);
         EXPECT_EQ(values[2], 7);
       }},
      {"VmdGetSectionValue with capacity 32 takes a 30-character key and refuses a 31-character one",
       "[Key30] default=" + Repeat('a', 30) + "\n" + Repeat('a', 30) + "\n[Key31] default=" + Repeat('b', 31) + "\n" +
           Repeat('b', 31) + "\n[NoHead]\nitem\n",
       nullptr,
       [](VmdFile *f, const Bytes &) {
         // A 31-character key and its terminator would fit 32 bytes exactly, yet it is refused.
         // This call needs one byte more than VmdReadAnsiString, which takes 9 characters into 10
         // bytes.
         char value[32];
         std::memset(value, 'x', sizeof value);
         EXPECT_TRUE(VmdGetSectionValue(f, "Key30", value, sizeof value));
         EXPECT_EQ(std::string(value), Repeat('a', 30));
         std::memset(value, 'x', sizeof value);
         EXPECT_FALSE(VmdGetSectionValue(f, "Key31", value, sizeof value));
         // A refusal here clears the whole buffer, unlike VmdReadAnsiString, which leaves its
         // destination alone. The 'x' fill beforehand is what makes the zeros meaningful.
         for (char c : value) EXPECT_EQ(c, 0);
         // The section has an item but no default, so there is no head record to take a key from.
         EXPECT_FALSE(VmdGetSectionValue(f, "NoHead", value, sizeof value));
         EXPECT_FALSE(VmdGetSectionValue(f, "Missing", value, sizeof value));
       }},
      {"a zero-length file opens; every read gives nothing and every section is absent", "",
       [](Bytes &b) { b.clear(); },
       [](VmdFile *f, const Bytes &) {
         BYTE buf[160] = {};
         EXPECT_EQ(VmdReadAt(f, buf, 8, 0), 0u);
         EXPECT_EQ(VmdFindSection(f, "Version"), 0u);
         EXPECT_FALSE(VmdReadRecord148(f, 0, buf));
         char ascii[8] = "x";
         EXPECT_FALSE(VmdReadAnsiString(f, 8, ascii, sizeof ascii));
         WCHAR wide[8] = u"x";
         EXPECT_FALSE(VmdReadWideString(f, 8, wide, 8));
         LONG range[3] = {};
         EXPECT_FALSE(VmdReadRange(f, 8 + kVmdRangeAt, range));
         EXPECT_FALSE(VmdGetSectionValue(f, "Version", ascii, sizeof ascii));
         DWORD dword = 77;
         EXPECT_EQ(VmdReadDword(f, 0, &dword), 1);
         EXPECT_EQ(dword, 77u);
       }},
  };
  return cases;
}

TEST(VmdReader, EdgeCases) {
  for (const EdgeCase &c : Cases()) {
    SCOPED_TRACE(c.name);
    Bytes bytes = qv::vmdc::CompileFixture(c.source);
    // A case without damage carries an empty function, and calling that would throw. Patching has
    // to come before the file is opened.
    if (c.patch) c.patch(bytes);
    File f = Open(bytes);
    ASSERT_NE(f, nullptr);
    c.check(f.get(), bytes);
  }
}

// Counts what a walk visits; a bound that fails shows as a hang, so the visits are also capped here.
size_t Visits(VmdFile *f, DWORD entry, bool indexed, std::vector<DWORD> *offsets = nullptr) {
  VmdWalk walk = {};
  // A walk that can't begin counts as no visits, the same as a walk over nothing.
  if (!(indexed ? VmdBeginIndexed(f, entry, &walk) : VmdBeginLinked(f, entry, &walk))) return 0;
  size_t n = 0;
  DWORD at = 0;
  while (n < 10'000'000 && VmdNextItem(&walk, &at)) {
    if (offsets) offsets->push_back(at);
    ++n;
  }
  return n;
}

TEST(VmdReader, WalksVisitTheSectionsItemsInOrder) {
  Bytes bytes = qv::vmdc::CompileFixture("[Trays] option default=Tray2\nTray1 \"1\" value=257\nTray2 \"2\" value=258\n");
  File f = Open(bytes);
  DWORD entry = VmdFindSection(f.get(), "Trays");
  std::vector<DWORD> linked, indexed;
  EXPECT_EQ(Visits(f.get(), entry, false, &linked), 2u);
  EXPECT_EQ(Visits(f.get(), entry, true, &indexed), 2u);
  // The linked items and the 148-byte records carry the same keys, in the same order.
  for (size_t i = 0; i < 2; ++i) {
    // The value lies at +4 in a linked item and at +12 in a 148-byte record, while the key is at
    // +0 in both. Keys are compared as offsets, so equality means both point at the same stored
    // string.
    VmdItem item = {};
    BYTE record[148] = {};
    VmdReadAt(f.get(), &item, sizeof item, linked[i]);
    ASSERT_TRUE(VmdReadRecord148(f.get(), indexed[i], record));
    DWORD recordKey = 0;
    LONG recordValue = 0;
    std::memcpy(&recordKey, record, 4);
    std::memcpy(&recordValue, record + 12, 4);
    EXPECT_EQ(item.dwKey, recordKey);
    EXPECT_EQ(static_cast<LONG>(item.dwValue), recordValue);
    EXPECT_EQ(recordValue, 257 + static_cast<LONG>(i));
  }
  // default=Tray2 names the second record, so the head is the second offset of the indexed walk,
  // not a separate copy.
  EXPECT_EQ(VmdHeadRecord(f.get(), entry), indexed[1]);
}

TEST(VmdReader, LoopingOffsetsEnd) {
  Bytes bytes = qv::vmdc::CompileFixture("[Alpha]\na \"1\"\nb \"2\"\n[Beta]\nc \"3\"\n");
  File clean = Open(bytes);
  DWORD alpha = VmdFindSection(clean.get(), "Alpha"), beta = VmdFindSection(clean.get(), "Beta");
  ASSERT_NE(beta, 0u);
  VmdSectionEntry entry = {};
  VmdReadSectionEntry(clean.get(), alpha, &entry);
  // The linked items of a section lie side by side, so the second starts one VmdItem after the
  // first. These offsets also hold in the copy damaged below, because patching moves nothing.
  DWORD item0 = entry.dwFirstItem, item1 = item0 + sizeof(VmdItem);

  Bytes looped = bytes;
  PutU32(looped, beta + 48, alpha);                 // the last entry names the first again
  PutU32(looped, item1 + 12, item0);                // the second item names the first
  PutU32(looped, alpha + kVmdListHeaderAt, 0x7FFFFFFF);  // and the section claims two billion items
  File f = Open(looped);
  EXPECT_EQ(VmdFindSection(f.get(), "Missing"), 0u);
  EXPECT_EQ(VmdFindSection(f.get(), "Beta"), beta);
  size_t linked = Visits(f.get(), alpha, false);
  EXPECT_GE(linked, 2u);
  // A file can't hold more items than its size divided by the item size, which bounds the linked
  // walk. The indexed walk is bounded by 4-byte array slots instead: 800 bytes would allow at most
  // 51 linked visits with 16-byte items, and 201 indexed ones.
  EXPECT_LE(linked, looped.size() / sizeof(VmdItem) + 1);
  EXPECT_LE(Visits(f.get(), alpha, true), looped.size() / 4 + 1);
  char value[32];
  EXPECT_FALSE(VmdGetSectionValue(f.get(), "Missing", value, sizeof value));
}

TEST(VmdReader, CommandFileSectionsAndVersion) {
  Bytes bytes = qv::vmdc::CompileFixture(
      "[BeginPage] commands\n@group Default\nPage '\"x\"'\n[version]\nVer_Command \"7\"\n", qv::vmdc::FileKind::Command);
  File f = Open(bytes);
  // Command files use a shorter entry, with the link to the next one at +36 instead of +48, so
  // they have their own lookup and their own way to begin a walk.
  DWORD entry = VmdFindCommandSection(f.get(), "VERSION");
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(VmdFindCommandSection(f.get(), "Versio"), 0u);
  VmdWalk walk = {};
  ASSERT_TRUE(VmdBeginCommandLinked(f.get(), entry, &walk));
  DWORD at = 0;
  ASSERT_TRUE(VmdNextItem(&walk, &at));
  VmdItem item = {};
  VmdReadAt(f.get(), &item, sizeof item, at);
  char key[32] = {};
  WCHAR text[8] = {};
  EXPECT_TRUE(VmdReadAnsiString(f.get(), item.dwKey, key, sizeof key));
  EXPECT_TRUE(VmdReadWideString(f.get(), item.dwText, text, 8));
  EXPECT_STREQ(key, "Ver_Command");
  EXPECT_EQ(std::u16string(text), u"7");
  EXPECT_FALSE(VmdNextItem(&walk, &at));
}

}  // namespace

namespace {

// The Windows form of a host path: drive Z: is the host's root.
std::u16string WindowsPath(const std::filesystem::path &p) {
  std::u16string out = u"Z:";
  // Each byte becomes one UTF-16 unit, which is right for ASCII paths only.
  for (char c : p.string()) out.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  return out;
}

TEST(VmdReader, OpensTheBuiltModelFileThroughThePlatform) {
  File f(VmdOpenFile(WindowsPath(qvtest::driver_dir() / "QVPDRJ1D.VMD").c_str()));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->bBuffered);
  EXPECT_NE(VmdFindSection(f.get(), "FeatureSetting"), 0u);
  char value[32] = {};
  EXPECT_TRUE(VmdGetSectionValue(f.get(), "PaperSize", value, sizeof value));
  // The value is the key of the section's default record, so changing the default paper in the
  // demo model's source means changing this line too.
  EXPECT_STREQ(value, "A4");
  EXPECT_EQ(VmdOpenFile(WindowsPath(qvtest::driver_dir() / "MISSING.VMD").c_str()), nullptr);
}

}  // namespace
