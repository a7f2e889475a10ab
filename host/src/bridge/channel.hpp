// Progress channels: what the host sends into the page for one long
// operation, delivered to the callback the page registered by number.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/reply.hpp"

namespace orbisk {

// Delivers a payload to the page callback with that number. Callable from any
// thread; implementations deliver on the main thread.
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

}  // namespace orbisk
