/*
 * Builds the update URL from a template and decides which URLs the updater may fetch.
 * fill_endpoint percent-encodes each value, then replace_all swaps it in for both the literal and
 * the percent-encoded placeholder. is_allowed_url parses with libcurl's URL API and admits https
 * for any host, or http to a loopback host when that is allowed.
 */
#include "endpoint.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

namespace orbisk::updater {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlFreeDeleter {
  void operator()(char* text) const noexcept { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

// Keeps letters, digits and - . _ ~; every other byte, including each byte of a multi-byte
// character, becomes %XX in upper-case hex, so a space gives %20 and '/' gives %2F.
std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

// Case-insensitive search for the percent-encoded form of `{{name}}`.
std::size_t find_encoded(std::string_view text, std::string_view encoded, std::size_t from) {
  // The comparison is case-insensitive for the whole needle, so the plain form also matches
  // {{TARGET}} and %7b%7b matches %7B%7B.
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                        encoded.begin(), encoded.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return it == text.end() ? std::string::npos : static_cast<std::size_t>(it - text.begin());
}

void replace_all(std::string& text, std::string_view name, const std::string& value) {
  std::string plain = "{{" + std::string(name) + "}}";
  std::string encoded = "%7B%7B" + std::string(name) + "%7D%7D";
  for (const std::string& needle : {plain, encoded}) {
    std::size_t pos = 0;
    while ((pos = find_encoded(text, needle, pos)) != std::string::npos) {
      text.replace(pos, needle.size(), value);
      // Skipping past the inserted value keeps the same needle from searching the replacement
      // again.
      pos += value.size();
    }
  }
}

bool is_loopback_host(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Both the bracketed and the bare form of ::1 count as loopback.
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 in dotted-quad form.
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4) {
    return a == 127 && b <= 255 && c <= 255 && d <= 255;
  }
  return false;
}

}  // namespace

std::string fill_endpoint(std::string_view url_template, const Placeholders& values) {
  std::string url(url_template);
  const std::array<std::pair<std::string_view, const std::string*>, 3> fields{{
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
  }};
  for (const auto& [name, value] : fields) replace_all(url, name, percent_encode(*value));
  return url;
}

bool is_allowed_url(const std::string& url, bool allow_loopback_http) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  // Any text that curl's URL parser refuses is not allowed.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  char* raw_scheme = nullptr;
  char* raw_host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK) return false;
  CurlText scheme(raw_scheme);
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw_host, 0) != CURLUE_OK) return false;
  CurlText host(raw_host);
  std::string_view s(scheme.get());
  // https is accepted for any host; plain http needs both the flag and a loopback host, and every
  // other scheme is refused.
  if (s == "https") return true;
  return allow_loopback_http && s == "http" && is_loopback_host(host.get());
}

}  // namespace orbisk::updater
