// The driver data record: its pool keeps order across removals and owns what it holds, and the release
// frees everything a parse can leave in the record (checked for leaks under the sanitiser preset).
#include "setuplib/lt_driver_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Joined(const StringPool &pool) {
  std::string out;
  for (int i = 0; i < pool.Count; ++i) out += std::string(pool.Items[i]) + "|";
  return out;
}

TEST(StringPool, AddKeepsOrderAndRemoveShiftsTheRestDown) {
  StringPool pool{};
  char *a = StringPoolAdd(&pool, "a");
  char *b = StringPoolAdd(&pool, "b");
  StringPoolAdd(&pool, "c");
  const char outside[] = "b";  // same text, not the pool's string
  EXPECT_EQ(StringPoolRemove(&pool, outside), 0);
  EXPECT_EQ(StringPoolRemove(&pool, b), 1);
  EXPECT_EQ(Joined(pool), "a|c|");
  EXPECT_EQ(pool.Items[2], nullptr);
  EXPECT_EQ(StringPoolRemove(&pool, a), 1);
  EXPECT_EQ(Joined(pool), "c|");
  StringPoolClear(&pool);
  EXPECT_EQ(pool.Count, 0);
}

TEST(StringPool, AddCopiesAndRefusesBeyondItsCapacity) {
  StringPool pool{};
  char text[] = "section";
  char *kept = StringPoolAdd(&pool, text);
  text[0] = 'X';
  EXPECT_STREQ(kept, "section");
  for (int i = 1; i < StringPool::kCapacity; ++i) ASSERT_NE(StringPoolAdd(&pool, "x"), nullptr);
  EXPECT_EQ(StringPoolAdd(&pool, "one too many"), nullptr);
  EXPECT_EQ(pool.Count, StringPool::kCapacity);
  EXPECT_EQ(StringPoolAdd(nullptr, "x"), nullptr);
  StringPoolClear(&pool);
}

TEST(LTfreeDriverData, AcceptsNullAndReleasesEveryOwnedPart) {
  LTfreeDriverData(nullptr);

  // As a parse without copy leaves it: no copy folder, no installed INF, no colour profiles.
  DriverData *parsed = LTallocDriverData();
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->CopyFolder, nullptr);
  EXPECT_EQ(parsed->Strings->Count, 0);
  parsed->InstallSection = StringPoolAdd(parsed->Strings, "QVPCLXL.NTamd64.6.0");
  parsed->NeedsSections[0] = StringPoolAdd(parsed->Strings, "UNIDRV_DATA");
  parsed->DriverInfo6.pName = parsed->ModelName = StringPoolAdd(parsed->Strings, "QV PCL XL");
  parsed->DriverInfo6.pDependentFiles = LTallocMultiString("QVPCLXL.unf\0QVRES.DLL\0");
  LTfreeDriverData(parsed);

  // As a full install leaves it, with a printer template shared from elsewhere that it does not own.
  PRINTER_INFO_2A shared{};
  DriverData *installed = LTallocDriverData();
  installed->CopyFolder = StringPoolAdd(installed->Strings, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QV");
  installed->InstalledInfPath = StringPoolAdd(installed->Strings, "C:\\Windows\\INF\\oem3.inf");
  installed->ColorProfiles = LTallocMultiString("QV1.icm\0QV2.icm\0");
  installed->SharedPrinterInfo = &shared;
  LTfreeDriverData(installed);
}

TEST(LTallocMultiString, CopiesUpToTheClosingPair) {
  char *list = LTallocMultiString("a.dll\0b.dll\0");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::memcmp(list, "a.dll\0b.dll\0\0", 13), 0);
  std::free(list);
  for (const char *empty : {static_cast<const char *>(nullptr), ""}) {
    char *none = LTallocMultiString(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
    std::free(none);
  }
}

TEST(LTdriverColumnInfo, EnvironmentVersionAndDecorationPerColumn) {
  struct Row {
    LONG column;
    const char *environment;
    DWORD version;
    const char *decoration;
  };
  const Row rows[] = {
      {0, "Windows 4.0", 0, nullptr},          {1, "Windows 4.0", 0, nullptr},
      {2, "Windows NT x86", 2, nullptr},       {3, "Windows NT x86", 3, nullptr},
      {4, "Windows NT x86", 3, "ntx86.5.1"},   {5, "Windows NT x86", 3, "ntx86.5.2"},
      {6, "Windows NT x86", 3, "ntx86.6.0"},   {7, "Windows x64", 3, "ntamd64.5.2"},
      {8, "Windows x64", 3, "ntamd64.5.2"},    {9, "Windows x64", 3, "ntamd64.6.0"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.column);
    const DriverColumnInfo info = LTdriverColumnInfo(row.column);
    EXPECT_STREQ(info.Environment, row.environment);
    EXPECT_EQ(info.Version, row.version);
    if (row.decoration) {
      EXPECT_STREQ(info.Decoration, row.decoration);
      EXPECT_STREQ(info.FallbackDecoration, row.column >= 7 ? "ntamd64" : "ntx86");
    } else {
      EXPECT_EQ(info.Decoration, nullptr);
    }
  }
  for (LONG outside : {-1, 10}) EXPECT_EQ(LTdriverColumnInfo(outside).Environment, nullptr);
}

}  // namespace
