#pragma once

#include <string_view>

namespace orbisk {

// The bridge script (bridge/init_script.js), embedded at build time.
extern const std::string_view kInitScript;

}  // namespace orbisk
