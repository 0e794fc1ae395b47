// Privileges: the names Windows gives them with their fixed identifiers, the set a token starts with, and
// enabling or disabling them. A privilege the token does not hold cannot be enabled.
#include <array>
#include <cstring>

#include "qv/text.h"
#include "security/token.h"

namespace qv::security {
namespace {

// Keeps a table of privilege names and ids, builds a token's starting list from it, and lets
// callers look up names and change a token's list. A name becomes a LUID through the table, and
// AdjustTokenPrivileges then finds that LUID in the token's own list. Each list is guarded by the
// mutex stored beside it. Records handed to callers share one layout, computed by record_size,
// which serves both as a total size and as the offset of an entry.
struct PrivilegeName {
  std::u16string_view name;
  DWORD luid;
  bool user;  // held by every user; the rest only by administrators
};
constexpr std::array<PrivilegeName, 16> kPrivileges = {{
    {u"SeSecurityPrivilege", 8, false},
    {u"SeTakeOwnershipPrivilege", 9, false},
    {u"SeLoadDriverPrivilege", 10, false},
    {u"SeSystemtimePrivilege", 12, false},
    {u"SeBackupPrivilege", 17, false},
    {u"SeRestorePrivilege", 18, false},
    {u"SeShutdownPrivilege", 19, true},
    {u"SeDebugPrivilege", 20, false},
    {u"SeSystemEnvironmentPrivilege", 22, false},
    {u"SeChangeNotifyPrivilege", 23, true},
    {u"SeRemoteShutdownPrivilege", 24, false},
    {u"SeUndockPrivilege", 25, true},
    {u"SeImpersonatePrivilege", 29, false},
    {u"SeCreateGlobalPrivilege", 30, false},
    {u"SeIncreaseWorkingSetPrivilege", 33, true},
    {u"SeTimeZonePrivilege", 34, true},
}};
static_assert(kPrivileges.size() == 16);

constexpr DWORD kChangeNotify = 23;  // on by default in every token

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL lookup_privilege(std::u16string_view name, PLUID luid) {
  if (!luid) return fail(ERROR_INVALID_PARAMETER);
  for (const auto &p : kPrivileges)
    if (iequals(name, p.name)) {
      *luid = LUID{p.luid, 0};
      return TRUE;
    }
  return fail(ERROR_NO_SUCH_PRIVILEGE);
}

// The entry for `luid` in the token's list, or null.
LUID_AND_ATTRIBUTES *held(std::vector<LUID_AND_ATTRIBUTES> &list, const LUID &luid) {
  // The pointer refers to an element of the list, so erasing or adding entries invalidates it.
  for (auto &p : list)
    if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart) return &p;
  return nullptr;
}

// The offset of the array is used because sizeof the struct already counts one entry. With 4 bytes
// of count and 12 per entry, two entries take 28 bytes and none take 4.
size_t record_size(size_t count) { return offsetof(TOKEN_PRIVILEGES, Privileges) + count * sizeof(LUID_AND_ATTRIBUTES); }

// The output must have room for record_size(list.size()) bytes. Copying bytewise means it need not
// be aligned.
void write_record(const std::vector<LUID_AND_ATTRIBUTES> &list, void *out) {
  auto *bytes = static_cast<uint8_t *>(out);
  DWORD count = static_cast<DWORD>(list.size());
  std::memcpy(bytes, &count, sizeof count);
  if (!list.empty())
    std::memcpy(bytes + offsetof(TOKEN_PRIVILEGES, Privileges), list.data(), list.size() * sizeof(LUID_AND_ATTRIBUTES));
}

}  // namespace

std::shared_ptr<Privileges> initial_privileges(const Identity &who) {
  auto p = std::make_shared<Privileges>();
  for (const auto &entry : kPrivileges) {
    // An administrator gets all 16 rows, any other user the 5 marked for users.
    if (!entry.user && !who.admin) continue;
    DWORD attributes = entry.luid == kChangeNotify ? SE_PRIVILEGE_ENABLED_BY_DEFAULT | SE_PRIVILEGE_ENABLED : 0;
    p->list.push_back({LUID{entry.luid, 0}, attributes});
  }
  return p;
}

