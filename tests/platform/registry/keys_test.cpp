/*
 * Checks the life of registry keys: creating and opening paths, the handles that result, which
 * hive a root leads to, and what may be deleted. Values serve mostly as markers: a test writes a
 * DWORD through one route and reads it through another to show that both reach the same key. The
 * user tests first set the process user, then impersonate another on the current thread, and
 * compare HKEY_CURRENT_USER, RegOpenCurrentUser and HKEY_USERS paths.
 */
#include <thread>

#include "../security/caller_memory.h"
#include "reg_fixture.h"
#include "win/security.h"
#include "win/threads.h"

namespace {

using regtest::Key;

// Any failure, be it a missing key, a missing value or a wrong type, comes back as 0xDEAD, so
// tests can expect absence with a plain comparison. Don't store that number as a marker.
DWORD read_dword(HKEY root, const char16_t *path, const char16_t *name) {
  DWORD v = 0, size = 4;
  LONG rc = RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, &v, &size);
  return rc == ERROR_SUCCESS ? v : 0xDEADu;
}

void write_dword(HKEY key, const char16_t *name, DWORD v) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
}

TEST(RegistryKeys, CreateMakesANestedPathInOneCallAndTellsWhetherItWasNew) {
  Key a, b;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VELDRA QUORSEN\\Driver\\Printer", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, a.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // The same path in other letter case and with a trailing backslash must open the existing key,
  // not make a second one.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\veldra quorsen\\DRIVER\\printer\\", 0, nullptr, 0,
                            KEY_READ, nullptr, b.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // Only the full path was asked for; opening its parent shows that the levels between were made
  // too. Enumerating that parent then gives the stored spelling of the last part.
  Key mid;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VELDRA QUORSEN\\Driver", 0, KEY_READ, mid.out()), 0);
  // The name keeps the spelling it was created with.
  WCHAR name[32];
  DWORD chars = 32;
  ASSERT_EQ(RegEnumKeyExW(mid, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"Printer");
}

TEST(RegistryKeys, OpenFailuresAndBadArguments) {
  Key k;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
  // The handle stays null after a failed open, so the destructor of Key has nothing to close.
  EXPECT_EQ(static_cast<HKEY>(k), nullptr);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(),
                            nullptr),
            ERROR_BAD_PATHNAME);
  // 0x4321 stands for a handle that no call gave out; both opening below it and closing it must be
  // refused.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x4321), u"X", 0, KEY_READ, k.out()), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x4321)), ERROR_INVALID_HANDLE);
  // A single key name may have at most 255 characters, so 256 is the first length refused.
  std::u16string too_long(256, u'k');
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, too_long.c_str(), k.out()), ERROR_INVALID_PARAMETER);

  // A raw handle is used instead of Key because the test closes it itself and then uses the stale
  // value; the destructor would close it once more.
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Closed", &h), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "predefined handles always close";
}

TEST(RegistryKeys, ClassesRootIsMachineSoftwareClasses) {
  Key k;
  ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, u".vsf", k.out()), ERROR_SUCCESS);
  write_dword(k, u"Marker", 5);
  // The marker is written through HKEY_CLASSES_ROOT and read through the machine path, with the
  // extension in other case, so both names must lead to one key.
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.VSF", u"Marker"), 5u);
}

TEST(RegistryKeys, CurrentUserIsTheProcessUsersHive) {
  regtest::set_user(true, u"S-1-5-21-1-2-3-1001");
  Key k;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", k.out()), ERROR_SUCCESS);
  write_dword(k, u"Value", 11);
  // The same value is read by the user's SID under HKEY_USERS and then through RegOpenCurrentUser.
  // Without impersonation all three routes meet in one hive.
  EXPECT_EQ(read_dword(HKEY_USERS, u"S-1-5-21-1-2-3-1001\\Software\\Test", u"Value"), 11u);
  Key cu;
  ASSERT_EQ(RegOpenCurrentUser(KEY_READ, cu.out()), ERROR_SUCCESS);
  EXPECT_EQ(read_dword(cu, u"Software\\Test", u"Value"), 11u);
}

TEST(RegistryKeys, OpenCurrentUserFollowsTheImpersonatedUserAndCurrentUserDoesNot) {
  regtest::set_user(true, u"S-1-5-21-1-2-3-1001");
  Key own;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Test", own.out()), ERROR_SUCCESS);
  {
    // Impersonation lasts until the end of this block. The key and marker made inside it land in
    // the hive of user 2002, as the read by SID after the block confirms.
    qv::ScopedImpersonation as(u"S-1-5-21-1-2-3-2002");
    Key cu;
    ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, cu.out()), ERROR_SUCCESS);
    Key k;
    ASSERT_EQ(RegCreateKeyW(cu, u"Software\\Test", k.out()), ERROR_SUCCESS);
    write_dword(k, u"Who", 2002);
    Key denied;
    // The process user was set as an administrator, yet the write is refused: rights are judged by
    // the impersonated user.
    EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Other", denied.out()), ERROR_ACCESS_DENIED)
        << "the impersonated non-administrator may not write the process user's hive";
    EXPECT_EQ(read_dword(HKEY_CURRENT_USER, u"Software\\Test", u"Who"), 0xDEADu)
        << "HKEY_CURRENT_USER stays the process user's hive";
  }
  EXPECT_EQ(read_dword(HKEY_USERS, u"S-1-5-21-1-2-3-2002\\Software\\Test", u"Who"), 2002u);
  // Another thread does not impersonate and gets the process user's hive.
  std::thread other([] {
    Key cu;
    // A failed ASSERT_EQ here leaves only the lambda, so the thread still ends and can be joined.
    ASSERT_EQ(RegOpenCurrentUser(KEY_READ, cu.out()), ERROR_SUCCESS);
    EXPECT_EQ(read_dword(cu, u"Software\\Test", u"Who"), 0xDEADu);
  });
  other.join();
}

