#include "store/checkpointer.hpp"

#include "app/log.hpp"

namespace orbisk::store {

Checkpointer::Checkpointer(Database& db, CheckpointLimits limits) : db_(db), limits_(limits) {
  const auto file = db_.file();
  if (sqlite3_open_v2(file.c_str(), &own_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    const std::string why = own_ ? sqlite3_errmsg(own_) : "out of memory";
    sqlite3_close(own_);
    throw DbError("cannot open the database for its checkpoints: " + why);
  }
  // A connection learns that the database keeps a log when it first reads it; until then a
  // checkpoint does nothing.
  if (sqlite3_exec(own_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(own_);
    sqlite3_close(own_);
    throw DbError("cannot open the database for its checkpoints: " + why);
  }
  // A TRUNCATE checkpoint waits this long at most for the writer's current transaction.
  sqlite3_busy_timeout(own_, 5000);
  thread_ = std::thread([this] { run(); });
  db_.watch_log([this](int frames) { note_commit(frames); });
}

Checkpointer::~Checkpointer() { stop(); }

void Checkpointer::stop() {
  if (!thread_.joinable()) return;
  db_.watch_log(nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  sqlite3_close(own_);
  own_ = nullptr;
}

void Checkpointer::note_commit(int frames) {
  bool due = false;
  {
    std::lock_guard lock(mutex_);
    frames_ = frames;
    committed_ = true;
    due = frames >= limits_.passive_frames;
  }
  if (due) wake_.notify_one();
}

int Checkpointer::checkpoint(int mode) {
  int log = 0, copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(own_, nullptr, mode, &log, &copied);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
    log::line("store", std::string("checkpoint failed: ") + sqlite3_errmsg(own_));
    return -1;
  }
  return log;
}

void Checkpointer::run() {
  std::unique_lock lock(mutex_);
  bool left_over = false;  // frames may be left in the log since the last checkpoint
  while (!stopping_) {
    const bool woke = wake_.wait_for(
        lock, limits_.idle, [this] { return stopping_ || frames_ >= limits_.passive_frames; });
    if (stopping_) break;
    if (woke) {
      frames_ = 0;  // until the next commit says otherwise
      committed_ = false;
      lock.unlock();
      const int log = checkpoint(SQLITE_CHECKPOINT_PASSIVE);
      if (log >= limits_.restart_frames) checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
      lock.lock();
      left_over = true;
    } else if (committed_ || left_over) {
      // Quiet for a whole interval after the last commit: empty the log.
      const bool quiet = !committed_;
      committed_ = false;
      if (quiet) {
        lock.unlock();
        const int log = checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
        lock.lock();
        left_over = log != 0;
      } else {
        left_over = true;
      }
    }
  }
}

}  // namespace orbisk::store
