/*
 * Checks how a user's registry key is found and how a printer name is turned into the form used in
 * its path. SID texts come from a token and from hand-built SIDs. Marker values written through
 * OpenUserRegistryKey are read back by full path under HKEY_USERS, which shows the hive they
 * landed in. The printer name cases cover plain and server-prefixed names as well as
 * client-side-rendering names, whose registry entries are written first and whose result depends
 * on the library generation in force.
 */
#include <gtest/gtest.h>

#include "library_generation_scope.h"
#include <windows.h>

#include <algorithm>

#include <string>

#include "qv/platform.h"
#include "stores_support.h"
#include "user_key.h"

namespace {

using namespace qv::stores;

using storestest::kOtherUser;

// Asks twice: the first call, without a buffer, reports the length and the second fills the
// string. The length includes the terminator, which is cut off so the result can be joined into a
// path.
std::u16string process_sid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD length = 0;
  EXPECT_EQ(GetTokenUserSidString(token, nullptr, &length), DWORD{ERROR_INSUFFICIENT_BUFFER});
  std::u16string sid(length, u'\0');
  EXPECT_EQ(GetTokenUserSidString(token, sid.data(), &length), 0u);
  CloseHandle(token);
  // The test for zero keeps a failed call from wrapping length - 1 round to a huge size.
  sid.resize(length ? length - 1 : 0);
  return sid;
}

// Writes a marker into the per-user key and returns the SID hive it landed in.
void write_marker(const char16_t *path, DWORD value) {
  HKEY key = nullptr;
  // A failed ASSERT leaves this helper but not the calling test, which then fails on the marker it
  // reads back.
  ASSERT_EQ(OpenUserRegistryKey(path, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Marker", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), sizeof value), 0);
  RegCloseKey(key);
}

// Goes through HKEY_USERS rather than OpenUserRegistryKey, so the function under test does not
// confirm its own choice of hive. 0 stands for a missing marker, so the tests write other numbers.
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
  // Without a length pointer there is nowhere to report the size, so this is an invalid parameter;
  // a missing buffer alone is a size query.
  EXPECT_EQ(GetTokenUserSidString(token, nullptr, nullptr), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(GetTokenUserSidString(token, nullptr, &length), DWORD{ERROR_INSUFFICIENT_BUFFER});
  std::u16string expected = qv::platform::settings().user_sid;
  EXPECT_EQ(length, expected.size() + 1);
  WCHAR small[8];
  DWORD small_length = 8;
  EXPECT_EQ(GetTokenUserSidString(token, small, &small_length), DWORD{ERROR_INSUFFICIENT_BUFFER});
  // The length went in as 8, the buffer's capacity, and comes back as the size needed.
  EXPECT_EQ(small_length, length);
  CloseHandle(token);
  EXPECT_EQ(process_sid(), expected);
}

// An authority whose two high bytes are zero is written in decimal: 0x12345678 gives 305419896.
// Otherwise it is written as 0x and twelve hexadecimal digits. The last case has a count of 1, so
// 544 is not part of its SID.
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
    // The two come from different allocators: the converted text goes to LocalFree, the SID from
    // AllocateAndInitializeSid to FreeSid.
    LocalFree(converted);
    FreeSid(sid);
  }
}

