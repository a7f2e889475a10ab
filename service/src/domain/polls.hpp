#pragma once
// Polls: a message of the channel whose blocks show the question, one section
// per option with its bar and count, and a vote button per option. A member
// holds at most one vote per poll: voting for another option moves it there,
// voting for the option already chosen takes it back. Every change is pushed
// to the channel's members as "message_updated".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::polls {

using nlohmann::json;

constexpr std::size_t kMaxQuestion = 200;  // characters
constexpr std::size_t kMaxOption = 100;    // characters
constexpr std::size_t kMinOptions = 2;
constexpr std::size_t kMaxOptions = 10;

struct NewPoll {
  std::string question;
  std::vector<std::string> options;
};
// Posts the poll as a message of the channel; answers the stored message.
json create(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const NewPoll& input);

// {blocks, pollData} after the vote. `action_id` names the option
// ("poll_vote_" + option id); a non-empty `value` must name the same option.
json vote(SharedState& s, const auth::Session& session, std::int64_t message_id,
          const std::string& action_id, const std::string& value);

// Adds `blocks` and `poll_data` to a message record when it is a poll
// (caller may hold the db lock).
void add_to(SharedState& s, json& message);

}  // namespace orbisk::domain::polls
