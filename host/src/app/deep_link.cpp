/*
 * Turns orbisk: link text into a DeepLink record and provides helpers for logging such text.
 * parse_deep_link first checks the whole string's length and characters. It then splits it with
 * g_uri_split without normalising and dispatches on the lower-cased host: "apps" for consent
 * returns, "invite" for one token, "channel" for two ids. The character-class helpers check each
 * segment. Every refusal goes through refuse, which fills the optional reason.
 */
#include "app/deep_link.hpp"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "util/glib_ptr.hpp"

namespace orbisk {
namespace {

// Plain ASCII ranges, so the result does not depend on the locale.
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// RFC 3986: unreserved, reserved and the percent sign.
bool in_url_grammar(char c) {
  return is_alnum(c) ||
         std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Ids reject '.' and '~', so an id can never be a dot-segment; tokens accept '.' and need the
// explicit check in valid_token.
bool is_token_char(char c) { return is_alnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }
bool is_id_char(char c) { return is_alnum(c) || c == '-' || c == '_'; }

// Only ASCII capitals change; other bytes are kept as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// A path without a leading slash yields no segments. "/a//b/" gives "a", "", "b", and "/" gives
// one empty segment; empty segments then fail valid_token and valid_id.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.empty() || path.front() != '/') return parts;
  path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);  // one trailing slash
  while (true) {
    const auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

bool valid_token(std::string_view token) {
  return !token.empty() && token.size() <= kMaxInviteTokenBytes && token != "." && token != ".." &&
         std::all_of(token.begin(), token.end(), is_token_char);
}

bool valid_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdBytes && std::all_of(id.begin(), id.end(), is_id_char);
}

std::optional<DeepLink> refuse(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

}  // namespace

Json DeepLink::to_json() const {
  if (kind == Kind::Invite) return Json{{"kind", "invite"}, {"token", token}};
  if (kind == Kind::AppReturn) {
    return Json{{"kind", "app-return"}, {"query", query}, {"fragment", fragment}};
  }
  return Json{{"kind", "channel"}, {"workspaceId", workspace}, {"channelId", channel}};
}

bool looks_like_deep_link(std::string_view argument) {
  // "ORBISK:x" matches; six-byte "orbisk" does not.
  return argument.size() >= 7 && lower(argument.substr(0, 7)) == "orbisk:";
}

std::string_view without_query(std::string_view text) {
  // With neither '?' nor '#', find_first_of gives npos and substr returns the whole text.
  return text.substr(0, text.find_first_of("?#"));
}

std::string printable_excerpt(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a literal "\x41" in the input cannot pass for an escape
    // made here; a newline becomes "\x0a".
    if (byte < 0x20 || byte >= 0x7f || c == '\\') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  // The limit counts input bytes; each escaped byte takes four output characters.
  if (text.size() > limit) out += "...";
  return out;
}

std::optional<DeepLink> parse_deep_link(std::string_view text, std::string* why) {
  // The larger consent-return limit applies first; other kinds are held to kMaxDeepLinkBytes after
  // the apps branch.
  if (text.size() > kMaxAppReturnBytes) {
    return refuse(why, "longer than " + std::to_string(kMaxAppReturnBytes) + " bytes");
  }
  if (!std::all_of(text.begin(), text.end(), in_url_grammar)) {
    return refuse(why, "characters outside the URL grammar");
  }
  // g_uri_split keeps the path as written (parsing would drop "." and ".."
  // segments, so "orbisk://invite/../x" would read as a token "x").
  const std::string owned(text);
  gchar *scheme = nullptr, *userinfo = nullptr, *host = nullptr, *path = nullptr, *query = nullptr,
        *fragment = nullptr;
  gint port = -1;
  // G_URI_FLAGS_ENCODED leaves percent escapes as written, so the query and fragment are stored
  // encoded and a "%" in a token fails is_token_char.
  const bool parsed = g_uri_split(owned.c_str(), G_URI_FLAGS_ENCODED, &scheme, &userinfo, &host,
                                  &port, &path, &query, &fragment, nullptr);
  // Ownership is taken right after the split, before the first refuse, so every return frees all
  // six parts.
  const GCharPtr owned_parts[] = {GCharPtr(scheme), GCharPtr(userinfo), GCharPtr(host),
                                  GCharPtr(path),   GCharPtr(query),    GCharPtr(fragment)};
  if (!parsed || scheme == nullptr) return refuse(why, "not a URL");
  if (lower(scheme) != "orbisk") return refuse(why, "not an orbisk: link");
  // A port of -1 means the link named none.
  if (userinfo != nullptr || port != -1) return refuse(why, "unexpected user or port");
  // A missing host gives an empty kind, which ends in a refusal.
  const std::string kind = host != nullptr ? lower(host) : std::string();
  const auto parts = segments_of(path != nullptr ? path : "");

  // A consent return: the interface reads the provider's parameters itself
  // and finishes only a connection this window started.
  if (kind == "apps") {
    if (parts.size() != 1 || parts[0] != "return") return refuse(why, "unknown apps link");
    if (query == nullptr && fragment == nullptr)
      return refuse(why, "a consent return without parameters");
    DeepLink link{DeepLink::Kind::AppReturn, {}, {}, {}, {}, {}};
    link.query = query != nullptr ? query : "";
    link.fragment = fragment != nullptr ? fragment : "";
    return link;
  }
  if (text.size() > kMaxDeepLinkBytes) {
    return refuse(why, "longer than " + std::to_string(kMaxDeepLinkBytes) + " bytes");
  }
  if (query != nullptr || fragment != nullptr) return refuse(why, "unexpected query or fragment");

  if (kind == "invite") {
    if (parts.size() != 1) return refuse(why, "an invitation link names exactly one token");
    if (!valid_token(parts[0])) return refuse(why, "malformed invitation token");
    // Segments are views into path, which is freed on return, so they are copied into owned
    // strings here.
    return DeepLink{DeepLink::Kind::Invite, std::string(parts[0]), {}, {}, {}, {}};
  }
  if (kind == "channel") {
    if (parts.size() != 2) return refuse(why, "a channel link names a workspace and a channel");
    if (!valid_id(parts[0]) || !valid_id(parts[1]))
      return refuse(why, "malformed workspace or channel id");
    return DeepLink{DeepLink::Kind::Channel, {}, std::string(parts[0]),
                    std::string(parts[1]),   {}, {}};
  }
  return refuse(why, "unknown link path");
}

}  // namespace orbisk
