// What a token says about its user: the user SID, the groups (Administrators when the user is an
// administrator), elevation, type. Records are laid out as Windows lays them out: the fixed part first, the
// SIDs it points to after it in the same buffer.
#include <cstring>

#include "security/token.h"

namespace qv::security {
namespace {

// The views in sid refer to string literals, which live as long as the program, so a Group can be
// copied or returned freely. Text taken from a temporary string must not be stored here.
struct Group {
  std::u16string_view sid;
  DWORD attributes;
};

// The attributes of a group that counts in access checks. A deny-only group carries none of these
// bits.
constexpr DWORD kEnabledGroup = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

// The groups of an interactive user of a workstation.
std::vector<Group> token_groups(const Identity &who) {
  // A plain user ends up with six groups: this one and the five appended at the end. An
  // administrator or a power user gets one more for each role.
  std::vector<Group> g = {{u"S-1-1-0", kEnabledGroup}};  // Everyone
  // Administrators appears at most once: fully enabled for an administrator, or deny-only when the
  // membership is filtered. in_token skips the deny-only form, so such a user is listed with the
  // group yet does not pass as a member.
  if (who.admin) g.push_back({u"S-1-5-32-544", kEnabledGroup | SE_GROUP_OWNER});
  else if (who.admin_deny_only) g.push_back({u"S-1-5-32-544", SE_GROUP_USE_FOR_DENY_ONLY});
  if (who.power_user) g.push_back({u"S-1-5-32-547", kEnabledGroup});
  g.insert(g.end(), {{u"S-1-5-32-545", kEnabledGroup},    // Users
                     {u"S-1-5-4", kEnabledGroup},         // interactive
                     {u"S-1-5-11", kEnabledGroup},        // authenticated users
                     {u"S-1-5-15", kEnabledGroup},        // this organisation
                     {u"S-1-2-0", kEnabledGroup}});       // local
  return g;
}

// A token record being laid out: fixed part, then SIDs.
class Layout {
 public:
  // The fixed part starts zeroed, so padding and fields that nobody puts read as zero.
  explicit Layout(size_t fixed) : bytes_(fixed) {}
  // Appends a SID and returns its offset.
  size_t add_sid(const std::vector<uint8_t> &sid) {
    // The offset is taken before the insert. Offsets are used because the insert may move the
    // buffer, which would leave a raw pointer stale.
    size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), sid.begin(), sid.end());
    return at;
  }
  // Copies v over bytes that already exist and never grows the buffer, so offset plus the size of
  // v must lie within the fixed part. memcpy avoids any alignment demand on the byte buffer.
  template <class T>
  void put(size_t offset, const T &v) {
    std::memcpy(bytes_.data() + offset, &v, sizeof v);
  }
  std::vector<uint8_t> &bytes() { return bytes_; }
  // Parallel lists: entry i of one belongs to entry i of the other, so point() is the way to add
  // to them.
  std::vector<size_t> pointer_slots;  // offsets that hold a pointer to an offset of this record
  std::vector<size_t> pointer_targets;

  // Records the link only. The pointer's value depends on the caller's buffer, so
  // GetTokenInformation writes it at the end.
  void point(size_t slot, size_t target) {
    pointer_slots.push_back(slot);
    pointer_targets.push_back(target);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Text that does not parse gives an empty vector, which equals no valid SID when in_token
// compares.
std::vector<uint8_t> sid_bytes(std::u16string_view text) {
  auto b = parse_sid(text);
  return b ? *b : std::vector<uint8_t>{};
}

// One SID_AND_ATTRIBUTES-style record: {pointer, attributes} at `offset`.
void put_sid_and_attributes(Layout &l, size_t offset, std::u16string_view sid, DWORD attributes) {
  size_t at = l.add_sid(sid_bytes(sid));
  l.point(offset, at);
  // The attributes follow an 8-byte pointer, so this layout holds for 64-bit builds.
  l.put(offset + 8, attributes);
}

// Builds the whole record without seeing the caller's buffer, so its size is known before anything
// is copied out. nullopt means the class is not answered for this token.
std::optional<Layout> token_record(const TokenData &t, TOKEN_INFORMATION_CLASS cls) {
  switch (cls) {
    case TokenUser: {
      Layout l(sizeof(TOKEN_USER));
      put_sid_and_attributes(l, 0, t.who.sid, 0);
      return l;
    }
    // Both structures are a single SID pointer, so one layout serves both, and both name the
    // user's own SID.
    case TokenOwner:
    case TokenPrimaryGroup: {
      Layout l(sizeof(TOKEN_OWNER));
      l.point(0, l.add_sid(sid_bytes(t.who.sid)));
      return l;
    }
    case TokenGroups: {
      auto groups = token_groups(t.who);
      // The whole array is reserved before any SID is added, so the SIDs land behind it. With six
      // groups the fixed part is 8 + 6 * 16 = 104 bytes: the 12-byte Everyone SID sits at 104 and
      // the next one at 116.
      Layout l(offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES));
      l.put(0, static_cast<DWORD>(groups.size()));
      for (size_t i = 0; i < groups.size(); ++i)
        put_sid_and_attributes(l, offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES), groups[i].sid,
                               groups[i].attributes);
      return l;
    }
    case TokenPrivileges: {
      Layout l(0);
      // privileges_record gives a complete record, which replaces the empty buffer; no pointers
      // need to be filled in.
      l.bytes() = privileges_record(t);
      return l;
    }
    case TokenElevation: {
      Layout l(sizeof(TOKEN_ELEVATION));
      l.put(0, static_cast<DWORD>(t.who.admin ? 1 : 0));
      return l;
    }
    case TokenElevationType: {
      Layout l(sizeof(DWORD));
      l.put(0, static_cast<DWORD>(t.who.admin ? TokenElevationTypeFull : TokenElevationTypeDefault));
      return l;
    }
    case TokenType: {
      Layout l(sizeof(DWORD));
      l.put(0, static_cast<DWORD>(t.type));
      return l;
    }
    case TokenImpersonationLevel: {
      // A primary token has no impersonation level, so the query fails with
      // ERROR_INVALID_PARAMETER.
      if (t.type != TokenImpersonation) return std::nullopt;
      Layout l(sizeof(DWORD));
      l.put(0, static_cast<DWORD>(t.level));
      return l;
    }
    case TokenSessionId: {
      Layout l(sizeof(DWORD));
      l.put(0, DWORD{1});
      return l;
    }
    default:
      return std::nullopt;
  }
}

