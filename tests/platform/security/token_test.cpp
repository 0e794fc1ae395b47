/*
 * Reads access tokens and checks who they name, which groups and privileges they hold, how a
 * thread takes on and drops another identity, and how SIDs map to account names. Tests shape the
 * user by saving platform settings and then open a token, whose records the helpers fetch through
 * token_info with a size query and an exact-size read. Settings, the thread's impersonation and
 * the process token's privileges are state outside the handles, so a change made through one call
 * shows up in later ones. Token closes its handle at scope end, but dropping an impersonation
 * takes a separate step.
 */
#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "caller_memory.h"
#include "qv/platform.h"
#include "win/modules.h"
#include "win/security.h"
#include "win/spooler.h"
#include "win/threads.h"

namespace {

const HANDLE kProcess = GetCurrentProcess();
// A pseudo handle that means whichever thread uses it, so the same constant used inside another
// thread refers to that thread. It needs no closing.
const HANDLE kThread = GetCurrentThread();
// Tests that never call set_user compare against this SID as well, so it has to match the user in
// the settings they run with.
constexpr const char16_t *kUser = u"S-1-5-21-3623811015-3361044348-30300820-1013";

// A token handle released at scope end.
struct Token {
  // Open calls write straight into this field. Opening into a Token that already holds a handle
  // would lose the first one, so tests reuse a Token only after an open that failed and left it
  // null.
  HANDLE h = nullptr;
  ~Token() {
    if (h) CloseHandle(h);
  }
};

// Changes two fields of the current settings and saves the whole, so the other settings keep their
// values. Leaving out the SID puts the user back to kUser.
void set_user(bool admin, std::u16string_view sid = kUser) {
  auto s = qv::platform::settings();
  s.is_admin = admin;
  s.user_sid = std::u16string(sid);
  qv::platform::save_settings(s);
}

// Reads a token record with the size query first, as callers do.
std::vector<uint8_t> token_info(HANDLE token, TOKEN_INFORMATION_CLASS cls) {
  DWORD needed = 0;
  // With no buffer the call has to fail and report the size; the read below depends on that
  // number.
  EXPECT_FALSE(GetTokenInformation(token, cls, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<uint8_t> buf(needed + 8);  // 8 bytes of slack show nothing is written past `needed`
  std::fill(buf.begin(), buf.end(), 0xEE);
  DWORD got = 0;
  // The call is told `needed`, not the larger real size, so the record must fit exactly and the
  // fill bytes behind it must survive.
  EXPECT_TRUE(GetTokenInformation(token, cls, buf.data(), needed, &got));
  EXPECT_EQ(got, needed);
  for (size_t i = needed; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << "byte " << i;
  // Without the slack, the vector's size is the record's size, which token_user and
  // privilege_state check against.
  buf.resize(needed);
  return buf;
}

// The record holds a pointer to the SID, not the SID itself, and that pointer leads back into buf.
// The text is therefore made while buf is still alive.
std::u16string token_user(HANDLE token) {
  auto buf = token_info(token, TokenUser);
  auto *user = reinterpret_cast<TOKEN_USER *>(buf.data());
  auto *sid = static_cast<uint8_t *>(user->User.Sid);
  EXPECT_TRUE(sid >= buf.data() && sid + GetLengthSid(sid) <= buf.data() + buf.size()) << "the SID lies in the buffer";
  return sid_text(user->User.Sid);
}

// Attributes are appended in the order of the returned names, so a position in one list is valid
// in the other. That holds only if the caller passes an empty vector.
std::vector<std::u16string> token_groups(HANDLE token, std::vector<DWORD> *attributes = nullptr) {
  auto buf = token_info(token, TokenGroups);
  auto *groups = reinterpret_cast<TOKEN_GROUPS *>(buf.data());
  std::vector<std::u16string> out;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    out.push_back(sid_text(groups->Groups[i].Sid));
    if (attributes) attributes->push_back(groups->Groups[i].Attributes);
  }
  return out;
}

// Serves records that are, or start with, one 32-bit value, such as the token type and the
// elevation flag.
DWORD token_dword(HANDLE token, TOKEN_INFORMATION_CLASS cls) {
  auto buf = token_info(token, cls);
  DWORD v = 0;
  std::memcpy(&v, buf.data(), 4);
  return v;
}

TEST(Token, ProcessTokenNamesTheSettingsUser) {
  Token t;
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY, &t.h));
  EXPECT_EQ(token_user(t.h), kUser);
  EXPECT_EQ(token_dword(t.h, TokenType), static_cast<DWORD>(TokenPrimary));
}

// One row: the administrator setting, and the group membership and elevation values expected to
// follow from it.
struct AdminCase {
  bool admin;
  bool in_administrators;
  DWORD elevated;
  DWORD elevation_type;
};

TEST(Token, AdministratorFlagDecidesGroupsAndElevation) {
  for (const AdminCase c : {AdminCase{true, true, 1, TokenElevationTypeFull},
                            AdminCase{false, false, 0, TokenElevationTypeDefault}}) {
    // Saved before the token is opened, so that the token read below reflects this row.
    set_user(c.admin);
    Token t;
    ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY, &t.h));
    std::vector<DWORD> attributes;
    auto groups = token_groups(t.h, &attributes);
    auto at = std::find(groups.begin(), groups.end(), u"S-1-5-32-544");
    EXPECT_EQ(at != groups.end(), c.in_administrators) << "admin " << c.admin;
    if (at != groups.end()) {
      // The iterator's distance from the start is the index into the parallel attribute list.
      EXPECT_TRUE(attributes[at - groups.begin()] & SE_GROUP_ENABLED);
    }
    EXPECT_NE(std::find(groups.begin(), groups.end(), u"S-1-1-0"), groups.end()) << "everyone is in Everyone";
    EXPECT_NE(std::find(groups.begin(), groups.end(), u"S-1-5-32-545"), groups.end());
    EXPECT_EQ(token_dword(t.h, TokenElevation), c.elevated);
    EXPECT_EQ(token_dword(t.h, TokenElevationType), c.elevation_type);
    EXPECT_EQ(IsUserAnAdmin(), c.admin ? TRUE : FALSE);

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                         0, &admins));
    // 2 is neither TRUE nor FALSE, so an output the call never wrote would fail the comparison.
    BOOL member = 2;
    // A null token asks about the caller's own identity, so no impersonation token is needed here.
    ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
    EXPECT_EQ(member, c.admin ? TRUE : FALSE);
    FreeSid(admins);
  }
}

