/*
 * Names this machine's operating system and processor from compiler-defined macros at build time;
 * systems other than Apple and Windows are called "linux", unrecognised processors "unknown".
 */
#include "platform.hpp"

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

}  // namespace orbisk::updater
