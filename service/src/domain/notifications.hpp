#pragma once
// Desktop notifications of a new message: who gets one, and what it says.
// A member is notified of a message in a direct conversation, of a mention of
// themselves, and of a broadcast they are in ("@channel": every member,
// "@here": the members online now). Authors are never notified of their own
// messages.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "domain/channels.hpp"

namespace orbisk::domain::notifications {

// The `data-id` of every mention element (a span with data-type="mention") in the HTML.
std::vector<std::string> mention_ids(const std::string& html);

// The message's text without markup, entities decoded, whitespace folded, cut
// to `max_chars` characters (an ellipsis marks the cut).
std::string plain_text(const std::string& html, std::size_t max_chars);

struct Audience {
  bool is_dm = false;
  std::string author_id;
  std::vector<std::string> member_ids;  // the channel's members
  std::vector<std::string> mentions;    // mention ids of the message
};

// The members to notify, in member order, each once.
std::vector<std::string> recipients(const Audience& audience,
                                    const std::function<bool(const std::string&)>& is_online);

// Pushes a "notification" frame {title, body, channelId, messageId} to every
// recipient's sockets in the channel's workspace. Caller holds the db lock.
void push_for_message(SharedState& s, const channels::Channel& channel,
                      const std::string& author_id, const std::string& html,
                      std::int64_t message_id);

}  // namespace orbisk::domain::notifications
