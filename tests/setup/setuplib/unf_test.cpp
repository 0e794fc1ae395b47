// Driver description files: reading one, and finding the one of an installed driver per environment through
// the spooler, with the .unf files of the media fixture installed as dependent files.
#include "setuplib/lt_unf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "../engine/media.h"
#include "installed_unf_driver.h"
#include "engine/os_type.h"
#include "engine/unf_lang_cache.h"
#include "setuplib/lt_os.h"

namespace {

std::string MediaA(const std::string &relative) { return qv::to_utf8(mediatest::MediaPath(relative)); }

TEST(LTloadUnf, ReadsTheMediaFiles) {
  UnfRecord r;
  ASSERT_EQ(LTloadUnf("qv pcl xl", MediaA("Driver/Drivers/VS64/QVPCLXL.unf").c_str(), &r, kOsVistaX64), 1);
  EXPECT_EQ(r.DateNumber, 20110715);
  EXPECT_STREQ(r.VersionText, "3.1.4.1");
  EXPECT_EQ(r.DriverCode, 0x00010409);
  EXPECT_EQ(r.UpdateType, 2);
  EXPECT_EQ(r.OSType, static_cast<LONG>(kOsVistaX64));
  EXPECT_EQ(std::string(r.UnfPath), MediaA("Driver/Drivers/VS64/QVPCLXL.unf"));

  ASSERT_EQ(LTloadUnf("QV PCL XL", MediaA("Driver/Drivers/X86/QVPCLXL.unf").c_str(), &r, kOsVista), 1);
  EXPECT_EQ(r.DateNumber, 1);  // unreadable date, but the version text is kept
  EXPECT_STREQ(r.VersionText, "2.0");
  EXPECT_EQ(r.DriverCode, 4);  // the number ends at "g"
  EXPECT_EQ(r.UpdateType, 0);  // 3 is out of range

  ASSERT_EQ(LTloadUnf("QV PS", MediaA("Driver/Drivers/VS64/QVPS.unf").c_str(), &r, kOsVista), 1);
  EXPECT_STREQ(r.VersionText, "-");
  EXPECT_EQ(r.DateNumber, 20261120);
  EXPECT_EQ(LTloadUnf("QV PS", MediaA("Driver/Drivers/VS64/QVPCLXL.unf").c_str(), &r, 0), 0);  // another driver's
  EXPECT_EQ(r.DateNumber, 1);
  EXPECT_EQ(LTloadUnf("QV PS", "", &r, 0), 0);
}

TEST(LTloadUnf, SentinelValuesAndDriverCodes) {
  const auto path = mediatest::WriteFile(
      u"C:\\s.unf", "[Version]\r\nDriverVer=#1Emp9#\r\n[DriverInfo]\r\nDriverName=D\r\nDriverCode=#1Emp9#\r\n");
  UnfRecord r;
  ASSERT_EQ(LTloadUnf("D", qv::to_utf8(path).c_str(), &r, kOsWinXP), 1);
  EXPECT_STREQ(r.VersionText, "-");
  EXPECT_EQ(r.DriverCode, 0);
  const auto unnamed = mediatest::WriteFile(u"C:\\n.unf", "[DriverInfo]\r\nDriverName=#1Emp9#\r\n");
  EXPECT_EQ(LTloadUnf("#1Emp9#", qv::to_utf8(unnamed).c_str(), &r, kOsWinXP), 0);

  constexpr std::array<std::pair<const char *, LONG>, 6> kCodes = {
      {{"0409", 0x0409}, {"0409-0411", 0x04110409}, {"04g9", 4}, {"0409-", 0}, {"", 0}, {"0c0a-0001", 0x00010C0A}}};
  for (auto [text, want] : kCodes) EXPECT_EQ(ParseUnfDriverCode(text), want) << text;
}

void RunOn(DWORD major, DWORD minor, WORD arch) {
  mediatest::SetOs(major, minor, arch);
  ResetOsTypeCache();
  ResetOsTypeCacheA();
}

TEST(LTenumUnfs, FindsTheInstalledDriversFilePerEnvironment) {
  RunOn(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
  InstallDriver(u"Windows x64", u"QV PCL XL", "Driver/Drivers/VS64");
  InstallDriver(u"Windows NT x86", u"QV PCL XL", "Driver/Drivers/X86");
  InstallDriver(u"Windows x64", u"QV Other", "Driver/Drivers/VS64");  // installed, but no file names it

  UnfRecord r;
  int no_file = 0;
  ASSERT_EQ(LTenumUnfs("QV PCL XL", &r, kOsWinXPx64, &no_file), 1);
  EXPECT_EQ(no_file, 0);
  EXPECT_EQ(r.DriverCode, 0x00010409);  // QVPS.unf beside it names another driver
  ASSERT_EQ(LTenumUnfs("QV Other", &r, kOsVistaX64, &no_file), 1);
  EXPECT_EQ(no_file, 1);
  EXPECT_STREQ(r.UnfPath, "");
  EXPECT_STREQ(r.VersionText, "-");
  EXPECT_EQ(LTenumUnfs("QV PCL XL", &r, kOsNt4, &no_file), 0);  // version 2 is not installed
  EXPECT_EQ(no_file, 1);
  EXPECT_EQ(LTenumUnfs("QV PCL XL", &r, 0xF0F0 & ~kOsFamily9x & ~kOsFamilyNt, &no_file), 0);

  UnfRecord *current = nullptr, *others = nullptr;
  int has_file = 0, installed = 0;
  ASSERT_EQ(LTenumUnfLangs("QV PCL XL", &current, &others, &has_file, &installed), 1);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->DriverCode, 0x00010409);
  EXPECT_EQ(has_file, 1);
  EXPECT_EQ(installed, 1);
  ASSERT_NE(others, nullptr);
  EXPECT_EQ(others[0].OSType, static_cast<LONG>(kOsWin2000));
  EXPECT_EQ(others[0].DriverCode, 4);
  EXPECT_EQ(others[1].OSType, 0);  // the end record
  LTfreeUnfRecords(current);
  LTfreeUnfRecords(others);

  // The install engine's look-up: the running system's record, else the record of the group asked for.
  InitUnfLangCache();
  EXPECT_EQ(GetInstalledDriverLang(0, u"QV PCL XL", kOsVistaX64), 0x00010409u);
  EXPECT_EQ(GetInstalledDriverLang(0, u"QV PCL XL", kOsWinXP), 4u);  // XP stands for the x86 group
  EXPECT_EQ(GetInstalledDriverLang(0, u"QV PCL XL", kOsNt4), 0u);
  EXPECT_EQ(GetInstalledDriverLang(10, u"QV PCL XL", kOsVistaX64), 0u);  // no slot of its own
  FreeUnfLangCache();

  RunOn(4, 0, PROCESSOR_ARCHITECTURE_INTEL);  // NT 4.0: nothing of its own installed
  ASSERT_EQ(LTenumUnfLangs("QV PCL XL", &current, &others, &has_file, &installed), 1);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(installed, 0);
  LTfreeUnfRecords(others);
  EXPECT_EQ(LTenumUnfLangs("", &current, &others, &has_file, &installed), 0);
}

}  // namespace
