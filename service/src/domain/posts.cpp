/*
 * Serves a workspace's posts and their comments from the database as JSON. Each operation first
 * resolves its target through require_post or require_comment, which filter by the session's
 * workspace and answer 404. Edits and deletes then check authorship, and text is then validated
 * with checked. Every create or update reads its row back with post_record or comment_record, so
 * replies have the same shape as list entries.
 */
#include "domain/posts.hpp"

#include <cstdint>

#include "auth/crypto.hpp"
#include "domain/boards.hpp"
#include "domain/text.hpp"
#include "http/types.hpp"

namespace orbisk::domain::posts {

using http::ApiError;

namespace {

// The column order here is the index order post_json reads. The left join and COALESCE give empty
// names when the author row is gone, and the subquery supplies comment_count.
constexpr const char* kPostSelect =
    "SELECT p.id, p.title, p.content, p.author_id, COALESCE(u.first_name, ''), "
    "COALESCE(u.last_name, ''), p.created_at, p.updated_at, "
    "(SELECT COUNT(*) FROM post_comments c WHERE c.post_id = p.id) "
    "FROM posts p LEFT JOIN users u ON u.id = p.author_id ";

// Paired with comment_json the same way kPostSelect is paired with post_json.
constexpr const char* kCommentSelect =
    "SELECT c.id, c.content, c.author_id, COALESCE(u.first_name, ''), "
    "COALESCE(u.last_name, ''), c.created_at, c.updated_at "
    "FROM post_comments c LEFT JOIN users u ON u.id = c.author_id ";

// The authors of a post's comments, the one who commented last first.
json recent_commenters(SharedState& s, const std::string& post_id) {
  // Rows are grouped per author and ranked by each author's latest comment time, and MAX(rowid)
  // breaks ties within a millisecond. Comments by A, B, A, C in that order yield C, A, B.
  auto r = s.db.query(
      "SELECT c.author_id, COALESCE(u.first_name, ''), COALESCE(u.last_name, ''), "
      "MAX(c.created_at) AS latest, MAX(c.rowid) AS latest_row FROM post_comments c "
      "LEFT JOIN users u ON u.id = c.author_id WHERE c.post_id = ? GROUP BY c.author_id "
      "ORDER BY latest DESC, latest_row DESC LIMIT ?",
      post_id, static_cast<std::int64_t>(kRecentCommenters));
  json out = json::array();
  while (r.next()) {
    out.push_back({{"id", r.text(0)}, {"first_name", r.text(1)}, {"last_name", r.text(2)}});
  }
  return out;
}

// Runs one recent_commenters query per post row, so a list of n posts costs n extra queries.
json post_json(SharedState& s, const store::Row& r) {
  const auto id = r.text(0);
  return {{"id", id},
          {"title", r.text(1)},
          {"content", r.text(2)},
          {"author_id", r.text(3)},
          {"author_first_name", r.text(4)},
          {"author_last_name", r.text(5)},
          {"created_at", auth::iso_time(r.integer(6))},
          {"updated_at", auth::iso_time(r.integer(7))},
          {"comment_count", r.integer(8)},
          {"recent_commenters", recent_commenters(s, id)}};
}

json comment_json(const store::Row& r) {
  return {{"id", r.text(0)},
          {"content", r.text(1)},
          {"author_id", r.text(2)},
          {"author_first_name", r.text(3)},
          {"author_last_name", r.text(4)},
          {"created_at", auth::iso_time(r.integer(5))},
          {"updated_at", auth::iso_time(r.integer(6))}};
}

// Trims first, so whitespace-only input is empty and gets a 400. The limit is measured on the
// trimmed text with boards::characters, and the trimmed text is what gets stored.
std::string checked(const std::string& raw, const char* what, std::size_t limit) {
  auto text = trim(raw);
  if (text.empty()) throw ApiError(400, std::string(what) + " is required");
  if (boards::characters(text) > limit) {
    throw ApiError(
        400, std::string(what) + " is too long (at most " + std::to_string(limit) + " characters)");
  }
  return text;
}

// The fields that ownership checks and updates need from a post or a comment.
struct Owned {
  std::string id, author_id;
  std::int64_t updated_at = 0;
};

// A post of the session's workspace; a post of another workspace is as unknown as a missing one.
Owned require_post(SharedState& s, const auth::Session& session, const std::string& id) {
  auto r = s.db.query("SELECT id, author_id, updated_at FROM posts WHERE id = ? AND org_id = ?", id,
                      session.org_id);
  if (!r.next()) throw ApiError(404, "Post not found");
  return {r.text(0), r.text(1), r.integer(2)};
}

// A comment has no workspace column of its own, so the join on its post does the workspace check;
// a comment under another workspace's post answers 404.
Owned require_comment(SharedState& s, const auth::Session& session, const std::string& id) {
  auto r = s.db.query(
      "SELECT c.id, c.author_id, c.updated_at FROM post_comments c JOIN posts p ON p.id = "
      "c.post_id WHERE c.id = ? AND p.org_id = ?",
      id, session.org_id);
  if (!r.next()) throw ApiError(404, "Comment not found");
  return {r.text(0), r.text(1), r.integer(2)};
}

// Callers run this after require_post or require_comment, so someone outside the workspace sees
// 404 before any 403 could reveal the item.
void require_author(const auth::Session& session, const Owned& item, const char* refusal) {
  if (item.author_id != session.user_id) throw ApiError(403, refusal);
}

// Reads without a workspace filter, since callers pass only ids just inserted or already checked.
// A miss therefore means the row vanished, and it is a 500.
json post_record(SharedState& s, const std::string& id) {
  auto r = s.db.query(std::string(kPostSelect) + "WHERE p.id = ?", id);
  if (!r.next()) throw ApiError(500, "The post could not be read back");
  return post_json(s, r);
}

json comment_record(SharedState& s, const std::string& id) {
  auto r = s.db.query(std::string(kCommentSelect) + "WHERE c.id = ?", id);
  if (!r.next()) throw ApiError(500, "The comment could not be read back");
  return comment_json(r);
}

}  // namespace

// rowid breaks ties between posts created in the same millisecond, with the later insert first.
json list_posts(SharedState& s, const auth::Session& session) {
  auto r = s.db.query(
      std::string(kPostSelect) + "WHERE p.org_id = ? ORDER BY p.created_at DESC, p.rowid DESC",
      session.org_id);
  json out = json::array();
  while (r.next()) out.push_back(post_json(s, r));
  return out;
}

// The title is validated before the content, so when both are bad the title error is reported;
// created_at and updated_at share one timestamp.
json create_post(SharedState& s, const auth::Session& session, const std::string& title,
                 const std::string& content) {
  const auto clean_title = checked(title, "A title", kTitleLimit);
  const auto clean_content = checked(content, "Content", kContentLimit);
  const auto id = auth::random_uuid();
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO posts (id, org_id, author_id, title, content, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      id, session.org_id, session.user_id, clean_title, clean_content, now, now);
  return post_record(s, id);
}

json load_post(SharedState& s, const auth::Session& session, const std::string& post_id) {
  return post_record(s, require_post(s, session, post_id).id);
}

// Checks run in this order: 404 for an unknown post, then 403 for a non-author, then 400 for bad
// text.
json update_post(SharedState& s, const auth::Session& session, const std::string& post_id,
                 const std::string& title, const std::string& content) {
  const auto post = require_post(s, session, post_id);
  require_author(session, post, "Only the author can edit this post");
  const auto clean_title = checked(title, "A title", kTitleLimit);
  const auto clean_content = checked(content, "Content", kContentLimit);
  // An unchanged save keeps the post's time, so it does not read as edited.
  s.db.exec(
      "UPDATE posts SET title = ?, content = ?, updated_at = ? WHERE id = ? AND "
      "(title <> ? OR content <> ?)",
      clean_title, clean_content, boards::next_time(post.updated_at), post.id, clean_title,
      clean_content);
  return post_record(s, post.id);
}

void delete_post(SharedState& s, const auth::Session& session, const std::string& post_id) {
  const auto post = require_post(s, session, post_id);
  require_author(session, post, "Only the author can delete this post");
  // The comments go with it (ON DELETE CASCADE).
  s.db.exec("DELETE FROM posts WHERE id = ?", post.id);
}

// The post is checked first, so a post of another workspace answers 404 rather than an empty list.
json list_comments(SharedState& s, const auth::Session& session, const std::string& post_id) {
  const auto post = require_post(s, session, post_id);
  auto r = s.db.query(
      std::string(kCommentSelect) + "WHERE c.post_id = ? ORDER BY c.created_at DESC, c.rowid DESC",
      post.id);
  json out = json::array();
  while (r.next()) out.push_back(comment_json(r));
  return out;
}

// Any member who can see the post may comment; there is no author check, and the session user
// becomes the author.
json add_comment(SharedState& s, const auth::Session& session, const std::string& post_id,
                 const std::string& content) {
  const auto post = require_post(s, session, post_id);
  const auto text = checked(content, "A comment", kCommentLimit);
  const auto id = auth::random_uuid();
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO post_comments (id, post_id, author_id, content, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      id, post.id, session.user_id, text, now, now);
  return comment_record(s, id);
}

// As in update_post, identical text matches no row, so updated_at stays as it was.
json update_comment(SharedState& s, const auth::Session& session, const std::string& comment_id,
                    const std::string& content) {
  const auto comment = require_comment(s, session, comment_id);
  require_author(session, comment, "Only the author can edit this comment");
  const auto text = checked(content, "A comment", kCommentLimit);
  s.db.exec("UPDATE post_comments SET content = ?, updated_at = ? WHERE id = ? AND content <> ?",
            text, boards::next_time(comment.updated_at), comment.id, text);
  return comment_record(s, comment.id);
}

// Only the comment's own author passes require_author here; the post's author does not.
void delete_comment(SharedState& s, const auth::Session& session, const std::string& comment_id) {
  const auto comment = require_comment(s, session, comment_id);
  require_author(session, comment, "Only the author can delete this comment");
  s.db.exec("DELETE FROM post_comments WHERE id = ?", comment.id);
}

}  // namespace orbisk::domain::posts
