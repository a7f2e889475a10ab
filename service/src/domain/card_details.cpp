/*
 * Reads and edits the details of a task card while holding the database lock. Each change first
 * checks its text, then takes the lock. It then resolves the card, or the checklist or item and
 * through it the card, with boards::require_card. It runs its statements, writes an activity line
 * for some changes, and answers through changed. changed pushes the update event to the card's
 * workspace and rebuilds the whole record with details. Checklists and items are placed 1024 past
 * the current highest position. detach removes stored files only after the lock's scope has
 * closed.
 */
#include "domain/card_details.hpp"

#include <array>

#include "auth/crypto.hpp"
#include "domain/boards.hpp"
#include "domain/text.hpp"
#include "domain/uploads.hpp"
#include "http/types.hpp"

namespace orbisk::domain::card_details {

using http::ApiError;

namespace {

// valid_colour compares these by exact string, so upper-case hex such as "#3D7A57" is refused.
constexpr std::array<const char*, 6> kColours = {"#3d7a57", "#0c66e4", "#f5cd47",
                                                 "#f87168", "#9f8fef", "#579dff"};
// These three limits count characters of the trimmed text through boards::characters.
constexpr std::size_t kLabelLimit = 60;
constexpr std::size_t kChecklistLimit = 200;
constexpr std::size_t kItemLimit = 500;
// Unlike the limits above, add_comment checks this one against body.size(), in bytes of the
// untrimmed body.
constexpr std::size_t kCommentLimit = 20000;

std::string checked_text(const std::string& raw, const char* what, std::size_t limit) {
  auto text = trim(raw);
  if (text.empty()) throw ApiError(400, std::string(what) + " is required");
  if (boards::characters(text) > limit) throw ApiError(400, std::string(what) + " is too long");
  return text;
}

// Reads by column position, so the order in kLabelColumns and the indexes here must change
// together.
json label_json(const store::Row& r) {
  return {{"id", r.text(0)},          {"boardId", r.text(1)},   {"name", r.text(2)},
          {"color", r.text(3)},       {"createdBy", r.text(4)}, {"createdAt", r.integer(5)},
          {"updatedAt", r.integer(6)}};
}

constexpr const char* kLabelColumns =
    "l.id, l.board_id, l.name, l.color, l.created_by, l.created_at, l.updated_at";

// The caller holds the db lock. Card labels come in the order they were added, with id breaking
// ties. availableLabels lists every label of the card's board, including those already on the
// card.
json details(SharedState& s, const boards::CardRef& card) {
  json labels = json::array();
  auto lr = s.db.query(std::string("SELECT ") + kLabelColumns +
                           " FROM task_labels l JOIN task_card_labels cl ON cl.label_id = l.id "
                           "WHERE cl.card_id = ? ORDER BY cl.added_at, l.id",
                       card.id);
  while (lr.next()) labels.push_back(label_json(lr));
  json available = json::array();
  auto ar = s.db.query(std::string("SELECT ") + kLabelColumns +
                           " FROM task_labels l WHERE l.board_id = ? ORDER BY l.created_at, l.id",
                       card.board_id);
  while (ar.next()) available.push_back(label_json(ar));

  json checklists = json::array();
  auto cr = s.db.query(
      "SELECT id, card_id, title, position, created_by, created_at, updated_at FROM "
      "task_checklists WHERE card_id = ? ORDER BY position, id",
      card.id);
  // Runs one item query for each checklist, while the checklist cursor is still open.
  while (cr.next()) {
    json items = json::array();
    auto ir = s.db.query(
        "SELECT id, checklist_id, text, checked, position, created_by, created_at, updated_at "
        "FROM task_checklist_items WHERE checklist_id = ? ORDER BY position, id",
        cr.text(0));
    while (ir.next())
      items.push_back({{"id", ir.text(0)},
                       {"checklistId", ir.text(1)},
                       {"text", ir.text(2)},
                       {"checked", ir.boolean(3)},
                       {"position", ir.real(4)},
                       {"createdBy", ir.text(5)},
                       {"createdAt", ir.integer(6)},
                       {"updatedAt", ir.integer(7)}});
    checklists.push_back({{"id", cr.text(0)},
                          {"cardId", cr.text(1)},
                          {"title", cr.text(2)},
                          {"position", cr.real(3)},
                          {"createdBy", cr.text(4)},
                          {"createdAt", cr.integer(5)},
                          {"updatedAt", cr.integer(6)},
                          {"items", items}});
  }
  // Comments and activities come newest first. rowid orders those created in the same millisecond.
  json comments = json::array();
  auto mr = s.db.query(
      "SELECT id, card_id, body, created_by, created_at, updated_at FROM task_comments WHERE "
      "card_id = ? ORDER BY created_at DESC, rowid DESC",
      card.id);
  while (mr.next())
    comments.push_back({{"id", mr.text(0)},
                        {"cardId", mr.text(1)},
                        {"body", mr.text(2)},
                        {"createdBy", mr.text(3)},
                        {"createdAt", mr.integer(4)},
                        {"updatedAt", mr.integer(5)}});
  json activities = json::array();
  auto vr = s.db.query(
      "SELECT id, created_by, message, created_at FROM task_activities WHERE card_id = ? ORDER "
      "BY created_at DESC, rowid DESC",
      card.id);
  while (vr.next())
    activities.push_back({{"id", vr.text(0)},
                          {"createdBy", vr.text(1)},
                          {"message", vr.text(2)},
                          {"createdAt", vr.integer(3)}});
  return {{"labels", labels},         {"availableLabels", available},
          {"checklists", checklists}, {"attachments", uploads::of_card(s, card.id)},
          {"comments", comments},     {"activities", activities}};
}

// Answers the details after a change and tells the workspace about it.
json changed(SharedState& s, const auth::Session& session, const boards::CardRef& card) {
  // The event goes to the card's workspace (card.org_id) before the record is rebuilt. The caller
  // gets the rebuilt record as its answer.
  boards::push(
      s, card.org_id, session.user_id,
      {{"type", "task-card-details-updated"}, {"cardId", card.id}, {"boardId", card.board_id}});
  return details(s, card);
}

struct ChecklistRef {
  std::string id, title;
  boards::CardRef card;
};

// Any refusal from require_card becomes the same 404 as a missing checklist. The answer therefore
// does not tell apart a checklist that does not exist from one whose card this session cannot
// reach.
ChecklistRef require_checklist(SharedState& s, const auth::Session& session,
                               const std::string& id) {
  auto r = s.db.query("SELECT id, card_id, title FROM task_checklists WHERE id = ?", id);
  if (!r.next()) throw ApiError(404, "Checklist not found");
  ChecklistRef out{r.text(0), r.text(2), {}};
  try {
    out.card = boards::require_card(s, session, r.text(1));
  } catch (const ApiError&) {
    throw ApiError(404, "Checklist not found");
  }
  return out;
}

struct ItemRef {
  std::string id, text;
  bool checked = false;
  ChecklistRef checklist;
};

// Resolves through the checklist to the card, so every failure along that chain answers 404
// "Checklist item not found".
ItemRef require_item(SharedState& s, const auth::Session& session, const std::string& id) {
  auto r = s.db.query(
      "SELECT id, checklist_id, text, checked FROM task_checklist_items WHERE id = ?", id);
  if (!r.next()) throw ApiError(404, "Checklist item not found");
  ItemRef out{r.text(0), r.text(2), r.boolean(3), {}};
  try {
    out.checklist = require_checklist(s, session, r.text(1));
  } catch (const ApiError&) {
    throw ApiError(404, "Checklist item not found");
  }
  return out;
}

// `sql` must select MAX(position) for `owner`. With no rows MAX is NULL, which counts as 0, so the
// first entry gets 1024. With positions 1024 and 3072 present, the next gets 4096.
double next_position(SharedState& s, const char* sql, const std::string& owner) {
  auto r = s.db.query(sql, owner);
  return (r.next() && !r.is_null(0) ? r.real(0) : 0.0) + 1024.0;
}

}  // namespace

// A linear scan over the six entries of kColours.
bool valid_colour(const std::string& colour) {
  for (const auto* c : kColours)
    if (colour == c) return true;
  return false;
}

// Read only: this does not push an event.
json load(SharedState& s, const auth::Session& session, const std::string& card_id) {
  auto guard = s.db.lock();
  return details(s, boards::require_card(s, session, card_id));
}

// The label must belong to the card's board, otherwise the answer is 404. INSERT OR IGNORE changes
// no row when the label is already on the card. In that case no activity is logged, yet the event
// is still pushed and the details answered.
json add_label(SharedState& s, const auth::Session& session, const std::string& card_id,
               const std::string& label_id) {
  auto guard = s.db.lock();
  const auto card = boards::require_card(s, session, card_id);
  auto r = s.db.query("SELECT name FROM task_labels WHERE id = ? AND board_id = ?", label_id,
                      card.board_id);
  if (!r.next()) throw ApiError(404, "Label not found");
  const auto name = r.text(0);
  if (s.db.exec("INSERT OR IGNORE INTO task_card_labels (card_id, label_id, added_at) VALUES (?, "
                "?, ?)",
                card.id, label_id, auth::now_ms()) > 0)
    boards::log_activity(s, card.id, session.user_id, "added the label " + name);
  return changed(s, session, card);
}

// Name and colour are checked before the lock is taken. The new label, its link to this card and
// the activity line are committed together at tx.commit().
json create_label(SharedState& s, const auth::Session& session, const std::string& card_id,
                  const std::string& raw_name, const std::string& colour) {
  const auto name = checked_text(raw_name, "Label name", kLabelLimit);
  if (!valid_colour(colour)) throw ApiError(400, "Choose one of the offered label colours");
  auto guard = s.db.lock();
  const auto card = boards::require_card(s, session, card_id);
  store::Transaction tx(s.db);
  const auto id = auth::random_uuid();
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO task_labels (id, board_id, name, color, created_by, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      id, card.board_id, name, colour, session.user_id, now, now);
  s.db.exec("INSERT INTO task_card_labels (card_id, label_id, added_at) VALUES (?, ?, ?)", card.id,
            id, now);
  boards::log_activity(s, card.id, session.user_id, "added the label " + name);
  tx.commit();
  return changed(s, session, card);
}

// The label is looked up on the board, not on the card. A label on the board but not on this card
// deletes no row and logs nothing, yet still answers the details.
json remove_label(SharedState& s, const auth::Session& session, const std::string& card_id,
                  const std::string& label_id) {
  auto guard = s.db.lock();
  const auto card = boards::require_card(s, session, card_id);
  auto r = s.db.query("SELECT name FROM task_labels WHERE id = ? AND board_id = ?", label_id,
                      card.board_id);
  if (!r.next()) throw ApiError(404, "Label not found");
  const auto name = r.text(0);
  if (s.db.exec("DELETE FROM task_card_labels WHERE card_id = ? AND label_id = ?", card.id,
                label_id) > 0)
    boards::log_activity(s, card.id, session.user_id, "removed the label " + name);
  return changed(s, session, card);
}

// The position is read and used under the same lock, so two concurrent adds cannot take the same
// maximum.
json add_checklist(SharedState& s, const auth::Session& session, const std::string& card_id,
                   const std::string& raw_title) {
  const auto title = checked_text(raw_title, "Checklist title", kChecklistLimit);
  auto guard = s.db.lock();
  const auto card = boards::require_card(s, session, card_id);
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO task_checklists (id, card_id, title, position, created_by, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      auth::random_uuid(), card.id, title,
      next_position(s, "SELECT MAX(position) FROM task_checklists WHERE card_id = ?", card.id),
      session.user_id, now, now);
  boards::log_activity(s, card.id, session.user_id, "added the checklist " + title);
  return changed(s, session, card);
}

// Renaming updates the title and updated_at but writes no activity line.
json rename_checklist(SharedState& s, const auth::Session& session, const std::string& checklist_id,
                      const std::string& raw_title) {
  const auto title = checked_text(raw_title, "Checklist title", kChecklistLimit);
  auto guard = s.db.lock();
  const auto checklist = require_checklist(s, session, checklist_id);
  s.db.exec("UPDATE task_checklists SET title = ?, updated_at = ? WHERE id = ?", title,
            auth::now_ms(), checklist.id);
  return changed(s, session, checklist.card);
}

// The title comes from the lookup made before the delete, so the activity line can still name the
// removed checklist.
json delete_checklist(SharedState& s, const auth::Session& session,
                      const std::string& checklist_id) {
  auto guard = s.db.lock();
  const auto checklist = require_checklist(s, session, checklist_id);
  s.db.exec("DELETE FROM task_checklists WHERE id = ?", checklist.id);
  boards::log_activity(s, checklist.card.id, session.user_id,
                       "removed the checklist " + checklist.title);
  return changed(s, session, checklist.card);
}

// A new item starts unchecked. The checklist's updated_at is set to the same `now` as the item.
json add_item(SharedState& s, const auth::Session& session, const std::string& checklist_id,
              const std::string& raw_text) {
  const auto text = checked_text(raw_text, "Item text", kItemLimit);
  auto guard = s.db.lock();
  const auto checklist = require_checklist(s, session, checklist_id);
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO task_checklist_items (id, checklist_id, text, checked, position, created_by, "
      "created_at, updated_at) VALUES (?, ?, ?, 0, ?, ?, ?, ?)",
      auth::random_uuid(), checklist.id, text,
      next_position(s, "SELECT MAX(position) FROM task_checklist_items WHERE checklist_id = ?",
                    checklist.id),
      session.user_id, now, now);
  s.db.exec("UPDATE task_checklists SET updated_at = ? WHERE id = ?", now, checklist.id);
  return changed(s, session, checklist.card);
}

// New text is checked before the lock, so invalid text refuses the whole change before anything is
// written. When neither field is set, this only pushes and answers. A text change alone logs
// nothing. A checked flag that actually flips logs an activity line with the new text when one is
// given. For example, item "Draft" unchecked with {checked: true, text: "Final"} logs "completed
// Final".
json update_item(SharedState& s, const auth::Session& session, const std::string& item_id,
                 const ItemChange& change) {
  std::optional<std::string> text;
  if (change.text) text = checked_text(*change.text, "Item text", kItemLimit);
  auto guard = s.db.lock();
  const auto item = require_item(s, session, item_id);
  const auto now = auth::now_ms();
  if (text)
    s.db.exec("UPDATE task_checklist_items SET text = ?, updated_at = ? WHERE id = ?", *text, now,
              item.id);
  if (change.checked) {
    s.db.exec("UPDATE task_checklist_items SET checked = ?, updated_at = ? WHERE id = ?",
              *change.checked, now, item.id);
    if (*change.checked != item.checked)
      boards::log_activity(
          s, item.checklist.card.id, session.user_id,
          (*change.checked ? "completed " : "marked incomplete ") + text.value_or(item.text));
  }
  return changed(s, session, item.checklist.card);
}

// The item row is deleted without an activity line.
json delete_item(SharedState& s, const auth::Session& session, const std::string& item_id) {
  auto guard = s.db.lock();
  const auto item = require_item(s, session, item_id);
  s.db.exec("DELETE FROM task_checklist_items WHERE id = ?", item.id);
  return changed(s, session, item.checklist.card);
}

// Finds only an attachment that already names this card and was uploaded by this user. Anything
// else answers 400 with the id in the message. card_attached_at is set once, so attaching again
// keeps the first time and logs nothing.
json attach(SharedState& s, const auth::Session& session, const std::string& card_id,
            const std::string& attachment_id) {
  auto guard = s.db.lock();
  const auto card = boards::require_card(s, session, card_id);
  auto r = s.db.query(
      "SELECT name, card_attached_at FROM attachments WHERE id = ? AND card_id = ? AND "
      "uploaded_by = ?",
      attachment_id, card.id, session.user_id);
  if (!r.next())
    throw ApiError(
        400, "Attachment " + attachment_id + " was not found; upload the file to this card again");
  const auto name = r.text(0);
  if (r.is_null(1)) {
    s.db.exec("UPDATE attachments SET card_attached_at = ? WHERE id = ?", auth::now_ms(),
              attachment_id);
    boards::log_activity(s, card.id, session.user_id, "attached " + name);
  }
  return changed(s, session, card);
}

// Any user who reaches the card may detach; no uploader check is made. Only attachments already
// attached (card_attached_at set) qualify. The storage keys, the original and the transcoded one
// if present, are gathered before the row is deleted.
json detach(SharedState& s, const auth::Session& session, const std::string& card_id,
            const std::string& attachment_id) {
  std::vector<std::string> keys;
  json answer;
  {
    auto guard = s.db.lock();
    const auto card = boards::require_card(s, session, card_id);
    auto r = s.db.query(
        "SELECT name, key, transcoded_key FROM attachments WHERE id = ? AND card_id = ? AND "
        "card_attached_at IS NOT NULL",
        attachment_id, card.id);
    if (!r.next()) throw ApiError(404, "Attachment not found");
    const auto name = r.text(0);
    keys.push_back(r.text(1));
    if (auto transcoded = r.opt_text(2)) keys.push_back(*transcoded);
    s.db.exec("DELETE FROM attachments WHERE id = ?", attachment_id);
    boards::log_activity(s, card.id, session.user_id, "removed the attachment " + name);
    answer = changed(s, session, card);
  }
  // Runs after the guard's scope closes, so the db lock is not held while stored files are
  // removed. If anything inside the block threw, no file is removed.
  uploads::remove_stored(s, keys);
  return answer;
}

// trim only decides emptiness: the body is stored exactly as sent, surrounding whitespace
// included.
json add_comment(SharedState& s, const auth::Session& session, const std::string& card_id,
                 const std::string& body) {
  if (trim(body).empty()) throw ApiError(400, "A comment needs some text");
  if (body.size() > kCommentLimit) throw ApiError(400, "Comment is too long");
  auto guard = s.db.lock();
  const auto card = boards::require_card(s, session, card_id);
  const auto now = auth::now_ms();
  s.db.exec(
      "INSERT INTO task_comments (id, card_id, body, created_by, created_at, updated_at) VALUES "
      "(?, ?, ?, ?, ?, ?)",
      auth::random_uuid(), card.id, body, session.user_id, now, now);
  return changed(s, session, card);
}

// Checks run in order: existence, then access to the card (folded into the same 404), then
// authorship. A user who can see the card but did not write the comment gets 403.
json delete_comment(SharedState& s, const auth::Session& session, const std::string& comment_id) {
  auto guard = s.db.lock();
  auto r = s.db.query("SELECT card_id, created_by FROM task_comments WHERE id = ?", comment_id);
  if (!r.next()) throw ApiError(404, "Comment not found");
  const auto card_id = r.text(0);
  const auto author = r.text(1);
  boards::CardRef card;
  try {
    card = boards::require_card(s, session, card_id);
  } catch (const ApiError&) {
    throw ApiError(404, "Comment not found");
  }
  if (author != session.user_id) throw ApiError(403, "Only its author can delete a comment");
  s.db.exec("DELETE FROM task_comments WHERE id = ?", comment_id);
  return changed(s, session, card);
}

}  // namespace orbisk::domain::card_details
