#pragma once
// Task boards of a workspace: boards, their ordered lists and the lists'
// ordered cards. Every member of the workspace sees and changes every board;
// each change is pushed to the workspace's sockets as a "task-" frame naming
// its actor. Cards keep an activity log of what happened to them.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::boards {

using nlohmann::json;

// Actor of changes the service makes on its own (renumbered positions), so
// that the member whose move caused them applies them too.
inline constexpr const char* kSystemActor = "system";

json list_boards(SharedState& s, const auth::Session& session);
json create_board(SharedState& s, const auth::Session& session, const std::string& name);
// {board, lists, cards}
json load_board(SharedState& s, const auth::Session& session, const std::string& board_id);
json rename_board(SharedState& s, const auth::Session& session, const std::string& board_id,
                  const std::string& name);
void delete_board(SharedState& s, const auth::Session& session, const std::string& board_id);

json create_list(SharedState& s, const auth::Session& session, const std::string& board_id,
                 const std::string& name);
struct ListChange {
  std::optional<std::string> name;
  std::optional<double> position;
};
json update_list(SharedState& s, const auth::Session& session, const std::string& list_id,
                 const ListChange& change);
void delete_list(SharedState& s, const auth::Session& session, const std::string& list_id);

// A field that may be set, cleared (null) or left alone (absent).
template <class T>
using Patch = std::optional<std::optional<T>>;

struct CardFields {
  std::optional<std::string> title;
  Patch<std::string> description;
  Patch<std::string> assignee_id;
  Patch<std::int64_t> due_date;
};
json create_card(SharedState& s, const auth::Session& session, const std::string& list_id,
                 const CardFields& fields);
json update_card(SharedState& s, const auth::Session& session, const std::string& card_id,
                 const CardFields& fields);
json move_card(SharedState& s, const auth::Session& session, const std::string& card_id,
               const std::string& to_list_id, double position);
void delete_card(SharedState& s, const auth::Session& session, const std::string& card_id);

// For the card details: the card's board, after checking that it belongs to
// the session's workspace (404 "Card not found" otherwise). Caller holds the lock.
struct CardRef {
  std::string id, board_id, org_id, title;
};
CardRef require_card(SharedState& s, const auth::Session& session, const std::string& card_id);
// Writes one line of the card's activity log.
void log_activity(SharedState& s, const std::string& card_id, const std::string& user_id,
                  const std::string& message);
// Pushes a "task-" frame to the workspace with the actor added.
void push(SharedState& s, const std::string& org_id, const std::string& actor_id, json frame);
// A time after `previous` that is not earlier than now, so every change of a
// record raises its updatedAt.
std::int64_t next_time(std::int64_t previous);

// Texts longer than this many characters are refused.
inline constexpr std::size_t kNameLimit = 120;
inline constexpr std::size_t kTitleLimit = 500;
inline constexpr std::size_t kDescriptionLimit = 100000;
std::size_t characters(const std::string& text);

}  // namespace orbisk::domain::boards
