// My Tab's layout and rights: the stored form, the loader's handling of damaged values, the default layout from
// the model rows in file order, the control-menu edits, the rights by user class and the per-user values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mytab_layout.h"
#include "qvtest.h"

namespace mytab_layout_test {

// Packs each entry as four bytes in the machine's own byte order and adds nothing: a missing -1 or
// final 0 stays missing, which is what the damaged cases rely on.
std::vector<BYTE> Bytes(std::initializer_list<LONG> entries) {
  std::vector<BYTE> b(entries.size() * 4);
  size_t i = 0;
  for (LONG v : entries) std::memcpy(b.data() + 4 * i++, &v, 4);
  return b;
}

TEST(MyTabData, TheStoredExampleRoundTrips) {
  // Little-endian LONGs: 0x27, 0x04 is 0x0427 = 1063, 0xE9, 0x03 is 1001, four 0xFF are the -1
  // between the columns, 0x7C, 0x04 is 1148, and four zero bytes end the list.
  const std::vector<BYTE> stored = {0x27, 0x04, 0, 0, 0xE9, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7C, 0x04, 0, 0, 0, 0, 0, 0};
  const std::vector<LONG> layout = ParseMyTabData(stored.data(), stored.size(), 16, nullptr);
  EXPECT_EQ(layout, (std::vector<LONG>{1063, 1001, -1, 1148, 0}));
  EXPECT_EQ(SerializeMyTabData(layout), stored);
}

// Whatever the value lacks, each expected layout has one -1 and a final 0. Lengths are in bytes,
// so six bytes give one whole entry and the torn two are left alone. After a second -1 is dropped,
// the keys behind it stay in the right column.
TEST(MyTabData, DamagedValuesGiveASoundLayout) {
  auto known = [](LONG key) { return key != 4242; };
  struct Case {
    const char *what;
    std::vector<BYTE> value;
    // Counts entries, with the -1 and the final 0 included: a capacity of 4 leaves room for two
    // keys, so 1, 2, 3, -1, 4, 5, 0 is cut to 1, 2, -1, 0.
    size_t capacity;
    std::vector<LONG> layout;
  } cases[] = {
      {"only 0: the empty layout", Bytes({0}), 16, {-1, 0}},
      {"empty value", {}, 16, {-1, 0}},
      {"no -1 and no 0", Bytes({1063, 1001}), 16, {1063, 1001, -1, 0}},
      {"a torn last entry is not read", {0x27, 0x04, 0, 0, 0xE9, 0x03}, 16, {1063, -1, 0}},
      {"a key of no group is skipped", Bytes({1063, 4242, -1, 1148, 0}), 16, {1063, -1, 1148, 0}},
      {"a repeated key is kept once", Bytes({1063, -1, 1063, 1148, 0}), 16, {1063, -1, 1148, 0}},
      {"a second -1 is dropped", Bytes({1063, -1, 1148, -1, 1001, 0}), 16, {1063, -1, 1148, 1001, 0}},
      {"cut at the capacity", Bytes({1, 2, 3, -1, 4, 5, 0}), 4, {1, 2, -1, 0}},
      {"nothing after the first 0", Bytes({1, -1, 0, 5, 6}), 16, {1, -1, 0}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ParseMyTabData(c.value.data(), c.value.size(), c.capacity, known), c.layout) << c.what;
}

// Each index applies to the column as filled so far, so row order matters. Left1 meets an empty
// column and is appended; Left0 then goes in front of it, giving 1001, 1063. Names match without
// regard to case.
TEST(MyTabDefaults, RowsInFileOrderInsertAtTheirIndex) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char *what;
    Rows rows;
    std::vector<LONG> layout;
  } cases[] = {
      {"later index first", {{"MyTab_Left1", "1063"}, {"MyTab_Left0", "1001"}}, {1001, 1063, -1, 0}},
      {"index past the end appends", {{"MyTab_Right7", "1148"}, {"mytab_right0", "1305"}}, {-1, 1305, 1148, 0}},
      {"both columns, other rows ignored",
       {{"MyTab_Open", "on"}, {"MyTab_Left0", "1001"}, {"MyTab_Right0", "1148"}, {"Staple", "Enable"}},
       {1001, -1, 1148, 0}},
      {"no rows: empty", {{"MyTab_Open", "on"}}, {-1, 0}},
      {"rows without a number are not taken", {{"MyTab_Left", "1001"}, {"MyTab_LeftX", "1002"}}, {-1, 0}},
  };
  for (const Case &c : cases) EXPECT_EQ(BuildDefaultMyTabLayout(c.rows, 16), c.layout) << c.what;
}

