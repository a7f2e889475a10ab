/*
 * Decides which Origin header values are given CORS access. The list holds the desktop origin, the
 * exact origins built at construction from the bound web port and configured extras, and, in
 * development mode only, any loopback origin with a numeric port.
 */
#include "http/cors.hpp"

#include <algorithm>

namespace orbisk::http {

// `web_port` 0 adds no web origins, and `config.dev` alone turns on the loopback rule.
CorsPolicy::CorsPolicy(const Config& config, std::uint16_t web_port) : any_loopback_(config.dev) {
  if (web_port != 0) {
    const auto port = std::to_string(web_port);
    exact_.push_back("http://127.0.0.1:" + port);
    exact_.push_back("http://localhost:" + port);
  }
  for (const auto& o : config.extra_origins) exact_.push_back(o);
}

namespace {
bool is_loopback_origin(const std::string& origin) {
  for (const char* prefix : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"}) {
    const std::string p(prefix);
    // The prefix must be followed by at least one character, and all of them must be digits. So
    // ":5173" passes, while an empty port or a trailing path fails.
    if (origin.size() > p.size() && origin.compare(0, p.size(), p) == 0) {
      return std::all_of(origin.begin() + static_cast<long>(p.size()), origin.end(),
                         [](char c) { return c >= '0' && c <= '9'; });
    }
  }
  return false;
}
}  // namespace

bool CorsPolicy::allowed(const std::string& origin) const {
  if (origin.empty()) return false;
  // The desktop host's page: exactly its private origin, no other name under the scheme.
  if (origin == "orbisk://localhost") return true;
  // Matching is by exact string: no case folding and no trailing-slash tolerance.
  if (std::find(exact_.begin(), exact_.end(), origin) != exact_.end()) return true;
  return any_loopback_ && is_loopback_origin(origin);
}

}  // namespace orbisk::http