TEST(UserKey, KeyLiesUnderTheImpersonatedUsersSidElseTheProcessUsers) {
  // The leading backslashes of the printer name are dropped, and the path is relative to the
  // user's SID key.
  const std::u16string path = UserKeyPath(u"QV Driver", u"\\\\srv\\Printer");
  EXPECT_EQ(path, u"Software\\VELDRA QUORSEN\\QV Driver\\srv\\Printer");
  write_marker(path.c_str(), 1);
  {
    qv::ScopedImpersonation other(kOtherUser);
    // The same path gets 2 under the other user. If impersonation were ignored, this would
    // overwrite the 1 written before.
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
    // The buffer's content is compared for the successful cases alone; for the others the return
    // code is the whole check.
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

// The name carries the server and the printer's key; the result is the server and the printerName
// value stored under that key's DsSpooler. The generation is not set here, and the expected result
// is the one the 2016 column has in CsrNameByGeneration.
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
  // Given with leading backslashes here and without them below; both spellings are accepted.
  ASSERT_EQ(ResolveCsrPrinterName(u"\\\\CSR|PRINTSRV\\{abc}", nullptr, out, 260), 0u);
  EXPECT_EQ(std::u16string(out), u"PRINTSRV\\Floor 2");
  // PRINTSRV\Floor 2 takes 16 characters and a terminator, more than the 12 allowed.
  EXPECT_EQ(ResolveCsrPrinterName(u"CSR|PRINTSRV\\{abc}", nullptr, out, 12), DWORD{ERROR_INSUFFICIENT_BUFFER});
  EXPECT_EQ(ResolveCsrPrinterName(u"CSR|PRINTSRV\\{none}", nullptr, out, 260), DWORD{ERROR_FILE_NOT_FOUND});
}

// The 2012 library resolves a client-side-rendering name to the server and the printer's driver name, which
// names its per-user keys; only a text value that ends inside the room behind "server\" counts.
TEST(UserKey, CsrNameByGeneration) {
  const std::u16string printers =
      u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\Client Side Rendering Print "
      u"Provider\\Servers\\SRV2\\Printers\\";
  // bytes is passed apart from data so that a text can be stored without its terminator. A null
  // sub puts the value on the printer's own key.
  auto put = [&](const std::u16string &printer, const char16_t *sub, const char16_t *value, DWORD type,
                 const std::u16string &data, DWORD bytes) {
    HKEY key = nullptr;
    std::u16string path = printers + printer + (sub ? std::u16string(u"\\") + sub : std::u16string());
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE *>(data.c_str()), bytes), 0);
    RegCloseKey(key);
  };
  auto text = [](const std::u16string &t) { return DWORD((t.size() + 1) * 2); };
  const std::u16string driver = u"QV RXT410 PS";
  // Each printer gets a printerName, so the 2016 result is SRV2\Hall throughout and the
  // differences come from "Printer Driver" alone. {open} gets no such value, and {none} is never
  // created.
  for (const char16_t *p : {u"{text}", u"{binary}", u"{full}", u"{fits}", u"{long}", u"{open}"})
    put(p, u"DsSpooler", u"printerName", REG_SZ, u"Hall", text(u"Hall"));
  put(u"{text}", nullptr, u"Printer Driver", REG_SZ, driver, text(driver));
  // The bytes equal those of {text}; the type alone makes the 2012 lookup refuse them.
  put(u"{binary}", nullptr, u"Printer Driver", REG_BINARY, driver, text(driver));
  // A capacity of 16 leaves 11 characters behind "SRV2\": 11 without a terminator do not end inside it.
  put(u"{full}", nullptr, u"Printer Driver", REG_SZ, u"ABCDEFGHIJK", 22);
  // Ten characters, also stored without a terminator, leave one of the 11 places free: 5 for
  // "SRV2\", 10 and a terminator make 16.
  put(u"{fits}", nullptr, u"Printer Driver", REG_SZ, u"ABCDEFGHIJ", 20);
  // At 34 bytes this exceeds the 22 available, so it is reported as too small a buffer, whereas
  // the 22 bytes of {full} fit but are invalid data.
  put(u"{long}", nullptr, u"Printer Driver", REG_SZ, u"ABCDEFGHIJKLMNOP", text(u"ABCDEFGHIJKLMNOP"));
  // A null output means the buffer is not compared; an empty one means the call must have left an
  // empty string.
  struct Case {
    const char16_t *name;
    DWORD capacity;
    DWORD rc2016;
    const char16_t *out2016;
    DWORD rc2012;
    const char16_t *out2012;
  };
  const Case cases[] = {
      {u"CSR|SRV2\\{text}", 260, 0, u"SRV2\\Hall", 0, u"SRV2\\QV RXT410 PS"},
      {u"CSR|SRV2\\{binary}", 260, 0, u"SRV2\\Hall", ERROR_INVALID_DATA, u""},
      {u"CSR|SRV2\\{full}", 16, 0, u"SRV2\\Hall", ERROR_INVALID_DATA, u""},
      {u"CSR|SRV2\\{fits}", 16, 0, u"SRV2\\Hall", 0, u"SRV2\\ABCDEFGHIJ"},
      {u"CSR|SRV2\\{long}", 16, 0, u"SRV2\\Hall", ERROR_INSUFFICIENT_BUFFER, nullptr},
      {u"CSR|SRV2\\{open}", 260, 0, u"SRV2\\Hall", ERROR_FILE_NOT_FOUND, nullptr},  // no "Printer Driver"
      {u"CSR|SRV2\\{none}", 260, ERROR_FILE_NOT_FOUND, nullptr, ERROR_FILE_NOT_FOUND, nullptr},
      {u"CSR|SRV2", 260, ERROR_INVALID_PARAMETER, nullptr, ERROR_INVALID_PARAMETER, nullptr},
  };
  for (const Case &c : cases) {
    for (ModelGeneration g : qvtest::kBothGenerations) {
      qvtest::LibraryGenerationScope scope(g);
      const bool is2012 = g == ModelGeneration::k2012;
      WCHAR out[260];
      // Filled with x so that an expected empty string has to be written by the call.
      std::fill(std::begin(out), std::end(out), u'x');
      EXPECT_EQ(ResolveCsrPrinterName(c.name, nullptr, out, c.capacity), is2012 ? c.rc2012 : c.rc2016)
          << qvtest::GenerationName(g);
      const char16_t *want = is2012 ? c.out2012 : c.out2016;
      if (want) {
        EXPECT_EQ(std::u16string(out), want) << qvtest::GenerationName(g);
      }
    }
  }
  // A server part that leaves no room for a backslash and a name.
  const std::u16string server(259, u's');
  // The loop's scopes have ended, so 2012 is set again. The 259 characters of the server and a
  // backslash already fill the 260 places.
  qvtest::LibraryGenerationScope scope(ModelGeneration::k2012);
  WCHAR out[260];
  EXPECT_EQ(ResolveCsrPrinterName((u"CSR|" + server + u"\\p").c_str(), nullptr, out, 260),
            DWORD{ERROR_INSUFFICIENT_BUFFER});
}

}  // namespace
