/*
 * Holds channel parsing and frame numbering, the resource table and event listener bookkeeping.
 * ResourceTable gives each added resource the next id from its counter, and lets callers look it
 * up or close it, all under one mutex. The hub keeps listeners per event name and emits to a copy
 * of them outside the lock.
 */
#include "bridge/page_link.hpp"

#include <algorithm>
#include <charconv>

namespace orbisk {

std::optional<Channel> Channel::from_argument(const Json& value, CallbackSender sender) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kPrefix)) return std::nullopt;
  const char* first = text.data() + kPrefix.size();
  const char* last = text.data() + text.size();
  std::uint32_t callback = 0;
  const auto [end, error] = std::from_chars(first, last, callback);
  // from_chars must consume every character after the prefix, and there must be at least one. So
  // "__CHANNEL__:" alone, a sign, or a value too large for uint32 names no channel.
  if (error != std::errc{} || end != last || first == last) return std::nullopt;
  auto state = std::make_shared<State>();
  state->callback = callback;
  state->sender = std::move(sender);
  return Channel(std::move(state));
}

void Channel::send(Json message) {
  // fetch_add gives each frame a distinct index even when frames are sent from several threads.
  // end draws from the same sequence.
  const auto index = state_->next.fetch_add(1);
  state_->sender(state_->callback, Json{{"index", index}, {"message", std::move(message)}});
}

void Channel::end() {
  const auto index = state_->next.fetch_add(1);
  state_->sender(state_->callback, Json{{"index", index}, {"end", true}});
}

ResourceTable::Rid ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Each add takes the next counter value as its rid.
  const Rid rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get(Rid rid) const {
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  // An unknown or closed rid yields nullptr. A pointer already returned keeps its resource alive
  // even if the rid is closed meanwhile.
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(Rid rid) {
  std::shared_ptr<Resource> released;  // destroyed after the lock is let go
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  if (found == resources_.end()) return false;
  // Moving the pointer out means erasing the entry does not run the resource's destructor. That
  // runs when `released`, declared before the lock, is destroyed after it.
  released = std::move(found->second);
  resources_.erase(found);
  return true;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

std::uint32_t EventHub::listen(const std::string& event, std::uint32_t callback) {
  std::lock_guard lock(mutex_);
  // Only registers and returns the new listener's id; nothing else runs here.
  const auto id = next_++;
  listeners_[event].push_back({id, callback});
  return id;
}

void EventHub::unlisten(const std::string& event, std::uint32_t listener) {
  std::lock_guard lock(mutex_);
  const auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  std::erase_if(found->second, [&](const Listener& l) { return l.id == listener; });
  // Removing the last listener erases the event's entry, which is what has_listeners tests.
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
    // The copy lets sender_ run without the mutex held.
    targets = found->second;
  }
  for (const auto& listener : targets) {
    sender_(listener.callback, Json{{"event", event}, {"id", listener.id}, {"payload", payload}});
  }
}

}  // namespace orbisk
