/*
 * Checks the order in which subkeys and values are enumerated, how the enumeration calls count
 * buffer space, and the counts and longest lengths a key reports about itself. The two listing
 * helpers share one loop that raises the index until the call runs out of items, so the order
 * tests compare whole name lists at once. The buffer test calls the API directly instead, because
 * it needs control of each size passed in. Each test first creates its own key under the current
 * user and fills it before reading anything back.
 */
#include "reg_fixture.h"

namespace {

using regtest::Key;

// Every name an enumeration call gives, index by index until ERROR_NO_MORE_ITEMS.
template <class Call>
std::vector<std::u16string> names_of(Call call) {
  // A failure other than the end of the list is recorded and ends the loop, so a broken call can't
  // spin forever; the names read so far are still returned.
  std::vector<std::u16string> out;
  WCHAR name[256];
  for (DWORD i = 0;; ++i) {
    // The call replaces chars with the length of the name it wrote, so the capacity has to be set
    // again for each index.
    DWORD chars = 256;
    LONG rc = call(i, name, &chars);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    if (rc) break;
    out.emplace_back(name, chars);
  }
  return out;
}

std::vector<std::u16string> subkey_names(HKEY key) {
  return names_of([&](DWORD i, LPWSTR name, LPDWORD chars) {
    return RegEnumKeyExW(key, i, name, chars, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::u16string> value_names(HKEY key) {
  return names_of([&](DWORD i, LPWSTR name, LPDWORD chars) {
    return RegEnumValueW(key, i, name, chars, nullptr, nullptr, nullptr, nullptr);
  });
}

// ASSERT_EQ returns only from this helper; the calling test is marked failed but carries on.
void set_dword(HKEY key, const char16_t *name, DWORD v) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
}

TEST(RegistryEnumeration, SubkeysComeInNameOrderWithoutRegardToCase) {
  Key top;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Enum", top.out()), 0);
  for (auto name : {u"beta", u"Alpha", u"0010", u"gamma", u"0002", u"ALPHA2"}) {
    Key k;
    ASSERT_EQ(RegCreateKeyW(top, name, k.out()), 0);
  }
  // Plain code unit order would put ALPHA2 before Alpha, since 'L' sorts below 'l'. Without case,
  // Alpha is a prefix of ALPHA2 and so comes first.
  EXPECT_EQ(subkey_names(top),
            (std::vector<std::u16string>{u"0002", u"0010", u"Alpha", u"ALPHA2", u"beta", u"gamma"}));
}

TEST(RegistryEnumeration, ValuesComeInTheOrderFirstWritten) {
  Key top;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Enum", top.out()), 0);
  // The names are written in an order that is not alphabetical, so a sorted listing would fail the
  // comparison at the end.
  for (auto name : {u"Form2", u"FormCount", u"Form1", u"Form10"}) set_dword(top, name, 1);
  set_dword(top, u"FORM2", 5);  // an overwrite keeps its place
  ASSERT_EQ(RegDeleteValueW(top, u"FormCount"), 0);
  set_dword(top, u"FormCount", 2);  // a value written again after a delete goes last
  EXPECT_EQ(value_names(top), (std::vector<std::u16string>{u"Form2", u"Form1", u"Form10", u"FormCount"}));
}

TEST(RegistryEnumeration, BufferSizesAreCharactersForNamesAndBytesForData) {
  Key top;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Enum", top.out()), 0);
  Key child;
  ASSERT_EQ(RegCreateKeyW(top, u"Printers", child.out()), 0);  // 8 characters
  set_dword(top, u"FormCount", 3);                            // 9 characters, 4 bytes

  WCHAR name[16];
  // Printers needs 8 characters plus a terminator, so 8 is one too small and 9 is an exact fit. On
  // success the count that comes back leaves the terminator out.
  DWORD chars = 8;
  EXPECT_EQ(RegEnumKeyExW(top, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA)
      << "no room for the terminator";
  chars = 9;
  ASSERT_EQ(RegEnumKeyExW(top, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(chars, 8u);
  EXPECT_EQ(name[8], 0);
  // Ample room is given here, so the only reason left for failing is that index 1 lies past the
  // single subkey.
  chars = 16;
  EXPECT_EQ(RegEnumKeyExW(top, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // FormCount has 9 characters and needs 10 with its terminator, so the capacity that was enough
  // for Printers fails here.
  chars = 9;
  EXPECT_EQ(RegEnumValueW(top, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 16;
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegEnumValueW(top, 0, name, &chars, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u) << "a NULL data buffer asks for the size";
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  BYTE small[2];
  // Two bytes can't hold the four of a DWORD; the call fails but still reports the size needed.
  size = 2;
  chars = 16;
  EXPECT_EQ(RegEnumValueW(top, 0, name, &chars, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  DWORD v = 0;
  size = 4;
  chars = 16;
  ASSERT_EQ(RegEnumValueW(top, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE *>(&v), &size), 0);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(std::u16string(name, chars), u"FormCount");

  // The ANSI variants count in char, and both names fit in 16 with their terminators.
  char narrow[16];
  chars = 16;
  ASSERT_EQ(RegEnumKeyExA(top, 0, narrow, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(narrow, "Printers");
  chars = 16;
  ASSERT_EQ(RegEnumValueA(top, 0, narrow, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(narrow, "FormCount");
}

TEST(RegistryEnumeration, QueryInfoGivesCountsAndLongestNames) {
  Key top;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Info", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, top.out(),
                            nullptr),
            0);
  for (auto name : {u"ab", u"abcdefg", u"x"}) {
    Key k;
    ASSERT_EQ(RegCreateKeyExW(top, name, 0, const_cast<LPWSTR>(u"Class12"), 0, KEY_ALL_ACCESS, nullptr, k.out(),
                              nullptr),
              0);
  }
  set_dword(top, u"FormLastAccessed", 1);
  BYTE blob[300] = {};
  ASSERT_EQ(RegSetValueExW(top, u"DevOption", 0, REG_BINARY, blob, sizeof blob), 0);

  // The maxima leave out terminators: abcdefg and Class12 give 7 each, and FormLastAccessed gives
  // 16 against 9 for DevOption. The largest data is the 300 byte blob, not the 4 byte DWORD.
  DWORD subkeys, max_subkey, max_class, values, max_value_name, max_value;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &subkeys, &max_subkey, &max_class, &values,
                             &max_value_name, &max_value, nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(max_subkey, 7u);
  EXPECT_EQ(max_class, 7u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_value_name, 16u);
  EXPECT_EQ(max_value, 300u);
  // A FILETIME counts 100 ns steps from 1601, so its high half is nonzero for any present-day
  // time.
  EXPECT_NE(written.dwHighDateTime, 0u);
}

}  // namespace
