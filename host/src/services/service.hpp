// A native service of the host: registers its operations with the bridge.
// Handlers only unpack arguments and call the service; service errors become
// the rejection texts the page sees.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "bridge/page_link.hpp"
#include "bridge/router.hpp"

namespace orbisk {

// What services may ask of the running shell. Filled in once the shell exists;
// every member is safe to call from any thread.
struct HostLink {
  CallbackSender send_to_page;             // channel frames and events
  std::function<void(int code)> quit;      // ends the run loop with an exit status
  std::function<bool()> window_has_focus;  // whether the main window has the input focus
};

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  virtual void register_operations(Router& router) = 0;
};

// Reads a text argument; throws ServiceError naming the operation when it is missing.
const std::string& text_argument(const Json& args, const char* key, std::string_view operation);

}  // namespace orbisk
