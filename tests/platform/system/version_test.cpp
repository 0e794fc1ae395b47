/*
 * Checks that version, processor, user and computer queries answer from the platform settings. A
 * helper edits those settings, saves them and resets the layer, after which the Windows calls are
 * expected to show the new values. Several tests also pin down the calling rules: the size field
 * that selects a record, the in-and-out length of the name calls, and the error code of each
 * failure. The last test swaps the debug output sink and puts the old one back.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "qv/platform.h"

namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture. The edit works on a
// copy that takes effect through save and then reset, in that order.
void use_settings(void (*edit)(qv::platform::Settings &)) {
  auto s = qv::platform::settings();
  edit(s);
  qv::platform::save_settings(s);
  qv::platform::reset();
}

TEST(Version, ReportsTheSettingInBothRecordSizes) {
  use_settings([](auto &s) {
    s.os_major = 6;
    s.os_minor = 1;
    s.os_build = 7601;
    s.os_service_pack_major = 1;
    s.os_product_type = VER_NT_SERVER;
  });
  OSVERSIONINFOEXW ex{};
  // The size field tells the call which record it was given, so it must be set first.
  ex.dwOSVersionInfoSize = sizeof ex;
  // The extended record begins with the same fields as the short one, which is why the cast works.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 7601u);
  EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  // The text is expected to follow from the service pack number 1 in the settings.
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 1");
  EXPECT_EQ(ex.wServicePackMajor, 1);
  EXPECT_EQ(ex.wProductType, VER_NT_SERVER);

  OSVERSIONINFOA a{};
  a.dwOSVersionInfoSize = sizeof a;
  ASSERT_TRUE(GetVersionExA(&a));
  EXPECT_STREQ(a.szCSDVersion, "Service Pack 1");

  OSVERSIONINFOW bad{};
  // Matches neither record size, so the call must refuse it.
  bad.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// The three fields are compared as one ordered value, and a later field counts only when the
// earlier ones are equal. For 10.0 SP1 with greater-or-equal, major and minor tie and service pack
// 0 is below 1, so it fails. For 10.1 with less, the minor decides: 0 is below 1.
TEST(Version, VerifyComparesMajorMinorAndServicePackTogether) {
  // Default setting: 10.0 build 19045, no service pack.
  struct Case {
    DWORD major, minor;
    WORD sp;
    BYTE condition;
    bool holds;
  } cases[] = {
      {6, 1, 1, VER_GREATER_EQUAL, true},  // 10.0 >= 6.1 SP1 although 0 < 1 in the minor and SP
      {10, 0, 0, VER_GREATER_EQUAL, true},
      {10, 0, 1, VER_GREATER_EQUAL, false},
      {10, 1, 0, VER_LESS, true},
      {10, 0, 0, VER_EQUAL, true},
  };
  for (const auto &c : cases) {
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = c.major;
    want.dwMinorVersion = c.minor;
    want.wServicePackMajor = c.sp;
    // Each macro adds the condition bits of one field to the mask, so it has to start at zero.
    DWORDLONG mask = 0;
    VER_SET_CONDITION(mask, VER_MAJORVERSION, c.condition);
    VER_SET_CONDITION(mask, VER_MINORVERSION, c.condition);
    VER_SET_CONDITION(mask, VER_SERVICEPACKMAJOR, c.condition);
    // The BOOL is reduced to true or false to compare with the table.
    EXPECT_EQ(VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != 0,
              c.holds)
        << c.major << "." << c.minor << " sp" << c.sp;
  }
}

TEST(SystemInfo, ArchitectureFromTheSetting) {
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  // The default setting is expected to be 64-bit; the edit below then switches it to Intel.
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
  EXPECT_EQ(si.dwPageSize, 4096u);
  use_settings([](auto &s) { s.processor_architecture = PROCESSOR_ARCHITECTURE_INTEL; });
  GetSystemInfo(&si);
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
}

TEST(Identity, NamesAndTheirBufferRules) {
  use_settings([](auto &s) {
    s.user_name = u"Alice";
    s.computer_name = u"printhost";
  });
  WCHAR buf[32];
  // Too small for Alice, which needs 6 cells. The failed call stores that size in n, and the retry
  // passes it on as the buffer length.
  DWORD n = 3;
  EXPECT_FALSE(GetUserNameW(buf, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(n, 6u);  // with the terminator
  ASSERT_TRUE(GetUserNameW(buf, &n));
  EXPECT_EQ(std::u16string(buf), u"Alice");
  EXPECT_EQ(n, 6u);

  n = 2;
  EXPECT_FALSE(GetComputerNameW(buf, &n));
  // The computer name call reports a short buffer with a different error from the user name call.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  // Nine letters and the terminator; the success below counts only the letters.
  EXPECT_EQ(n, 10u);
  ASSERT_TRUE(GetComputerNameW(buf, &n));
  // The setting is in lower case, but the name is reported in capitals.
  EXPECT_EQ(std::u16string(buf), u"PRINTHOST");
  EXPECT_EQ(n, 9u);  // without it
  char narrow[32];
  n = sizeof narrow;
  ASSERT_TRUE(GetUserNameA(narrow, &n));
  EXPECT_STREQ(narrow, "Alice");
}

// At namespace scope, so the sink lambda can append to it without a capture.
std::u16string g_seen;

TEST(DebugOutput, GoesToTheInstalledSink) {
  auto previous = qv::set_debug_output_sink([](std::u16string_view t) { g_seen += t; });
  OutputDebugStringW(u"wide ");
  OutputDebugStringA("narrow\xE9");
  // A null text must add nothing and must not fail.
  OutputDebugStringW(nullptr);
  // Restored before the checks, so later output no longer reaches g_seen.
  qv::set_debug_output_sink(previous);
  EXPECT_EQ(g_seen, u"wide narrow\u00E9");
  OutputDebugStringW(u"after");  // default sink again: trace is off, nothing to see
  EXPECT_EQ(g_seen, u"wide narrow\u00E9");
}

}  // namespace
