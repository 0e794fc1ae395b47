/*
 * Checks that values come back as they were stored, through the wide and ANSI calls and through
 * RegGetValueW. Most tests write with one call and read with another, so a conversion or size
 * error on either side shows. The plain query calls return the stored bytes untouched, while
 * RegGetValueW may add a terminator, expand variables or refuse a type. Sizes are counted in bytes
 * throughout, and because calls overwrite the size variable, tests set it again wherever the next
 * call needs a different capacity.
 */
#include <array>
#include <cstdlib>

#include "reg_fixture.h"

namespace {

using regtest::Key;
using regtest::read_value;
using regtest::wide_bytes;

// One value to store and expect back byte for byte; what is only the label shown when a check
// fails.
struct ValueCase {
  const char *what;
  const char16_t *name;
  DWORD type;
  std::vector<uint8_t> bytes;
};

std::vector<ValueCase> value_cases() {
  // Texts with NULs are given an explicit length, since a view built from the pointer alone would
  // stop at the first NUL. The list one, two has 3+1+3+1 units plus a closing NUL, which makes 9.
  // The strings without a terminator and with 3 bytes must be neither completed nor rounded.
  return {
      {"string with its terminator", u"Form1", REG_SZ, wide_bytes(std::u16string_view(u"C:\\forms\\a.vfo\0", 15))},
      {"string stored without terminator", u"Form2", REG_SZ, wide_bytes(u"abc")},
      {"string of an odd byte count", u"Odd", REG_SZ, {'a', 0, 'b'}},
      {"expandable string", u"Path", REG_EXPAND_SZ, wide_bytes(std::u16string_view(u"%TEMP%\\x\0", 9))},
      {"string list", u"List", REG_MULTI_SZ, wide_bytes(std::u16string_view(u"one\0two\0\0", 9))},
      {"dword", u"FormCount", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"qword", u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"binary with zero bytes", u"DevOption", REG_BINARY, {0, 0xff, 0, 0x10, 0}},
      {"empty binary", u"Nothing", REG_BINARY, {}},
      {"none type", u"Marker", REG_NONE, {}},
      {"default value (empty name)", u"", REG_SZ, wide_bytes(std::u16string_view(u"default\0", 8))},
  };
}

TEST(RegistryValues, EveryTypeKeepsItsExactBytes) {
  Key key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                            nullptr),
            ERROR_SUCCESS);
  for (const auto &c : value_cases())
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())), 0) << c.what;
  // Reading starts only after every value is written, so a write that disturbs another value is
  // caught as well.
  for (const auto &c : value_cases()) {
    // The type starts at a number that none of the cases uses, so a call that leaves it unset
    // fails the comparison.
    DWORD type = 99;
    std::vector<uint8_t> data;
    ASSERT_EQ(read_value(key, c.name, type, data), ERROR_SUCCESS) << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(data, c.bytes) << c.what;
  }
}

TEST(RegistryValues, NullNameIsTheDefaultValue) {
  Key key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", key.out()), ERROR_SUCCESS);
  DWORD type, size = 0;
  // A new key has no default value yet, so the query finds nothing. After the write with a null
  // name, the empty name finds it, which shows that both mean the same value.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  DWORD v = 7;
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
  DWORD got = 0;
  size = 4;
  ASSERT_EQ(RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE *>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 7u);
}

