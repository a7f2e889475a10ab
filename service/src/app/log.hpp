#pragma once
// One line per event on standard output. Callers never pass a password,
// token or reset code: request lines carry the route pattern, not the raw path.
#include <string_view>

namespace orbisk::log {

void line(std::string_view component, std::string_view text);
void set_quiet(bool quiet);  // tests silence the output

}  // namespace orbisk::log
