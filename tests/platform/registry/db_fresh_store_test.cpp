// Processes that start at once on a fresh root: every one of them opens the store that none of them found.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/db.h"
#include "qv/platform.h"
#include "qvtest.h"

namespace {

constexpr std::array<std::string_view, 1> kSchema = {"CREATE TABLE t_start(pid INTEGER NOT NULL)"};

// One process: waits for the start, then brings the schema up and writes its row, as an area's first call
// does. Exit code 0 when both worked.
int first_calls(const std::string &root, int start) {
  setenv("QV_PLATFORM_ROOT", root.c_str(), 1);
  char go;
  if (read(start, &go, 1) != 0) return 2;
  try {
    qv::db::ensure_schema("fresh", kSchema);
    qv::db::write([](qv::db::Db &db) { db.prepare("INSERT INTO t_start(pid) VALUES(?1)").bind(1, getpid()).run(); });
  } catch (const qv::db::Error &e) {
    std::fprintf(stderr, "pid %d: %s (code %d)\n", getpid(), e.what(), e.code());
    return 1;
  }
  return 0;
}

int64_t rows_in(const std::filesystem::path &root) {
  setenv("QV_PLATFORM_ROOT", root.c_str(), 1);
  qv::platform::reset();
  auto rows = qv::db::read([](qv::db::Db &db) {
    auto q = db.prepare("SELECT count(DISTINCT pid) FROM t_start");
    q.step();
    return q.integer(0);
  });
  qv::platform::reset();
  return rows;
}

TEST(Database, ProcessesStartingAtOnceOnAFreshRootAllOpenTheStore) {
  // On a new file SQLite answers the switch to WAL with SQLITE_BUSY at once, without waiting on the lock, when
  // another process makes the same switch; about one round of twelve in five met it.
  constexpr int kRounds = 20, kProcesses = 12;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const auto root = qvtest::root() / ("round-" + std::to_string(round));
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(start[1]);
        _exit(first_calls(root.string(), start[0]));
      }
      children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // every child reads the end of the pipe at once
    int failed = 0;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "processes whose first call failed (their errors are on stderr)";
    EXPECT_EQ(rows_in(root), kProcesses);
  }
  setenv("QV_PLATFORM_ROOT", qvtest::root().c_str(), 1);
  qv::platform::reset();
}

}  // namespace
