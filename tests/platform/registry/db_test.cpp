/*
 * Exercises the database layer directly: where the file lies, how transactions roll back and nest,
 * how schema steps are applied, how SQLite errors are reported and how prepared statements are
 * reused. A test brings up its tables with ensure_schema first and then works through read and
 * write, which hand a connection to a callback. Calling qv::platform::reset between steps closes
 * the connection, so that the next call starts as a new process would.
 */
#include <gtest/gtest.h>

#include <array>

#include "qv/db.h"
#include "qv/platform.h"

namespace {

constexpr std::array<std::string_view, 1> kV1 = {"CREATE TABLE t_note(id INTEGER PRIMARY KEY, body TEXT NOT NULL)"};
// The second list repeats the first step unchanged and appends to it; a database that has already
// run step one then needs only the ALTER.
constexpr std::array<std::string_view, 2> kV2 = {kV1[0], "ALTER TABLE t_note ADD COLUMN tag TEXT NOT NULL DEFAULT ''"};

int64_t notes() {
  return qv::db::read([](qv::db::Db &db) {
    auto q = db.prepare("SELECT count(*) FROM t_note");
    q.step();
    return q.integer(0);
  });
}

TEST(Database, OneFileUnderTheRootInWalMode) {
  qv::db::ensure_schema("test", kV1);
  EXPECT_EQ(qv::db::database_path(), qv::platform::root() / "system.db");
  EXPECT_TRUE(std::filesystem::exists(qv::db::database_path()));
  auto mode = qv::db::read([](qv::db::Db &db) {
    auto q = db.prepare("PRAGMA journal_mode");
    q.step();
    return q.text(0);
  });
  EXPECT_EQ(mode, "wal");
}

TEST(Database, AWriteThatThrowsLeavesNothingBehind) {
  qv::db::ensure_schema("test", kV1);
  // The insert itself succeeds; it is the exception leaving the callback that undoes it, and the
  // same exception still reaches the caller.
  EXPECT_THROW(qv::db::write([](qv::db::Db &db) {
                 db.prepare("INSERT INTO t_note(body) VALUES('half')").run();
                 throw std::runtime_error("stop");
               }),
               std::runtime_error);
  EXPECT_EQ(notes(), 0);
  // A second write shows that the failed one did not leave its transaction open.
  qv::db::write([](qv::db::Db &db) { db.prepare("INSERT INTO t_note(body) VALUES('whole')").run(); });
  EXPECT_EQ(notes(), 1);
}

TEST(Database, BoundTextIsDataNeverSql) {
  qv::db::ensure_schema("test", kV1);
  // Pasted into the statement, the quote would end the literal and the rest would run as SQL;
  // bound, it has to come back character for character.
  const std::u16string hostile = u"x'); DROP TABLE t_note; --";
  qv::db::write([&](qv::db::Db &db) { db.prepare("INSERT INTO t_note(body) VALUES(?1)").bind(1, hostile).run(); });
  auto back = qv::db::read([](qv::db::Db &db) {
    auto q = db.prepare("SELECT body FROM t_note");
    q.step();
    return q.text16(0);
  });
  EXPECT_EQ(back, hostile);
  auto blob = qv::db::read([](qv::db::Db &db) {
    auto q = db.prepare("SELECT ?1");
    // An empty vector may have a null data pointer, and SQLite binds a null pointer as NULL, so
    // the layer has to treat this case apart.
    q.bind_blob(1, std::vector<uint8_t>{});
    q.step();
    return std::make_pair(q.is_null(0), q.blob(0).size());
  });
  EXPECT_FALSE(blob.first) << "an empty blob is not NULL";
}

TEST(Database, NestedCallsJoinTheOuterTransaction) {
  qv::db::ensure_schema("test", kV1);
  EXPECT_THROW(qv::db::write([](qv::db::Db &db) {
                 db.prepare("INSERT INTO t_note(body) VALUES('outer')").run();
                 qv::db::write([](qv::db::Db &inner) { inner.prepare("INSERT INTO t_note(body) VALUES('in')").run(); });
                 throw std::runtime_error("stop");
               }),
               std::runtime_error);
  EXPECT_EQ(notes(), 0) << "the inner write rolled back with the outer one";
  // Joining works only for a write inside a write: a write inside a read, and a schema change
  // inside a write, are both errors.
  EXPECT_THROW(qv::db::read([](qv::db::Db &) { qv::db::write([](qv::db::Db &) {}); }), qv::db::Error);
  EXPECT_THROW(qv::db::write([](qv::db::Db &) { qv::db::ensure_schema("other", kV1); }), qv::db::Error);
}

TEST(Database, SchemaStepsRunOnceAndLaterStepsMigrate) {
  qv::db::ensure_schema("test", kV1);
  qv::db::write([](qv::db::Db &db) { db.prepare("INSERT INTO t_note(body) VALUES('kept')").run(); });
  qv::platform::reset();
  qv::db::ensure_schema("test", kV1);  // again: nothing to do, data stays
  EXPECT_EQ(notes(), 1);
  qv::platform::reset();
  // Only the second step may run here. Running the first again would fail, because t_note already
  // exists.
  qv::db::ensure_schema("test", kV2);
  auto tag = qv::db::read([](qv::db::Db &db) {
    auto q = db.prepare("SELECT tag FROM t_note");
    q.step();
    return q.text(0);
  });
  EXPECT_EQ(tag, "");
  EXPECT_EQ(notes(), 1);
  qv::platform::reset();
  qv::db::ensure_schema("test", kV1) ;  // an older build on a newer database keeps working
  EXPECT_EQ(notes(), 1);
}

TEST(Database, SqlErrorsCarryTheSqliteCode) {
  try {
    // Preparing is enough to fail, as SQLite looks up the table when it compiles the statement; no
    // step is needed.
    qv::db::read([](qv::db::Db &db) { db.prepare("SELECT * FROM no_such_table"); });
    FAIL() << "no error";
  } catch (const qv::db::Error &e) {
    // SQLite's extended codes keep the primary code in the low byte, so the mask holds whichever
    // form the error carries.
    EXPECT_EQ(e.code() & 0xff, 1 /* SQLITE_ERROR */);
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(e.win32_error(), static_cast<DWORD>(ERROR_REGISTRY_IO_FAILED));
  }
}

// Statements of one text are kept between prepares: each prepare must still start rewound, with no parameter
// bound, apart from another live one of the same text, and compiled against the tables as they are now.
TEST(Database, APreparedTextStartsAfreshEveryTime) {
  qv::db::ensure_schema("test", kV1);
  qv::db::write([](qv::db::Db &db) {
    for (const char *body : {"a", "b", "c"}) db.prepare("INSERT INTO t_note(body) VALUES(?1)").bind(1, body).run();
  });
  // An unbound parameter is NULL, which turns the filter off; bound to "a" it leaves out that row.
  // A binding left over from an earlier use would thus show as "bc" where "abc" is expected.
  constexpr std::string_view kBodies = "SELECT body FROM t_note WHERE ?1 IS NULL OR body <> ?1 ORDER BY id";
  auto rows = [&](int n, const char *skip) {
    return qv::db::read([&](qv::db::Db &db) {
      auto q = db.prepare(kBodies);
      if (skip) q.bind(1, skip);
      std::string out;
      for (int i = 0; i < n && q.step(); ++i) out += q.text(0);
      return out;
    });
  };
  // The limit of one row abandons the statement partway, so the next call with the same text has
  // to find it rewound.
  EXPECT_EQ(rows(1, "a"), "b") << "left after one row";
  EXPECT_EQ(rows(3, nullptr), "abc") << "rewound, and the last call's parameter is gone";
  qv::db::read([&](qv::db::Db &db) {
    auto outer = db.prepare(kBodies);
    ASSERT_TRUE(outer.step());
    // The first statement is still in use, so this prepare must give a separate one. If they
    // shared one, the binding and the step here would disturb the outer loop's place.
    auto inner = db.prepare(kBodies);
    inner.bind(1, "a");
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.text(0), "b");
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.text(0), "b") << "the outer statement runs on by itself";
  });
  auto third_column = [] {
    return qv::db::read([](qv::db::Db &db) {
      // Column index 2 exists only after the ALTER below. The text of the statement stays the
      // same, so a kept statement has to notice the changed table.
      auto q = db.prepare("SELECT * FROM t_note ORDER BY id");
      return q.step() ? q.text(2) : std::string("no row");
    });
  };
  EXPECT_EQ(third_column(), "");
  constexpr std::array<std::string_view, 1> kTag = {"ALTER TABLE t_note ADD COLUMN tag TEXT NOT NULL DEFAULT 'x'"};
  // A different schema name has steps of its own, so this runs although the steps of "test" are
  // already done.
  qv::db::ensure_schema("tag", kTag);
  EXPECT_EQ(third_column(), "x") << "compiled again for the new column";
  // A closed connection's statements go with it; the next connection compiles its own.
  qv::platform::reset();
  EXPECT_EQ(rows(3, "b"), "ac");
}

}  // namespace
