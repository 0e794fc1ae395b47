// OsType and its column from the version setting, the 9x and Win32s codes from version records, the
// service-pack number and the restart's privilege step.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/os_detect.h"
#include "engine/os_type.h"
#include "qv/platform.h"
#include "setuplib/lt_os.h"

namespace {

// The first four fields go into the version setting; want is the code expected from it, and column
// the table index that code maps to.
struct NtCase {
  DWORD major, minor;
  WORD product_type, arch;
  DWORD want, column;
};

// Every NT code the version setting can reach, with its column.
constexpr std::array<NtCase, 11> kNtCases = {{
    {3, 51, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 0x300, 2},
    {4, 0, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 0x500, 2},
    {5, 0, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 0x900, 3},
    {5, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 0x1100, 4},
    {5, 2, VER_NT_SERVER, PROCESSOR_ARCHITECTURE_INTEL, 0x2100, 5},
    {5, 2, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64, 0x801100, 7},
    {5, 2, VER_NT_SERVER, PROCESSOR_ARCHITECTURE_AMD64, 0x802100, 8},
    {5, 3, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 0x8100, 7},
    {6, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 0x4100, 6},  // Windows 7, 32-bit
    {6, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64, 0x804100, 9},
    {6, 2, VER_NT_SERVER, PROCESSOR_ARCHITECTURE_ARM64, 0x804100, 9},  // 8 and later look like Vista
}};

// The setting is saved first and both caches are dropped after it, so the next call of either
// getter computes from the new values. The fields not named here keep what they had, which lets a
// test set is_admin beforehand.
void SetVersion(DWORD major, DWORD minor, WORD product_type, WORD arch, WORD service_pack = 0) {
  auto s = qv::platform::settings();
  s.os_major = major;
  s.os_minor = minor;
  s.os_product_type = product_type;
  s.processor_architecture = arch;
  s.os_service_pack_major = service_pack;
  qv::platform::save_settings(s);
  ResetOsTypeCache();
  ResetOsTypeCacheA();
}

TEST(OsType, NtCodesAndColumnsFromTheVersionSetting) {
  for (const auto &c : kNtCases) {
    SetVersion(c.major, c.minor, c.product_type, c.arch);
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " arch " << c.arch);
    EXPECT_EQ(GetOsType(), c.want);
    EXPECT_EQ(GetOsTypeA(), c.want);
    // The column is taken from the expected code, not from the getter's answer, so a wrong code
    // does not also show up as a wrong column.
    EXPECT_EQ(OsTypeToColumn(c.want), c.column);
  }
}

// Both getters are called before the setting changes, because each has to have computed its value
// first. The change then bypasses SetVersion, whose resets would throw the kept values away.
TEST(OsType, IsKeptOnceComputed) {
  SetVersion(5, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL);
  ASSERT_EQ(GetOsType(), 0x1100u);
  ASSERT_EQ(GetOsTypeA(), 0x1100u);
  auto s = qv::platform::settings();
  s.os_major = 6;
  qv::platform::save_settings(s);
  EXPECT_EQ(GetOsType(), 0x1100u);
  EXPECT_EQ(GetOsTypeA(), 0x1100u);
}

// A result of 0 is not kept. Once the architecture becomes Intel, the next call computes again and
// finds 0x2100 without any reset, which is why the setting is saved directly here.
TEST(OsType, ItaniumServer2003IsNotRecognisedAndNotKept) {
  SetVersion(5, 2, VER_NT_SERVER, PROCESSOR_ARCHITECTURE_IA64);
  EXPECT_EQ(GetOsType(), 0u);
  EXPECT_EQ(GetOsTypeA(), 0u);
  auto s = qv::platform::settings();
  s.processor_architecture = PROCESSOR_ARCHITECTURE_INTEL;
  qv::platform::save_settings(s);
  EXPECT_EQ(GetOsType(), 0x2100u);
  EXPECT_EQ(GetOsTypeA(), 0x2100u);
}

// service goes into szCSDVersion, which tells releases with equal numbers apart: 4.10 with " "
// gives 5, and with "A " gives 0xD.
struct RecordCase {
  DWORD platform, major, minor;
  const char *service;
  DWORD want, column;
};

