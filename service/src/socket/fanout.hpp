#pragma once
// Fan-out on top of the hub: unread counts that a socket may merge (a quick series of one
// channel's counts goes out as one frame with the newest value), and back-pressure from the
// sockets to the posts that feed them.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "socket/hub.hpp"

namespace orbisk::socket {

// A member's unread count in a channel, and the channel's newest sequence number.
struct UnreadCount {
  std::string channel_id;
  std::int64_t unread = 0;
  std::int64_t latest_seq = 0;
};

// Each member's own count of the channel, to that member's sockets bound to the workspace.
// The frames carry the count, not text: the socket writes the text when the count goes out.
void send_unread_counts(Hub& hub, const std::string& org_id, const std::string& channel_id,
                        std::int64_t latest_seq,
                        const std::vector<std::pair<std::string, std::int64_t>>& counts);
// The count a frame of send_unread_counts carries (null for every other frame).
const UnreadCount* unread_of(const Frame& frame);

// Back-pressure. A socket says when it starts and stops lagging behind its frames. While most
// sockets of the hub (and at least two) lag, the service is sending slower than it is asked to,
// and await_room() holds a new post back (at most `limit`) until they catch up; false when the
// limit came first. One slow reader never holds anybody back: its own outbox bound closes it.
void set_lagging(const Hub& hub, bool lagging);
bool await_room(const Hub& hub, std::chrono::milliseconds limit);

}  // namespace orbisk::socket
