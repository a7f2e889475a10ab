/*
 * Implements task boards with their lists and cards, stored in task_boards, task_lists and
 * task_cards and always scoped to the session's workspace. Each call takes the store lock and
 * resolves its target through require_board, require_list or require_card. Writes that touch
 * several rows run in one transaction, and the result is read back and pushed to the workspace's
 * sockets. Lists and cards are ordered by a real position: positions:: picks the new one and may
 * renumber siblings, which renumber() writes and which are pushed separately as kSystemActor. Card
 * changes also record human-readable activity lines.
 */
#include "domain/boards.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "auth/crypto.hpp"
#include "domain/positions.hpp"
#include "domain/text.hpp"
#include "domain/uploads.hpp"
#include "domain/users.hpp"
#include "http/types.hpp"
#include "socket/hub.hpp"

namespace orbisk::domain::boards {

using http::ApiError;

namespace {

// These column lists must keep the order that board_json, list_json and card_json read by index;
// adding or moving a column means changing both.
constexpr const char* kBoardColumns = "id, name, created_by, created_at, updated_at";
constexpr const char* kListColumns = "id, board_id, name, position, created_at, updated_at";
constexpr const char* kCardColumns =
    "id, board_id, list_id, title, description, assignee_id, due_date, position, created_by, "
    "created_at, updated_at";

json board_json(const store::Row& r) {
  return {{"id", r.text(0)},
          {"name", r.text(1)},
          {"createdBy", r.text(2)},
          {"createdAt", r.integer(3)},
          {"updatedAt", r.integer(4)}};
}

json list_json(const store::Row& r) {
  return {{"id", r.text(0)},       {"boardId", r.text(1)},      {"name", r.text(2)},
          {"position", r.real(3)}, {"createdAt", r.integer(4)}, {"updatedAt", r.integer(5)}};
}

// Description, assignee and due date are nullable columns and become JSON null when absent.
json card_json(const store::Row& r) {
  const auto description = r.opt_text(4);
  const auto assignee = r.opt_text(5);
  const auto due = r.opt_integer(6);
  return {{"id", r.text(0)},
          {"boardId", r.text(1)},
          {"listId", r.text(2)},
          {"title", r.text(3)},
          {"description", description ? json(*description) : json(nullptr)},
          {"assigneeId", assignee ? json(*assignee) : json(nullptr)},
          {"dueDate", due ? json(*due) : json(nullptr)},
          {"position", r.real(7)},
          {"createdBy", r.text(8)},
          {"createdAt", r.integer(9)},
          {"updatedAt", r.integer(10)}};
}

// Trims first, then counts UTF-8 characters, not bytes, against limit. A name that is empty after
// trimming is a 400, and the trimmed text is what gets stored.
std::string checked_name(const std::string& raw, const char* what, std::size_t limit) {
  const auto name = trim(raw);
  if (name.empty()) throw ApiError(400, std::string(what) + " is required");
  if (characters(name) > limit) throw ApiError(400, std::string(what) + " is too long");
  return name;
}

struct BoardRow {
  std::string id, org_id, name;
  std::int64_t updated_at = 0;
};

// Filtering on org_id makes a board of another workspace look missing (404) rather than forbidden.
BoardRow require_board(SharedState& s, const auth::Session& session, const std::string& id) {
  auto r = s.db.query(
      "SELECT id, org_id, name, updated_at FROM task_boards WHERE id = ? AND "
      "org_id = ?",
      id, session.org_id);
  if (!r.next()) throw ApiError(404, "Board not found");
  return {r.text(0), r.text(1), r.text(2), r.integer(3)};
}

struct ListRow {
  std::string id, board_id, name;
  std::int64_t updated_at = 0;
};

// The join to the owning board is what ties a list to the session's workspace; a list elsewhere
// gives a 404.
ListRow require_list(SharedState& s, const auth::Session& session, const std::string& id) {
  auto r = s.db.query(
      "SELECT l.id, l.board_id, l.name, l.updated_at FROM task_lists l JOIN task_boards b ON "
      "b.id = l.board_id WHERE l.id = ? AND b.org_id = ?",
      id, session.org_id);
  if (!r.next()) throw ApiError(404, "List not found");
  return {r.text(0), r.text(1), r.text(2), r.integer(3)};
}

// Called only with ids just written or already checked, so a missing row is reported as a server
// error rather than a 404.
json board_record(SharedState& s, const std::string& id) {
  auto r =
      s.db.query(std::string("SELECT ") + kBoardColumns + " FROM task_boards WHERE id = ?", id);
  if (!r.next()) throw ApiError(500, "The board could not be read back");
  return board_json(r);
}

json list_record(SharedState& s, const std::string& id) {
  auto r = s.db.query(std::string("SELECT ") + kListColumns + " FROM task_lists WHERE id = ?", id);
  if (!r.next()) throw ApiError(500, "The list could not be read back");
  return list_json(r);
}

json card_record(SharedState& s, const std::string& id) {
  auto r = s.db.query(std::string("SELECT ") + kCardColumns + " FROM task_cards WHERE id = ?", id);
  if (!r.next()) throw ApiError(500, "The card could not be read back");
  return card_json(r);
}

// Ids and positions of a container's items in order, without `skip`.
struct Ordered {
  std::vector<std::string> ids;
  std::vector<double> positions;
};

// sql must bind the container first and the excluded id second. Ordering by position, then id,
// gives equal positions a stable order.
Ordered ordered(SharedState& s, const char* sql, const std::string& container,
                const std::string& skip) {
  Ordered out;
  auto r = s.db.query(sql, container, skip);
  while (r.next()) {
    out.ids.push_back(r.text(0));
    out.positions.push_back(r.real(1));
  }
  return out;
}

// id <> ? leaves out the item being placed; a fresh uuid from a create matches no row, so every
// item counts.
constexpr const char* kCardsOfList =
    "SELECT id, position FROM task_cards WHERE list_id = ? AND id <> ? ORDER BY position, id";
constexpr const char* kListsOfBoard =
    "SELECT id, position FROM task_lists WHERE board_id = ? AND id <> ? ORDER BY position, id";

// Writes new positions for every item of a renumbered container except the
// placed one; answers the ids that changed.
std::vector<std::string> renumber(SharedState& s, const char* table, const Ordered& others,
                                  const positions::Placement& placed) {
  std::vector<std::string> changed;
  const auto now = auth::now_ms();
  const std::string sql = std::string("UPDATE ") + table +
                          " SET position = ?, updated_at = MAX(updated_at + 1, ?) WHERE id = ?";
  for (std::size_t i = 0; i < others.ids.size(); ++i) {
    // placed.renumbered has one slot per item including the placed one at placed.index, so the
    // others skip that slot. With index 1 and three others, they take slots 0, 2 and 3.
    const auto slot = i < placed.index ? i : i + 1;
    const double position = placed.renumbered[slot];
    // An item whose position did not change is neither written nor reported.
    if (position == others.positions[i]) continue;
    s.db.exec(sql, position, now, others.ids[i]);
    changed.push_back(others.ids[i]);
  }
  return changed;
}

// NaN and infinities are refused before they reach positions:: or the store.
void check_finite(double position) {
  if (!std::isfinite(position)) throw ApiError(400, "position must be a finite number");
}

void check_assignee(SharedState& s, const std::string& org_id, const Patch<std::string>& assignee) {
  // Patch distinguishes three cases: the field not sent, sent as null to clear it, or sent with a
  // user id. Only the last is checked for membership.
  if (!assignee || !*assignee) return;
  if (!s.db.query("SELECT 1 FROM memberships WHERE org_id = ? AND user_id = ?", org_id, **assignee)
           .next())
    throw ApiError(400, "The assignee must be a member of this workspace");
}

// This limit counts bytes with size(), while names count characters.
std::optional<std::string> checked_description(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (text->size() > kDescriptionLimit) throw ApiError(400, "Description is too long");
  return *text;
}

// Keeps the first ten characters of the ISO time, its YYYY-MM-DD date.
std::string day_text(std::int64_t ms) { return auth::iso_time(ms).substr(0, 10); }

}  // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point counts
// once: "é" in two bytes counts as 1.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Answers at least previous + 1, so updated_at still increases when the clock stands still or goes
// back. With previous 1000 and a clock reading 990, it answers 1001.
std::int64_t next_time(std::int64_t previous) { return std::max(auth::now_ms(), previous + 1); }

void push(SharedState& s, const std::string& org_id, const std::string& actor_id, json frame) {
  // Every frame is stamped with the actor, so clients can tell their own changes from kSystemActor
  // renumbering.
  frame["actorId"] = actor_id;
  s.hub.send_to_org(org_id, socket::make_frame(frame));
}

void log_activity(SharedState& s, const std::string& card_id, const std::string& user_id,
                  const std::string& message) {
  // The activity time is its own now_ms, not the card's updated_at.
  s.db.exec(
      "INSERT INTO task_activities (id, card_id, created_by, message, created_at) VALUES (?, ?, "
      "?, ?, ?)",
      auth::random_uuid(), card_id, user_id, message, auth::now_ms());
}

CardRef require_card(SharedState& s, const auth::Session& session, const std::string& card_id) {
  auto r = s.db.query(
      "SELECT c.id, c.board_id, b.org_id, c.title FROM task_cards c JOIN task_boards b ON b.id = "
      "c.board_id WHERE c.id = ? AND b.org_id = ?",
      card_id, session.org_id);
  // Another workspace's card gives a 404 because the join checks the board's org.
  if (!r.next()) throw ApiError(404, "Card not found");
  return {r.text(0), r.text(1), r.text(2), r.text(3)};
}

// ---- boards ----

json list_boards(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  // Ordered by created_at, then id, so boards created in the same millisecond keep a stable order.
  auto r = s.db.query(std::string("SELECT ") + kBoardColumns +
                          " FROM task_boards WHERE org_id = ? ORDER BY created_at, id",
                      session.org_id);
  json out = json::array();
  while (r.next()) out.push_back(board_json(r));
  return out;
}

json create_board(SharedState& s, const auth::Session& session, const std::string& raw_name) {
  // The name is checked before the lock, so invalid input never waits on the store.
  const auto name = checked_name(raw_name, "Board name", kNameLimit);
  auto guard = s.db.lock();
  const auto id = auth::random_uuid();
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO task_boards (id, org_id, name, created_by, created_at, updated_at) VALUES (?, "
      "?, ?, ?, ?, ?)",
      id, session.org_id, name, session.user_id, now, now);
  // Read back, so both the answer and the pushed frame carry exactly the stored row.
  auto board = board_record(s, id);
  push(s, session.org_id, session.user_id, {{"type", "task-board-created"}, {"board", board}});
  return board;
}

json load_board(SharedState& s, const auth::Session& session, const std::string& board_id) {
  auto guard = s.db.lock();
  const auto board = require_board(s, session, board_id);
  json lists = json::array();
  auto lr = s.db.query(std::string("SELECT ") + kListColumns +
                           " FROM task_lists WHERE board_id = ? ORDER BY position, id",
                       board.id);
  while (lr.next()) lists.push_back(list_json(lr));
  json cards = json::array();
  auto cr = s.db.query(std::string("SELECT ") + kCardColumns +
                           " FROM task_cards WHERE board_id = ? ORDER BY list_id, position, id",
                       board.id);
  while (cr.next()) cards.push_back(card_json(cr));
  return {{"board", board_record(s, board.id)}, {"lists", lists}, {"cards", cards}};
}

json rename_board(SharedState& s, const auth::Session& session, const std::string& board_id,
                  const std::string& raw_name) {
  const auto name = checked_name(raw_name, "Board name", kNameLimit);
  auto guard = s.db.lock();
  const auto board = require_board(s, session, board_id);
  s.db.exec("UPDATE task_boards SET name = ?, updated_at = ? WHERE id = ?", name,
            next_time(board.updated_at), board.id);
  auto record = board_record(s, board.id);
  push(s, session.org_id, session.user_id, {{"type", "task-board-updated"}, {"board", record}});
  return record;
}

void delete_board(SharedState& s, const auth::Session& session, const std::string& board_id) {
  auto guard = s.db.lock();
  const auto board = require_board(s, session, board_id);
  // Stored file keys are collected before the delete, while the board's cards can still be found,
  // and the files are removed only after the database row is gone.
  const auto files = uploads::card_file_keys(s, uploads::CardScope::board, board.id);
  s.db.exec("DELETE FROM task_boards WHERE id = ?", board.id);
  uploads::remove_stored(s, files);
  push(s, session.org_id, session.user_id, {{"type", "task-board-deleted"}, {"boardId", board.id}});
}

// ---- lists ----

json create_list(SharedState& s, const auth::Session& session, const std::string& board_id,
                 const std::string& raw_name) {
  const auto name = checked_name(raw_name, "List name", kNameLimit);
  auto guard = s.db.lock();
  const auto board = require_board(s, session, board_id);
  store::Transaction tx(s.db);
  // The id is generated first so ordered() can exclude it; no row has it yet, so every list of the
  // board counts as another.
  const auto id = auth::random_uuid();
  const auto others = ordered(s, kListsOfBoard, board.id, id);
  // Places the new list after the others; renumbered is non-empty when the siblings also need new
  // positions.
  const auto placed = positions::append(others.positions);
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO task_lists (id, board_id, name, position, created_at, updated_at) VALUES (?, "
      "?, ?, ?, ?, ?)",
      id, board.id, name, placed.position, now, now);
  std::vector<std::string> moved;
  if (!placed.renumbered.empty()) moved = renumber(s, "task_lists", others, placed);
  // Commits before the read-back and pushes, so sockets only ever see committed rows.
  tx.commit();
  auto record = list_record(s, id);
  push(s, session.org_id, session.user_id, {{"type", "task-list-created"}, {"list", record}});
  // Each neighbour that got a new position is pushed as its own update by kSystemActor, after the
  // creation frame.
  for (const auto& other : moved)
    push(s, session.org_id, kSystemActor,
         {{"type", "task-list-updated"}, {"list", list_record(s, other)}});
  return record;
}

json update_list(SharedState& s, const auth::Session& session, const std::string& list_id,
                 const ListChange& change) {
  std::optional<std::string> name;
  // Both optional fields are validated before the lock, and each is applied only when sent.
  if (change.name) name = checked_name(*change.name, "List name", kNameLimit);
  if (change.position) check_finite(*change.position);
  auto guard = s.db.lock();
  const auto list = require_list(s, session, list_id);
  store::Transaction tx(s.db);
  // One time stamp serves both the rename and the reposition, so a change to both bumps updated_at
  // once.
  const auto now = next_time(list.updated_at);
  if (name)
    s.db.exec("UPDATE task_lists SET name = ?, updated_at = ? WHERE id = ?", *name, now, list.id);
  std::vector<std::string> moved;
  if (change.position) {
    const auto others = ordered(s, kListsOfBoard, list.board_id, list.id);
    // The list is left out of others, so place() positions it among its siblings only.
    const auto placed = positions::place(others.positions, *change.position);
    s.db.exec("UPDATE task_lists SET position = ?, updated_at = ? WHERE id = ?", placed.position,
              now, list.id);
    if (!placed.renumbered.empty()) moved = renumber(s, "task_lists", others, placed);
  }
  tx.commit();
  auto record = list_record(s, list.id);
  push(s, session.org_id, session.user_id, {{"type", "task-list-updated"}, {"list", record}});
  for (const auto& other : moved)
    push(s, session.org_id, kSystemActor,
         {{"type", "task-list-updated"}, {"list", list_record(s, other)}});
  return record;
}

void delete_list(SharedState& s, const auth::Session& session, const std::string& list_id) {
  auto guard = s.db.lock();
  const auto list = require_list(s, session, list_id);
  // Keys are gathered for every card under this list before the delete, and the files are removed
  // afterwards, as in delete_board.
  const auto files = uploads::card_file_keys(s, uploads::CardScope::list, list.id);
  s.db.exec("DELETE FROM task_lists WHERE id = ?", list.id);
  uploads::remove_stored(s, files);
  push(s, session.org_id, session.user_id,
       {{"type", "task-list-deleted"}, {"listId", list.id}, {"boardId", list.board_id}});
}

// ---- cards ----

namespace {

void push_renumbered(SharedState& s, const std::string& org_id,
                     const std::vector<std::string>& ids) {
  // Every renumbered card goes out as task-card-moved with its full record.
  for (const auto& id : ids)
    push(s, org_id, kSystemActor, {{"type", "task-card-moved"}, {"card", card_record(s, id)}});
}

}  // namespace

json create_card(SharedState& s, const auth::Session& session, const std::string& list_id,
                 const CardFields& fields) {
  // A missing title becomes "" and so fails as required.
  const auto title = checked_name(fields.title.value_or(""), "Card title", kTitleLimit);
  auto guard = s.db.lock();
  const auto list = require_list(s, session, list_id);
  // fields.description is checked only when sent; sent as null, it stays null and skips the length
  // check.
  const auto description =
      fields.description ? checked_description(*fields.description) : std::nullopt;
  // The assignee's membership is checked before the transaction, so a bad assignee writes nothing.
  check_assignee(s, session.org_id, fields.assignee_id);
  store::Transaction tx(s.db);
  const auto id = auth::random_uuid();
  // A new card goes after the existing cards of its list.
  const auto others = ordered(s, kCardsOfList, list.id, id);
  const auto placed = positions::append(others.positions);
  const auto now = auth::now_ms();
  // An assignee or due date that was not sent, or sent as null, is stored as NULL.
  s.db.exec(
      "INSERT INTO task_cards (id, board_id, list_id, title, description, assignee_id, due_date, "
      "position, created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      id, list.board_id, list.id, title, description,
      fields.assignee_id ? *fields.assignee_id : std::nullopt,
      fields.due_date ? *fields.due_date : std::nullopt, placed.position, session.user_id, now,
      now);
  std::vector<std::string> moved;
  if (!placed.renumbered.empty()) moved = renumber(s, "task_cards", others, placed);
  // The activity line names the list as it is called when the card is created.
  log_activity(s, id, session.user_id, "created this card in " + list.name);
  tx.commit();
  auto record = card_record(s, id);
  push(s, session.org_id, session.user_id, {{"type", "task-card-created"}, {"card", record}});
  push_renumbered(s, session.org_id, moved);
  return record;
}

json update_card(SharedState& s, const auth::Session& session, const std::string& card_id,
                 const CardFields& fields) {
  std::optional<std::string> title;
  // Each sent field is written on its own, and an activity line is recorded only when the value
  // differs from the record read into before.
  if (fields.title) title = checked_name(*fields.title, "Card title", kTitleLimit);
  auto guard = s.db.lock();
  const auto card = require_card(s, session, card_id);
  check_assignee(s, session.org_id, fields.assignee_id);
  const auto before = card_record(s, card.id);
  store::Transaction tx(s.db);
  // The new time builds on the card's stored updatedAt, so it stays above it.
  const auto now = next_time(before["updatedAt"].get<std::int64_t>());
  // A title equal to the current one is neither written nor logged.
  if (title && *title != card.title) {
    s.db.exec("UPDATE task_cards SET title = ? WHERE id = ?", *title, card.id);
    log_activity(s, card.id, session.user_id, "renamed this card to \"" + *title + "\"");
  }
  if (fields.description) {
    const auto description = checked_description(*fields.description);
    s.db.exec("UPDATE task_cards SET description = ? WHERE id = ?", description, card.id);
    // Compared as JSON, so a null description sent to a card without one records no activity,
    // though the column is still written.
    if (json(description ? json(*description) : json(nullptr)) != before["description"])
      log_activity(s, card.id, session.user_id, "changed the description");
  }
  if (fields.assignee_id) {
    s.db.exec("UPDATE task_cards SET assignee_id = ? WHERE id = ?", *fields.assignee_id, card.id);
    // A null assignee clears the column and logs "removed the assignee".
    const json now_assignee = *fields.assignee_id ? json(**fields.assignee_id) : json(nullptr);
    if (now_assignee != before["assigneeId"])
      log_activity(s, card.id, session.user_id,
                   *fields.assignee_id
                       ? "assigned this card to " + users::display_name(s, **fields.assignee_id)
                       : std::string("removed the assignee"));
  }
  if (fields.due_date) {
    s.db.exec("UPDATE task_cards SET due_date = ? WHERE id = ?", *fields.due_date, card.id);
    // The due date is compared as JSON too; the log shows only its day, for example "set the due
    // date to 2024-05-01".
    const json now_due = *fields.due_date ? json(**fields.due_date) : json(nullptr);
    if (now_due != before["dueDate"])
      log_activity(s, card.id, session.user_id,
                   *fields.due_date ? "set the due date to " + day_text(**fields.due_date)
                                    : std::string("removed the due date"));
  }
  // updated_at is bumped even when no field changed, so a save with nothing to change still counts
  // as an update and is pushed.
  s.db.exec("UPDATE task_cards SET updated_at = ? WHERE id = ?", now, card.id);
  tx.commit();
  auto record = card_record(s, card.id);
  push(s, session.org_id, session.user_id, {{"type", "task-card-updated"}, {"card", record}});
  return record;
}

json move_card(SharedState& s, const auth::Session& session, const std::string& card_id,
               const std::string& to_list_id, double position) {
  // The position must be finite, and the target list must belong to the card's own board (400
  // otherwise).
  check_finite(position);
  auto guard = s.db.lock();
  const auto card = require_card(s, session, card_id);
  const auto target = require_list(s, session, to_list_id);
  if (target.board_id != card.board_id)
    throw ApiError(400, "A card can only move to a list of its own board");
  const auto before = card_record(s, card.id);
  store::Transaction tx(s.db);
  // The card is left out of the target's items, so a move within its own list reorders it without
  // counting it twice.
  const auto others = ordered(s, kCardsOfList, target.id, card.id);
  const auto placed = positions::place(others.positions, position);
  s.db.exec("UPDATE task_cards SET list_id = ?, position = ?, updated_at = ? WHERE id = ?",
            target.id, placed.position, next_time(before["updatedAt"].get<std::int64_t>()),
            card.id);
  std::vector<std::string> moved;
  if (!placed.renumbered.empty()) moved = renumber(s, "task_cards", others, placed);
  // Activity is recorded only when the list changes; reordering within one list logs nothing.
  if (before["listId"] != target.id) {
    auto from =
        s.db.query("SELECT name FROM task_lists WHERE id = ?", before["listId"].get<std::string>());
    // If the source list row cannot be found, the line says "another list".
    const auto from_name = from.next() ? from.text(0) : std::string("another list");
    log_activity(s, card.id, session.user_id,
                 "moved this card from " + from_name + " to " + target.name);
  }
  tx.commit();
  auto record = card_record(s, card.id);
  push(s, session.org_id, session.user_id, {{"type", "task-card-moved"}, {"card", record}});
  push_renumbered(s, session.org_id, moved);
  return record;
}

void delete_card(SharedState& s, const auth::Session& session, const std::string& card_id) {
  auto guard = s.db.lock();
  const auto card = require_card(s, session, card_id);
  // File keys of this card are taken before its row is deleted; the files are removed after the
  // delete and a task-card-deleted frame carrying its board id follows.
  const auto files = uploads::card_file_keys(s, uploads::CardScope::card, card.id);
  s.db.exec("DELETE FROM task_cards WHERE id = ?", card.id);
  uploads::remove_stored(s, files);
  push(s, session.org_id, session.user_id,
       {{"type", "task-card-deleted"}, {"cardId", card.id}, {"boardId", card.board_id}});
}

}  // namespace orbisk::domain::boards
