// The registry's tables and the row-level steps on them. Every function runs inside a transaction of the
// SQLite service that its caller opened; names are UTF-16, matched by their case-folded form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/db.h"
#include "win/registry.h"

namespace qv::registry {

constexpr int64_t kMachineRoot = 1;  // HKEY_LOCAL_MACHINE
constexpr int64_t kUsersRoot = 2;    // HKEY_USERS

struct StoredValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct KeyInfo {
  std::u16string name;
  std::u16string class_name;
  int64_t written = 0;  // FILETIME ticks
};

struct KeyCounts {
  DWORD subkeys = 0, max_subkey_len = 0, max_class_len = 0;
  DWORD values = 0, max_value_name_len = 0, max_value_len = 0;
};

void ensure_tables();

bool key_exists(db::Db &db, int64_t key);
std::optional<int64_t> parent_of(db::Db &db, int64_t key);
std::optional<int64_t> find_child(db::Db &db, int64_t parent, std::u16string_view name);
int64_t add_child(db::Db &db, int64_t parent, std::u16string_view name, std::u16string_view class_name);
bool has_children(db::Db &db, int64_t key);
// Deletes the key, its values and everything below it.
void delete_key(db::Db &db, int64_t key);
// Deletes everything below the key and its values, keeping the key.
void clear_key(db::Db &db, int64_t key);
void touch(db::Db &db, int64_t key);
KeyInfo key_info(db::Db &db, int64_t key);
KeyCounts key_counts(db::Db &db, int64_t key);
// The index-th subkey in name order.
std::optional<KeyInfo> subkey_at(db::Db &db, int64_t key, DWORD index);

std::optional<StoredValue> find_value(db::Db &db, int64_t key, std::u16string_view name);
// The index-th value in the order the values were first written.
std::optional<StoredValue> value_at(db::Db &db, int64_t key, DWORD index);
void put_value(db::Db &db, int64_t key, std::u16string_view name, DWORD type, std::span<const uint8_t> data);
bool remove_value(db::Db &db, int64_t key, std::u16string_view name);

// The keys' access lists (key_security.cpp): whether the caller may delete everything below the key, and the
// key itself when `with_key`.
void ensure_dacl_table();
bool subtree_deletable(db::Db &db, int64_t key, bool with_key);

}  // namespace qv::registry
