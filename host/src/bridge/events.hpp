// Page listeners of named events (event/listen) and emission to them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/channel.hpp"

namespace orbisk {

class EventHub {
 public:
  explicit EventHub(CallbackSender sender) : sender_(std::move(sender)) {}

  std::uint32_t listen(const std::string& event, std::uint32_t callback);
  void unlisten(const std::string& event, std::uint32_t listener);
  // Delivers {event, id, payload} to every listener of `event`.
  void emit(const std::string& event, const Json& payload);
  bool has_listeners(const std::string& event) const;
  // `hook` runs (outside the lock) after each new listener, with its event's
  // name, so that the host can deliver what waited for a listener.
  void on_listen(std::function<void(const std::string& event)> hook);

 private:
  struct Listener {
    std::uint32_t id;
    std::uint32_t callback;
  };
  CallbackSender sender_;
  std::function<void(const std::string& event)> listen_hook_;
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::string, std::vector<Listener>> listeners_;
};

}  // namespace orbisk
