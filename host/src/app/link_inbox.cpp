/*
 * Accepted links wait in waiting_ under the mutex and go to the page as "deep-link" events once it
 * has a listener for them. The constructor's hook on the event hub flushes that queue when the
 * page starts listening, so links that came earlier are not lost.
 */
#include "app/link_inbox.hpp"

#include <spdlog/spdlog.h>

namespace orbisk {

LinkInbox::LinkInbox(std::shared_ptr<EventHub> events) : events_(std::move(events)) {
  events_->on_listen([this](const std::string& event) {
    if (event == kDeepLinkEvent) deliver_waiting();
  });
}

// Clears the hook so the hub cannot call into this inbox after it is gone.
LinkInbox::~LinkInbox() { events_->on_listen(nullptr); }

bool LinkInbox::receive(std::string_view text) {
  std::string why;
  auto link = parse_deep_link(text, &why);
  if (!link) {
    spdlog::warn("ignored the link \"{}\": {}", printable_excerpt(without_query(text)), why);
    return false;
  }
  // Tokens and consent codes are secrets: the log names only the kind of link.
  spdlog::info("received a link to {}", link->kind == DeepLink::Kind::Invite    ? "an invitation"
                                        : link->kind == DeepLink::Kind::Channel ? "a channel"
                                                                                : "the Apps view");
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(*link));
    // With eight links already waiting, a ninth pushes out the oldest.
    if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
  }
  deliver_waiting();
  return true;
}

void LinkInbox::deliver_waiting() {
  // Without a listener the links stay queued. Swapping them out under the lock lets emit run
  // unlocked.
  if (!events_->has_listeners(kDeepLinkEvent)) return;
  std::deque<DeepLink> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(waiting_);
  }
  for (const auto& link : ready) events_->emit(kDeepLinkEvent, link.to_json());
}

}  // namespace orbisk
