#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "atomic_swap.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw UpdaterError("the update could not be installed: " + what + " (" + std::strerror(error) +
                     ")");
}

}  // namespace

void replace_file(const std::filesystem::path& staged, const std::filesystem::path& target) {
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    fail("cannot replace " + target.string(), errno);
  }
}

void exchange_folders(const std::filesystem::path& staged, const std::filesystem::path& target) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    return;
  }
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
    fail("cannot replace " + target.string(), error);
  }
  // No atomic exchange on this file system: move the old folder aside, move the
  // new one in, and put the old one back if that fails.
  std::filesystem::path aside = staged;
  aside += ".previous";
  if (::rename(target.c_str(), aside.c_str()) != 0) fail("cannot move " + target.string(), errno);
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    error = errno;
    ::rename(aside.c_str(), target.c_str());
    fail("cannot replace " + target.string(), error);
  }
  // The old folder now sits inside the staging area and is removed with it.
}

}  // namespace orbisk::updater
