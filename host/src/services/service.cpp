/*
 * Guards the shell's two callbacks with one reader-writer lock: connect and disconnect hold it
 * exclusively, while the forwarding calls hold it shared, so forwards may run side by side and a
 * swap of the callbacks waits for them.
 */
#include "services/service.hpp"

namespace orbisk {

void HostLink::connect(CallbackSender send_to_page, std::function<void(int code)> quit) {
  std::unique_lock lock(mutex_);
  send_to_page_ = std::move(send_to_page);
  quit_ = std::move(quit);
}

void HostLink::disconnect() {
  std::unique_lock lock(mutex_);  // waits for senders in progress
  send_to_page_ = nullptr;
  quit_ = nullptr;
}

void HostLink::send_to_page(std::uint32_t callback, Json payload) const {
  std::shared_lock lock(mutex_);
  if (send_to_page_) send_to_page_(callback, std::move(payload));
}

void HostLink::quit(int code) const {
  std::shared_lock lock(mutex_);
  if (quit_) quit_(code);
}

const std::string& text_argument(const Json& args, const char* key, std::string_view operation) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) {
    throw ServiceError(std::string(operation) + ": the argument \"" + key + "\" must be a text");
  }
  // Returns a reference into `args`, so the text is valid only while that Json lives and stays
  // unchanged.
  return found->get_ref<const std::string&>();
}

}  // namespace orbisk