// Compares binary SIDs, the user's own first and then the groups that are not deny-only.
bool in_token(const Identity &who, const std::vector<uint8_t> &sid) {
  if (sid_bytes(who.sid) == sid) return true;
  for (const auto &g : token_groups(who))
    if (!(g.attributes & SE_GROUP_USE_FOR_DENY_ONLY) && sid_bytes(g.sid) == sid) return true;
  return false;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace
}  // namespace qv::security

using namespace qv::security;

QVAPI BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                      LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength) {
  auto token = lookup_token(TokenHandle);
  if (!token) return fail(ERROR_INVALID_HANDLE);
  if (!(token->access & TOKEN_QUERY)) return fail(ERROR_ACCESS_DENIED);
  // Checked after the handle and the access right, so a bad handle is reported even when
  // ReturnLength is null.
  if (!ReturnLength) return fail(ERROR_NOACCESS);
  auto record = token_record(token->data, TokenInformationClass);
  if (!record) return fail(ERROR_INVALID_PARAMETER);
  auto &bytes = record->bytes();
  *ReturnLength = static_cast<DWORD>(bytes.size());
  // The needed size is already stored, so a caller can ask with a null buffer, allocate and call
  // again. Nothing is written to a buffer that is too short.
  if (!TokenInformation || TokenInformationLength < bytes.size()) return fail(ERROR_INSUFFICIENT_BUFFER);
  auto *base = static_cast<uint8_t *>(TokenInformation);
  // Turns offsets into addresses inside the caller's buffer. With base 0x1000 and a target of 104
  // the slot receives 0x1068. The record is therefore valid only at that address and cannot be
  // moved by a plain copy.
  for (size_t i = 0; i < record->pointer_slots.size(); ++i) {
    uint8_t *target = base + record->pointer_targets[i];
    std::memcpy(bytes.data() + record->pointer_slots[i], &target, sizeof target);
  }
  std::memcpy(base, bytes.data(), bytes.size());
  return TRUE;
}

QVAPI BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
  if (!IsMember) return fail(ERROR_INVALID_PARAMETER);
  *IsMember = FALSE;
  if (!valid_sid(SidToCheck)) return fail(ERROR_INVALID_SID);
  Identity who;
  // An explicit handle must be an impersonation token with TOKEN_QUERY. A null handle means the
  // calling thread's effective identity: its impersonation token if it has one, otherwise the
  // process.
  if (TokenHandle) {
    auto token = lookup_token(TokenHandle);
    if (!token) return fail(ERROR_INVALID_HANDLE);
    if (token->data.type != TokenImpersonation) return fail(ERROR_NO_IMPERSONATION_TOKEN);
    if (!(token->access & TOKEN_QUERY)) return fail(ERROR_ACCESS_DENIED);
    who = token->data.who;
  } else {
    who = effective_identity();
  }
  const auto *p = static_cast<const uint8_t *>(SidToCheck);
  *IsMember = in_token(who, std::vector<uint8_t>(p, p + sid_length(p))) ? TRUE : FALSE;
  return TRUE;
}

// Follows impersonation, so the answer can differ between threads of one process.
QVAPI BOOL WINAPI IsUserAnAdmin(void) { return effective_identity().admin ? TRUE : FALSE; }
