// The driver list: the media record and the other systems' records per Windows generation, the queues of an
// installed driver (cut at the list's size and reported), and the display names of OS groups and driver codes.
#include "engine/unf_mang.h"

#include <gtest/gtest.h>

#include "../../platform/spooler/spooler_fixture.h"
#include "../setuplib/os_version.h"
#include "engine/drv_mang.h"
#include "engine/os_type.h"
#include "engine/setup_mang.h"
#include "media.h"

namespace {

// Writes a small driver description and returns its path, which Driver stores in the component.
// The version stands after the comma in DriverVer and is the text the tests later read back as
// VersionText.
std::u16string Unf(const std::u16string &name, const char *driver, const char *version, const char *code) {
  return mediatest::WriteFile(u"C:\\" + name, std::string("[Version]\r\nDriverVer=07/15/2011,") + version +
                                                  "\r\n[DriverInfo]\r\nDriverName=" + driver +
                                                  "\r\nDriverCode=" + code + "\r\n");
}

// The version 9.9 differs from every version written by Unf, so a test can tell whether a record
// was filled from the description file or from the component itself.
std::unique_ptr<DRVINI_COMP_INF> Driver(const std::u16string &unf) {
  auto c = std::make_unique<DRVINI_COMP_INF>();
  c->valid = 1;
  c->driver_name = spltest::kDriver;
  c->uninst_info = unf;
  c->version = u"9.9";
  c->date[0] = 20260101;
  return c;
}

class UnfMangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The set belongs to the shared driver manager, so it is emptied before it is filled, and
    // again in TearDown; otherwise these drivers would be seen by other tests.
    ComponentSet &set = TheDrvMang().media_set;
    ResetComponentSet(set);
    set.components[0] = Driver(Unf(u"own.unf", "QV Test Driver", "3.0", "0409-0001"));
    set.component_count = 1;
    // Each list gets a version of its own, so the version text in a result shows which list the
    // record came from.
    set.other_os_drivers[0].push_back(Driver(Unf(u"w98.unf", "QV Test Driver", "1.98", "0409")));
    set.other_os_drivers[2].push_back(Driver(Unf(u"nt4.unf", "QV Test Driver", "1.4", "0409")));
    set.other_os_drivers[3].push_back(Driver(Unf(u"x86.unf", "QV Test Driver", "2.86", "0409")));
    set.other_os_drivers[7].push_back(Driver(Unf(u"x64.unf", "QV Test Driver", "2.64", "0409")));
  }
  void TearDown() override {
    ResetComponentSet(TheDrvMang().media_set);
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
  // The system type is remembered in two separate caches. Both must be reset after the change, or
  // the two could answer for different systems.
  static void RunOn(DWORD major, DWORD minor, WORD arch) {
    mediatest::SetOs(major, minor, arch);
    ResetOsTypeCache();
    ResetOsTypeCacheA();
  }
};

TEST_F(UnfMangTest, OtherSystemsOnXpAre98Nt4AndX64InThatOrder) {
  RunOn(5, 1, PROCESSOR_ARCHITECTURE_INTEL);
  UnfMang r;
  ASSERT_EQ(LoadUnfOfComponent(r, TheDrvMang().media_set, 0), 1);
  EXPECT_TRUE(IsUnfLoaded(r));
  EXPECT_STREQ(r.media.VersionText, "3.0");
  EXPECT_EQ(std::u16string(r.media_version), u"3.0");
  EXPECT_EQ(std::u16string(r.installed_version), u"") << "not installed";
  EXPECT_EQ(GetInstalledUnf(r), nullptr);
  EXPECT_EQ(IsDriverInstalled(r), 0);
  ASSERT_NE(GetOtherPlatformUnfs(r), nullptr);
  // The records stand without gaps and end at the first one whose OSType is 0. The x86 driver,
  // version 2.86, is missing because it belongs to the generation that is running; this is also
  // why the search for kOsWin2000 below finds nothing.
  const UnfRecord *o = GetOtherPlatformUnfs(r);
  EXPECT_STREQ(o[0].VersionText, "1.98");
  EXPECT_EQ(o[0].OSType, static_cast<LONG>(kOsWin98A));
  EXPECT_STREQ(o[1].VersionText, "1.4");
  EXPECT_STREQ(o[2].VersionText, "2.64");
  EXPECT_EQ(o[3].OSType, 0);
  EXPECT_EQ(FindUnfInfoByCode(r, kOsNt4), &o[1]);
  EXPECT_EQ(FindUnfInfoByCode(r, kOsWin2000), nullptr);
  EXPECT_EQ(IsOsGroupRemoveSelected(r, 0), 0);
  EXPECT_EQ(GetPrinterName(r, 0), nullptr);

  // A description file of another driver does not load.
  TheDrvMang().media_set.components[0] = Driver(Unf(u"other.unf", "QV Other", "3.0", "0409"));
  UnfMang other;
  EXPECT_EQ(LoadUnfOfComponent(other, TheDrvMang().media_set, 0), 0);
  EXPECT_FALSE(IsUnfLoaded(other));
}

