// The schema migration runner: a fresh database, databases an older runner left with migrations
// missing below their version (migrations that landed out of order), a complete one, and a
// migration that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/service.hpp"
#include "store/database.hpp"
#include "store/migrations.hpp"

namespace {

namespace fs = std::filesystem;
using orbisk::store::Database;
using orbisk::store::Migration;

// A directory under the system temp path whose name joins two random_device draws, so parallel
// test processes get separate folders. It is created on construction and removed with everything
// in it on destruction.
struct TempFolder {
  fs::path path =
      fs::temp_directory_path() / ("orbisk-migrations-" + std::to_string(std::random_device{}()) +
                                   std::to_string(std::random_device{}()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
};

// Every table and index with its SQL, but the runner's own record.
std::map<std::string, std::string> schema(Database& db) {
  // Keys are "type name", such as "table users", which is the form later looked up with
  // count("table half_done"). COALESCE gives entries with a NULL sql column an empty string.
  std::map<std::string, std::string> out;
  auto guard = db.lock();
  auto row = db.query(
      "SELECT type || ' ' || name, COALESCE(sql, '') FROM sqlite_master WHERE name != "
      "'schema_migrations' AND name NOT LIKE 'sqlite_%'");
  while (row.next()) out[row.text(0)] = row.text(1);
  return out;
}

// The `where` text is spliced into the SQL as it is. Callers pass "1" to get every recorded
// version, or "applied_at IS NOT NULL" to get those this runner stamped. Results come back in
// ascending order.
std::vector<int> versions(Database& db, const char* where) {
  std::vector<int> out;
  auto guard = db.lock();
  auto row = db.query(std::string("SELECT version FROM schema_migrations WHERE ") + where +
                      " ORDER BY version");
  while (row.next()) out.push_back(static_cast<int>(row.integer(0)));
  return out;
}

// Versions of the built-in migration list greater than `above`, in list order. The default of 0
// returns them all.
std::vector<int> all_versions(int above = 0) {
  std::vector<int> out;
  for (const auto& m : orbisk::store::migrations())
    if (m.version > above) out.push_back(m.version);
  return out;
}

// What the runner that went by user_version alone left: the migrations up to `version` but the
// skipped ones, and user_version set to `version`.
void older_runner(Database& db, int version, const std::set<int>& skipped) {
  auto guard = db.lock();
  for (const auto& m : orbisk::store::migrations())
    if (m.version <= version && skipped.count(m.version) == 0) db.exec_script(m.sql);
  db.exec_script("PRAGMA user_version = " + std::to_string(version));
}

struct Case {
  const char* name;
  int version;                  // 0: a new database
  std::set<int> skipped;        // migrations missing below that version
  // These come first in the expected applied list because they lie below `version`, and versions()
  // sorts ascending.
  std::vector<int> applied_to;  // missing ones the runner must apply (besides those above it)
};

class Runner : public ::testing::TestWithParam<Case> {};

TEST_P(Runner, BringsEveryDatabaseToTheSchemaOfAFreshOne) {
  const auto& c = GetParam();
  TempFolder fresh_dir, dir;
  // The fresh database, migrated from empty, is the reference schema that every case must end up
  // matching.
  Database fresh(fresh_dir.path / "orbisk.db");
  orbisk::store::migrate(fresh);

  Database db(dir.path / "orbisk.db");
  if (c.version > 0) {
    older_runner(db, c.version, c.skipped);
    auto guard = db.lock();
    // A user row written before migrating; it has to survive the run.
    db.exec(
        "INSERT INTO users (id, email, password_hash, created_at) VALUES ('u1', 'a@example.test', "
        "'x', 1)");
  }
  orbisk::store::migrate(db);

  auto expected_applied = c.applied_to;
  // For without_13_at_18 this yields {13} followed by every version above 18. For "fresh", version
  // 0 makes it every version.
  for (int v : all_versions(c.version)) expected_applied.push_back(v);
  EXPECT_EQ(versions(db, "applied_at IS NOT NULL"), expected_applied);
  // Every version must be recorded, including those the older runner applied, even where
  // applied_at stays NULL.
  EXPECT_EQ(versions(db, "1"), all_versions());
  EXPECT_EQ(orbisk::store::schema_version(db), all_versions().back());
  EXPECT_EQ(schema(db), schema(fresh));
  if (c.version > 0) {
    auto guard = db.lock();
    EXPECT_TRUE(db.query("SELECT 1 FROM users WHERE id = 'u1'").next()) << "data was kept";
  }

  // A second run finds nothing to do.
  const auto before = schema(db);
  // A rerun must stamp nothing new and leave the schema unchanged.
  orbisk::store::migrate(db);
  EXPECT_EQ(versions(db, "applied_at IS NOT NULL"), expected_applied);
  EXPECT_EQ(schema(db), before);
}

INSTANTIATE_TEST_SUITE_P(Table, Runner,
                         ::testing::Values(Case{"fresh", 0, {}, {}},
                                           Case{"complete_at_18", 18, {}, {}},
                                           Case{"without_13_at_18", 18, {13}, {13}},
                                           Case{"without_13_and_14_at_18", 18, {13, 14}, {13, 14}},
                                           Case{"without_9_at_11", 11, {9}, {9}},
                                           Case{"without_16_at_17", 17, {16}, {16}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Runner, AFailingMigrationIsRolledBackAndNamed) {
  TempFolder dir;
  Database db(dir.path / "orbisk.db");
  auto list = orbisk::store::migrations();
  // One past the last real version, so the broken step runs after all real ones.
  const int broken = list.back().version + 1;
  // The CREATE succeeds and the INSERT fails. A half_done table left behind would show the step
  // was not rolled back as a whole.
  list.push_back({broken, "a broken step",
                  "CREATE TABLE half_done (x INTEGER); INSERT INTO nowhere VALUES (1);"});
  try {
    orbisk::store::migrate(db, list);
    FAIL() << "the broken migration was reported as applied";
  } catch (const std::exception& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Could not apply database migration " + std::to_string(broken) +
                        " (a broken step): "),
              std::string::npos)
        << what;
    EXPECT_NE(what.find("no such table: nowhere"), std::string::npos) << what;
  }
  // No half_done table remains, so the failed step was rolled back.
  EXPECT_EQ(schema(db).count("table half_done"), 0U);
  EXPECT_EQ(versions(db, "1"), all_versions()) << "the migrations before it stay applied";
  EXPECT_EQ(orbisk::store::schema_version(db), all_versions().back());
}

TEST(Runner, TheServiceRefusesToStartOnADatabaseItCannotMigrate) {
  TempFolder dir;
  {
    // Scoped so this handle closes before the service opens the same file.
    Database db(dir.path / "orbisk.db");
    older_runner(db, 18, {13});
    auto guard = db.lock();
    // This table already exists when migration 13 runs, so migration 13 fails.
    db.exec_script("CREATE TABLE attachments_rebuilt (id TEXT)");  // in the way of migration 13
  }
  orbisk::Config config;
  // Port 0 for both listeners, and quick password hashing so the test stays fast.
  config.port = 0;
  config.ui_port = 0;
  config.data_dir = dir.path;
  config.quiet = true;
  config.fast_password_hash = true;
  try {
    // Building the service migrates its data_dir database; the failure must propagate out of the
    // constructor.
    orbisk::Service service(config);
    FAIL() << "the service started on a database it could not migrate";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Could not apply database migration 13 ("),
              std::string::npos)
        << e.what();
  }
  Database db(dir.path / "orbisk.db");
  // The blocking table is still there and migration 13 is not recorded, so nothing was half
  // applied.
  EXPECT_EQ(schema(db).count("table attachments_rebuilt"), 1U);
  EXPECT_EQ(versions(db, "version = 13"), std::vector<int>{});
}

}  // namespace