// The copy has its own mutex and list, so later changes to one token do not show in the other. A
// null source gives an empty list.
std::shared_ptr<Privileges> copy_privileges(const std::shared_ptr<Privileges> &p) {
  auto copy = std::make_shared<Privileges>();
  if (p) {
    std::lock_guard lock(p->mutex);
    copy->list = p->list;
  }
  return copy;
}

std::vector<uint8_t> privileges_record(const TokenData &t) {
  std::vector<LUID_AND_ATTRIBUTES> list;
  if (t.privileges) {
    // The lock covers just the copy, so the record's size and contents come from the same
    // snapshot.
    std::lock_guard lock(t.privileges->mutex);
    list = t.privileges->list;
  }
  std::vector<uint8_t> out(record_size(list.size()));
  write_record(list, out.data());
  return out;
}

}  // namespace qv::security

using namespace qv::security;

QVAPI BOOL WINAPI LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) {
  (void)lpSystemName;
  if (!lpName) return fail(ERROR_INVALID_PARAMETER);
  return lookup_privilege(qv::wview(lpName), lpLuid);
}

QVAPI BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
  (void)lpSystemName;
  if (!lpName) return fail(ERROR_INVALID_PARAMETER);
  return lookup_privilege(qv::to_utf16(lpName), lpLuid);  // privilege names are ASCII
}

QVAPI BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                        DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
  auto token = lookup_token(TokenHandle);
  if (!token) return fail(ERROR_INVALID_HANDLE);
  // Asking for the previous state also reads the token, hence the extra right.
  ACCESS_MASK need = TOKEN_ADJUST_PRIVILEGES | (PreviousState ? TOKEN_QUERY : 0);
  if ((token->access & need) != need) return fail(ERROR_ACCESS_DENIED);
  if (!DisableAllPrivileges && !NewState) return fail(ERROR_INVALID_PARAMETER);
  if (!token->data.privileges) return fail(ERROR_INVALID_HANDLE);
  Privileges &p = *token->data.privileges;
  // Held until return, so the list cannot change between computing the new state and storing it.
  std::lock_guard lock(p.mutex);

  // Work out every change first, so a too-small PreviousState changes nothing.
  std::vector<LUID_AND_ATTRIBUTES> next = p.list, previous;
  bool not_all = false;
  // Saves the old entry before touching it, and skips entries already in the wanted state so that
  // previous lists real changes. Other bits stay: an entry with attributes 3 (enabled, and enabled
  // by default) becomes 1 when disabled.
  auto change = [&](LUID_AND_ATTRIBUTES &entry, DWORD enabled) {
    if ((entry.Attributes & SE_PRIVILEGE_ENABLED) == enabled) return;
    previous.push_back(entry);
    entry.Attributes = (entry.Attributes & ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED)) | enabled;
  };
  if (DisableAllPrivileges) {
    for (auto &entry : next) change(entry, 0);
  } else {
    for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
      LUID_AND_ATTRIBUTES wanted;
      // record_size(i) is the offset of entry i, for example 16 for i = 1; copying avoids relying
      // on the caller's alignment.
      std::memcpy(&wanted, reinterpret_cast<const uint8_t *>(NewState) + record_size(i), sizeof wanted);
      LUID_AND_ATTRIBUTES *entry = held(next, wanted.Luid);
      if (!entry) {
        not_all = true;
        continue;
      }
      if (wanted.Attributes & SE_PRIVILEGE_REMOVED) {
        previous.push_back(*entry);
        // The erase makes entry stale, so the loop must move on at once. Naming the same privilege
        // again later in the request then counts as not held.
        next.erase(next.begin() + (entry - next.data()));
        continue;
      }
      change(*entry, wanted.Attributes & SE_PRIVILEGE_ENABLED);
    }
  }
  if (PreviousState) {
    size_t size = record_size(previous.size());
    if (ReturnLength) *ReturnLength = static_cast<DWORD>(size);
    // The needed size is already reported here, and the token's list is still untouched.
    if (BufferLength < size) return fail(ERROR_INSUFFICIENT_BUFFER);
    write_record(previous, PreviousState);
  }
  p.list = std::move(next);
  // A privilege that was not held does not fail the call: the others are applied and TRUE is
  // returned, so callers must read the last error to notice.
  SetLastError(not_all ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
  return TRUE;
}
