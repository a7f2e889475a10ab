// What the host side of the bridge sends back into the page: channel frames
// and events, delivered to callbacks the page registered by number. Callable
// from any thread; implementations deliver on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/reply.hpp"

namespace orbisk {

using CallbackSender = std::function<void(std::uint32_t callback, Json payload)>;

// A progress channel the page passed as "__CHANNEL__:<callback>". Frames carry
// an index from 0 so the page can deliver them in order; `end` closes it.
class Channel {
 public:
  static constexpr std::string_view kPrefix = "__CHANNEL__:";

  // The channel named by an argument value; nullopt when it names none.
  static std::optional<Channel> from_argument(const Json& value, CallbackSender sender);

  void send(Json message);
  void end();
  std::uint32_t callback() const { return state_->callback; }

 private:
  struct State {
    std::uint32_t callback = 0;
    std::atomic<std::uint32_t> next{0};
    CallbackSender sender;
  };
  explicit Channel(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// A native object held for the page and named by a number.
class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  Rid add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(Rid rid) const;
  // False when no resource has that number.
  bool close(Rid rid);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  Rid next_ = 1;
  std::map<Rid, std::shared_ptr<Resource>> resources_;
};

// Page listeners of named events (event/listen), and emission to them.
class EventHub {
 public:
  explicit EventHub(CallbackSender sender) : sender_(std::move(sender)) {}

  std::uint32_t listen(const std::string& event, std::uint32_t callback);
  void unlisten(const std::string& event, std::uint32_t listener);
  // Delivers {event, id, payload} to every listener of `event`.
  void emit(const std::string& event, const Json& payload);
  bool has_listeners(const std::string& event) const;

 private:
  struct Listener {
    std::uint32_t id;
    std::uint32_t callback;
  };
  CallbackSender sender_;
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::string, std::vector<Listener>> listeners_;
};

}  // namespace orbisk
