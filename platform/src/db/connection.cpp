// The process's connection to <root>/system.db and the transaction loop around it.
//
// One connection serves every thread; a recursive mutex keeps one transaction at a time on it, so threads
// of a process queue here and processes queue on SQLite's file lock (busy timeout plus a retry of the whole
// transaction). After fork() the child sees a connection whose pid is not its own; SQLite forbids using it
// and closing it could drop the parent's locks, so the child lets it go and opens a fresh one.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "kept_statements.h"
#include "qv/db.h"
#include "qv/platform.h"

namespace qv::db {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBusyTimeoutMs = 5000;
constexpr auto kRetryFor = std::chrono::seconds(30);

std::recursive_mutex g_mutex;
sqlite3 *g_db = nullptr;
pid_t g_pid = 0;
std::set<std::string, std::less<>> g_schemas_ready;

thread_local int t_depth = 0;
thread_local Mode t_mode = Mode::read;

void close_connection() {
  std::lock_guard lock(g_mutex);
  const bool ours = g_db && g_pid == getpid();
  drop_kept_statements(ours);
  if (ours) sqlite3_close_v2(g_db);
  g_db = nullptr;
  g_schemas_ready.clear();
}

void check_open(sqlite3 *db, int rc, const char *step) {
  if (rc == SQLITE_OK) return;
  int code = db ? sqlite3_extended_errcode(db) : rc;
  std::string what = std::string("sqlite ") + step + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  sqlite3_close_v2(db);
  throw Error(code, what);
}

sqlite3 *open_connection() {
  std::error_code ec;
  std::filesystem::create_directories(platform::root(), ec);
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(database_path().c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  check_open(db, rc, "open");
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // WAL lets readers run beside a writer; NORMAL sync is durable against process crashes, which is what
  // several processes sharing one file need.
  check_open(db, sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), "journal mode");
  check_open(db, sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr),
             "pragmas");
  return db;
}

sqlite3 *connection() {
  if (g_db && g_pid != getpid()) {
    g_db = nullptr;  // inherited across fork(): not ours to use or close
    drop_kept_statements(false);
    g_schemas_ready.clear();
  }
  if (!g_db) {
    platform::on_reset(close_connection);
    g_db = open_connection();
    g_pid = getpid();
  }
  return g_db;
}

void back_off(int attempt) {
  static thread_local std::minstd_rand rng(static_cast<unsigned>(getpid()) ^
                                           static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  int cap = std::min(50, 2 + attempt * 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(1 + rng() % cap));
}

void roll_back(sqlite3 *db) {
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Marks the thread as inside a transaction for as long as the body runs.
struct Depth {
  explicit Depth(Mode mode) {
    t_depth = 1;
    t_mode = mode;
  }
  ~Depth() { t_depth = 0; }
};

}  // namespace

std::filesystem::path database_path() { return platform::root() / "system.db"; }

void run_transaction(Mode mode, const std::function<void(Db &)> &body) {
  std::lock_guard lock(g_mutex);
  if (t_depth > 0) {
    if (mode == Mode::write && t_mode == Mode::read)
      throw Error(SQLITE_MISUSE, "sqlite: a write cannot join a read transaction");
    Db db(g_db);
    body(db);
    return;
  }
  const auto deadline = Clock::now() + kRetryFor;
  for (int attempt = 0;; ++attempt) {
    sqlite3 *c = nullptr;
    try {
      c = connection();
      Db db(c);
      db.exec(mode == Mode::write ? "BEGIN IMMEDIATE" : "BEGIN");
      Depth depth(mode);
      body(db);
      db.exec("COMMIT");
      return;
    } catch (const Error &e) {
      if (c) roll_back(c);
      if (!e.busy() || Clock::now() >= deadline) throw;
    } catch (...) {
      if (c) roll_back(c);
      throw;
    }
    back_off(attempt);
  }
}

void ensure_schema(std::string_view area, std::span<const std::string_view> steps) {
  std::lock_guard lock(g_mutex);
  // Inside a caller's transaction the steps would commit or roll back with it, after this area was marked
  // ready.
  if (t_depth > 0) throw Error(SQLITE_MISUSE, "sqlite: ensure_schema inside a transaction");
  // Only a connection of this process vouches for the areas marked ready. The first call opens it inside the
  // write's retry loop: on a fresh file, processes starting at once see SQLITE_BUSY from the switch to WAL
  // without SQLite waiting on the lock.
  if (g_db && g_pid == getpid() && g_schemas_ready.count(area)) return;
  write([&](Db &db) {
    db.exec("CREATE TABLE IF NOT EXISTS schema_version(area TEXT PRIMARY KEY, version INTEGER NOT NULL)");
    auto query = db.prepare("SELECT version FROM schema_version WHERE area = ?1");
    query.bind(1, area);
    int64_t version = query.step() ? query.integer(0) : 0;
    // A newer build may have added steps; they only ever add, so this build's tables are all there.
    if (version >= static_cast<int64_t>(steps.size())) return;
    for (auto v = static_cast<size_t>(version); v < steps.size(); ++v) db.exec(steps[v]);
    auto store = db.prepare(
        "INSERT INTO schema_version(area, version) VALUES(?1, ?2) "
        "ON CONFLICT(area) DO UPDATE SET version = excluded.version");
    store.bind(1, area).bind(2, static_cast<int64_t>(steps.size())).run();
  });
  g_schemas_ready.emplace(area);
}

}  // namespace qv::db
