#pragma once
#include <string>
#include <vector>

#include "app/config.hpp"

namespace orbisk::http {

// Which browser origins may call the API: the desktop host's private origin
// ("orbisk://localhost" exactly), the web port (http://127.0.0.1:<ui-port>,
// http://localhost:<ui-port>), any --cors-origin, and in development mode any
// loopback origin (Vite's dev server and tests on free ports).
class CorsPolicy {
 public:
  CorsPolicy() = default;
  // `web_port`: the bound web port (0 when it is off).
  CorsPolicy(const Config& config, std::uint16_t web_port);
  bool allowed(const std::string& origin) const;

 private:
  std::vector<std::string> exact_;
  bool any_loopback_ = false;
};

}  // namespace orbisk::http
