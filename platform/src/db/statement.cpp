// Prepared statements and the error type of the SQLite service.
#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kept_statements.h"
#include "qv/db.h"
#include "qv/text.h"

namespace qv::db {
namespace {

// Compiling a short query costs more than running it, and the same few texts run in every transaction. Each
// text keeps a few idle statements; more at once (nested transactions preparing the same text) are finalised.
constexpr size_t kKeptPerText = 4;

// Found by a string_view without making a string of it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Kept {
  std::mutex mutex;
  sqlite3 *db = nullptr;  // the connection the statements belong to
  std::unordered_map<std::string, std::vector<sqlite3_stmt *>, TextHash, std::equal_to<>> idle;
};

Kept &kept() {
  static Kept k;
  return k;
}

// An idle statement of `sql` on `db`, or null.
sqlite3_stmt *take_kept(sqlite3 *db, std::string_view sql) {
  Kept &k = kept();
  std::lock_guard lock(k.mutex);
  if (k.db != db) {
    // Only a connection inherited across fork() is left behind without drop_kept_statements().
    k.idle.clear();
    k.db = db;
    return nullptr;
  }
  auto it = k.idle.find(sql);
  if (it == k.idle.end() || it->second.empty()) return nullptr;
  sqlite3_stmt *stmt = it->second.back();
  it->second.pop_back();
  return stmt;
}

void give_back(sqlite3 *db, sqlite3_stmt *stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  Kept &k = kept();
  {
    std::lock_guard lock(k.mutex);
    if (k.db == db) {
      const std::string_view sql = sqlite3_sql(stmt);
      auto it = k.idle.find(sql);
      if (it == k.idle.end()) it = k.idle.emplace(std::string(sql), std::vector<sqlite3_stmt *>()).first;
      auto &list = it->second;
      if (list.size() < kKeptPerText) {
        list.push_back(stmt);
        return;
      }
    }
  }
  sqlite3_finalize(stmt);
}

}  // namespace

void drop_kept_statements(bool finalize) {
  Kept &k = kept();
  std::lock_guard lock(k.mutex);
  if (finalize)
    for (auto &[sql, list] : k.idle)
      for (sqlite3_stmt *stmt : list) sqlite3_finalize(stmt);
  k.idle.clear();
  k.db = nullptr;
}

Error::Error(int code, const std::string &what) : std::runtime_error(what), code_(code) {}

bool Error::busy() const {
  int primary = code_ & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

DWORD Error::win32_error() const {
  switch (code_ & 0xff) {
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

Statement::Statement(Statement &&other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), kept_(other.kept_) {}

Statement &Statement::operator=(Statement &&other) noexcept {
  if (this != &other) {
    release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    kept_ = other.kept_;
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (stmt_ && kept_)
    give_back(db_, stmt_);
  else
    sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

void Statement::check_bind(int rc) {
  if (rc != SQLITE_OK) throw Error(rc, std::string("sqlite bind: ") + sqlite3_errstr(rc));
}

Statement &Statement::bind(int index, int64_t value) {
  check_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement &Statement::bind(int index, std::string_view utf8) {
  // A non-null pointer even for "", so an empty text never turns into NULL.
  check_bind(sqlite3_bind_text64(stmt_, index, utf8.empty() ? "" : utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8));
  return *this;
}

Statement &Statement::bind(int index, std::u16string_view text) { return bind(index, std::string_view(to_utf8(text))); }

Statement &Statement::bind_blob(int index, std::span<const uint8_t> bytes) {
  if (bytes.empty())
    check_bind(sqlite3_bind_zeroblob(stmt_, index, 0));
  else
    check_bind(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  return *this;
}

Statement &Statement::bind_null(int index) {
  check_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  int code = sqlite3_extended_errcode(db_);
  std::string what = std::string("sqlite step: ") + sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw Error(code, what);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::u16string Statement::text16(int column) const { return to_utf16(text(column)); }

std::vector<uint8_t> Statement::blob(int column) const {
  const auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

Statement Db::prepare(std::string_view sql) {
  if (sqlite3_stmt *stmt = take_kept(db_, sql)) return Statement(db_, stmt, true);
  sqlite3_stmt *stmt = nullptr;
  const char *tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) throw Error(sqlite3_extended_errcode(db_), std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
  // Only a statement compiled from the whole text is found again under that text.
  return Statement(db_, stmt, stmt && tail == sql.data() + sql.size());
}

void Db::exec(std::string_view sql) {
  std::string text(sql);
  // One statement (BEGIN, COMMIT) runs through a kept statement; errors read as sqlite3_exec's would.
  sqlite3_stmt *stmt = take_kept(db_, text);
  if (!stmt) {
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size() + 1), &stmt, &tail) != SQLITE_OK ||
        !stmt || *tail) {
      // Several statements (or none, or a compile error): sqlite3_exec runs them and words the error.
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
  }
  if (stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      const int code = sqlite3_extended_errcode(db_);
      std::string what = std::string("sqlite exec: ") + sqlite3_errmsg(db_);
      give_back(db_, stmt);
      throw Error(code, what);
    }
    give_back(db_, stmt);
    return;
  }
  char *message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string what = std::string("sqlite exec: ") + (message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    throw Error(sqlite3_extended_errcode(db_), what);
  }
}

int64_t Db::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int Db::changes() const { return sqlite3_changes(db_); }

}  // namespace qv::db
