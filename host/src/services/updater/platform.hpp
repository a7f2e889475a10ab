// What the update service calls this machine: the operating system name and
// the processor name.
#pragma once

#include <string>

namespace orbisk::updater {

std::string current_target();  // "linux", "darwin"
std::string current_arch();    // "x86_64", "aarch64", ...

}  // namespace orbisk::updater
