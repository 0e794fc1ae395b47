// Key handles: the predefined roots, the table of opened keys, and who may write where.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "registry/store.h"

namespace qv::registry {

// Where a key lies, for the access check: its root (machine or users) and, below HKEY_USERS, the hive.
struct Scope {
  int64_t root = kMachineRoot;
  std::u16string hive;
};

struct KeyRef {
  int64_t id = 0;
  Scope scope;
  ACCESS_MASK access = 0;
  // Predefined handles carry every right; what the caller may do is decided by where the key lies.
  bool predefined = false;
};

// Rights that change a key.
constexpr ACCESS_MASK kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */ |
                                     0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;

bool may_write(const Scope &scope);

// Whether the handle lets the caller use `need` on the key at `scope` (the handle's key or one below it).
inline bool handle_allows(const KeyRef &key, ACCESS_MASK need, const Scope &scope) {
  if ((key.access & need) != need) return false;
  return !key.predefined || !(need & kWriteRights) || may_write(scope);
}

// The key behind a predefined or opened handle; ERROR_INVALID_HANDLE for anything else.
LONG resolve_handle(HKEY h, KeyRef &out);
HKEY new_handle(const KeyRef &key);
bool close_handle(HKEY h);

// A key path split at backslashes, empty components dropped.
std::vector<std::u16string> split_path(std::u16string_view path);
Scope scope_below(const KeyRef &base, const std::vector<std::u16string> &parts);
// Makes sure the hive of the calling user (or of the process user) exists when `parts` lead into it from
// HKEY_USERS, as a logged-on user's hive always does.
void prepare_hive(const KeyRef &base, const std::vector<std::u16string> &parts);
// The hive root of a user, created when missing.
int64_t user_hive(const std::u16string &sid);

// The access a handle to a key in `scope` gets for `desired`; ERROR_ACCESS_DENIED when it asks to write
// where the caller may not.
LONG grant(REGSAM desired, const Scope &scope, ACCESS_MASK &granted);

// Follows `parts` down from `from`.
std::optional<int64_t> walk(db::Db &db, int64_t from, const std::vector<std::u16string> &parts);

// Runs a registry step and turns database failures into registry error codes.
template <class F>
LONG guarded(F &&step) {
  try {
    return step();
  } catch (const db::Error &e) {
    return static_cast<LONG>(e.win32_error());
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// Runs body(db, key id) in a transaction on the key behind `h` once the handle is found to carry `need`.
template <class F>
LONG with_key(HKEY h, ACCESS_MASK need, db::Mode mode, F &&body) {
  return guarded([&]() -> LONG {
    KeyRef key;
    if (LONG rc = resolve_handle(h, key)) return rc;
    if (!handle_allows(key, need, key.scope)) return ERROR_ACCESS_DENIED;
    return db::in_transaction(mode, [&](db::Db &db) -> LONG {
      if (!key_exists(db, key.id)) return ERROR_KEY_DELETED;
      return body(db, key.id);
    });
  });
}

}  // namespace qv::registry