TEST(RegistryValues, SizeQueryAndMoreData) {
  Key key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", key.out()), ERROR_SUCCESS);
  auto name = wide_bytes(std::u16string_view(u"Department\0", 11));  // 22 bytes
  ASSERT_EQ(RegSetValueExW(key, u"DepartmentName", 0, REG_SZ, name.data(), 22), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"DepartmentName", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // The buffer is 4 bytes larger than the value and filled with a pattern, so a write past the
  // stored 22 bytes would show at index 22.
  std::array<uint8_t, 26> buf;
  buf.fill(0xAB);
  // One byte less than the 22 needed is the tightest size that must fail.
  size = 21;
  EXPECT_EQ(RegQueryValueExW(key, u"DepartmentName", nullptr, &type, buf.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 22u) << "the size needed comes back with ERROR_MORE_DATA";

  size = 26;
  ASSERT_EQ(RegQueryValueExW(key, u"DepartmentName", nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 22), name);
  EXPECT_EQ(buf[22], 0xAB) << "nothing is written past the stored bytes";

  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A data buffer without a size pointer gives the call no capacity to go by, so it is a bad
  // argument even though the value exists.
  EXPECT_EQ(RegQueryValueExW(key, u"DepartmentName", nullptr, &type, buf.data(), nullptr), ERROR_INVALID_PARAMETER);
}

TEST(RegistryValues, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  Key key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", key.out()), ERROR_SUCCESS);
  DWORD one = 1, two = 2;
  ASSERT_EQ(RegSetValueExW(key, u"FormCount", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), 0);
  ASSERT_EQ(RegSetValueExW(key, u"FORMCOUNT", 0, REG_DWORD, reinterpret_cast<BYTE *>(&two), 4), 0);
  DWORD got = 0, size = 4, type;
  // Three spellings of one name are in play: the second write replaced the data of the first, so
  // the lookup gives 2.
  ASSERT_EQ(RegQueryValueExW(key, u"formcount", nullptr, &type, reinterpret_cast<BYTE *>(&got), &size), 0);
  EXPECT_EQ(got, 2u);
  WCHAR name[32];
  DWORD chars = 32;
  // Index 0 shows the spelling of the first write, and the missing index 1 proves that the second
  // write did not add a value.
  ASSERT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"FormCount");
  chars = 32;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryValues, DeleteValue) {
  Key key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", key.out()), ERROR_SUCCESS);
  DWORD v = 3;
  ASSERT_EQ(RegSetValueExW(key, u"Form3", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), 0);
  EXPECT_EQ(RegDeleteValueW(key, u"FORM3"), ERROR_SUCCESS);
  // The delete in other letter case already removed the value, so the original spelling finds
  // nothing.
  EXPECT_EQ(RegDeleteValueW(key, u"Form3"), ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Form3", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryValues, AnsiCallsConvertStringsAndKeepOtherBytes) {
  Key key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\0001", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr),
            ERROR_SUCCESS);
  // The text has 18 characters, so 19 bytes go in and 19 UTF-16 units, 38 bytes, are stored.
  const char command[] = "setup.exe /Restart";  // 19 bytes with the terminator
  ASSERT_EQ(RegSetValueExA(key, "RunAfterReboot", 0, REG_SZ, reinterpret_cast<const BYTE *>(command), 19), 0);

  DWORD type;
  std::vector<uint8_t> wide;
  ASSERT_EQ(read_value(key, u"RunAfterReboot", type, wide), ERROR_SUCCESS);
  EXPECT_EQ(wide, wide_bytes(std::u16string_view(u"setup.exe /Restart\0", 19))) << "stored as UTF-16";

  DWORD size = 0;
  // The ANSI query must answer with the converted size of 19 bytes and not the 38 stored. The name
  // also matches without regard to case.
  ASSERT_EQ(RegQueryValueExA(key, "RUNAFTERREBOOT", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 19u);
  char back[19];
  // One byte short must fail, and 19 is then an exact fit for the array.
  size = 18;
  EXPECT_EQ(RegQueryValueExA(key, "RunAfterReboot", nullptr, &type, reinterpret_cast<BYTE *>(back), &size),
            ERROR_MORE_DATA);
  size = 19;
  ASSERT_EQ(RegQueryValueExA(key, "RunAfterReboot", nullptr, &type, reinterpret_cast<BYTE *>(back), &size), 0);
  EXPECT_STREQ(back, command);

  // Binary data must skip the text conversion: 0x80 and 0xff lie outside ASCII and could change
  // value or length if treated as characters.
  const BYTE blob[3] = {0x80, 0, 0xff};
  ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_BINARY, blob, 3), 0);
  std::vector<uint8_t> raw;
  ASSERT_EQ(read_value(key, u"Raw", type, raw), 0);
  EXPECT_EQ(raw, std::vector<uint8_t>(blob, blob + 3));
}

TEST(RegistryValues, AnsiStringsFollowTheAnsiCodePage) {
  struct Case {
    UINT code_page;
    std::string ansi;  // with its terminator
    std::u16string wide;
  };
  // The lengths are explicit so that the terminator is part of each text. On code page 1252 each
  // byte becomes one unit, 5 to 5. On 932 two bytes make one character, so 4 bytes and a NUL
  // become 3 units.
  const Case cases[] = {
      {1252, std::string("caf\xe9\0", 5), std::u16string(u"caf\u00e9\0", 5)},
      {932, std::string("\x93\xfa\x96\x7b\0", 5), std::u16string(u"\u65e5\u672c\0", 3)},  // Shift-JIS, two lead bytes
  };
  for (const auto &c : cases) {
    // The code page is a platform setting, so it is saved before the ANSI write of the same pass;
    // the reads at the end of the pass convert back with it.
    auto s = qv::platform::settings();
    s.ansi_code_page = c.code_page;
    qv::platform::save_settings(s);
    Key key;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Ansi", key.out()), 0);
    ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(c.ansi.data()),
                             static_cast<DWORD>(c.ansi.size())),
              0);
    DWORD type;
    std::vector<uint8_t> wide;
    ASSERT_EQ(read_value(key, u"Name", type, wide), 0);
    EXPECT_EQ(wide, wide_bytes(c.wide)) << "code page " << c.code_page;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, c.ansi.size()) << "the size is in ANSI bytes";
    // The buffer has exactly the size the query reported and starts with filler bytes, so a short
    // write would show in the comparison.
    std::string back(size, '\xCC');
    ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE *>(back.data()), &size), 0);
    EXPECT_EQ(back, c.ansi);
  }
}

