// Links into the application from outside ("orbisk://invite/<token>",
// "orbisk://channel/<workspace>/<channel>", and "orbisk://apps/return?…#…",
// where an app provider's consent page opened in the browser sends the user
// back), handed over by the desktop or a second launch. Only these shapes are accepted; the
// interface receives the parsed record as an event and routes there itself, so a link never becomes
// an address the web view loads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/reply.hpp"

namespace orbisk {

struct DeepLink {
  enum class Kind { Invite, Channel, AppReturn };
  Kind kind = Kind::Invite;
  std::string token;      // Invite
  std::string workspace;  // Channel
  std::string channel;    // Channel
  std::string query;      // AppReturn: the query without "?", still percent-encoded
  std::string fragment;   // AppReturn: the fragment without "#", still percent-encoded

  // The record the interface receives: {"kind":"invite","token":…},
  // {"kind":"channel","workspaceId":…,"channelId":…} or
  // {"kind":"app-return","query":…,"fragment":…}.
  Json to_json() const;
  bool operator==(const DeepLink&) const = default;
};

inline constexpr std::size_t kMaxDeepLinkBytes = 512;
// A consent return carries the provider's code or token and the state.
inline constexpr std::size_t kMaxAppReturnBytes = 2048;
inline constexpr std::size_t kMaxInviteTokenBytes = 200;
inline constexpr std::size_t kMaxIdBytes = 64;

// The link, or nullopt with the reason in `why` (a short text for the log).
std::optional<DeepLink> parse_deep_link(std::string_view text, std::string* why = nullptr);

// True when a command-line argument is meant as a link of our scheme (it may
// still be refused by parse_deep_link).
bool looks_like_deep_link(std::string_view argument);

// The link without its query and fragment, which may carry secrets, for the log.
std::string_view without_query(std::string_view text);

// A short, printable rendering of untrusted text for one log line.
std::string printable_excerpt(std::string_view text, std::size_t limit = 80);

}  // namespace orbisk