TEST(MyTabMenu, EditsOfTheLayout) {
  const std::vector<LONG> start = {1001, 1063, -1, 1148, 1305, 0};
  struct Case {
    const char *what;
    LONG key;
    UINT command;
    // The expected return value; false goes with a layout left exactly as it was.
    bool changed;
    std::vector<LONG> layout;
  } cases[] = {
      {"left on a left key", 1001, kMyTabMenuLeft, false, start},
      {"right on a left key moves it last", 1001, kMyTabMenuRight, true, {1063, -1, 1148, 1305, 1001, 0}},
      {"left on a right key", 1305, kMyTabMenuLeft, true, {1001, 1063, 1305, -1, 1148, 0}},
      {"left on a new key", 2000, kMyTabMenuLeft, true, {1001, 1063, 2000, -1, 1148, 1305, 0}},
      {"up at the top of the right column", 1148, kMyTabMenuUp, false, start},
      {"up", 1063, kMyTabMenuUp, true, {1063, 1001, -1, 1148, 1305, 0}},
      {"down at the bottom of the left column", 1063, kMyTabMenuDown, false, start},
      {"down at the bottom of the right column", 1305, kMyTabMenuDown, false, start},
      {"down", 1148, kMyTabMenuDown, true, {1001, 1063, -1, 1305, 1148, 0}},
      {"delete", 1063, kMyTabMenuDelete, true, {1001, -1, 1148, 1305, 0}},
      {"delete of a key not there", 2000, kMyTabMenuDelete, false, start},
      {"up of a key not there", 2000, kMyTabMenuUp, false, start},
  };
  for (const Case &c : cases) {
    // The command edits the layout in place, so each case needs its own copy of the start.
    std::vector<LONG> layout = start;
    EXPECT_EQ(ApplyMyTabMenuCommand(layout, c.key, c.command), c.changed) << c.what;
    EXPECT_EQ(layout, c.layout) << c.what;
  }
  // A stored lone 0 loads as -1, 0, so even the first key added to the left column has a -1 to go
  // in front of.
  std::vector<LONG> empty = ParseMyTabData(Bytes({0}).data(), 4, 16, nullptr);
  EXPECT_TRUE(ApplyMyTabMenuCommand(empty, 1001, kMyTabMenuLeft));
  EXPECT_EQ(empty, (std::vector<LONG>{1001, -1, 0}));
}

// Editing needs both values nonzero, and an open value of 2 also needs an edit value of 2. The
// administrator's pair 2, 1 is therefore refused, while 1, 2 for the user and 2, 2 for the
// connection pass.
TEST(MyTabRights, ByUserClass) {
  ModelInfo m{};
  m.MyTab_Open = 2;  // "only"
  m.MyTab_Edit = 1;  // "on"
  m.MyTab_Open_User = 1;
  m.MyTab_Edit_User = 2;
  m.MyTab_Open_Client = 2;
  m.MyTab_Edit_Client = 2;
  EXPECT_FALSE(MyTabEditAllowed(MyTabRightsFor(m, MyTabUserClass::kAdministrator)));
  EXPECT_TRUE(MyTabEditAllowed(MyTabRightsFor(m, MyTabUserClass::kUser)));
  EXPECT_TRUE(MyTabEditAllowed(MyTabRightsFor(m, MyTabUserClass::kConnection)));
  struct Case {
    ULONGLONG open, edit;
    bool allowed;
  } cases[] = {{0, 0, false}, {1, 0, false}, {1, 1, true}, {1, 2, true}, {2, 1, false}, {2, 2, true}, {0, 2, false}};
  for (const Case &c : cases) EXPECT_EQ(MyTabEditAllowed({c.open, c.edit}), c.allowed) << c.open << " " << c.edit;
}

TEST(MyTabValues, WrittenAndReadUnderTheUsersKey) {
  const std::u16string path = GetMyTabRegistryPath(u"Demo Driver", u"\\\\server\\printer");
  // The printer name's leading double backslash must not reach the key path, but the single one
  // between server and printer stays.
  EXPECT_EQ(path.find(u"\\\\"), std::u16string::npos);
  EXPECT_NE(path.find(u"server\\printer"), std::u16string::npos);
  std::vector<BYTE> out;
  // Runs before the first write, so it needs a registry where this path does not yet hold value 0.
  EXPECT_FALSE(ReadMyTabValue(path, 0, &out));
  const std::vector<BYTE> data = SerializeMyTabData({1063, -1, 0});
  ASSERT_TRUE(WriteMyTabValue(path, data.data(), data.size(), 0));
  const BYTE info[4] = {1, 0, 0, 0};
  // The last argument selects the value. Writing 1 after 0 and then reading both back shows that
  // neither overwrites the other.
  ASSERT_TRUE(WriteMyTabValue(path, info, 4, 1));
  ASSERT_TRUE(ReadMyTabValue(path, 0, &out));
  EXPECT_EQ(out, data);
  ASSERT_TRUE(ReadMyTabValue(path, 1, &out));
  EXPECT_EQ(out, std::vector<BYTE>(info, info + 4));
  EXPECT_FALSE(WriteMyTabValue(path, nullptr, 0, 0));
}

TEST(MyTabUsers, AConnectionHasNoLocalPrinterKey) {
  EXPECT_EQ(ClassifyMyTabUser(u"\\\\server\\printer"), MyTabUserClass::kConnection);
}

}  // namespace mytab_layout_test

namespace mytab_layout_test {

TEST(MyTabDefaults, TheDemoModelsRows) {
  // The cast relies on WCHAR being 16 bits wide, like char16_t.
  const std::u16string path = (qvtest::driver_dir() / "QVPDRJ1D.VMD").u16string();
  const auto rows = ReadMyTabFeatureRows(reinterpret_cast<const WCHAR *>(path.c_str()));
  EXPECT_EQ(BuildDefaultMyTabLayout(rows, 244), (std::vector<LONG>{1063, 1001, -1, 1148, 1005, 0}));
  // A model that cannot be opened yields no rows, which the default layout turns into the empty
  // -1, 0.
  EXPECT_TRUE(ReadMyTabFeatureRows(u"Z:\\no\\such\\model.vmd").empty());
}

}  // namespace mytab_layout_test
