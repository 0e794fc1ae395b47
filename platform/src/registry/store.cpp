// Registry rows. Keys form a tree by parent id; ids are never reused (AUTOINCREMENT), so a handle to a
// deleted key can never reach a newer key. Deleting a key cascades to its subkeys and values.
#include "registry/store.h"

#include <array>
#include <chrono>

#include "qv/text.h"

namespace qv::registry {
namespace {

// Creates the registry's tables and reads and changes their rows with one small SQL statement per
// step. ensure_tables must have run before the other functions are used. Names are kept twice, as
// spelled and in the form made by fold, and lookups and the unique indexes use the folded one.
// Changes to subkeys or values end in touch, which stamps the key whose contents changed. The two
// roots are inserted with the fixed ids 1 and 2, which must stay equal to kMachineRoot and
// kUsersRoot.
constexpr std::array<std::string_view, 1> kSchema = {
    "CREATE TABLE reg_key("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES reg_key(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL, fold TEXT NOT NULL, name_len INTEGER NOT NULL,"
    "  class TEXT NOT NULL DEFAULT '', class_len INTEGER NOT NULL DEFAULT 0,"
    "  written INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX reg_key_child ON reg_key(parent, fold);"
    "CREATE TABLE reg_value("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  key INTEGER NOT NULL REFERENCES reg_key(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL, fold TEXT NOT NULL, name_len INTEGER NOT NULL,"
    "  type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX reg_value_name ON reg_value(key, fold);"
    "INSERT INTO reg_key(id, parent, name, fold, name_len) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', '', 18);"
    "INSERT INTO reg_key(id, parent, name, fold, name_len) VALUES(2, NULL, 'HKEY_USERS', '', 10);"
    "INSERT INTO reg_key(parent, name, fold, name_len) VALUES"
    "  (1, 'HARDWARE', 'HARDWARE', 8), (1, 'SAM', 'SAM', 3), (1, 'SECURITY', 'SECURITY', 8),"
    "  (1, 'SOFTWARE', 'SOFTWARE', 8), (1, 'SYSTEM', 'SYSTEM', 6);",
};
// No commas stand between the pieces above, so they join into one string. Both roots can have an
// empty fold because a unique index in SQLite treats NULL parents as distinct.
static_assert(kSchema.size() == 1);

// Folds one UTF-16 unit at a time. The hives are inserted with capitals in their fold column, so
// fold_case must yield capitals or those rows would no longer be found.
std::string fold(std::u16string_view name) {
  std::u16string f(name);
  for (auto &c : f) c = fold_case(c);
  return to_utf8(f);
}

// FILETIME counts steps of 100 ns from 1601, while the system clock counts from 1970; the constant
// is the distance between the two. One second after the start of 1970 gives 116444736010000000.
int64_t now_filetime() {
  using namespace std::chrono;
  auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return ticks + 116444736000000000LL;
}

// A query of one row of three numbers about `key`.
std::array<DWORD, 3> three_numbers(db::Db &db, std::string_view sql, int64_t key) {
  auto q = db.prepare(sql);
  q.bind(1, key);
  // Starts as zeros, which is also the answer if the query gives no row. The SQL may use no
  // parameter but ?1.
  std::array<DWORD, 3> out{};
  if (q.step())
    for (int i = 0; i < 3; ++i) out[i] = static_cast<DWORD>(q.integer(i));
  return out;
}

// Columns are read by position: each SELECT that ends here must list name, class, written in that
// order.
KeyInfo key_row(db::Statement &q) { return KeyInfo{q.text16(0), q.text16(1), q.integer(2)}; }

// Expects the columns name, type, data in that order, as find_value and value_at select them.
StoredValue value_row(db::Statement &q) {
  StoredValue v;
  v.name = q.text16(0);
  v.type = static_cast<DWORD>(q.integer(1));
  v.data = q.blob(2);
  return v;
}

}  // namespace

void ensure_tables() {
  db::ensure_schema("registry", kSchema);
  ensure_dacl_table();
}

bool key_exists(db::Db &db, int64_t key) {
  auto q = db.prepare("SELECT 1 FROM reg_key WHERE id = ?1");
  q.bind(1, key);
  return q.step();
}

std::optional<int64_t> parent_of(db::Db &db, int64_t key) {
  auto q = db.prepare("SELECT parent FROM reg_key WHERE id = ?1");
  q.bind(1, key);
  // A root and a key that does not exist both give nullopt, so a caller who must tell them apart
  // needs key_exists.
  if (!q.step() || q.is_null(0)) return std::nullopt;
  return q.integer(0);
}

std::optional<int64_t> find_child(db::Db &db, int64_t parent, std::u16string_view name) {
  auto q = db.prepare("SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2");
  // The unique index on parent and fold allows one match at most, so "Software" and "SOFTWARE"
  // lead to the same row.
  q.bind(1, parent).bind(2, std::string_view(fold(name)));
  if (!q.step()) return std::nullopt;
  return q.integer(0);
}

// Does not look for an existing sibling. The unique index rejects a second name with the same
// fold, so callers look with find_child first, as create_key does.
int64_t add_child(db::Db &db, int64_t parent, std::u16string_view name, std::u16string_view class_name) {
  auto q = db.prepare(
      "INSERT INTO reg_key(parent, name, fold, name_len, class, class_len, written) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  q.bind(1, parent).bind(2, name).bind(3, std::string_view(fold(name)));
  q.bind(4, static_cast<int64_t>(name.size())).bind(5, class_name).bind(6, static_cast<int64_t>(class_name.size()));
  q.bind(7, now_filetime()).run();
  // Taken right after the INSERT, before another insert on this connection could replace it.
  int64_t id = db.last_insert_rowid();
  touch(db, parent);
  return id;
}

bool has_children(db::Db &db, int64_t key) {
  auto q = db.prepare("SELECT 1 FROM reg_key WHERE parent = ?1 LIMIT 1");
  q.bind(1, key);
  return q.step();
}

void delete_key(db::Db &db, int64_t key) {
  // The parent must be read first, since the link to it disappears with the row.
  auto parent = parent_of(db, key);
  auto q = db.prepare("DELETE FROM reg_key WHERE id = ?1");
  q.bind(1, key).run();
  // There is no parent to stamp for a root or for an id that matched no row.
  if (parent) touch(db, *parent);
}

void clear_key(db::Db &db, int64_t key) {
  // Names only the direct children; deeper levels and their values follow by the cascade. The
  // key's own values need the second statement because its row stays.
  auto keys = db.prepare("DELETE FROM reg_key WHERE parent = ?1");
  keys.bind(1, key).run();
  auto values = db.prepare("DELETE FROM reg_value WHERE key = ?1");
  values.bind(1, key).run();
  touch(db, key);
}

void touch(db::Db &db, int64_t key) {
  auto q = db.prepare("UPDATE reg_key SET written = ?2 WHERE id = ?1");
  q.bind(1, key).bind(2, now_filetime()).run();
}

KeyInfo key_info(db::Db &db, int64_t key) {
  auto q = db.prepare("SELECT name, class, written FROM reg_key WHERE id = ?1");
  q.bind(1, key);
  // A missing key gives an empty KeyInfo, not an error, so existence has to be checked separately.
  return q.step() ? key_row(q) : KeyInfo{};
}

KeyCounts key_counts(db::Db &db, int64_t key) {
  // Uses the stored name_len because SQLite's length() counts code points in text, while callers
  // need UTF-16 units: a character outside the basic plane is 1 there but 2 here. Without
  // coalesce, max over no rows would be NULL.
  auto k = three_numbers(
      db, "SELECT count(*), coalesce(max(name_len), 0), coalesce(max(class_len), 0) FROM reg_key WHERE parent = ?1",
      key);
  auto v = three_numbers(
      db, "SELECT count(*), coalesce(max(name_len), 0), coalesce(max(length(data)), 0) FROM reg_value WHERE key = ?1",
      key);
  // The order must follow the fields of KeyCounts: three numbers for subkeys, then three for
  // values, the last of them in bytes.
  return {k[0], k[1], k[2], v[0], v[1], v[2]};
}

std::optional<KeyInfo> subkey_at(db::Db &db, int64_t key, DWORD index) {
  // The index is a position, not an identity: once the key at 0 is deleted, the one that was at 1
  // answers to 0.
  auto q = db.prepare("SELECT name, class, written FROM reg_key WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
  q.bind(1, key).bind(2, static_cast<int64_t>(index));
  if (!q.step()) return std::nullopt;
  return key_row(q);
}

std::optional<StoredValue> find_value(db::Db &db, int64_t key, std::u16string_view name) {
  auto q = db.prepare("SELECT name, type, data FROM reg_value WHERE key = ?1 AND fold = ?2");
  q.bind(1, key).bind(2, std::string_view(fold(name)));
  if (!q.step()) return std::nullopt;
  return value_row(q);
}

std::optional<StoredValue> value_at(db::Db &db, int64_t key, DWORD index) {
  // A value that is deleted and written again gets a new id and so moves to the end.
  auto q = db.prepare("SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  q.bind(1, key).bind(2, static_cast<int64_t>(index));
  if (!q.step()) return std::nullopt;
  return value_row(q);
}

void put_value(db::Db &db, int64_t key, std::u16string_view name, DWORD type, std::span<const uint8_t> data) {
  // An existing value keeps its name's spelling and its place in the enumeration order.
  auto q = db.prepare(
      "INSERT INTO reg_value(key, name, fold, name_len, type, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  // On a conflict name_len stays with the old spelling; only type and data are replaced, and the
  // key is stamped even if both are the same as before.
  q.bind(1, key).bind(2, name).bind(3, std::string_view(fold(name))).bind(4, static_cast<int64_t>(name.size()));
  q.bind(5, static_cast<int64_t>(type)).bind_blob(6, data).run();
  touch(db, key);
}

bool remove_value(db::Db &db, int64_t key, std::u16string_view name) {
  auto q = db.prepare("DELETE FROM reg_value WHERE key = ?1 AND fold = ?2");
  q.bind(1, key).bind(2, std::string_view(fold(name))).run();
  // Must be read before touch, whose own UPDATE would set the count. A name that was not found
  // leaves the key's time as it was.
  if (db.changes() == 0) return false;
  touch(db, key);
  return true;
}

}  // namespace qv::registry