// The way the drivers reach the user's key: the token's user SID as text, then HKEY_USERS\<SID>\<path>.
TEST(RegistryKeys, TokenSidPathReachesTheImpersonatedUsersHive) {
  // The process user is no administrator here, so the create further down can succeed only because
  // the hive belongs to the impersonated user.
  regtest::set_user(false, u"S-1-5-21-1-2-3-1001");
  qv::ScopedImpersonation as(u"S-1-5-21-9-9-9-3003");
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  // GetTokenInformation puts the SID in the same buffer as the TOKEN_USER that points to it. The
  // buffer is aligned for that pointer and must live until the SID has been turned into text.
  alignas(8) BYTE buf[128];
  DWORD len = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf, sizeof buf, &len));
  LPWSTR sid_text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buf)->User.Sid, &sid_text));
  std::u16string path = std::u16string(sid_text) + u"\\Software\\VELDRA QUORSEN\\Drv\\Prn";
  // The path already holds its own copy of the SID text, and closing the token handle does not end
  // the impersonation, which lasts as long as the scoped object.
  CloseHandle(token);
  Key k;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_USERS, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), &disposition),
            ERROR_SUCCESS)
      << "a non-administrator writes its own hive";
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  Key cu;
  // The key made by SID path must also be found through RegOpenCurrentUser, which ties both routes
  // to one hive.
  ASSERT_EQ(RegOpenCurrentUser(KEY_READ, cu.out()), ERROR_SUCCESS);
  Key again;
  EXPECT_EQ(RegOpenKeyExW(cu, u"Software\\VELDRA QUORSEN\\Drv\\Prn", 0, KEY_READ, again.out()), ERROR_SUCCESS);
  free_local(sid_text);
}

TEST(RegistryKeys, DeleteKeyRefusesAKeyWithSubkeysAndDeleteTreeTakesItAll) {
  Key top;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Tree", top.out()), 0);
  for (auto path : {u"a\\b\\c", u"a\\d", u"e"}) {
    Key k;
    ASSERT_EQ(RegCreateKeyW(top, path, k.out()), 0);
    write_dword(k, u"v", 1);
  }
  // Key a still holds b and d, so the plain delete is refused. Deleting a\b\c works because c is a
  // leaf, and doing it again finds nothing; b stays behind for the tree delete.
  EXPECT_EQ(RegDeleteKeyW(top, u"a"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(top, u"A\\B\\C"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(top, u"a\\b\\c"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(top, u"a"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(RegOpenKeyExW(top, u"a\\d", 0, KEY_READ, gone.out()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(read_dword(top, u"e", u"v"), 1u) << "siblings stay";

  // At this point top holds the subkey e and a value of its own, so the call with a NULL subkey
  // has both kinds to clear.
  write_dword(top, u"own", 2);
  EXPECT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
  // The counters start at 9 so that a zero can only come from the query.
  DWORD subkeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u) << "a NULL subkey empties the key and keeps it";
}

TEST(RegistryKeys, HandleToADeletedKeyGivesKeyDeleted) {
  Key k;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Doomed", k.out()), 0);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Doomed"), ERROR_SUCCESS);
  DWORD v = 1, size = 4;
  // The handle itself is still open, so the error is ERROR_KEY_DELETED and not
  // ERROR_INVALID_HANDLE. Writing, reading and creating below it all answer alike.
  EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExW(k, u"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  Key sub;
  EXPECT_EQ(RegCreateKeyW(k, u"child", sub.out()), ERROR_KEY_DELETED);
  // A key of the same name made afterwards is a different key.
  Key fresh;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Doomed", fresh.out()), 0);
  // The old handle is bound to the deleted key and not to its path, so it does not come back to
  // life with the new one.
  EXPECT_EQ(RegQueryValueExW(k, u"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
}

TEST(RegistryKeys, RootsAndHivesCannotBeDeletedOrAdded) {
  // Neither a hive below a root nor the root's whole content can be deleted, even though a NULL
  // subkey empties an ordinary key.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
  Key k;
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"NewHive", k.out()), ERROR_ACCESS_DENIED);
  // New keys are refused directly under HKEY_LOCAL_MACHINE but allowed one level lower, inside a
  // hive.
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", k.out()), ERROR_SUCCESS);
  Key hive;
  EXPECT_EQ(RegCreateKeyW(HKEY_USERS, u"S-1-5-21-5-5-5-5005\\Software", hive.out()), ERROR_SUCCESS)
      << "an administrator seeds another user's hive";
  // A user hive came into being with the path created above, but it can't be removed the same way.
  EXPECT_EQ(RegDeleteTreeW(HKEY_USERS, u"S-1-5-21-5-5-5-5005"), ERROR_ACCESS_DENIED);
}

}  // namespace
