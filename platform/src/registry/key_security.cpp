// Discretionary access lists of registry keys. A key's own list is a row beside the key (gone with it); the
// list that applies to a key is its own entries followed by the inheritable entries of its ancestors, nearest
// first. Only deleting is checked against the lists: a key none of whose ancestors keeps a list stays open
// to the caller as the registry's scope rules say.
#include <cstring>

#include "qv/text.h"
#include "registry/handles.h"
#include "security/identity.h"
#include "win/acl.h"

namespace qv::registry {
namespace {

// With the key id as primary key there is at most one list per key. No row means the key has no
// list of its own, which differs from a row whose list has no entries.
constexpr std::array<std::string_view, 1> kDaclSchema = {
    "CREATE TABLE reg_dacl("
    "  key INTEGER PRIMARY KEY REFERENCES reg_key(id) ON DELETE CASCADE,"
    "  acl BLOB NOT NULL);",
};

// One access entry in unpacked form. The SID is an owned copy, so a view outlives the buffer it
// was parsed from.
struct AceView {
  BYTE type = 0, flags = 0;
  ACCESS_MASK mask = 0;
  std::vector<uint8_t> sid;
};

// The entries of a list; a malformed tail is dropped.
std::vector<AceView> parse_acl(const uint8_t *bytes, size_t size) {
  std::vector<AceView> out;
  if (!bytes || size < sizeof(ACL)) return out;
  ACL head;
  std::memcpy(&head, bytes, sizeof head);
  // The end is the smaller of the buffer size and the size the list claims, so neither can carry
  // the walk past the other.
  size_t end = std::min<size_t>(size, head.AclSize), at = sizeof(ACL);
  for (WORD i = 0; i < head.AceCount && at + sizeof(ACCESS_ALLOWED_ACE) <= end; ++i) {
    ACE_HEADER h;
    std::memcpy(&h, bytes + at, sizeof h);
    // An entry must hold at least its header, mask and the start of a SID, and must end inside the
    // list. The minimum also guarantees that the position advances on every round.
    if (h.AceSize < sizeof(ACCESS_ALLOWED_ACE) || at + h.AceSize > end) break;
    AceView a;
    a.type = h.AceType;
    a.flags = h.AceFlags;
    std::memcpy(&a.mask, bytes + at + 4, 4);
    const uint8_t *sid = bytes + at + 8;
    size_t room = h.AceSize - 8;
    // Eight bytes are the fixed part of a SID, and they must be present before its length can be
    // worked out. An entry with an unusable SID, or of a type other than allow or deny, is left
    // out, but the walk continues behind it.
    if (room >= 8 && security::valid_sid(sid) && security::sid_length(sid) <= room)
      a.sid.assign(sid, sid + security::sid_length(sid));
    if (!a.sid.empty() && (a.type == ACCESS_ALLOWED_ACE_TYPE || a.type == ACCESS_DENIED_ACE_TYPE)) out.push_back(a);
    at += h.AceSize;
  }
  return out;
}

std::vector<uint8_t> build_acl(const std::vector<AceView> &aces) {
  // Room for the list header is reserved first and filled in last, once the total size is known.
  // For the three default entries, with SIDs of 12, 16 and 16 bytes, the sizes add up to 8 + 20 +
  // 24 + 24 = 76.
  std::vector<uint8_t> out(sizeof(ACL));
  for (const auto &a : aces) {
    ACE_HEADER h{a.type, a.flags, static_cast<WORD>(8 + a.sid.size())};
    size_t at = out.size();
    out.resize(at + h.AceSize);
    std::memcpy(out.data() + at, &h, sizeof h);
    std::memcpy(out.data() + at + 4, &a.mask, 4);
    std::memcpy(out.data() + at + 8, a.sid.data(), a.sid.size());
  }
  // Size and count are narrowed to 16 bits here, so a caller that can exceed 65535 bytes has to
  // check the returned vector's size itself.
  ACL head{ACL_REVISION, 0, static_cast<WORD>(out.size()), static_cast<WORD>(aces.size()), 0};
  std::memcpy(out.data(), &head, sizeof head);
  return out;
}

// The result is dereferenced unchecked, so pass only SID text known to parse, such as the literals
// below.
std::vector<uint8_t> sid_of(std::u16string_view text) { return *security::parse_sid(text); }

// What a key answers when no list applies: the system and administrators in full, users may read.
std::vector<AceView> default_entries() {
  constexpr BYTE kInherit = CONTAINER_INHERIT_ACE;
  return {{ACCESS_ALLOWED_ACE_TYPE, kInherit, KEY_ALL_ACCESS, sid_of(u"S-1-5-18")},
          {ACCESS_ALLOWED_ACE_TYPE, kInherit, KEY_ALL_ACCESS, sid_of(u"S-1-5-32-544")},
          {ACCESS_ALLOWED_ACE_TYPE, kInherit, KEY_READ, sid_of(u"S-1-5-32-545")}};
}

std::optional<std::vector<uint8_t>> own_list(db::Db &db, int64_t key) {
  auto q = db.prepare("SELECT acl FROM reg_dacl WHERE key = ?1");
  q.bind(1, key);
  // No row gives nullopt, which callers must keep apart from a stored list without entries.
  if (!q.step()) return std::nullopt;
  return q.blob(0);
}

// The entries that apply to the key, and whether any list does.
std::vector<AceView> effective_entries(db::Db &db, int64_t key, bool &any_list) {
  std::vector<AceView> out;
  any_list = false;
  if (auto own = own_list(db, key)) {
    // Set even if the list turns out to hold no usable entry: an empty list still applies, and it
    // grants nothing.
    any_list = true;
    for (auto &a : parse_acl(own->data(), own->size()))
      if (!(a.flags & INHERIT_ONLY_ACE)) out.push_back(a);
  }
  bool direct_parent = true;
  // The parent chain is followed up to the root. direct_parent is cleared in the loop header so
  // that it also changes when an ancestor without a list is skipped by continue.
  for (auto p = parent_of(db, key); p; p = parent_of(db, *p), direct_parent = false) {
    auto list = own_list(db, *p);
    if (!list) continue;
    any_list = true;
    for (auto a : parse_acl(list->data(), list->size())) {
      if (!(a.flags & CONTAINER_INHERIT_ACE)) continue;
      // A no-propagate entry reaches only the direct children of its key, so from a grandparent or
      // higher it is ignored.
      if ((a.flags & NO_PROPAGATE_INHERIT_ACE) && !direct_parent) continue;
      // On the inheriting key the entry takes effect, so the inherit-only flag is removed, and
      // INHERITED_ACE marks it for the ordering in may_delete_one and for removal when a list is
      // stored.
      a.flags = static_cast<BYTE>((a.flags & ~(INHERIT_ONLY_ACE | NO_PROPAGATE_INHERIT_ACE)) | INHERITED_ACE);
      out.push_back(a);
    }
  }
  return out;
}

bool caller_has(const security::Identity &who, const std::vector<uint8_t> &sid, bool for_deny) {
  auto text = security::format_sid(reinterpret_cast<const SID *>(sid.data()));
  // Everyone, Authenticated Users and Users match every caller, beside the caller's own SID.
  if (iequals(text, who.sid) || text == u"S-1-1-0" || text == u"S-1-5-11" || text == u"S-1-5-32-545") return true;
  // An administrators group marked deny-only still counts for denials but no longer for grants, as
  // in a filtered token.
  if (text == u"S-1-5-32-544") return who.admin && (for_deny || !who.admin_deny_only);
  if (text == u"S-1-5-32-547") return who.power_user;
  return false;
}

bool may_delete_one(db::Db &db, int64_t key, const security::Identity &who) {
  bool any_list = false;
  auto entries = effective_entries(db, key, any_list);
  // Without a list on the key or above it this check has no objection; a list with no entries does
  // not take this way out.
  if (!any_list) return true;
  // An entry matters here if it names deletion directly or through GENERIC_ALL. KEY_ALL_ACCESS
  // contains the DELETE bit, while KEY_READ does not, so a read grant never permits deletion.
  constexpr ACCESS_MASK kDelete = DELETE | GENERIC_ALL;
  // Denials of the key's own entries come before its grants, then the inherited ones in the same order.
  for (int inherited = 0; inherited < 2; ++inherited)
    for (BYTE type : {BYTE{ACCESS_DENIED_ACE_TYPE}, BYTE{ACCESS_ALLOWED_ACE_TYPE}})
      for (const auto &a : entries) {
        // The first entry that passes this filter and matches the caller decides. A grant on the
        // key itself therefore wins over an inherited denial, while a denial on the key wins over
        // a grant beside it.
        if (a.type != type || ((a.flags & INHERITED_ACE) != 0) != (inherited != 0) || !(a.mask & kDelete)) continue;
        if (!caller_has(who, a.sid, type == ACCESS_DENIED_ACE_TYPE)) continue;
        return type == ACCESS_ALLOWED_ACE_TYPE;
      }
  // Lists apply but none of their entries speaks for this caller, so deletion is refused.
  return false;
}

// The key named by "MACHINE\...", "USERS\..." or "CURRENT_USER\...".
std::optional<int64_t> key_of_object(db::Db &db, std::u16string_view name) {
  auto parts = split_path(name);
  if (parts.empty()) return std::nullopt;
  int64_t root;
  if (iequals(parts[0], u"MACHINE")) root = kMachineRoot;
  else if (iequals(parts[0], u"USERS")) root = kUsersRoot;
  else if (iequals(parts[0], u"CURRENT_USER")) root = user_hive(security::effective_identity().sid);
  else return std::nullopt;
  // The root word is removed because walk expects names relative to the root. "MACHINE\SOFTWARE"
  // walks one step, and "MACHINE" alone yields the root key.
  parts.erase(parts.begin());
  return walk(db, root, parts);
}

DWORD to_error(const std::exception_ptr &e) {
  try {
    // Rethrowing lets both security entry points share one mapping from exception to error code.
    // It must be called from a catch block with the current exception, so that nothing is thrown
    // across the API boundary.
    std::rethrow_exception(e);
  } catch (const db::Error &err) {
    return err.win32_error();
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace

void ensure_dacl_table() { db::ensure_schema("registry_dacl", kDaclSchema); }

// Walks the subtree with an explicit stack and stops at the first key that may not be deleted.
// Nothing is removed here, so a refusal deep in the tree leaves the keys as they were. With
// with_key false the top key is not checked itself, but its descendants are.
bool subtree_deletable(db::Db &db, int64_t key, bool with_key) {
  // The identity is read once, so the whole subtree is judged for the same caller.
  auto who = security::effective_identity();
  std::vector<int64_t> todo{key};
  while (!todo.empty()) {
    int64_t k = todo.back();
    todo.pop_back();
    if ((k != key || with_key) && !may_delete_one(db, k, who)) return false;
    auto q = db.prepare("SELECT id FROM reg_key WHERE parent = ?1");
    q.bind(1, k);
    while (q.step()) todo.push_back(q.integer(0));
  }
  return true;
}

}  // namespace qv::registry

using namespace qv::registry;

QVAPI BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
  // The upper limit comes from AclSize, which is a 16-bit field.
  if (!pAcl || nAclLength < sizeof(ACL) || nAclLength > 0xFFFF || dwAclRevision != ACL_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pAcl = ACL{ACL_REVISION, 0, static_cast<WORD>(nAclLength), 0, 0};
  return TRUE;
}

QVAPI BOOL WINAPI GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID *pAce) {
  if (!pAcl || !pAce || dwAceIndex >= pAcl->AceCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto *bytes = reinterpret_cast<BYTE *>(pAcl);
  size_t at = sizeof(ACL);
  // Entries vary in length, so reaching an index means stepping over all those before it. The size
  // is the 16-bit field at offset 2 of each entry header.
  for (DWORD i = 0; i < dwAceIndex; ++i) {
    WORD size;
    std::memcpy(&size, bytes + at + 2, 2);
    // A size below the header's, zero included, would leave the walk stuck or misaligned, and one
    // past the list would carry it outside.
    if (size < sizeof(ACE_HEADER) || at + size > pAcl->AclSize) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    at += size;
  }
  *pAce = bytes + at;
  return TRUE;
}

QVAPI DWORD WINAPI GetNamedSecurityInfoW(LPCWSTR pObjectName, SE_OBJECT_TYPE ObjectType,
                                         SECURITY_INFORMATION SecurityInfo, PSID *ppsidOwner, PSID *ppsidGroup,
                                         PACL *ppDacl, PACL *ppSacl, PSECURITY_DESCRIPTOR *ppSecurityDescriptor) {
  // The outputs are cleared before any check, so a caller never finds a stale pointer after a
  // failure.
  if (ppsidOwner) *ppsidOwner = nullptr;
  if (ppsidGroup) *ppsidGroup = nullptr;
  if (ppSacl) *ppSacl = nullptr;
  if (ppDacl) *ppDacl = nullptr;
  if (ppSecurityDescriptor) *ppSecurityDescriptor = nullptr;
  // The descriptor pointer is required even if only the list is wanted, because it is the caller's
  // handle on the allocated block.
  if (!pObjectName || ObjectType != SE_REGISTRY_KEY || !ppSecurityDescriptor) return ERROR_INVALID_PARAMETER;
  if (SecurityInfo & ~DWORD{DACL_SECURITY_INFORMATION}) return ERROR_NOT_SUPPORTED;
  try {
    ensure_tables();
    std::vector<uint8_t> acl;
    DWORD rc = qv::db::read([&](qv::db::Db &db) -> DWORD {
      auto key = key_of_object(db, qv::wview(pObjectName));
      if (!key) return ERROR_FILE_NOT_FOUND;
      bool any_list = false;
      auto entries = effective_entries(db, *key, any_list);
      // The choice depends on whether a list exists, not on whether entries came out: a key with
      // an empty list reports an empty one and not the defaults.
      acl = build_acl(any_list ? entries : default_entries());
      return ERROR_SUCCESS;
    });
    if (rc) return rc;
    // A self-relative descriptor: revision, control (DACL present, self-relative), four offsets, the list.
    constexpr size_t kHead = 20;
    // Descriptor and list share one block, and *ppDacl points into it, so the list is valid only
    // as long as the descriptor.
    auto *block = static_cast<uint8_t *>(qv::security::alloc_for_caller(kHead + acl.size()));
    if (!block) return ERROR_NOT_ENOUGH_MEMORY;
    block[0] = 1;
    const WORD control = 0x0004 | 0x8000;
    const DWORD dacl_at = kHead;
    std::memcpy(block + 2, &control, 2);
    // The field at offset 16 holds the position of the list relative to the start of the block,
    // here 20, directly behind the header.
    std::memcpy(block + 16, &dacl_at, 4);
    std::memcpy(block + kHead, acl.data(), acl.size());
    *ppSecurityDescriptor = block;
    if (ppDacl && (SecurityInfo & DACL_SECURITY_INFORMATION)) *ppDacl = reinterpret_cast<PACL>(block + kHead);
    return ERROR_SUCCESS;
  } catch (...) {
    return to_error(std::current_exception());
  }
}

QVAPI DWORD WINAPI SetNamedSecurityInfoW(LPWSTR pObjectName, SE_OBJECT_TYPE ObjectType,
                                         SECURITY_INFORMATION SecurityInfo, PSID, PSID, PACL pDacl, PACL) {
  if (!pObjectName || ObjectType != SE_REGISTRY_KEY) return ERROR_INVALID_PARAMETER;
  if (SecurityInfo & ~DWORD{DACL_SECURITY_INFORMATION}) return ERROR_NOT_SUPPORTED;
  // Without the DACL bit there is nothing to change, so the call succeeds before the admin check.
  if (!(SecurityInfo & DACL_SECURITY_INFORMATION)) return ERROR_SUCCESS;
  if (pDacl && (pDacl->AclRevision != ACL_REVISION || pDacl->AclSize < sizeof(ACL))) return ERROR_INVALID_ACL;
  if (!qv::security::effective_identity().admin) return ERROR_ACCESS_DENIED;
  try {
    ensure_tables();
    // Inherited entries belong to the ancestors; the key keeps its own.
    std::vector<uint8_t> own;
    // A null list and an empty one differ: null removes the key's row and leaves only what its
    // ancestors pass down, while an empty list is stored as a row with no entries.
    if (pDacl) {
      std::vector<AceView> kept;
      // Without this filter, reading a list and writing it back would turn inherited entries into
      // the key's own, and they would stay after the ancestor changed.
      for (auto &a : parse_acl(reinterpret_cast<const uint8_t *>(pDacl), pDacl->AclSize))
        if (!(a.flags & INHERITED_ACE)) kept.push_back(a);
      own = build_acl(kept);
    }
    return qv::db::write([&](qv::db::Db &db) -> DWORD {
      auto key = key_of_object(db, qv::wview(pObjectName));
      if (!key) return ERROR_FILE_NOT_FOUND;
      // The old row goes first because the key column is unique. Both statements share one write
      // transaction, so no reader sees the key between the two lists.
      auto del = db.prepare("DELETE FROM reg_dacl WHERE key = ?1");
      del.bind(1, *key);
      del.run();
      if (pDacl) {
        auto put = db.prepare("INSERT INTO reg_dacl(key, acl) VALUES(?1, ?2)");
        put.bind(1, *key);
        put.bind_blob(2, own);
        put.run();
      }
      return ERROR_SUCCESS;
    });
  } catch (...) {
    return to_error(std::current_exception());
  }
}

QVAPI DWORD WINAPI SetEntriesInAclW(ULONG cCountOfExplicitEntries, PEXPLICIT_ACCESS_W pListOfExplicitEntries,
                                    PACL OldAcl, PACL *NewAcl) {
  if (!NewAcl || (cCountOfExplicitEntries && !pListOfExplicitEntries)) return ERROR_INVALID_PARAMETER;
  *NewAcl = nullptr;
  std::vector<AceView> old;
  // The old list is copied into views, so the caller's buffer is only read and never modified.
  if (OldAcl) old = parse_acl(reinterpret_cast<const uint8_t *>(OldAcl), OldAcl->AclSize);
  std::vector<AceView> denies, allows;
  for (ULONG i = 0; i < cCountOfExplicitEntries; ++i) {
    const EXPLICIT_ACCESS_W &e = pListOfExplicitEntries[i];
    std::vector<uint8_t> sid;
    if (e.Trustee.TrusteeForm == TRUSTEE_IS_SID) {
      // The SID must be validated before its length is used to copy it.
      if (!qv::security::valid_sid(e.Trustee.ptstrName)) return ERROR_INVALID_SID;
      auto *p = reinterpret_cast<const uint8_t *>(e.Trustee.ptstrName);
      sid.assign(p, p + qv::security::sid_length(p));
    } else if (e.Trustee.TrusteeForm == TRUSTEE_IS_NAME && e.Trustee.ptstrName) {
      auto parsed = qv::security::parse_sid(qv::wview(e.Trustee.ptstrName));
      if (!parsed) return ERROR_NONE_MAPPED;
      sid = *parsed;
    } else {
      return ERROR_INVALID_PARAMETER;
    }
    // Only the four inheritance bits pass. INHERITED_ACE, 0x10, is cut off, so a new entry always
    // counts as explicit.
    const BYTE flags = static_cast<BYTE>(e.grfInheritance & 0x0F);
    const bool takes_old = e.grfAccessMode == SET_ACCESS || e.grfAccessMode == REVOKE_ACCESS;
    // Setting or revoking first clears the trustee's explicit entries from the old list, denials
    // included, and grants queued earlier in this call. Inherited entries stay, since they belong
    // to an ancestor.
    if (takes_old) {
      std::erase_if(old, [&](const AceView &a) { return !(a.flags & INHERITED_ACE) && a.sid == sid; });
      std::erase_if(allows, [&](const AceView &a) { return a.sid == sid; });
    }
    switch (e.grfAccessMode) {
      case GRANT_ACCESS:
      case SET_ACCESS:
        // A grant is added as a separate entry and not merged with an existing one for the same
        // SID.
        allows.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, e.grfAccessPermissions, sid});
        break;
      case DENY_ACCESS:
        denies.push_back({ACCESS_DENIED_ACE_TYPE, flags, e.grfAccessPermissions, sid});
        break;
      case REVOKE_ACCESS:
        break;
      default:
        return ERROR_INVALID_PARAMETER;
    }
  }
  // Canonical order: explicit denials, explicit grants, then what the old list inherited.
  std::vector<AceView> merged = denies;
  for (const auto &a : old)
    if (!(a.flags & INHERITED_ACE) && a.type == ACCESS_DENIED_ACE_TYPE) merged.push_back(a);
  for (const auto &a : old)
    if (!(a.flags & INHERITED_ACE) && a.type == ACCESS_ALLOWED_ACE_TYPE) merged.push_back(a);
  merged.insert(merged.end(), allows.begin(), allows.end());
  for (const auto &a : old)
    if (a.flags & INHERITED_ACE) merged.push_back(a);
  auto bytes = build_acl(merged);
  // Checked on the vector's real size, since the header field written by build_acl cannot hold
  // more than 16 bits.
  if (bytes.size() > 0xFFFF) return ERROR_INVALID_PARAMETER;
  // The new list belongs to the caller; *NewAcl stays null on every failure after it was cleared.
  void *out = qv::security::alloc_for_caller(bytes.size());
  if (!out) return ERROR_NOT_ENOUGH_MEMORY;
  std::memcpy(out, bytes.data(), bytes.size());
  *NewAcl = static_cast<PACL>(out);
  return ERROR_SUCCESS;
}
