#include "platform.hpp"

#include "updater_error.hpp"

namespace orbisk::updater {

std::string current_target() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

std::string current_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

std::filesystem::path running_executable() {
  std::error_code error;
#if defined(__linux__)
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
#else
  std::filesystem::path path;
  error = std::make_error_code(std::errc::function_not_supported);
#endif
  if (error) throw UpdaterError("cannot find the running executable: " + error.message());
  return path;
}

}  // namespace orbisk::updater