// The platform always reports NT, so the 9x family and Win32s are reached through the decision itself.
constexpr std::array<RecordCase, 8> kRecordCases = {{
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "", 3, 0},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, " ", 5, 0},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "A ", 0xD, 0},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "", 0x11, 1},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 3, "", 0x21, 1},
    {VER_PLATFORM_WIN32s, 3, 10, "", 0xF0F0, 7},
    {VER_PLATFORM_WIN32_NT, 5, 1, "Service Pack 2", 0x1100, 4},
    {7, 1, 0, "", 0, 0},
}};

// Answers that no extended record is available, so the code has to come from the basic record
// alone.
BOOL NoExtendedRecord(OSVERSIONINFOEXA *) { return FALSE; }

TEST(OsType, NineXAndWin32sFromVersionRecords) {
  for (const auto &c : kRecordCases) {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwPlatformId = c.platform;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    std::strcpy(v.szCSDVersion, c.service);
    SCOPED_TRACE(testing::Message() << c.platform << " " << c.minor << " '" << c.service << "'");
    const DWORD got = osdetect::OsTypeFromVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(v, NoExtendedRecord);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(OsTypeToColumn(got), c.column);
  }
}

// Columns are ranges of codes, and the upper end belongs to the lower column: 0x500 is still
// column 2 in the cases above, and 0x501 is already 3. Many values here are no real OS code; they
// only mark where a range begins. 0x8100 and 0xF0F0 lie inside column 7, which runs up to
// 0x801100.
TEST(OsType, ColumnBoundaries) {
  constexpr std::array<std::pair<DWORD, DWORD>, 14> kBounds = {{{0, 0},
                                                               {13, 0},
                                                               {14, 1},
                                                               {255, 1},
                                                               {256, 2},
                                                               {0x501, 3},
                                                               {0x901, 4},
                                                               {0x1101, 5},
                                                               {0x2101, 6},
                                                               {0x4101, 7},
                                                               {0x8100, 7},
                                                               {0xF0F0, 7},
                                                               {0x801101, 8},
                                                               {0x802101, 9}}};
  for (auto [code, column] : kBounds) EXPECT_EQ(OsTypeToColumn(code), column) << std::hex << code;
}

// The number counts only after the exact prefix "Service Pack ", with its capitals and its blank.
// Digits are read up to the first other character, so "6a" gives 6 and "12" gives 12; with no
// digits the answer is 0.
TEST(OsType, ServicePackNumber) {
  constexpr std::array<std::pair<const char16_t *, DWORD>, 6> kTexts = {{{u"Service Pack 6a", 6},
                                                                         {u"Service Pack 12", 12},
                                                                         {u"Service Pack6", 0},
                                                                         {u"service Pack 3", 0},
                                                                         {u"", 0},
                                                                         {u"Service Pack ", 0}}};
  for (auto [text, want] : kTexts) EXPECT_EQ(osdetect::ServicePackNumber(text), want);

  // The same number is now read through the system's version, by the wide and the ANSI function.
  SetVersion(5, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 3);
  EXPECT_EQ(LTGetSystemSPVersion(), 3u);
  EXPECT_EQ(LTGetSystemSPVersionA(), 3u);
  SetVersion(5, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 0);
  EXPECT_EQ(LTGetSystemSPVersion(), 0u);
}

// 0 is the failure answer. In the first call both family bits are masked out of the code, so
// neither the 9x nor the NT way of restarting applies.
TEST(OsType, RebootReportsFailureWhenItCannotRestart) {
  // Win32s is neither family: nothing is asked.
  EXPECT_EQ(osdetect::RebootWithPrivilege(0xF0F0 & ~(kOsFamily9x | kOsFamilyNt), false), 0);
  // A standard user cannot enable the shutdown privilege; an administrator gets no restart call here.
  for (bool admin : {false, true}) {
    auto s = qv::platform::settings();
    s.is_admin = admin;
    qv::platform::save_settings(s);
    // SetVersion reads the settings again before changing them, so the is_admin value just saved
    // survives.
    SetVersion(6, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(RebootSystem(), 0);
    EXPECT_EQ(RebootSystemA(), 0);
  }
}

}  // namespace
