// A native service of the host: registers its operations with the bridge.
// Handlers only unpack arguments and call the service; service errors become
// the rejection texts the page sees.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "bridge/channel.hpp"
#include "bridge/router.hpp"

namespace orbisk {

// What services may ask of the running shell. Connected once the shell exists
// and disconnected before it goes away; calls in between reach the shell,
// calls outside that time are dropped. Every member is safe to call from any
// thread, and `disconnect` waits for calls in progress.
class HostLink {
 public:
  void connect(CallbackSender send_to_page, std::function<void(int code)> quit);
  void disconnect();

  // Channel frames and events for the page.
  void send_to_page(std::uint32_t callback, Json payload) const;
  // Ends the run loop with an exit status.
  void quit(int code) const;

 private:
  mutable std::shared_mutex mutex_;
  CallbackSender send_to_page_;
  std::function<void(int code)> quit_;
};

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  virtual void register_operations(Router& router) = 0;
  // Ends the service's background work (transfers, captures) at once; called
  // when the window has closed, before anything is torn down. Callable once.
  virtual void stop() {}
};

// Reads a text argument; throws ServiceError naming the operation when it is missing.
const std::string& text_argument(const Json& args, const char* key, std::string_view operation);

}  // namespace orbisk