// Power Users joins the groups when the settings say so; a filtered administrator keeps Administrators for
// deny only, which membership checks and IsUserAnAdmin do not count.
struct GroupCase {
  // The three settings of a row. With both admin and deny_only set, the rows expect deny-only to
  // win; deny_only without admin still puts the Administrators group in the token.
  bool admin, power_user, deny_only;
  DWORD admins_attributes;  // 0: not in the token
  bool in_power_users;
  BOOL admin_member;
};

TEST(Token, PowerUsersAndDenyOnlyAdministrators) {
  // The attributes of a group that counts fully in access checks. The last row adds the owner flag
  // for Administrators.
  constexpr DWORD kEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
  for (const GroupCase c : {GroupCase{false, true, false, 0, true, FALSE},
                            GroupCase{false, false, true, SE_GROUP_USE_FOR_DENY_ONLY, false, FALSE},
                            GroupCase{true, false, true, SE_GROUP_USE_FOR_DENY_ONLY, false, FALSE},
                            GroupCase{true, true, false, kEnabled | SE_GROUP_OWNER, true, TRUE}}) {
    auto s = qv::platform::settings();
    s.is_admin = c.admin;
    s.is_power_user = c.power_user;
    s.admin_deny_only = c.deny_only;
    qv::platform::save_settings(s);
    // Runs after the save, and the expectations below need the saved settings to remain in force
    // across it.
    qv::platform::reset();
    SCOPED_TRACE(testing::Message() << "admin " << c.admin << " power " << c.power_user << " deny " << c.deny_only);
    Token t;
    ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY, &t.h));
    std::vector<DWORD> attributes;
    auto groups = token_groups(t.h, &attributes);
    auto admins = std::find(groups.begin(), groups.end(), u"S-1-5-32-544");
    // An absent group reads as 0, matching the row's convention, so one comparison covers both
    // presence and attributes.
    EXPECT_EQ(admins == groups.end() ? 0 : attributes[admins - groups.begin()], c.admins_attributes);
    EXPECT_EQ(std::find(groups.begin(), groups.end(), u"S-1-5-32-547") != groups.end(), c.in_power_users);
    EXPECT_EQ(IsUserAnAdmin(), c.admin_member);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                         0, &sid));
    BOOL member = 2;
    ASSERT_TRUE(CheckTokenMembership(nullptr, sid, &member));
    EXPECT_EQ(member, c.admin_member);
    FreeSid(sid);
  }
}

