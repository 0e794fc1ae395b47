/*
 * Checks which registry calls are refused to a user who is not an administrator, and which are
 * refused by the rights a key was opened with. A test first creates what it needs as an
 * administrator where the machine keys are concerned, then switches the user or impersonates one,
 * and compares each call's error code. Where a write is refused, reads on the same key show that
 * access is limited and not lost.
 */
#include "reg_fixture.h"
#include "win/security.h"

namespace {

using regtest::Key;

// The HKEY_USERS path in the second test spells out this same SID, so the two have to change
// together.
constexpr const char16_t *kOtherUser = u"S-1-5-21-1-2-3-1001";

TEST(RegistryAccess, NonAdministratorsCannotWriteTheMachineKeys) {
  {
    Key seed;  // made while the user is still an administrator
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", seed.out()), 0);
    DWORD v = 1;
    ASSERT_EQ(RegSetValueExW(seed, u"Installed", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), 0);
  }
  regtest::set_user(false, kOtherUser);
  // Each call that is given k is expected to fail, so one variable serves them all without holding
  // a key.
  Key k;
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\New", k.out()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, u".new", k.out()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 0, KEY_WRITE, k.out()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 0, KEY_ALL_ACCESS, k.out()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor"), ERROR_ACCESS_DENIED);

  Key read;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 0, KEY_READ, read.out()), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(read, u"Installed", nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size), 0);
  // The value is still there, so the refused delete calls above removed nothing.
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(RegSetValueExW(read, u"Installed", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_ACCESS_DENIED);
  Key opened_max;
  // RegOpenKeyW takes no access argument and asks for the most the user may have. It therefore
  // succeeds with read access, and the refusal comes only at the write.
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", opened_max.out()), ERROR_SUCCESS)
      << "the most access allowed is read access";
  EXPECT_EQ(RegDeleteValueW(opened_max, u"Installed"), ERROR_ACCESS_DENIED);
}

TEST(RegistryAccess, NonAdministratorsWriteOnlyTheirOwnHive) {
  regtest::set_user(false, kOtherUser);
  Key own;
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Mine", own.out()), ERROR_SUCCESS);
  Key via_users;
  // The user's own hive is the same one by either route, so naming it by SID under HKEY_USERS is
  // allowed too.
  EXPECT_EQ(RegCreateKeyW(HKEY_USERS, u"S-1-5-21-1-2-3-1001\\Software\\Mine2", via_users.out()), ERROR_SUCCESS);
  Key other;
  EXPECT_EQ(RegCreateKeyW(HKEY_USERS, u"S-1-5-21-7-7-7-500\\Software", other.out()), ERROR_ACCESS_DENIED);
  // A new key directly under HKEY_USERS would be a new hive, which is refused like another user's.
  EXPECT_EQ(RegCreateKeyW(HKEY_USERS, u"NewHive", other.out()), ERROR_ACCESS_DENIED);
}

TEST(RegistryAccess, AKeyOpenedForReadingRefusesEveryWrite) {
  Key rw;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\ReadOnly", rw.out()), 0);
  Key ro;
  // Rights are fixed when the key is opened: this handle refuses writes although the same user has
  // just created the key with write access.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ReadOnly", 0, KEY_READ, ro.out()), 0);
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(ro, u"v", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_ACCESS_DENIED);
  Key sub;
  EXPECT_EQ(RegCreateKeyW(ro, u"child", sub.out()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(ro, nullptr), ERROR_ACCESS_DENIED);
  Key wo;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ReadOnly", 0, KEY_SET_VALUE, wo.out()), 0);
  DWORD size = 4;
  // The value "v" does not exist yet, since the write through ro was refused. The answer is still
  // access denied and not file not found, so the handle's rights are checked before the value is
  // looked up.
  EXPECT_EQ(RegQueryValueExW(wo, u"v", nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExW(wo, u"v", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
}

TEST(RegistryAccess, AnImpersonatedNonAdministratorIsCheckedAsThatUser) {
  // The process is an administrator; the impersonated user is not.
  qv::ScopedImpersonation as(u"S-1-5-21-4-4-4-4004", false);
  Key k;
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", k.out()), ERROR_ACCESS_DENIED);
  Key cu;
  // RegOpenCurrentUser goes by the thread's impersonated user, so this is that user's hive, which
  // he may write although the machine key above was refused.
  ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, cu.out()), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyW(cu, u"Software\\Vendor", k.out()), ERROR_SUCCESS);
}

}  // namespace
