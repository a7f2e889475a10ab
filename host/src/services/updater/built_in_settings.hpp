// The updater settings fixed when the host is built.
#pragma once

#include <string_view>

namespace orbisk::updater {

struct BuiltInSettings {
  std::string_view endpoint;
  std::string_view public_key;
  bool allow_loopback_http;
};

const BuiltInSettings& built_in_settings();

}  // namespace orbisk::updater
