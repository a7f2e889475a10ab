#pragma once
// One line per event on standard output. Callers never pass a password,
// token or reset code: request lines carry the route pattern, not the raw path.
#include <string>
#include <string_view>

namespace orbisk::log {

// Control characters in `text` are written as \xNN, so no caller can start a
// forged line.
void line(std::string_view component, std::string_view text);
// A string chosen by a client, for a log line: quoted, control characters,
// quotes and backslashes escaped, cut to 80 bytes.
std::string quoted(std::string_view text);
void set_quiet(bool quiet);  // tests silence the output

}  // namespace orbisk::log
