#pragma once
// The numbered schema migrations and the runner that applies the ones a database has not had.
// `migrate(Database&)` (store/database.hpp) applies this service's list.
#include <vector>

#include "store/database.hpp"

namespace orbisk::store {

struct Migration {
  int version;
  const char* name;
  const char* sql;
};

// This service's migrations, in version order.
const std::vector<Migration>& migrations();

// Applies, in version order, every migration of `list` the database has not recorded, each in a
// transaction of its own that also records it. A database an earlier runner left (it kept only
// the highest version in user_version) is first given its record from what its schema holds, so
// a migration that landed below that version later is applied too. Throws, naming the migration,
// when one fails; that one is rolled back.
void migrate(Database& db, const std::vector<Migration>& list);

}  // namespace orbisk::store