TEST(Token, QueryNeedsTokenQueryAndAValidHandle) {
  Token t;
  // The handle is good but was opened without the query right, which separates a refusal of access
  // from a bad handle.
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_DUPLICATE, &t.h));
  // Big enough for the user record, so size cannot be what fails: the SID takes 8 + 5 * 4 = 28
  // bytes, and on a 64-bit build TOKEN_USER adds 16, which makes 44.
  BYTE buf[64];
  DWORD len = 0;
  EXPECT_FALSE(GetTokenInformation(t.h, TokenUser, buf, sizeof buf, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A plain handle, because the test closes it by hand and a Token would close it again at scope
  // end.
  HANDLE closed = nullptr;
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY, &closed));
  ASSERT_TRUE(CloseHandle(closed));
  EXPECT_FALSE(GetTokenInformation(closed, TokenUser, buf, sizeof buf, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Token, ThreadTokenExistsOnlyWhileTheThreadImpersonates) {
  Token t;
  SetLastError(0);
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &t.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
  // The failed open leaves the handle null, so t can be used for the next open.
  EXPECT_EQ(t.h, nullptr);

  // The thread gets an impersonation copy of the process token: the same user, but a different
  // token type.
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  ASSERT_TRUE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &t.h));
  EXPECT_EQ(token_user(t.h), kUser);
  EXPECT_EQ(token_dword(t.h, TokenType), static_cast<DWORD>(TokenImpersonation));
  EXPECT_EQ(token_dword(t.h, TokenImpersonationLevel), static_cast<DWORD>(SecurityImpersonation));
  ASSERT_TRUE(RevertToSelf());
  // A second Token, since t still holds the handle opened before the revert.
  Token after;
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &after.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
}

TEST(Token, ScopedImpersonationIsPerThreadAndNests) {
  {
    qv::ScopedImpersonation outer(u"S-1-5-21-1-1-1-1001");
    {
      // The second argument makes this identity an administrator, which the outer one is not;
      // IsUserAnAdmin follows the innermost identity.
      qv::ScopedImpersonation inner(u"S-1-5-21-2-2-2-2002", true);
      Token t;
      ASSERT_TRUE(OpenThreadToken(kThread, TOKEN_QUERY, FALSE, &t.h));
      EXPECT_EQ(token_user(t.h), u"S-1-5-21-2-2-2-2002");
      EXPECT_EQ(IsUserAnAdmin(), TRUE);
    }
    // The inner scope has ended, and the thread is back to the outer identity rather than to none.
    Token t;
    ASSERT_TRUE(OpenThreadToken(kThread, TOKEN_QUERY, FALSE, &t.h));
    EXPECT_EQ(token_user(t.h), u"S-1-5-21-1-1-1-1001");
    EXPECT_EQ(IsUserAnAdmin(), FALSE);
    std::thread other([] {
      Token none;
      EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, FALSE, &none.h)) << "another thread does not impersonate";
    });
    // Joined while the outer identity is still in place, so the other thread is checked at a
    // moment when this one does impersonate.
    other.join();
  }
  Token none;
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, FALSE, &none.h));
}

TEST(Token, ImpersonatingWithATokenHandle) {
  Token query_only;
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY, &query_only.h));
  // A primary token has to be duplicated to be impersonated, so a handle with the query right
  // alone is refused.
  EXPECT_FALSE(ImpersonateLoggedOnUser(query_only.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  Token primary;
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY | TOKEN_DUPLICATE, &primary.h));
  EXPECT_FALSE(SetThreadToken(nullptr, primary.h)) << "a primary token cannot be a thread token";
  // Unlike SetThreadToken, this call takes a primary token and gives the thread an impersonation
  // token made from it.
  ASSERT_TRUE(ImpersonateLoggedOnUser(primary.h));
  Token thread;
  ASSERT_TRUE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &thread.h));
  EXPECT_EQ(token_user(thread.h), kUser);
  ASSERT_TRUE(RevertToSelf());

  Token dup;
  // The duplicate is an impersonation token, the kind that both SetThreadToken and an explicit
  // membership check ask for. The primary handle fails both.
  ASSERT_TRUE(DuplicateToken(primary.h, SecurityImpersonation, &dup.h));
  ASSERT_TRUE(SetThreadToken(nullptr, dup.h));
  BOOL member = FALSE;
  PSID everyone = nullptr;
  // WD is the alias of Everyone, S-1-1-0, a group the user's token is expected to hold whatever
  // the settings say.
  ASSERT_TRUE(ConvertStringSidToSidW(u"WD", &everyone));
  ASSERT_TRUE(CheckTokenMembership(dup.h, everyone, &member));
  EXPECT_TRUE(member);
  EXPECT_FALSE(CheckTokenMembership(primary.h, everyone, &member));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_IMPERSONATION_TOKEN));
  free_local(everyone);
  // A null token ends the impersonation, just as RevertToSelf does.
  ASSERT_TRUE(SetThreadToken(nullptr, nullptr));
  Token none;
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &none.h));
}

