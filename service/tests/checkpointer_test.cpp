// The log's checkpoints off the request path: under sustained writes the log stays bounded, once
// the writes stop it is emptied, and stopping leaves a database that opens whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "store/checkpointer.hpp"
#include "store/database.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
namespace fs = std::filesystem;

namespace {

struct Folder : test::TempFolder {
  Folder() : TempFolder("orbisk-checkpoint") {}
  fs::path db() const { return dir / "t.db"; }
  std::uintmax_t log_bytes() const {
    std::error_code ec;
    const auto size = fs::file_size(dir / "t.db-wal", ec);
    return ec ? 0 : size;
  }
};

// Commits `count` transactions of one 4 KB row each; answers the log's largest size seen.
std::uintmax_t write(store::Database& db, const Folder& folder, int count) {
  const std::string blob(4096, 'x');
  std::uintmax_t largest = 0;
  for (int i = 0; i < count; ++i) {
    {
      auto guard = db.lock();
      db.exec("INSERT INTO t (body) VALUES (?)", blob);
    }
    largest = std::max(largest, folder.log_bytes());
  }
  return largest;
}

// Commits as above until the log file shrank while the writes went on (at most `cap` commits);
// answers the commits made, or 0 when it never shrank.
int write_until_emptied(store::Database& db, const Folder& folder, int cap) {
  std::uintmax_t before = 0;
  for (int i = 1; i <= cap; ++i) {
    write(db, folder, 1);
    const auto now = folder.log_bytes();
    if (now < before) return i;
    before = now;
  }
  return 0;
}

constexpr store::CheckpointLimits kLimits{
    .passive_frames = 50, .restart_frames = 400, .idle = std::chrono::milliseconds(50)};
constexpr int kCommits = 3000;  // about 2 pages each: some 24 MB through the log

}  // namespace

TEST(Checkpointer, KeepsTheLogBoundedThenEmptiesItAndStopsWhole) {
  Folder folder;
  int commits = 0;
  {
    store::Database db(folder.db());
    db.exec_script("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    store::Checkpointer checkpointer(db, kLimits);
    // Without a checkpoint the log only grows (below); with it, a log that keeps growing under
    // writes that never pause is emptied while they go on.
    commits = write_until_emptied(db, folder, 20 * kCommits);
    EXPECT_GT(commits, 0) << "the log never shrank under sustained writes";
    // Quiet now: the log is emptied without waiting for the service to stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (folder.log_bytes() != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(folder.log_bytes(), 0u);
    write(db, folder, 10);
    checkpointer.stop();
    write(db, folder, 10);  // the request connection checkpoints by itself again
  }
  store::Database again(folder.db());
  auto guard = again.lock();
  auto check = again.query("PRAGMA integrity_check");
  ASSERT_TRUE(check.next());
  EXPECT_EQ(check.text(0), "ok");
  auto rows = again.query("SELECT COUNT(*) FROM t");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.integer(0), commits + 20);
}

// What the bound above holds back: with the automatic checkpoints off and no checkpointer, the
// same writes leave a log that only grows.
TEST(Checkpointer, WithoutItTheLogGrowsWithEveryCommit) {
  Folder folder;
  store::Database db(folder.db());
  db.exec_script("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
  db.watch_log([](int) {});  // the automatic checkpoints off, nothing in their place
  const auto largest = write(db, folder, kCommits);
  EXPECT_GT(largest, 32u << 20);
  db.watch_log(nullptr);
}
