#include "socket/fanout.hpp"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace orbisk::socket {

namespace {

// The count rides in the frame's deleter, so it travels through the hub like any frame.
struct UnreadTag {
  UnreadCount count;
  void operator()(const std::string* text) const { delete text; }
};

struct Lag {
  std::size_t lagging = 0;
  std::condition_variable room;
};

std::mutex g_lag_mutex;
std::map<const Hub*, Lag> g_lag;  // one entry per hub that ever had a lagging socket

}  // namespace

void send_unread_counts(Hub& hub, const std::string& org_id, const std::string& channel_id,
                        std::int64_t latest_seq,
                        const std::vector<std::pair<std::string, std::int64_t>>& counts) {
  for (const auto& [user, unread] : counts) {
    Frame frame(std::make_unique<const std::string>().release(),
                UnreadTag{UnreadCount{channel_id, unread, latest_seq}});
    hub.send_to_user(org_id, user, frame);
  }
}

const UnreadCount* unread_of(const Frame& frame) {
  const auto* tag = std::get_deleter<UnreadTag>(frame);
  return tag ? &tag->count : nullptr;
}

void set_lagging(const Hub& hub, bool lagging) {
  std::lock_guard lock(g_lag_mutex);
  auto& lag = g_lag[&hub];
  if (lagging) {
    ++lag.lagging;
  } else if (lag.lagging > 0) {
    --lag.lagging;
    lag.room.notify_all();
  }
}

bool await_room(const Hub& hub, std::chrono::milliseconds limit) {
  std::unique_lock lock(g_lag_mutex);
  auto& lag = g_lag[&hub];
  return lag.room.wait_for(lock, limit,
                           [&] { return lag.lagging < 2 || lag.lagging * 2 <= hub.size(); });
}

}  // namespace orbisk::socket
