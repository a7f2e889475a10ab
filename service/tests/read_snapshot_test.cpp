// Reads from one snapshot: they see one state of the database however others commit meanwhile,
// and inside a transaction already open they neither end nor commit it.
#include <gtest/gtest.h>

#include <string>

#include "store/database.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;

namespace {

std::int64_t rows(store::Database& db) {
  auto row = db.query("SELECT COUNT(*) FROM t");
  row.next();
  return row.integer(0);
}

}  // namespace

TEST(ReadSnapshot, ReadsOneStateWhileAnotherConnectionCommits) {
  test::TempFolder folder("orbisk-snapshot");
  store::Database db(folder / "t.db");
  db.exec_script("CREATE TABLE t (n INTEGER)");
  store::Database other(folder / "t.db");
  auto guard = db.lock();
  {
    store::ReadSnapshot snapshot(db);
    EXPECT_EQ(rows(db), 0);
    other.exec("INSERT INTO t (n) VALUES (1)");
    EXPECT_EQ(rows(db), 0);
    EXPECT_FALSE(db.autocommit());
  }
  EXPECT_TRUE(db.autocommit());
  EXPECT_EQ(rows(db), 1);
}

TEST(ReadSnapshot, InsideATransactionLeavesItOpenAndUncommitted) {
  test::TempFolder folder("orbisk-snapshot");
  store::Database db(folder / "t.db");
  db.exec_script("CREATE TABLE t (n INTEGER)");
  auto guard = db.lock();
  {
    store::Transaction tx(db);
    db.exec("INSERT INTO t (n) VALUES (1)");
    {
      store::ReadSnapshot snapshot(db);
      EXPECT_EQ(rows(db), 1);
    }
    EXPECT_FALSE(db.autocommit());
    // Not committed: the transaction rolls back as it ends.
  }
  EXPECT_EQ(rows(db), 0);
}
