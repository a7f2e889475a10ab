#pragma once

#include <string>
#include <string_view>

namespace orbisk {

// Decodes %XX sequences; a malformed sequence is kept as written.
std::string percent_decode(std::string_view text);

}  // namespace orbisk
