#pragma once
// What fan-out carries besides plain frames, and how it pushes back on posts. A member's unread
// count travels as a count (the socket merges a quick series of one channel's counts into one
// frame with the newest value); the lag gauge counts the sockets that are behind with their
// frames, and holds new posts back while most of them are.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace orbisk::socket {

// A member's unread count in a channel, and the channel's newest sequence number.
struct UnreadCount {
  std::string channel_id;
  std::int64_t unread = 0;
  std::int64_t latest_seq = 0;
};

// Back-pressure. A socket says when it starts and stops lagging behind its frames. While most
// sockets (and at least two) lag, the service is sending slower than it is asked to, and
// await_room() holds a new post back until they catch up. One slow reader never holds anybody
// back: its own outbox bound closes it.
class LagGauge {
 public:
  // Whether a post may go ahead with `lagging` of `sockets` sockets behind.
  static bool has_room(std::size_t lagging, std::size_t sockets) {
    return lagging < 2 || lagging * 2 <= sockets;
  }
  void set(bool lagging);
  // Waits (at most `limit`) for room; `sockets` counts the open sockets. False when the limit
  // came first.
  bool await_room(const std::function<std::size_t()>& sockets, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::size_t lagging_ = 0;
};

}  // namespace orbisk::socket
