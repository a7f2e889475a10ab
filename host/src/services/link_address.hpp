// Checks a link address before it leaves for the desktop's handlers: it must
// parse cleanly as a URL of an allowed scheme and read the same once parsed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbisk {

// nullopt when `url` may be handed to the desktop; otherwise why it may not.
std::optional<std::string> link_address_problem(std::string_view url);

}  // namespace orbisk
