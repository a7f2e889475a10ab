/*
 * Listeners are kept per event name under one mutex, each with an id from a shared counter and the
 * page's callback number. Emit copies the list under the lock and sends outside it. Listen
 * registers first, then calls the on_listen hook.
 */
#include "bridge/events.hpp"

#include <algorithm>

namespace orbisk {

std::uint32_t EventHub::listen(const std::string& event, std::uint32_t callback) {
  std::uint32_t id = 0;
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(mutex_);
    id = next_++;
    listeners_[event].push_back({id, callback});
    // The hook is copied under the lock and called after the lock is released, so it may call
    // has_listeners or emit without deadlocking on this mutex.
    hook = listen_hook_;
  }
  if (hook) hook(event);
  return id;
}

void EventHub::on_listen(std::function<void(const std::string& event)> hook) {
  std::lock_guard lock(mutex_);
  listen_hook_ = std::move(hook);
}

void EventHub::unlisten(const std::string& event, std::uint32_t listener) {
  std::lock_guard lock(mutex_);
  const auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  std::erase_if(found->second, [&](const Listener& l) { return l.id == listener; });
  // An event with no listeners left is erased, so has_listeners reports only events that still
  // have listeners.
  if (found->second.empty()) listeners_.erase(found);
}

bool EventHub::has_listeners(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return listeners_.contains(event);
}

void EventHub::emit(const std::string& event, const Json& payload) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    const auto found = listeners_.find(event);
    if (found == listeners_.end()) return;
    // Sending from a copy lets listeners be added or removed while delivery is under way.
    targets = found->second;
  }
  for (const auto& listener : targets) {
    sender_(listener.callback, Json{{"event", event}, {"id", listener.id}, {"payload", payload}});
  }
}

}  // namespace orbisk
