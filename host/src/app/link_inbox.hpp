// Links handed to the application (on its command line, or by a later
// launch) on their way to the interface: each is checked, refused ones are
// logged once and dropped, and accepted ones reach the page as the event
// "deep-link". Links that arrive before the page listens wait for it.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "app/deep_link.hpp"
#include "bridge/events.hpp"

namespace orbisk {

inline constexpr const char* kDeepLinkEvent = "deep-link";

class LinkInbox {
 public:
  // At most this many links wait for the page; older ones give way.
  static constexpr std::size_t kMaxWaiting = 8;

  explicit LinkInbox(std::shared_ptr<EventHub> events);
  ~LinkInbox();
  LinkInbox(const LinkInbox&) = delete;
  LinkInbox& operator=(const LinkInbox&) = delete;

  // Checks `text` and delivers it or keeps it for the page; answers whether it was accepted.
  bool receive(std::string_view text);

 private:
  void deliver_waiting();

  std::shared_ptr<EventHub> events_;
  std::mutex mutex_;
  std::deque<DeepLink> waiting_;
};

}  // namespace orbisk
