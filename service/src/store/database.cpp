/*
 * Carries out the SQLite wrapper declared in the header. Row reads the columns of a cached
 * statement and resets it when dropped; Database opens the connection in WAL mode, caches prepared
 * statements by SQL text and passes the log's length after each commit to a watcher. Grouped
 * writes queue under group_mutex_: the front caller leads, takes the connection lock and runs up
 * to 64 queued works as savepoints of one IMMEDIATE transaction, then wakes the others with their
 * results.
 */
#include "store/database.hpp"

#include <algorithm>

#include "app/log.hpp"

namespace orbisk::store {

// Resetting and clearing the bindings readies the cached statement for the next query with the
// same SQL text; a moved-from Row holds a null statement and does nothing.
Row::~Row() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

bool Row::next() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as SQLITE_BUSY after the busy timeout or a constraint failure, throws
  // DbError; fail never returns.
  db_->fail("step");
}

std::string Row::text(int col) const {
  const auto* p = sqlite3_column_text(stmt_, col);
  if (!p) return {};
  // The length comes from sqlite3_column_bytes, so text holding NUL bytes is kept whole.
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Row::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::int64_t Row::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

double Row::real(int col) const { return sqlite3_column_double(stmt_, col); }

std::optional<std::int64_t> Row::opt_integer(int col) const {
  if (is_null(col)) return std::nullopt;
  return integer(col);
}

bool Row::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DbError("cannot open database " + file.string() + ": " + msg);
  }
  // A statement that meets another connection's lock retries for up to 5000 ms before failing with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 5000);
  exec_script("PRAGMA journal_mode=WAL;");
  exec_script("PRAGMA synchronous=NORMAL;");
  exec_script("PRAGMA foreign_keys=ON;");
}

Database::~Database() {
  // Statements are finalized before the close, because sqlite3_close refuses a connection that
  // still has unfinalized statements.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (db_) {
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db_);
  }
}

void Database::fail(std::string_view what) const {
  throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

sqlite3_stmt* Database::prepare(std::string_view sql) {
  std::string key(sql);
  // The exact SQL text is the key, so two spellings of one query get two entries; a statement that
  // fails to prepare is never cached.
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK) {
    fail("prepare");
  }
  cache_.emplace(std::move(key), stmt);
  return stmt;
}

void Database::exec_script(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw DbError("exec: " + msg);
  }
}

void Database::checkpoint() {
  auto guard = lock();
  int log_frames = 0, checkpointed = 0;
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &checkpointed);
}

std::filesystem::path Database::file() const {
  const char* name = sqlite3_db_filename(db_, "main");
  return name ? std::filesystem::path(name) : std::filesystem::path();
}

int Database::on_log(void* self, sqlite3*, const char*, int frames) {
  static_cast<Database*>(self)->log_watcher_(frames);
  return SQLITE_OK;
}

void Database::watch_log(std::function<void(int)> watcher) {
  auto guard = lock();
  log_watcher_ = std::move(watcher);
  // A WAL hook and SQLite's automatic checkpoint replace each other, so setting the hook turns the
  // automatic one off, and calling sqlite3_wal_autocheckpoint is how nullptr turns it back on.
  if (log_watcher_) {
    sqlite3_wal_hook(db_, &Database::on_log, this);
  } else {
    sqlite3_wal_autocheckpoint(db_, 1000);  // SQLite's default
  }
}

namespace {
// More waiting works than this commit in the next group, so no answer waits behind too many.
constexpr std::size_t kMaxGroup = 64;
}  // namespace

Database::Announced::Announced(Database& db) : db_(&db) {
  std::lock_guard queue(db.group_mutex_);
  ++db.announced_;
}

void Database::Announced::end() {
  if (!db_) return;
  std::lock_guard queue(db_->group_mutex_);
  db_->forget_announced();
  db_ = nullptr;
}

// Waking the front lets a leader still in its straggler wait see announced_ reach 0 and start at
// once.
void Database::forget_announced() {
  --announced_;
  // The leader may be waiting for this one.
  if (!waiting_.empty()) waiting_.front()->turn.notify_one();
}

void Database::commit_grouped(const GroupedWork& work, Announced announced) {
  Grouped me{&work, nullptr, false, {}};
  std::unique_lock queue(group_mutex_);
  waiting_.push_back(&me);
  // Handed in: no longer on its way.
  if (std::exchange(announced.db_, nullptr)) forget_announced();
  // A caller sleeps until a leader has run its work (done) or it reaches the front and leads; with
  // A, B and C queued, A leads, and B and C return through done when A's group took them.
  me.turn.wait(queue, [&] { return me.done || waiting_.front() == &me; });
  if (!me.done) {
    std::vector<Grouped*> group;
    // Writes still on their way are worth a short wait: without it nearly every group is one
    // write, each paying for its own commit.
    me.turn.wait_for(queue, straggler_wait_,
                     [&] { return announced_ == 0 || waiting_.size() >= kMaxGroup; });
    // This one leads: once it has the database, it commits every work waiting by then (those
    // that came while it waited for the lock included), its own first.
    queue.unlock();
    {
      auto guard = lock();
      queue.lock();
      // At most kMaxGroup are taken: with 70 waiting, the first 64 run and the front of the
      // remaining 6 is woken below to lead the next group.
      const auto count = std::min(waiting_.size(), kMaxGroup);
      group.assign(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
      queue.unlock();
      run_group(group);
    }
    queue.lock();
    // The group is always the front of the queue, since only a leader pops and newcomers are
    // pushed at the back, so one pop per member removes exactly the group.
    for (auto* g : group) {
      waiting_.pop_front();
      g->done = true;
      if (g != &me) g->turn.notify_one();
    }
    if (!waiting_.empty()) waiting_.front()->turn.notify_one();
  }
  queue.unlock();
  if (me.error) std::rethrow_exception(me.error);
}

void Database::run_group(const std::vector<Grouped*>& group) {
  try {
    exec("BEGIN IMMEDIATE");
  } catch (...) {
    for (auto* g : group) g->error = std::current_exception();
    return;
  }
  for (auto* g : group) {
    try {
      // A savepoint per work makes a throwing work undo only its own writes, leaving the rest of
      // the group in the transaction.
      exec("SAVEPOINT grouped_work");
      (*g->work)();
      exec("RELEASE grouped_work");
    } catch (...) {
      g->error = std::current_exception();
      try {
        exec("ROLLBACK TO grouped_work");
        exec("RELEASE grouped_work");
      } catch (const std::exception& e) {
        log::line("store", std::string("undoing a grouped write failed: ") + e.what());
      }
    }
  }
  try {
    // If COMMIT fails the whole transaction is rolled back, so works that ran without error fail
    // too, with the commit's error.
    exec("COMMIT");
  } catch (...) {
    const auto error = std::current_exception();
    try {
      exec("ROLLBACK");
    } catch (const std::exception& e) {
      log::line("store", std::string("rollback failed: ") + e.what());
    }
    for (auto* g : group) {
      if (!g->error) g->error = error;
    }
  }
}

ReadSnapshot::ReadSnapshot(Database& db) : db_(db) {
  if (!db_.autocommit()) return;
  db_.exec("BEGIN");
  began_ = true;
}

ReadSnapshot::~ReadSnapshot() {
  if (!began_) return;
  try {
    db_.exec("COMMIT");
  } catch (const std::exception& e) {
    log::line("store", std::string("ending a read failed: ") + e.what());
  }
}

Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (const std::exception& e) {
      log::line("store", std::string("rollback failed: ") + e.what());
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

}  // namespace orbisk::store
