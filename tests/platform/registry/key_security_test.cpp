// Access lists of registry keys: a key's list read back as written, entries merged in canonical order, the
// inheritable entries of an ancestor applying below it, and deleting refused where a list denies it.
#include <aclapi.h>

#include "reg_fixture.h"
#include "win/security.h"

namespace {

using regtest::Key;

// Owns a SID parsed from its text form. ConvertStringSidToSidW allocates it with the local
// allocator, hence LocalFree in the destructor.
struct Sid {
  explicit Sid(const char16_t *text) { EXPECT_TRUE(ConvertStringSidToSidW(text, &sid)); }
  ~Sid() { LocalFree(sid); }
  PSID sid = nullptr;
};

// With TRUSTEE_IS_SID the name field carries a SID pointer, not text, hence the cast. The entry
// only borrows that pointer, so the Sid must outlive every use of the entry.
EXPLICIT_ACCESS_W Entry(const Sid &who, DWORD mask, ACCESS_MODE mode, DWORD inherit) {
  return {mask, mode, inherit, {nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_GROUP,
                                static_cast<LPWSTR>(who.sid)}};
}

// Builds a list from the entries, merged into old when one is given, and writes it to the named
// key. It returns the first error code, or 0 on success. The caller keeps ownership of old.
DWORD SetList(const std::u16string &object, std::vector<EXPLICIT_ACCESS_W> entries, PACL old = nullptr) {
  PACL list = nullptr;
  DWORD rc = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), old, &list);
  if (rc) return rc;
  // SetNamedSecurityInfoW takes a mutable name, so it gets a local copy.
  std::u16string name = object;
  rc = SetNamedSecurityInfoW(name.data(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
  LocalFree(list);
  return rc;
}

// Each entry as (type, flags, mask).
std::vector<std::tuple<int, int, DWORD>> Entries(const std::u16string &object) {
  // list points into the block returned as sd, so it is read before sd is freed and is never freed
  // on its own. A failed lookup and a null list both give an empty result.
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::vector<std::tuple<int, int, DWORD>> out;
  if (GetNamedSecurityInfoW(object.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                            nullptr, &sd) != ERROR_SUCCESS)
    return out;
  for (DWORD i = 0; list && i < list->AceCount; ++i) {
    void *ace = nullptr;
    GetAce(list, i, &ace);
    // Allowed and denied entries share the layout of header, mask and SID, so one cast serves to
    // read both kinds. The SID is left out of the tuple, so equal rights for different trustees
    // look the same.
    auto *a = static_cast<ACCESS_ALLOWED_ACE *>(ace);
    out.emplace_back(a->Header.AceType, a->Header.AceFlags, a->Mask);
  }
  LocalFree(sd);
  return out;
}

TEST(RegistryKeySecurity, ListsMergeInheritAndGuardDeletion) {
  Key k;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded\\Child\\Leaf", k.out()), 0);
  const std::u16string top = u"MACHINE\\SYSTEM\\Guarded";
  // Without a list the key answers the defaults and may be deleted by an administrator.
  EXPECT_EQ(Entries(top).size(), 3u);
  // This path was not created, so the lookup fails and the helper gives no entries, unlike an
  // existing key without a list of its own.
  EXPECT_EQ(Entries(u"MACHINE\\SYSTEM\\Nowhere").size(), 0u);

  Sid system(u"S-1-5-18"), admins(u"S-1-5-32-544"), stranger(u"S-1-5-21-9-9-9-1234");
  // The only grant goes to S-1-5-18, the local system account. Administrators get nothing from it,
  // which is why the deletions below are refused.
  ASSERT_EQ(SetList(top, {Entry(system, KEY_ALL_ACCESS, SET_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT)}), 0u);
  using E = std::tuple<int, int, DWORD>;
  // Flag value 3 is OBJECT_INHERIT_ACE (1) plus CONTAINER_INHERIT_ACE (2), the two parts of
  // SUB_CONTAINERS_AND_OBJECTS_INHERIT. The copy seen on the child adds INHERITED_ACE.
  EXPECT_EQ(Entries(top), (std::vector<E>{{ACCESS_ALLOWED_ACE_TYPE, 3, KEY_ALL_ACCESS}}));
  EXPECT_EQ(Entries(top + u"\\Child"), (std::vector<E>{{ACCESS_ALLOWED_ACE_TYPE, 3 | INHERITED_ACE, KEY_ALL_ACCESS}}))
      << "inherited by the key below";
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded\\Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded\\Child\\Leaf"), ERROR_ACCESS_DENIED);

  // A grant merged into the old list comes after its entries; a denial before them.
  PACL old = nullptr;
  // old will point into sd, so sd may be freed only after SetList has merged the old entries.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(top.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                  nullptr, &sd),
            0u);
  ASSERT_EQ(SetList(top,
                    {Entry(admins, KEY_ALL_ACCESS, GRANT_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
                     Entry(stranger, DELETE, DENY_ACCESS, NO_INHERITANCE)},
                    old),
            0u);
  LocalFree(sd);
  // The two allowed rows are the earlier system grant and the new administrators grant. The denial
  // was passed last but comes first, with flags 0 because it is not inherited.
  EXPECT_EQ(Entries(top), (std::vector<E>{{ACCESS_DENIED_ACE_TYPE, 0, DELETE},
                                          {ACCESS_ALLOWED_ACE_TYPE, 3, KEY_ALL_ACCESS},
                                          {ACCESS_ALLOWED_ACE_TYPE, 3, KEY_ALL_ACCESS}}));
  // A key's own denial wins over an inherited grant.
  ASSERT_EQ(SetList(top + u"\\Child\\Leaf", {Entry(admins, DELETE, DENY_ACCESS, NO_INHERITANCE)}), 0u);
  // The denial sits two levels below the key being deleted, yet it stops the whole tree. Leaf
  // survives the attempt, as the next call is answered with a denial and not with a missing key.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded\\Child\\Leaf"), ERROR_ACCESS_DENIED);
  std::u16string leaf = top + u"\\Child\\Leaf";
  ASSERT_EQ(SetNamedSecurityInfoW(leaf.data(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  nullptr),
            0u)
      << "a null list takes the key's own away";
  // With the denial gone from Leaf, the administrators grant inherited from the top covers the
  // whole tree.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded", gone.out()), ERROR_FILE_NOT_FOUND);
  Key again;
  // The recreated key shows the three default entries again, where the old list also had three;
  // the size alone is compared here.
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Guarded", again.out()), 0);
  EXPECT_EQ(Entries(top).size(), 3u) << "the list went with its key";
}

TEST(RegistryKeySecurity, OnlyAdministratorsWriteLists) {
  Key k;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Listed", k.out()), 0);
  Sid users(u"S-1-5-32-545");
  // The key is made first, and only then does the user stop being an administrator, so the refusal
  // concerns writing the list.
  regtest::set_user(false, u"S-1-5-21-1-2-3-1001");
  EXPECT_EQ(SetList(u"MACHINE\\SOFTWARE\\Listed", {Entry(users, KEY_READ, GRANT_ACCESS, NO_INHERITANCE)}),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // An entry that names its trustee by SID but has a null pointer must be refused while the list
  // is being built, before any key is involved.
  EXPLICIT_ACCESS_W bad = Entry(users, KEY_READ, GRANT_ACCESS, NO_INHERITANCE);
  bad.Trustee.ptstrName = nullptr;
  PACL list = nullptr;
  EXPECT_NE(SetEntriesInAclW(1, &bad, nullptr, &list), 0u);
  PACL none = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The object name has to start with a root such as MACHINE; FILE is not one, so it is reported
  // as not found. In the next call the name is valid but the object type is not the registry one.
  EXPECT_EQ(GetNamedSecurityInfoW(u"FILE\\x", SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &none,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetNamedSecurityInfoW(u"MACHINE\\SOFTWARE", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &none, nullptr, &sd),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
