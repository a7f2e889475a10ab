// Links into the application from outside ("orbisk://invite/<token>",
// "orbisk://channel/<workspace>/<channel>"), handed over by the desktop or a
// second launch. Only these shapes are accepted; the interface receives the
// parsed record as an event and routes there itself, so a link never becomes
// an address the web view loads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/reply.hpp"

namespace orbisk {

struct DeepLink {
  enum class Kind { Invite, Channel };
  Kind kind = Kind::Invite;
  std::string token;      // Invite
  std::string workspace;  // Channel
  std::string channel;    // Channel

  // The record the interface receives: {"kind":"invite","token":…} or
  // {"kind":"channel","workspaceId":…,"channelId":…}.
  Json to_json() const;
  bool operator==(const DeepLink&) const = default;
};

inline constexpr std::size_t kMaxDeepLinkBytes = 512;
inline constexpr std::size_t kMaxInviteTokenBytes = 200;
inline constexpr std::size_t kMaxIdBytes = 64;

// The link, or nullopt with the reason in `why` (a short text for the log).
std::optional<DeepLink> parse_deep_link(std::string_view text, std::string* why = nullptr);

// True when a command-line argument is meant as a link of our scheme (it may
// still be refused by parse_deep_link).
bool looks_like_deep_link(std::string_view argument);

// A short, printable rendering of untrusted text for one log line.
std::string printable_excerpt(std::string_view text, std::size_t limit = 80);

}  // namespace orbisk
