// What the update service calls this machine: the operating system name and
// the processor name.
#pragma once

#include <filesystem>
#include <string>

namespace orbisk::updater {

std::string current_target();  // "linux", "darwin"
std::string current_arch();    // "x86_64", "aarch64", ...

// The running executable's resolved path. Read it once at start: after an
// update replaced the file, the kernel's link names the old, deleted one.
std::filesystem::path running_executable();

}  // namespace orbisk::updater
