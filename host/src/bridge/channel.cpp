/*
 * A channel parses "__CHANNEL__:<n>" into a shared State holding the callback number, the sender
 * and a frame counter. Copies share that state, so send and end from any copy draw indices from
 * one atomic sequence.
 */
#include "bridge/channel.hpp"

#include <charconv>
#include <string>

namespace orbisk {

std::optional<Channel> Channel::from_argument(const Json& value, CallbackSender sender) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kPrefix)) return std::nullopt;
  const char* first = text.data() + kPrefix.size();
  const char* last = text.data() + text.size();
  std::uint32_t callback = 0;
  const auto [end, error] = std::from_chars(first, last, callback);
  // Rejects an empty number, trailing characters, a sign, or a value beyond uint32. For example,
  // "__CHANNEL__:7x" fails.
  if (error != std::errc{} || end != last || first == last) return std::nullopt;
  auto state = std::make_shared<State>();
  state->callback = callback;
  state->sender = std::move(sender);
  return Channel(std::move(state));
}

void Channel::send(Json message) {
  const auto index = state_->next.fetch_add(1);
  state_->sender(state_->callback, Json{{"index", index}, {"message", std::move(message)}});
}

void Channel::end() {
  const auto index = state_->next.fetch_add(1);
  state_->sender(state_->callback, Json{{"index", index}, {"end", true}});
}

}  // namespace orbisk
