#include "socket/fanout.hpp"

namespace orbisk::socket {

void LagGauge::set(bool lagging) {
  std::lock_guard lock(mutex_);
  if (lagging) {
    ++lagging_;
  } else if (lagging_ > 0) {
    --lagging_;
    room_.notify_all();
  }
}

bool LagGauge::await_room(const std::function<std::size_t()>& sockets,
                          std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return room_.wait_for(lock, limit, [&] { return has_room(lagging_, sockets()); });
}

}  // namespace orbisk::socket
