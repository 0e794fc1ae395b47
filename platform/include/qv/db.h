// The layer's SQLite service: one database file, <root>/system.db, shared by every area that keeps state
// (registry, spooler) and by every process that uses the same root.
//
// - One connection per process, opened on first use and closed by qv::platform::reset(). A child made by
//   fork() never uses its parent's connection: it opens its own.
// - SQL text is fixed in the code; names and values only ever reach SQLite as bound parameters.
// - All work runs inside read() or write(). A write is one BEGIN IMMEDIATE transaction, committed when the
//   body returns and rolled back when it throws; when another process holds the lock (SQLITE_BUSY) the whole
//   body runs again, so a body must not change state outside the database. Calls on one thread nest: an
//   inner read() or write() joins the outer transaction (a write() inside a read() is refused).
// - The database runs in WAL mode with a busy timeout, so readers never wait for writers.
// - ensure_schema() brings an area's tables up to date once per process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "win/errors.h"
#include "win/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

// A failed SQLite call; code() is SQLite's extended result code.
class QV_PLATFORM_API Error : public std::runtime_error {
 public:
  Error(int code, const std::string &what);
  int code() const { return code_; }
  // Another connection holds the lock; the transaction is worth running again.
  bool busy() const;
  // The Win32 error that best describes the failure (disk full, out of memory, else a generic I/O error).
  DWORD win32_error() const;

 private:
  int code_;
};

// One prepared statement. Parameters are numbered from 1, result columns from 0. A statement compiled from one
// whole text goes back to the connection when it is destroyed (rewound, its parameters cleared) for the next
// prepare of the same text.
class QV_PLATFORM_API Statement {
 public:
  Statement(Statement &&other) noexcept;
  Statement &operator=(Statement &&other) noexcept;
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  ~Statement();

  Statement &bind(int index, int64_t value);
  Statement &bind(int index, std::string_view utf8);
  Statement &bind(int index, std::u16string_view text);  // stored as UTF-8 text
  Statement &bind_blob(int index, std::span<const uint8_t> bytes);
  Statement &bind_null(int index);

  // Runs to the next row: true when a row is ready, false when the statement is done.
  bool step();
  // Runs to the end, ignoring rows.
  void run();
  // Rewinds the statement so it can run again with new parameters.
  void reset();

  bool is_null(int column) const;
  int64_t integer(int column) const;
  std::string text(int column) const;
  std::u16string text16(int column) const;
  std::vector<uint8_t> blob(int column) const;

 private:
  friend class Db;
  Statement(sqlite3 *db, sqlite3_stmt *stmt, bool kept) : db_(db), stmt_(stmt), kept_(kept) {}
  void check_bind(int rc);
  void release();
  sqlite3 *db_;
  sqlite3_stmt *stmt_;
  bool kept_;
};

// The process's connection, valid inside read() and write().
class QV_PLATFORM_API Db {
 public:
  explicit Db(sqlite3 *db) : db_(db) {}
  // Compiles fixed SQL text; values go in through Statement::bind.
  Statement prepare(std::string_view sql);
  // Runs fixed SQL without parameters (schema statements, BEGIN and COMMIT).
  void exec(std::string_view sql);
  int64_t last_insert_rowid() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const;

 private:
  sqlite3 *db_;
};

enum class Mode { read, write };

// Runs body in a transaction of the given mode (see the top of this file).
QV_PLATFORM_API void run_transaction(Mode mode, const std::function<void(Db &)> &body);

template <class F>
auto in_transaction(Mode mode, F &&body) {
  using R = std::invoke_result_t<F &, Db &>;
  if constexpr (std::is_void_v<R>) {
    run_transaction(mode, [&](Db &db) { body(db); });
  } else {
    std::optional<R> out;
    run_transaction(mode, [&](Db &db) { out.emplace(body(db)); });
    return std::move(*out);
  }
}
template <class F>
auto read(F &&body) {
  return in_transaction(Mode::read, std::forward<F>(body));
}
template <class F>
auto write(F &&body) {
  return in_transaction(Mode::write, std::forward<F>(body));
}

// Brings the area's tables to version steps.size(): steps[i] is the SQL (one or more statements, no
// parameters) that moves version i to i + 1. Versions are kept in the table schema_version. Never edit a
// step that has shipped; append a new one. Call it before read()/write(), not inside them (that throws).
QV_PLATFORM_API void ensure_schema(std::string_view area, std::span<const std::string_view> steps);

// <root>/system.db
QV_PLATFORM_API std::filesystem::path database_path();

}  // namespace qv::db
