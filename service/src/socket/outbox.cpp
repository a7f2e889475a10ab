#include "socket/outbox.hpp"

#include <nlohmann/json.hpp>

namespace orbisk::socket {

namespace {
nlohmann::json unread_fields(const UnreadCount& c) {
  return {{"channelId", c.channel_id}, {"unreadCount", c.unread}, {"lastMessageSeq", c.latest_seq}};
}
}  // namespace

Frame unread_frame(const std::vector<UnreadCount>& counts) {
  if (counts.size() == 1) {
    auto event = unread_fields(counts.front());
    event["type"] = "unread-count-update";
    return make_frame(event);
  }
  auto updates = nlohmann::json::array();
  for (const auto& c : counts) updates.push_back(unread_fields(c));
  return make_frame({{"type", "unread-count-batch"}, {"updates", std::move(updates)}});
}

bool Outbox::push(Frame frame) {
  if (!frame) return true;
  if (queue_.size() >= limits_.max_frames || bytes_ + frame->size() > limits_.max_bytes)
    return false;
  bytes_ += frame->size();
  queue_.push_back(std::move(frame));
  note_size();
  return true;
}

bool Outbox::push_unread(const UnreadCount& count, Clock::time_point now) {
  auto [it, first] = channels_.try_emplace(count.channel_id);
  auto& state = it->second;
  if (first || (!state.waiting && now - state.last_sent >= limits_.unread_interval)) {
    state.last_sent = now;
    return push(unread_frame({count}));
  }
  state.waiting = count;
  return true;
}

bool Outbox::flush(Clock::time_point now) {
  std::vector<UnreadCount> due;
  for (auto it = channels_.begin(); it != channels_.end();) {
    auto& state = it->second;
    const bool interval_over = now - state.last_sent >= limits_.unread_interval;
    if (state.waiting && interval_over) {
      due.push_back(std::move(*state.waiting));
      state.waiting.reset();
      state.last_sent = now;
      ++it;
    } else if (!state.waiting && interval_over) {
      it = channels_.erase(it);  // quiet for an interval: the next count may go out at once
    } else {
      ++it;
    }
  }
  return due.empty() || push(unread_frame(due));
}

std::optional<Outbox::Clock::time_point> Outbox::next_due() const {
  std::optional<Clock::time_point> due;
  for (const auto& [id, state] : channels_) {
    if (!state.waiting) continue;
    const auto at = state.last_sent + limits_.unread_interval;
    if (!due || at < *due) due = at;
  }
  return due;
}

Frame Outbox::pop() {
  if (queue_.empty()) return nullptr;
  Frame frame = std::move(queue_.front());
  queue_.pop_front();
  bytes_ -= frame->size();
  note_size();
  return frame;
}

void Outbox::clear() {
  queue_.clear();
  bytes_ = 0;
  channels_.clear();
  note_size();
}

void Outbox::note_size() {
  if (queue_.size() > limits_.lag_frames) {
    lagging_ = true;
  } else if (queue_.size() <= limits_.lag_frames / 4) {
    lagging_ = false;
  }
}

}  // namespace orbisk::socket
