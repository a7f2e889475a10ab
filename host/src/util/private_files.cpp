/*
 * Creates owner-only folders and files with POSIX calls, and re-applies the private mode to any
 * that already exist.
 */
#include "util/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orbisk {

void make_private_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    const auto parent = folder.parent_path();
    // Missing ancestors are created first through recursion; the parent != folder test stops the
    // recursion at the root.
    if (!parent.empty() && parent != folder && !fs::exists(parent, error)) {
      make_private_folder(parent);
    }
    // EEXIST is tolerated when the folder appears between the check and mkdir. The requested mode
    // is still reduced by the umask, which the next line corrects.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      throw fs::filesystem_error("cannot create the folder", folder,
                                 std::error_code(errno, std::generic_category()));
    }
  }
  // Replacing the permissions also narrows a folder that already existed; this overload throws on
  // failure.
  fs::permissions(folder, kPrivateFolderMode, fs::perm_options::replace);
}

std::FILE* open_private_file(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a symbolic link as the last path component. The 0600 mode applies only when
  // the file is newly created, and is reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // Sets an existing file, or one whose mode the umask narrowed, to exactly 0600.
  if (::fchmod(fd, 0600) != 0) {
    // errno is saved because close may overwrite it, and callers read errno after a nullptr
    // result.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
}

}  // namespace orbisk