// spoolss.dll's pair, as a driver in the spooler reaches it by name: out of the client's identity, with its
// token handed out, and back in with that token (which the call closes).
TEST(Token, PrinterDriversStepOutOfTheClientsIdentityAndBack) {
  HMODULE spooler = LoadLibraryW(u"C:\\Windows\\System32\\spoolss.dll");
  ASSERT_NE(spooler, nullptr);
  // The cast goes through a plain function pointer type, which compilers accept without the
  // warning they may give for a direct cast between unlike function types.
  auto revert = reinterpret_cast<HANDLE(WINAPI *)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(spooler, "RevertToPrinterSelf")));
  auto impersonate = reinterpret_cast<BOOL(WINAPI *)(HANDLE)>(
      reinterpret_cast<void (*)()>(GetProcAddress(spooler, "ImpersonatePrinterClient")));
  ASSERT_TRUE(revert && impersonate);

  qv::ScopedImpersonation client(u"S-1-5-21-1-1-1-1001");
  // Kept as a plain handle: impersonate closes it below, and a Token would then close it a second
  // time.
  HANDLE token = revert();
  ASSERT_NE(token, nullptr);
  Token none;
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &none.h)) << "the spooler's own identity";
  ASSERT_TRUE(impersonate(token));
  DWORD needed = 0;
  // Ample room for a user record, so the failure below comes from the closed handle and not from
  // the size.
  BYTE user[256];
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, user, sizeof user, &needed)) << "the call closed the token";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  Token back;
  ASSERT_TRUE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &back.h));
  EXPECT_EQ(token_user(back.h), u"S-1-5-21-1-1-1-1001");

  // A thread that was not impersonating gets no token, and giving none back changes nothing.
  ASSERT_TRUE(RevertToSelf());
  // The RevertToSelf above dropped the client's identity although the scoped object is still
  // alive, so there is no token to hand out.
  EXPECT_EQ(revert(), nullptr);
  SetLastError(0);
  EXPECT_FALSE(impersonate(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &none.h));
  FreeLibrary(spooler);
}

TEST(Token, ResetEndsImpersonation) {
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  // A reset drops the thread's impersonation with no RevertToSelf from the test.
  qv::platform::reset();
  Token none;
  EXPECT_FALSE(OpenThreadToken(kThread, TOKEN_QUERY, TRUE, &none.h));
}

// The attributes of privilege `luid` in the token, or -1 when the token does not hold it.
long privilege_state(HANDLE token, const LUID &luid) {
  // The record is a 4-byte count followed by entries of 12 bytes: 8 for the LUID and 4 for the
  // attributes. Two privileges make 4 + 2 * 12 = 28 bytes, and the second entry starts at byte 16.
  auto buf = token_info(token, TokenPrivileges);
  DWORD count = 0;
  std::memcpy(&count, buf.data(), 4);
  EXPECT_EQ(buf.size(), 4 + 12 * size_t{count});
  for (DWORD i = 0; i < count; ++i) {
    LUID_AND_ATTRIBUTES p;
    std::memcpy(&p, buf.data() + 4 + 12 * i, sizeof p);
    if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart) return static_cast<long>(p.Attributes);
  }
  // Distinct from 0, which means the privilege is held but not enabled.
  return -1;
}

// TOKEN_PRIVILEGES has room for one entry in itself, so a single privilege needs no larger buffer.
TOKEN_PRIVILEGES one_privilege(const LUID &luid, DWORD attributes) {
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Luid = luid;
  tp.Privileges[0].Attributes = attributes;
  return tp;
}

