/*
 * Tests for the sqlite Database wrapper on a real temporary file: each migration runs once in
 * version order, the journal ends in WAL mode, bound values are stored as data, and a throwing
 * transaction undoes its writes.
 */
#include "korvo/sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using korvo::sqlite::Database;
using korvo::sqlite::Row;

// The file name carries the run's random seed, so runs with different seeds use different files.
struct TempDb : ::testing::Test {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("korvo-sqlite-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       ".db");
  void TearDown() override {
    // WAL mode leaves -wal and -shm files beside the database, so all three are removed after each
    // test.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  }
};

TEST_F(TempDb, MigrationsRunOnceAndInOrder) {
  const std::vector<korvo::sqlite::Migration> first = {{1, "CREATE TABLE t (v TEXT NOT NULL);"}};
  { Database db(file, first); }
  auto both = first;
  both.push_back({2, "ALTER TABLE t ADD COLUMN n INTEGER;"});
  Database db(file, both);  // would fail if migration 1 ran again
  db.execute("INSERT INTO t (v, n) VALUES (?1, ?2)", {std::string("x"), std::int64_t{7}});
  EXPECT_EQ(db.query_one("SELECT n FROM t", {}, [](const Row& r) { return r.integer(0); }), 7);
  EXPECT_EQ(db.query_one("PRAGMA journal_mode", {}, [](const Row& r) { return r.text(0); }), "wal");
}

TEST_F(TempDb, BoundValuesAreNeverSql) {
  Database db(file, {{1, "CREATE TABLE t (v TEXT);"}});
  // The string closes a quoted literal and appends a DROP; reading it back unchanged shows that ?1
  // bound it as a value.
  const std::string hostile = "x'); DROP TABLE t; --";
  db.execute("INSERT INTO t (v) VALUES (?1)", {hostile});
  EXPECT_EQ(db.query_one("SELECT v FROM t", {}, [](const Row& r) { return r.text(0); }), hostile);
}

TEST_F(TempDb, FailedTransactionsRollBack) {
  Database db(file, {{1, "CREATE TABLE t (v TEXT UNIQUE);"}});
  // The second insert breaks the UNIQUE constraint, so transaction throws DbError; a count of 0
  // afterwards shows the first insert was undone as well.
  EXPECT_THROW(db.transaction([&] {
    db.execute("INSERT INTO t (v) VALUES ('a')");
    db.execute("INSERT INTO t (v) VALUES ('a')");
  }),
               korvo::sqlite::DbError);
  EXPECT_EQ(db.query_one("SELECT count(*) FROM t", {}, [](const Row& r) { return r.integer(0); }),
            0);
}

}  // namespace
