// Reads from one snapshot: they see one state of the database however others commit meanwhile,
// and inside a transaction already open they neither end nor commit it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "store/database.hpp"

using namespace orbisk;
namespace fs = std::filesystem;

namespace {

struct Folder {
  fs::path dir =
      fs::temp_directory_path() / ("orbisk-snapshot-" + std::to_string(std::random_device{}()));
  Folder() { fs::create_directories(dir); }
  ~Folder() { fs::remove_all(dir); }
  fs::path db() const { return dir / "t.db"; }
};

std::int64_t rows(store::Database& db) {
  auto row = db.query("SELECT COUNT(*) FROM t");
  row.next();
  return row.integer(0);
}

}  // namespace

TEST(ReadSnapshot, ReadsOneStateWhileAnotherConnectionCommits) {
  Folder folder;
  store::Database db(folder.db());
  db.exec_script("CREATE TABLE t (n INTEGER)");
  store::Database other(folder.db());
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
  Folder folder;
  store::Database db(folder.db());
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