TEST_F(UnfMangTest, DownloadedSourcesOnXpX64) {
  RunOn(5, 2, PROCESSOR_ARCHITECTURE_AMD64);
  // The last one is never filled in, and serves below as the source that must be passed over.
  UnfSource s0, s1, s2, s3, incomplete;
  MakeUnfSource(s0, 0, TheDrvMang().media_set, 0);
  MakeUnfSource(s1, 1, TheDrvMang().media_set, 0);
  MakeUnfSource(s2, 2, TheDrvMang().media_set, 0);
  MakeUnfSource(s3, 3, TheDrvMang().media_set, 0);
  // Source 0 stands for the running system and takes its type, while 1 to 3 stand for the other
  // generations. The date is the first date of the component.
  EXPECT_EQ(s0.os_type, GetOsType());
  EXPECT_EQ(s1.os_type, static_cast<DWORD>(kOsWin98A));
  EXPECT_EQ(s3.os_type, static_cast<DWORD>(kOsWin2000));
  EXPECT_EQ(s3.date, 20260101u);
  UnfMang r;
  ASSERT_EQ(LoadFromComponents(r, spltest::kDriver, s0, s1, s2, s3), 1);
  EXPECT_STREQ(r.media.VersionText, "9.9") << "the component's version, no file read";
  const UnfRecord *o = GetOtherPlatformUnfs(r);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o[0].OSType, static_cast<LONG>(kOsWin98A));
  EXPECT_EQ(o[1].OSType, static_cast<LONG>(kOsNt4));
  EXPECT_EQ(o[2].OSType, static_cast<LONG>(kOsWin2000));
  // An incomplete source takes no place.
  UnfMang partial;
  ASSERT_EQ(LoadFromComponents(partial, spltest::kDriver, s0, incomplete, s2, s3), 1);
  // With the Windows 98 source left out, NT 4.0 moves up to place 0 and Windows 2000 to place 1,
  // so place 2 is already the end mark.
  EXPECT_EQ(GetOtherPlatformUnfs(partial)[0].OSType, static_cast<LONG>(kOsNt4));
  EXPECT_EQ(GetOtherPlatformUnfs(partial)[2].OSType, 0);
}

TEST_F(UnfMangTest, QueuesOfTheInstalledDriverAreCutAtTheListSize) {
  RunOn(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
  spltest::add_test_driver();
  std::u16string port = spltest::add_file_port(u"C:\\out.prn");
  spltest::add_test_printer(port);
  UnfMang r;
  ASSERT_EQ(LoadUnfOfComponent(r, TheDrvMang().media_set, 0), 1);
  EXPECT_EQ(IsDriverInstalled(r), 1);
  ASSERT_EQ(GetPrinterCount(r), 1);
  EXPECT_EQ(std::u16string(GetPrinterName(r, 0)), spltest::kPrinter);
  EXPECT_EQ(std::u16string(GetPrinterPort(r, 0)), port);
  EXPECT_EQ(GetPrinterName(r, 1), nullptr);
  EXPECT_EQ(r.printers_cut, 0);

  // One queue exists already, so adding kUnfMaxPrinters more makes exactly one too many for the
  // list.
  for (int i = 0; i < kUnfMaxPrinters; ++i) {
    std::u16string name = u"Q" + qv::to_utf16(std::to_string(i));
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = const_cast<LPWSTR>(spltest::kDriver);
    info.pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
  }
  // The same object is loaded again, so the earlier queue must not be counted twice. The count
  // stops at the limit, printers_cut reports the rest, and the last valid index is kUnfMaxPrinters
  // - 1.
  ASSERT_EQ(LoadUnfOfComponent(r, TheDrvMang().media_set, 0), 1);
  EXPECT_EQ(GetPrinterCount(r), kUnfMaxPrinters);
  EXPECT_EQ(r.printers_cut, 1);
  EXPECT_NE(GetPrinterPort(r, kUnfMaxPrinters - 1), nullptr);
}

TEST(UnfDisplayNames, OsGroupsAndDriverCodes) {
  EXPECT_EQ(std::u16string(LoadUnfDisplayOsName(kOsWin98)), u"98SE / Me");
  EXPECT_EQ(std::u16string(LoadUnfDisplayOsName(kOsNt4)), u"NT4.0");
  EXPECT_EQ(std::u16string(LoadUnfDisplayOsName(0x4100)), u"2000/XP/Vista/2003");
  // This value differs from the one above only by the bit 0x800000, which turns the group into its
  // x64 systems.
  EXPECT_EQ(std::u16string(LoadUnfDisplayOsName(0x804100)), u"XP x64/Server2003 x64/Vista x64/Server2008 x64");

  mediatest::SetOs(6, 1, PROCESSOR_ARCHITECTURE_AMD64);
  ResetOsTypeCache();
  ASSERT_EQ(TheSetupMang().LoadSetupIni(mediatest::MediaPath("Setup.ini").c_str()), 1);
  struct Case {
    DWORD code;
    const char16_t *name;
  } cases[] = {
      {0x00040409, u"English (0004)"},
      {0x0809, u"English"},  // same primary language
      {0x1234, u"Unknown (1234)"},
      {0x00011234, u"Unknown (1234-0001)"},
  };
  // The low word picks the name and a high word is shown only when it is not zero. For 0x00040409
  // that gives English with 0004 in brackets. An unknown code prints itself, with the high word
  // after a dash. 0x0809 has no exact match but shares the primary language 0x09 with 0x0409.
  for (const auto &c : cases) {
    WCHAR out[300];
    EXPECT_EQ(std::u16string(LoadUnfDisplayLangName(out, c.code)), c.name) << std::hex << c.code;
  }
}

}  // namespace
