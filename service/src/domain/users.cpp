/*
 * Reads and writes rows of the users table through `s.db`: it creates users, builds the JSON
 * record clients read, a display name, and lookups by id and by e-mail. E-mail is trimmed and
 * lowercased both when stored and when looked up, so the two always compare the same way. Each
 * reader takes the db lock itself, while `create` expects its caller to hold it. `profile_for` and
 * `update_names` call `record` while already holding the lock, so the lock must allow nested holds
 * by one thread.
 */
#include "domain/users.hpp"

#include "domain/text.hpp"
#include "http/types.hpp"

namespace orbisk::domain::users {

std::string create(SharedState& s, const std::string& email, const std::string& password_hash,
                   const std::string& first, const std::string& last, const std::string& timezone) {
  // A fresh random id. It is returned so the caller can refer to the new row inside the same
  // locked section.
  const auto id = auth::random_uuid();
  // An empty timezone is stored as "UTC". `created_at` is in the milliseconds of `auth::now_ms`,
  // the unit that `record` later hands to `iso_time`.
  s.db.exec(
      "INSERT INTO users (id, email, password_hash, first_name, last_name, timezone, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      id, lower(trim(email)), password_hash, first, last, timezone.empty() ? "UTC" : timezone,
      auth::now_ms());
  return id;
}

json record(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT id, email, first_name, last_name, timezone, created_at, last_seen_at, status_text, "
      "status_emoji, pause_notifications FROM users WHERE id = ?",
      user_id);
  // An unknown id gives JSON null rather than an error. `profile_for` turns that null into a 404.
  if (!row.next()) return nullptr;
  const auto first = row.text(2), last = row.text(3);
  // Trimming removes the joining space when a name part is empty: "Ada" and "" give "Ada", and two
  // empty parts give "".
  auto full = trim(first + " " + last);
  // The names and the creation time are written under both snake_case and camelCase keys.
  // `createdAt` is formatted by `iso_time`, but `lastSeenAt` stays raw milliseconds, or null when
  // never set. The status texts are null when their column is NULL.
  return json{{"id", row.text(0)},
              {"email", row.text(1)},
              {"first_name", first},
              {"last_name", last},
              {"firstName", first},
              {"lastName", last},
              {"fullName", full},
              {"timezone", row.text(4)},
              {"createdAt", auth::iso_time(row.integer(5))},
              {"created_at", auth::iso_time(row.integer(5))},
              {"lastSeenAt", row.is_null(6) ? json(nullptr) : json(row.integer(6))},
              {"workspaceStatus",
               {{"statusText", row.is_null(7) ? json(nullptr) : json(row.text(7))},
                {"statusEmoji", row.is_null(8) ? json(nullptr) : json(row.text(8))},
                {"pauseNotifications", row.boolean(9)}}}};
}

std::string display_name(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT first_name, last_name, email FROM users WHERE id = ?", user_id);
  // An unknown id yields this fixed text, not an error.
  if (!row.next()) return "Unknown User";
  auto name = trim(row.text(0) + " " + row.text(1));
  return name.empty() ? row.text(2) : name;
}

std::optional<std::string> id_by_email(SharedState& s, const std::string& email) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT id FROM users WHERE email = ?", lower(trim(email)));
  if (!row.next()) return std::nullopt;
  return row.text(0);
}

std::string email_of(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT email FROM users WHERE id = ?", user_id);
  // An unknown id gives "", which callers cannot tell apart from a stored empty e-mail.
  return row.next() ? row.text(0) : std::string();
}

void touch_last_seen(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  // The timestamp is in milliseconds, the unit `record` reports in `lastSeenAt`.
  s.db.exec("UPDATE users SET last_seen_at = ? WHERE id = ?", auth::now_ms(), user_id);
}

json profile_for(SharedState& s, const std::string& viewer_id, const std::string& user_id) {
  auto guard = s.db.lock();
  // The viewer sees their own profile without any query. Otherwise a self-join of memberships
  // looks for one workspace holding both users, and `LIMIT 1` applies because only existence
  // matters.
  const bool visible =
      user_id == viewer_id ||
      s.db.query(
              "SELECT 1 FROM memberships a JOIN memberships b ON a.org_id = b.org_id "
              "WHERE a.user_id = ? AND b.user_id = ? LIMIT 1",
              viewer_id, user_id)
          .next();
  auto out = visible ? record(s, user_id) : json(nullptr);
  // A hidden user and a nonexistent id both answer 404, so a viewer cannot learn whether an id
  // exists outside the workspaces they share.
  if (out.is_null()) throw http::ApiError(404, "User not found");
  return out;
}

json update_names(SharedState& s, const std::string& user_id, const std::string& raw_first,
                  const std::string& raw_last) {
  // Input is checked before the lock is taken. `size()` counts bytes, so 60 two-byte characters
  // (120 bytes) exceed the 100 limit.
  const auto first = trim(raw_first), last = trim(raw_last);
  if (first.empty()) throw http::ApiError(400, "First name is required");
  if (last.empty()) throw http::ApiError(400, "Last name is required");
  if (first.size() > 100 || last.size() > 100)
    throw http::ApiError(400, "Names must be 100 characters or fewer");
  auto guard = s.db.lock();
  // Any changed-row count other than 1 means no user has this id. That is answered as an invalid
  // session (401), not 404.
  if (s.db.exec("UPDATE users SET first_name = ?, last_name = ? WHERE id = ?", first, last,
                user_id) != 1) {
    throw http::ApiError(401, "Invalid session");
  }
  // The record is re-read under the same lock, so the answer shows the stored, trimmed names.
  return record(s, user_id);
}

}  // namespace orbisk::domain::users
