/*
 * Decides whether a link address may be handed to the desktop. A character pass first rejects
 * characters outside the URL set, broken percent escapes and escaped control characters. GLib then
 * parses the text as an already encoded URI, and the scheme must be http, https, mailto or tel,
 * with a host for the web ones. Finally, the parsed URI printed back must equal the input exactly.
 */
#include "services/link_address.hpp"

#include <glib.h>

#include <array>
#include <memory>

#include "util/glib_ptr.hpp"

namespace orbisk {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Only called after is_hex has passed. OR-ing with 0x20 folds 'A'..'F' onto 'a'..'f', so 'C'
  // gives 12.
  return (c | 0x20) - 'a' + 10;
}

// Characters a URL may hold as written (RFC 3986: unreserved, reserved and "%").
bool is_url_character(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
  return kOthers.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> link_address_problem(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (!is_url_character(c)) return "it holds a character that a URL cannot hold as written";
    if (c != '%') continue;
    // An escape needs two more characters: "%4" at the end has i + 2 == size and is refused.
    if (i + 2 >= url.size() || !is_hex(url[i + 1]) || !is_hex(url[i + 2])) {
      return "it holds a broken percent escape";
    }
    const int decoded = hex_value(url[i + 1]) * 16 + hex_value(url[i + 2]);
    // For example, "%0A" decodes to 10 and "%7f" to 127, and both are refused, while "%20" (32)
    // passes.
    if (decoded < 0x20 || decoded == 0x7F) return "it holds an escaped control character";
    i += 2;
  }

  const std::string text(url);
  ErrorSlot error;
  std::unique_ptr<GUri, UriUnref> parsed(
      g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, error.out()));
  if (!parsed) return "it is not a URL (" + error.message() + ")";

  const std::string scheme = g_uri_get_scheme(parsed.get());
  const bool web = scheme == "http" || scheme == "https";
  if (!web && scheme != "mailto" && scheme != "tel") {
    return "only http, https, mailto and tel addresses are opened";
  }
  const char* host = g_uri_get_host(parsed.get());
  if (web && (host == nullptr || *host == '\0')) return "a web address needs a host";

  GCharPtr again(g_uri_to_string(parsed.get()));
  if (again == nullptr || text != again.get()) return "it does not read the same once parsed";
  return std::nullopt;
}

}  // namespace orbisk
