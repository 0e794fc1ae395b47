// Opening, creating, closing and deleting keys. A create is one write transaction however many levels it
// adds, so a path is either there in full or not at all.
#include "registry/handles.h"
#include "qv/text.h"
#include "security/identity.h"

namespace qv::registry {
namespace {

// Serves the calls that open, create, close and delete keys, on top of the row functions of the
// store. The exported functions turn their arguments into views and hand them to open_key,
// create_key, delete_key_at or clear_key_of. Each of these four first resolves the handle into a
// KeyRef, then does its tree work in a single db::read or db::write, which begins by checking that
// the base key still exists. Opening and creating make the new handle last, after the transaction
// and the rights check have both succeeded, so the caller's handle stays null on failure.
constexpr size_t kMaxKeyNameLength = 255;

// The roots and the keys right below them (the machine's hives, the users' hives) are never deleted.
bool is_hive_level(db::Db &db, int64_t id) {
  // The roots need a test of their own: their parent is NULL, so parent_of gives nothing for them.
  if (id == kMachineRoot || id == kUsersRoot) return true;
  auto parent = parent_of(db, id);
  // SOFTWARE has parent 1 and counts as a hive, while a key inside SOFTWARE has SOFTWARE's id as
  // its parent and does not.
  return parent && (*parent == kMachineRoot || *parent == kUsersRoot);
}

LONG open_key(HKEY base, std::u16string_view sub, REGSAM desired, PHKEY out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  return guarded([&]() -> LONG {
    KeyRef b;
    if (LONG rc = resolve_handle(base, b)) return rc;
    auto parts = split_path(sub);
    prepare_hive(b, parts);
    Scope scope = scope_below(b, parts);
    std::optional<int64_t> id;
    LONG rc = db::read([&](db::Db &db) -> LONG {
      // A handle holds only an id, so its key may have been deleted since it was opened. This
      // keeps that case apart from a subkey that was not found.
      if (!key_exists(db, b.id)) return ERROR_KEY_DELETED;
      id = walk(db, b.id, parts);
      return id ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (rc) return rc;
    ACCESS_MASK granted;
    // Rights are settled after the walk, so a path that does not exist reports
    // ERROR_FILE_NOT_FOUND whatever rights were asked for.
    if (LONG g = grant(desired, scope, granted)) return g;
    *out = new_handle({*id, scope, granted});
    return ERROR_SUCCESS;
  });
}

LONG create_key(HKEY base, std::u16string_view sub, std::u16string_view class_name, REGSAM desired, PHKEY out,
                LPDWORD disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  // Only creating refuses a leading backslash here; open_key passes such a path on to split_path.
  if (!sub.empty() && sub[0] == u'\\') return ERROR_BAD_PATHNAME;
  auto parts = split_path(sub);
  // The limit holds for each component, not for the whole path: a name of 255 UTF-16 units passes
  // and one of 256 is refused, before any row is touched.
  for (const auto &p : parts)
    if (p.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
  return guarded([&]() -> LONG {
    KeyRef b;
    if (LONG rc = resolve_handle(base, b)) return rc;
    prepare_hive(b, parts);
    Scope scope = scope_below(b, parts);
    bool created = false;
    int64_t id = 0;
    LONG rc = db::write([&](db::Db &db) -> LONG {
      // Reset inside the body as well, so that the flag describes this run alone if the body is
      // ever run again.
      created = false;
      if (!key_exists(db, b.id)) return ERROR_KEY_DELETED;
      int64_t cur = b.id;
      // For A\B\C where only A exists, the first round steps into A, the second adds B and the
      // third adds C below it.
      for (size_t i = 0; i < parts.size(); ++i) {
        // A level that is already there needs no right to create, so a caller who may not write
        // can still open an existing path with this call.
        if (auto child = find_child(db, cur, parts[i])) {
          cur = *child;
          continue;
        }
        // The machine's hives are fixed; below HKEY_USERS an administrator may add another user's hive.
        bool allowed = may_write(scope) && handle_allows(b, KEY_CREATE_SUB_KEY, scope) && cur != kMachineRoot;
        if (!allowed) return ERROR_ACCESS_DENIED;
        // The class belongs to the last component; levels added on the way get an empty one.
        cur = add_child(db, cur, parts[i], i + 1 == parts.size() ? class_name : u"");
        created = true;
      }
      // With no components the loop does not run, so the result is the base key itself, reported
      // as an existing key.
      id = cur;
      return ERROR_SUCCESS;
    });
    if (rc) return rc;
    ACCESS_MASK granted;
    if (LONG g = grant(desired, scope, granted)) return g;
    *out = new_handle({id, scope, granted});
    // Written only once everything has succeeded. One added level is enough to report
    // REG_CREATED_NEW_KEY.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

// Deletes the key at `sub` below `base`: a leaf only, unless `tree`.
LONG delete_key_at(HKEY base, std::u16string_view sub, bool tree) {
  return guarded([&]() -> LONG {
    KeyRef b;
    if (LONG rc = resolve_handle(base, b)) return rc;
    auto parts = split_path(sub);
    Scope scope = scope_below(b, parts);
    // Without a path the handle's own key is the target, so the handle itself must carry DELETE.
    // With a path the decision is left to the checks inside the transaction.
    if (parts.empty() && !handle_allows(b, DELETE, scope)) return ERROR_ACCESS_DENIED;
    return db::write([&](db::Db &db) -> LONG {
      if (!key_exists(db, b.id)) return ERROR_KEY_DELETED;
      // The walk, the checks and the delete share one write transaction, so the tree that was
      // checked is the tree that is deleted.
      auto id = walk(db, b.id, parts);
      if (!id) return ERROR_FILE_NOT_FOUND;
      if (is_hive_level(db, *id) || !may_write(scope)) return ERROR_ACCESS_DENIED;
      // Only subkeys make a key more than a leaf; its values do not count and go with it.
      if (!tree && has_children(db, *id)) return ERROR_ACCESS_DENIED;
      // The key itself is included because its row goes too; clear_key_of passes false, as its key
      // stays.
      if (!subtree_deletable(db, *id, true)) return ERROR_ACCESS_DENIED;
      delete_key(db, *id);
      return ERROR_SUCCESS;
    });
  });
}

// Empties the key behind the handle: every subkey and value goes, the key stays.
LONG clear_key_of(HKEY h) {
  constexpr ACCESS_MASK kNeed = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  return guarded([&]() -> LONG {
    KeyRef b;
    if (LONG rc = resolve_handle(h, b)) return rc;
    if (!handle_allows(b, kNeed, b.scope) || !may_write(b.scope)) return ERROR_ACCESS_DENIED;
    // Narrower than is_hive_level: a hive right below a root passes this test, since emptying it
    // keeps its row.
    if (b.id == kMachineRoot || b.id == kUsersRoot) return ERROR_ACCESS_DENIED;
    return db::write([&](db::Db &db) -> LONG {
      if (!key_exists(db, b.id)) return ERROR_KEY_DELETED;
      if (!subtree_deletable(db, b.id, false)) return ERROR_ACCESS_DENIED;
      clear_key(db, b.id);
      return ERROR_SUCCESS;
    });
  });
}

}  // namespace
}  // namespace qv::registry

using namespace qv::registry;
using qv::wview;

QVAPI LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  (void)ulOptions;
  return open_key(hKey, wview(lpSubKey), samDesired, phkResult);
}

QVAPI LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  // This call has no parameter for the rights, so it asks for MAXIMUM_ALLOWED.
  return open_key(hKey, wview(lpSubKey), MAXIMUM_ALLOWED, phkResult);
}

QVAPI LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                     LPDWORD lpdwDisposition) {
  (void)Reserved;
  (void)dwOptions;  // volatile keys are kept like the others
  (void)lpSecurityAttributes;
  // A null path is an error, unlike a path with no components, which opens the base key.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return create_key(hKey, wview(lpSubKey), wview(lpClass), samDesired, phkResult, lpdwDisposition);
}

QVAPI LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return create_key(hKey, wview(lpSubKey), u"", MAXIMUM_ALLOWED, phkResult, nullptr);
}

QVAPI LSTATUS WINAPI RegOpenCurrentUser(REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return guarded([&]() -> LONG {
    // No handle is resolved on this way, so the tables are ensured here, before user_hive is asked
    // for an id.
    ensure_tables();
    auto sid = qv::security::effective_identity().sid;
    Scope scope{kUsersRoot, sid};
    ACCESS_MASK granted;
    if (LONG g = grant(samDesired, scope, granted)) return g;
    *phkResult = new_handle({user_hive(sid), scope, granted});
    return ERROR_SUCCESS;
  });
}

QVAPI LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (close_handle(hKey)) return ERROR_SUCCESS;
  // Predefined handles are not in the table and stay valid.
  for (HKEY p : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG})
    if (hKey == p) return ERROR_SUCCESS;
  // Reached by a handle that is neither in the table nor predefined.
  return ERROR_INVALID_HANDLE;
}

QVAPI LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  // Every write is committed when its call returns.
  KeyRef k;
  // The resolved key is not used; the call only reports whether the handle is good.
  return guarded([&] { return resolve_handle(hKey, k); });
}

QVAPI LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return delete_key_at(hKey, wview(lpSubKey), false);
}

QVAPI LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  // Null means the handle's own key is emptied but kept, whereas RegDeleteKeyW refuses null.
  if (!lpSubKey) return clear_key_of(hKey);
  return delete_key_at(hKey, wview(lpSubKey), true);
}
