#pragma once
// A thin, safe wrapper over one SQLite connection in WAL mode. Every
// statement is parameterised: values are only ever bound, never spliced into
// SQL text. One mutex guards the connection; callers hold `lock()` across a
// unit of work (the router does it for each request).
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orbisk::store {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Database;

// A prepared statement borrowed from the cache; reset when it goes out of scope.
class Row {
 public:
  Row(sqlite3_stmt* stmt, Database* db) : stmt_(stmt), db_(db) {}
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  Row(Row&& other) noexcept : stmt_(other.stmt_), db_(other.db_) { other.stmt_ = nullptr; }
  ~Row();

  // Advances to the next row; false when done.
  bool next();
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::int64_t integer(int col) const;
  std::optional<std::int64_t> opt_integer(int col) const;
  double real(int col) const;
  bool boolean(int col) const { return integer(col) != 0; }
  bool is_null(int col) const;

 private:
  sqlite3_stmt* stmt_;
  Database* db_;
};

class Database {
 public:
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  // Group commit. Runs `work` under the lock, in a savepoint of one transaction that also holds
  // the works other threads hand in meanwhile, so a burst of writes costs one commit instead of
  // one each. A work that throws undoes only its own writes and its caller gets the exception.
  // Returns once this work is committed (or has failed). The caller must not hold the lock.
  using GroupedWork = std::function<void()>;

  // A grouped write on its way: its request is still being read and checked. While any is
  // announced, the next group's leader waits for it (up to `straggler_wait`) before it takes the
  // database, so writes that come in together share one commit instead of paying for one each.
  // Ends when it is handed to commit_grouped or dropped.
  class Announced {
   public:
    Announced() = default;
    explicit Announced(Database& db);
    Announced(Announced&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Announced& operator=(Announced&&) = delete;
    Announced(const Announced&) = delete;
    ~Announced() { end(); }
    void end();

   private:
    friend class Database;
    Database* db_ = nullptr;
  };
  [[nodiscard]] Announced announce_grouped() { return Announced(*this); }
  void set_straggler_wait(std::chrono::microseconds wait) {
    std::lock_guard queue(group_mutex_);
    straggler_wait_ = wait;
  }

  void commit_grouped(const GroupedWork& work, Announced announced);
  void commit_grouped(const GroupedWork& work) { commit_grouped(work, Announced()); }
  // How many works wait for their group (the one running included).
  std::size_t grouped_waiting() {
    std::lock_guard queue(group_mutex_);
    return waiting_.size();
  }

  // Runs a statement that returns no rows; answers the number of changed rows.
  template <class... Args>
  int exec(std::string_view sql, const Args&... args) {
    Row row = query(sql, args...);
    row.next();
    return sqlite3_changes(db_);
  }

  // Prepares (or reuses) the statement and binds the arguments in order.
  template <class... Args>
  Row query(std::string_view sql, const Args&... args) {
    sqlite3_stmt* stmt = prepare(sql);
    int index = 1;
    (bind(stmt, index++, args), ...);
    return Row(stmt, this);
  }

  // Runs plain SQL text with no parameters (migrations, pragmas).
  void exec_script(const std::string& sql);
  std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
  void checkpoint();
  // The database file this connection has open.
  std::filesystem::path file() const;
  // Hands the log's length (in frames) after each commit to `watcher` instead of letting the
  // commit copy the log back itself now and then (SQLite's automatic checkpoint); nullptr gives
  // that back. The watcher runs under the lock.
  void watch_log(std::function<void(int)> watcher);
  [[noreturn]] void fail(std::string_view what) const;
  // False inside an open transaction.
  bool autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

 private:
  sqlite3_stmt* prepare(std::string_view sql);
  static void bind(sqlite3_stmt* s, int i, std::nullptr_t) { sqlite3_bind_null(s, i); }
  static void bind(sqlite3_stmt* s, int i, bool v) { sqlite3_bind_int64(s, i, v ? 1 : 0); }
  static void bind(sqlite3_stmt* s, int i, int v) { sqlite3_bind_int64(s, i, v); }
  static void bind(sqlite3_stmt* s, int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
  static void bind(sqlite3_stmt* s, int i, double v) { sqlite3_bind_double(s, i, v); }
  static void bind(sqlite3_stmt* s, int i, std::string_view v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  static void bind(sqlite3_stmt* s, int i, const std::string& v) {
    bind(s, i, std::string_view(v));
  }
  static void bind(sqlite3_stmt* s, int i, const char* v) { bind(s, i, std::string_view(v)); }
  template <class T>
  static void bind(sqlite3_stmt* s, int i, const std::optional<T>& v) {
    if (v) {
      bind(s, i, *v);
    } else {
      sqlite3_bind_null(s, i);
    }
  }

  struct Grouped {
    const GroupedWork* work;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable turn;
  };
  void run_group(const std::vector<Grouped*>& group);
  // One announced write less; under group_mutex_.
  void forget_announced();

  static int on_log(void* self, sqlite3* db, const char* name, int frames);

  sqlite3* db_ = nullptr;
  std::function<void(int)> log_watcher_;
  std::recursive_mutex mutex_;
  std::mutex group_mutex_;
  std::deque<Grouped*> waiting_;  // the first one leads: it runs a group of the waiting works
  int announced_ = 0;             // writes announced and not yet handed in
  // Long enough for a request already on a handler thread to reach its commit; short enough not
  // to matter should it be held up elsewhere.
  std::chrono::microseconds straggler_wait_{1000};
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  friend class Row;
};

// Several reads in one read transaction, so the connection takes and drops its file locks once
// instead of once per statement. Inside a transaction already open it adds nothing. The caller
// holds the lock for its whole life.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Database& db);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  Database& db_;
  bool began_ = false;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

// Applies the numbered schema migrations that are not applied yet.
void migrate(Database& db);
int schema_version(Database& db);

}  // namespace orbisk::store
