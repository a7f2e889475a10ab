#pragma once
// What waits to be written to one chat socket: its frames in order, bounded in count and bytes,
// and its unread counts, of which at most one frame per channel goes out per interval, carrying
// the newest value. Pure (no I/O, no clock of its own): the socket session drives it on its strand.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "socket/fanout.hpp"
#include "socket/hub.hpp"

namespace orbisk::socket {

// The service runs with its settings (--socket-queue-frames and the rest, app/config.hpp); these
// defaults are the same values.
struct OutboxLimits {
  std::size_t max_frames = 4096;             // a socket further behind than this is closed
  std::size_t max_bytes = 8U * 1024 * 1024;  // ... or holding more bytes than this
  std::size_t lag_frames = 64;               // more queued than this: the socket lags
  std::chrono::milliseconds unread_interval{200};
};

// "unread-count-update" for one channel, "unread-count-batch" for several.
Frame unread_frame(const std::vector<UnreadCount>& counts);

class Outbox {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Outbox(OutboxLimits limits = {}) : limits_(limits) {}

  // Queues a frame; false, and nothing queued, when the socket is too far behind.
  [[nodiscard]] bool push(Frame frame);
  // Takes a channel's unread count. When the channel's last count went out an interval ago or
  // more, a frame is queued now; otherwise the value waits for flush(), replacing any value that
  // waited before it. False when the socket is too far behind.
  [[nodiscard]] bool push_unread(const UnreadCount& count, Clock::time_point now);
  // Queues every waiting count whose interval has passed, all in one frame. False when the
  // socket is too far behind.
  [[nodiscard]] bool flush(Clock::time_point now);
  // When the earliest waiting count falls due (nothing: no count waits).
  std::optional<Clock::time_point> next_due() const;

  // The next frame to write, taken off the queue (null when none is queued).
  Frame pop();
  std::size_t frames() const { return queue_.size(); }
  std::size_t bytes() const { return bytes_; }
  // Lags once more than `lag_frames` are queued, and stops once a quarter of that is left, so a
  // socket hovering at the mark does not flap.
  bool lagging() const { return lagging_; }
  // Forgets every queued frame and waiting count (the socket is closing).
  void clear();

 private:
  struct ChannelState {
    std::optional<UnreadCount> waiting;
    Clock::time_point last_sent{};
  };
  void note_size();

  OutboxLimits limits_;
  std::deque<Frame> queue_;
  std::size_t bytes_ = 0;
  bool lagging_ = false;
  std::unordered_map<std::string, ChannelState> channels_;
};

}  // namespace orbisk::socket
