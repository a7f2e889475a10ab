#pragma once
// Keeps the database's write-ahead log short without a request ever waiting for it. The request
// connection's own checkpoints are turned off; each of its commits reports the log's length here,
// and once that passes `passive_frames` this thread, on a connection of its own, copies the log
// back into the database (PASSIVE: it never waits for the writer, which goes on meanwhile). When
// writes never pause long enough for the log to start over, it grows; past `restart_frames` the
// copy waits for the writer's current transaction, holds the next ones back while it finishes
// and empties the log (TRUNCATE). A log left behind while no one writes is emptied the same way,
// which then costs nobody anything.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "store/database.hpp"

namespace orbisk::store {

struct CheckpointLimits {
  int passive_frames = 1000;   // about 4 MB of 4 KB pages
  int restart_frames = 16000;  // about 64 MB
  // How long the writer must have been quiet before a leftover log is emptied.
  std::chrono::milliseconds idle{1000};
};

class Checkpointer {
 public:
  explicit Checkpointer(Database& db, CheckpointLimits limits = {});
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Gives the log back to the request connection's own checkpoints and ends the thread.
  void stop();

 private:
  void note_commit(int frames);
  void run();
  // Answers the frames left in the log after the checkpoint (-1 when it failed).
  int checkpoint(int mode);

  Database& db_;
  const CheckpointLimits limits_;
  sqlite3* own_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  int frames_ = 0;          // the log's length after the newest commit
  bool committed_ = false;  // a commit came since the thread last looked
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orbisk::store
