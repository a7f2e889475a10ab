#pragma once
// The details of a task card: labels (kept per board), checklists with their
// items, attached files, comments and the activity log. Every operation answers the card's
// whole details record and announces "task-card-details-updated" to the
// workspace, so open details of the same card elsewhere reload.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::card_details {

using nlohmann::json;

// The colours a label may have.
bool valid_colour(const std::string& colour);

json load(SharedState& s, const auth::Session& session, const std::string& card_id);

json add_label(SharedState& s, const auth::Session& session, const std::string& card_id,
               const std::string& label_id);
json create_label(SharedState& s, const auth::Session& session, const std::string& card_id,
                  const std::string& name, const std::string& colour);
json remove_label(SharedState& s, const auth::Session& session, const std::string& card_id,
                  const std::string& label_id);

json add_checklist(SharedState& s, const auth::Session& session, const std::string& card_id,
                   const std::string& title);
json rename_checklist(SharedState& s, const auth::Session& session, const std::string& checklist_id,
                      const std::string& title);
json delete_checklist(SharedState& s, const auth::Session& session,
                      const std::string& checklist_id);

json add_item(SharedState& s, const auth::Session& session, const std::string& checklist_id,
              const std::string& text);
struct ItemChange {
  std::optional<bool> checked;
  std::optional<std::string> text;
};
json update_item(SharedState& s, const auth::Session& session, const std::string& item_id,
                 const ItemChange& change);
json delete_item(SharedState& s, const auth::Session& session, const std::string& item_id);

// Attaches a file this user uploaded to the card (attaching it again changes nothing).
json attach(SharedState& s, const auth::Session& session, const std::string& card_id,
            const std::string& attachment_id);
// Takes a file off the card and deletes it: it belonged to the card alone.
json detach(SharedState& s, const auth::Session& session, const std::string& card_id,
            const std::string& attachment_id);

json add_comment(SharedState& s, const auth::Session& session, const std::string& card_id,
                 const std::string& body);
// Only the comment's author deletes it.
json delete_comment(SharedState& s, const auth::Session& session, const std::string& comment_id);

}  // namespace orbisk::domain::card_details