TEST(RegistryValues, GetValueTerminatesStringsAndChecksTypes) {
  Key key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", key.out()), ERROR_SUCCESS);
  auto bare = wide_bytes(u"abc");
  ASSERT_EQ(RegSetValueExW(key, u"Bare", 0, REG_SZ, bare.data(), 6), 0);
  DWORD size = 0, type = 0;
  // Six bytes are stored without a NUL, and the size query already counts the two that
  // RegGetValueW will add. That 8 stays in size and is the capacity for the next read.
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Test", u"Bare", RRF_RT_REG_SZ, &type, nullptr, &size), 0);
  EXPECT_EQ(size, 8u) << "room for the terminator the stored bytes lack";
  // Filled with x, so the last unit is zero only if the call really writes the terminator.
  WCHAR text[4] = {u'x', u'x', u'x', u'x'};
  ASSERT_EQ(RegGetValueW(key, nullptr, u"Bare", RRF_RT_REG_SZ, &type, text, &size), 0);
  EXPECT_EQ(std::u16string(text, 4), std::u16string(u"abc\0", 4));
  DWORD dw = 0;
  size = 4;
  // The value is a string and only a DWORD is accepted, so the type filter refuses it. The next
  // call fails earlier, because its subkey does not exist.
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Bare", RRF_RT_REG_DWORD, &type, &dw, &size), 1630 /* unsupported type */);
  EXPECT_EQ(RegGetValueW(key, u"Missing", u"Bare", RRF_RT_ANY, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryValues, GetValueExpandsUnlessAskedNotTo) {
  setenv("QV_REG_TEST_DIR", "C:\\Forms", 1);
  Key key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", key.out()), ERROR_SUCCESS);
  // The text has 23 characters plus a terminator: 17 for the variable between percent signs and 6
  // for the rest.
  auto raw = wide_bytes(std::u16string_view(u"%QV_REG_TEST_DIR%\\a.vfo\0", 24));
  ASSERT_EQ(RegSetValueExW(key, u"Form1", 0, REG_EXPAND_SZ, raw.data(), static_cast<DWORD>(raw.size())), 0);
  WCHAR text[64];
  DWORD size = sizeof text, type = 0;
  // Once expanded, the value is reported as REG_SZ, although REG_EXPAND_SZ is stored. The result
  // has 8+6 characters and a terminator, 15 units or 30 bytes.
  ASSERT_EQ(RegGetValueW(key, nullptr, u"Form1", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, &type, text, &size), 0);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::u16string(text), u"C:\\Forms\\a.vfo");
  EXPECT_EQ(size, 15u * 2);
  // The last call left 30 in size, too little for the 48 bytes of the unexpanded text, so the full
  // capacity is set again.
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(key, nullptr, u"Form1", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size), 0);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(std::u16string(text), u"%QV_REG_TEST_DIR%\\a.vfo");
  // Asking for REG_EXPAND_SZ alone while leaving expansion on is contradictory, since an expanded
  // value is returned as REG_SZ; the call refuses the flags.
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Form1", RRF_RT_REG_EXPAND_SZ, &type, text, &size), ERROR_INVALID_PARAMETER);
  // The variable belongs to the whole process, so it is removed before other tests run.
  unsetenv("QV_REG_TEST_DIR");
}

TEST(RegistryValues, StoredAcrossAReopenOfTheDatabase) {
  {
    // The inner block closes the key before the reset, so no handle from before is carried over.
    // The value is then read by path from the predefined root.
    Key key;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", key.out()), ERROR_SUCCESS);
    DWORD v = 42;
    ASSERT_EQ(RegSetValueExW(key, u"Kept", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), 0);
  }
  qv::platform::reset();
  DWORD v = 0, size = 4;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Test", u"Kept", RRF_RT_DWORD, nullptr, &v, &size), 0);
  EXPECT_EQ(v, 42u);
}

}  // namespace