TEST(Privileges, ShutdownIsEnabledThroughTheProcessToken) {
  LUID shutdown{}, backup{};
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &shutdown));
  // The lower-case spelling shows that privilege names are matched without regard to case.
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, u"sebackupprivilege", &backup));
  EXPECT_EQ(shutdown.LowPart, 19u);
  EXPECT_EQ(backup.LowPart, 17u);
  LUID none{};
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &none));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));

  Token adjust, query;
  // Changing privileges needs the adjust right; reading the previous state back needs the query
  // right too.
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &adjust.h));
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_QUERY, &query.h));
  EXPECT_EQ(privilege_state(query.h, shutdown), 0) << "held, not enabled";
  auto enable = one_privilege(shutdown, SE_PRIVILEGE_ENABLED);
  TOKEN_PRIVILEGES previous{};
  DWORD len = 0;
  // `previous` receives the state before the change for the privileges that changed. It holds one
  // entry, enough for the one adjusted here.
  ASSERT_TRUE(AdjustTokenPrivileges(adjust.h, FALSE, &enable, sizeof previous, &previous, &len));
  // The call can return TRUE without having set everything asked for, so the last error is what
  // tells full success.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Attributes, 0u);
  EXPECT_EQ(privilege_state(query.h, shutdown), SE_PRIVILEGE_ENABLED) << "every handle sees the process token";

  EXPECT_FALSE(AdjustTokenPrivileges(query.h, FALSE, &enable, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // TRUE here means disable all privileges, and the list of new states is not used, so it can be
  // null.
  ASSERT_TRUE(AdjustTokenPrivileges(adjust.h, TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(privilege_state(query.h, shutdown), 0);
}

TEST(Privileges, AUserCannotEnableWhatOnlyAdministratorsHold) {
  set_user(false);
  LUID backup{};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, u"SeBackupPrivilege", &backup));
  Token t;
  ASSERT_TRUE(OpenProcessToken(kProcess, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &t.h));
  // Not held at all, which is different from held but disabled. Adjusting can enable a held
  // privilege but cannot add one, so the state is still -1 afterwards.
  EXPECT_EQ(privilege_state(t.h, backup), -1);
  auto enable = one_privilege(backup, SE_PRIVILEGE_ENABLED);
  ASSERT_TRUE(AdjustTokenPrivileges(t.h, FALSE, &enable, 0, nullptr, nullptr)) << "the call itself succeeds";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
  EXPECT_EQ(privilege_state(t.h, backup), -1);
}

TEST(Account, NamesForTheUserAndTheWellKnownGroups) {
  auto s = qv::platform::settings();
  struct Case {
    const char16_t *sid;
    std::u16string name, domain;
    SID_NAME_USE use;
  };
  // The user's expected name and domain come from the current settings, while the group names are
  // fixed.
  for (const Case &c : {Case{kUser, s.user_name, s.computer_name, SidTypeUser},
                        Case{u"S-1-5-32-544", u"Administrators", u"BUILTIN", SidTypeAlias},
                        Case{u"S-1-1-0", u"Everyone", u"", SidTypeWellKnownGroup}}) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(c.sid, &sid));
    DWORD name_chars = 0, domain_chars = 0;
    SID_NAME_USE use;
    // Empty buffers turn the call into a size query. The counts it returns include the terminating
    // null, so Everyone needs 9 characters.
    EXPECT_FALSE(LookupAccountSidW(nullptr, sid, nullptr, &name_chars, nullptr, &domain_chars, &use));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(name_chars, c.name.size() + 1);
    std::u16string name(name_chars, u'\0'), domain(domain_chars, u'\0');
    ASSERT_TRUE(LookupAccountSidW(nullptr, sid, name.data(), &name_chars, domain.data(), &domain_chars, &use));
    // After success the count leaves out the null, so it is the length of the text: 9 goes in for
    // Everyone and 8 comes out.
    EXPECT_EQ(name.substr(0, name_chars), c.name);
    EXPECT_EQ(domain.substr(0, domain_chars), c.domain);
    EXPECT_EQ(use, c.use);
    free_local(sid);
  }
  PSID unknown = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-21-9-9-9-9", &unknown));
  DWORD a = 0, b = 0;
  SID_NAME_USE use;
  EXPECT_FALSE(LookupAccountSidW(nullptr, unknown, nullptr, &a, nullptr, &b, &use));
  // A well-formed SID with no account gives this error rather than the short-buffer one, although
  // the buffers are empty here as well.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
  free_local(unknown);
}

}  // namespace
