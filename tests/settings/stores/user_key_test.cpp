#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "qv/platform.h"
#include "user_key.h"

namespace {

using namespace qv::stores;

constexpr const char16_t *kOtherUser = u"S-1-5-21-1111111111-2222222222-3333333333-1500";

std::u16string process_sid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD length = 0;
  EXPECT_EQ(GetTokenUserSidString(token, nullptr, &length), DWORD{ERROR_INSUFFICIENT_BUFFER});
  std::u16string sid(length, u'\0');
  EXPECT_EQ(GetTokenUserSidString(token, sid.data(), &length), 0u);
  CloseHandle(token);
  sid.resize(length ? length - 1 : 0);
  return sid;
}

// Writes a marker into the per-user key and returns the SID hive it landed in.
void write_marker(const char16_t *path, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(OpenUserRegistryKey(path, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Marker", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), sizeof value), 0);
  RegCloseKey(key);
}

DWORD read_marker(const std::u16string &full_path) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_USERS, full_path.c_str(), u"Marker", RRF_RT_REG_DWORD, nullptr, &value, &size) != 0)
    return 0;
  return value;
}

TEST(UserKey, SidStringLengthIsAlwaysReportedAndSmallBuffersRefused) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD length = 0;
  EXPECT_EQ(GetTokenUserSidString(token, nullptr, nullptr), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(GetTokenUserSidString(token, nullptr, &length), DWORD{ERROR_INSUFFICIENT_BUFFER});
  std::u16string expected = qv::platform::settings().user_sid;
  EXPECT_EQ(length, expected.size() + 1);
  WCHAR small[8];
  DWORD small_length = 8;
  EXPECT_EQ(GetTokenUserSidString(token, small, &small_length), DWORD{ERROR_INSUFFICIENT_BUFFER});
  EXPECT_EQ(small_length, length);
  CloseHandle(token);
  EXPECT_EQ(process_sid(), expected);
}

TEST(UserKey, HandBuiltSidTextMatchesTheSystemsConversion) {
  struct Case {
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    const char16_t *text;
  } cases[] = {
      {SECURITY_NT_AUTHORITY, 2, u"S-1-5-32-544"},
      {{{0, 0, 0x12, 0x34, 0x56, 0x78}}, 2, u"S-1-305419896-32-544"},
      {{{0, 1, 0, 0, 0, 2}}, 1, u"S-1-0x000100000002-32"},
  };
  for (auto &c : cases) {
    PSID sid = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&c.authority, c.count, 32, 544, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_EQ(FormatSidString(sid), std::u16string(c.text));
    LPWSTR converted = nullptr;
    ASSERT_TRUE(GetUserSidString(sid, &converted));
    // The system writes a large authority in hexadecimal too; case aside the texts agree.
    std::u16string a = converted, b = c.text;
    for (auto *s : {&a, &b})
      for (auto &ch : *s)
        if (ch >= u'a' && ch <= u'f') ch = static_cast<char16_t>(ch - u'a' + u'A');
    EXPECT_EQ(a, b);
    LocalFree(converted);
    FreeSid(sid);
  }
}

TEST(UserKey, KeyLiesUnderTheImpersonatedUsersSidElseTheProcessUsers) {
  const std::u16string path = UserKeyPath(u"QV Driver", u"\\\\srv\\Printer");
  EXPECT_EQ(path, u"Software\\VELDRA QUORSEN\\QV Driver\\srv\\Printer");
  write_marker(path.c_str(), 1);
  {
    qv::ScopedImpersonation other(kOtherUser);
    write_marker(path.c_str(), 2);
  }
  EXPECT_EQ(read_marker(process_sid() + u"\\" + path), 1u);
  EXPECT_EQ(read_marker(std::u16string(kOtherUser) + u"\\" + path), 2u);
}

TEST(UserKey, EmptyPathOpensTheSidKeyItself) {
  write_marker(u"", 7);
  EXPECT_EQ(read_marker(process_sid()), 7u);
}

TEST(UserKey, PrinterNamesResolve) {
  struct Case {
    const char16_t *name, *prefix;
    DWORD capacity, rc;
    const char16_t *out;
  } cases[] = {
      {u"\\\\server\\printer", nullptr, 260, ERROR_SUCCESS, u"server\\printer"},
      {u"printer", u"server", 260, ERROR_SUCCESS, u"server\\printer"},
      {u"server\\printer", u"server", 260, ERROR_SUCCESS, u"server\\printer"},
      {u"serverx\\printer", u"server", 260, ERROR_SUCCESS, u"server\\serverx\\printer"},
      {u"printer", nullptr, 7, ERROR_INSUFFICIENT_BUFFER, nullptr},
      {u"printer", nullptr, 8, ERROR_SUCCESS, u"printer"},
      {u"CSR|nobackslash", nullptr, 260, ERROR_INVALID_PARAMETER, nullptr},
  };
  for (const auto &c : cases) {
    WCHAR out[260] = {};
    EXPECT_EQ(ResolveCsrPrinterName(c.name, c.prefix, out, c.capacity), c.rc);
    if (c.out) {
      EXPECT_EQ(std::u16string(out), std::u16string(c.out));
    }
  }
  WCHAR out[4];
  EXPECT_EQ(ResolveCsrPrinterName(nullptr, nullptr, out, 4), DWORD{ERROR_INVALID_PARAMETER});
  std::u16string long_name(300, u'p');
  WCHAR big[260];
  EXPECT_EQ(ResolveCsrPrinterName(long_name.c_str(), nullptr, big, 260), DWORD{ERROR_INSUFFICIENT_BUFFER});
}

TEST(UserKey, CsrNameResolvesThroughTheConnectionsPrinterName) {
  const std::u16string path =
      u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\Client Side Rendering Print "
      u"Provider\\Servers\\PRINTSRV\\Printers\\{abc}\\DsSpooler";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  std::u16string name = u"Floor 2";
  ASSERT_EQ(RegSetValueExW(key, u"printerName", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()),
                           static_cast<DWORD>((name.size() + 1) * 2)),
            0);
  RegCloseKey(key);
  WCHAR out[260];
  ASSERT_EQ(ResolveCsrPrinterName(u"\\\\CSR|PRINTSRV\\{abc}", nullptr, out, 260), 0u);
  EXPECT_EQ(std::u16string(out), u"PRINTSRV\\Floor 2");
  EXPECT_EQ(ResolveCsrPrinterName(u"CSR|PRINTSRV\\{abc}", nullptr, out, 12), DWORD{ERROR_INSUFFICIENT_BUFFER});
  EXPECT_EQ(ResolveCsrPrinterName(u"CSR|PRINTSRV\\{none}", nullptr, out, 260), DWORD{ERROR_FILE_NOT_FOUND});
}

}  // namespace
