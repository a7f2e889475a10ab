/*
 * Unpacks a signed tar archive into a fresh staging folder beside the installed application,
 * checks what came out, and swaps it in. install_archive resolves the target and creates a
 * StagingFolder. It then has unpack write every entry below that folder's "unpacked" subfolder,
 * while safe_components and check_link_target keep each name and link inside it. Last, it checks
 * the single top-level entry against the target's kind and hands it to exchange_folders or
 * replace_file. The staging folder is removed by its destructor whether installation returns or
 * throws.
 */
#include "installer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "atomic_swap.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace fs = std::filesystem;
namespace {

// Lets unique_ptr release libarchive handles with the matching free call, so every early throw in
// unpack frees both reader and writer.
struct ArchiveReadDeleter {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
  void operator()(archive* a) const noexcept { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteDeleter>;

// A private folder beside the installed application (same file system, so the
// final rename is atomic), removed with everything in it when done.
class StagingFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
  // NUL-terminated buffer; the folder is created with owner-only permissions and a name unique to
  // this call.
  explicit StagingFolder(const fs::path& parent) {
    std::string pattern = (parent / ".orbisk-update-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
      throw UpdaterError("the update could not be installed: cannot write to " + parent.string() +
                         " (" + std::strerror(errno) + ")");
    }
    path_ = buffer.data();
  }
  // Errors are ignored so the destructor never throws, which matters because it also runs while an
  // UpdaterError is propagating.
  ~StagingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Copying is refused because two copies would each delete the same folder.
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

[[noreturn]] void unpack_failed(const std::string& why) {
  throw UpdaterError("the update archive could not be unpacked: " + why);
}

// The entry's path split into components, "." parts dropped; rejects absolute
// paths and "..", so nothing can land outside the staging folder.
std::vector<std::string> safe_components(const char* raw) {
  if (raw == nullptr) unpack_failed("an entry has no name");
  std::string_view name(raw);
  if (name.starts_with('/')) unpack_failed("absolute path " + std::string(name));
  std::vector<std::string> parts;
  // Iterating a path yields each component; a trailing slash yields an empty one and "./" yields
  // ".", both skipped, so "./App/bin/" gives {"App", "bin"}.
  for (const auto& part : fs::path(name)) {
    std::string p = part.string();
    if (p.empty() || p == ".") continue;
    if (p == "..") unpack_failed("path leaves its folder: " + std::string(name));
    parts.push_back(p);
  }
  return parts;
}

fs::path join(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path out = root;
  for (const auto& p : parts) out /= p;
  return out;
}

// A symbolic link must be relative and resolve inside the application folder
// (the first component of `entry`).
void check_link_target(const std::vector<std::string>& entry, const char* raw_target) {
  if (raw_target == nullptr) unpack_failed("a link has no target");
  std::string_view target(raw_target);
  if (target.empty() || target.starts_with('/')) {
    unpack_failed("link points outside the application: " + std::string(target));
  }
  // Depth inside the application folder of the link's own folder.
  long depth = static_cast<long>(entry.size()) - 2;
  for (const auto& part : fs::path(target)) {
    std::string p = part.string();
    if (p.empty() || p == ".") continue;
    // Each name goes one level down and each ".." one up; for that link "../lib/x" passes through
    // 0, 1, 2, while "../../x" reaches -1 and is refused, since the check runs after every step.
    depth += p == ".." ? -1 : 1;
    if (depth < 0) unpack_failed("link points outside the application: " + std::string(target));
  }
}

std::string archive_message(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown error";
}

// Unpacks every entry under `root`; answers the top-level names.
std::set<std::string> unpack(std::span<const std::uint8_t> bytes, const fs::path& root) {
  ArchiveReader reader(archive_read_new());
  ArchiveWriter writer(archive_write_disk_new());
  if (!reader || !writer) unpack_failed("out of memory");
  // Any compression filter libarchive knows is accepted, but only the tar format, so any other
  // archive format fails on its first header.
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  // Entry names are checked and rebased onto `root` (an absolute path) below;
  // libarchive additionally refuses ".." and writing through symbolic links.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  // The reader reads straight from `bytes`, which stays alive until the reader is freed at the end
  // of this function.
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    unpack_failed(archive_message(reader.get()));
  }

  std::set<std::string> top_level;
  archive_entry* entry = nullptr;
  while (true) {
    int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) unpack_failed(archive_message(reader.get()));

    std::vector<std::string> parts = safe_components(archive_entry_pathname(entry));
    if (parts.empty()) continue;  // the archive's own root, "./"
    // The set keeps each first component once, so "App/a" and "App/b" count as the single
    // top-level name App.
    top_level.insert(parts.front());

    mode_t type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // Hard-link targets are archive paths like entry names, so they get the same checks and the
    // same rebasing onto root and thus name the file this unpack wrote.
    if (hardlink != nullptr) {
      auto link_parts = safe_components(hardlink);
      if (link_parts.empty()) unpack_failed("a link has no target");
      archive_entry_set_hardlink(entry, join(root, link_parts).c_str());
    } else if (type == AE_IFLNK) {
      check_link_target(parts, archive_entry_symlink(entry));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      unpack_failed("unsupported entry type for " + parts.back());
    }
    archive_entry_set_pathname(entry, join(root, parts).c_str());

    // Anything but ARCHIVE_OK, warnings included, stops the unpack.
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      unpack_failed(archive_message(writer.get()));
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    // Each block carries its offset in the file, so writing it at that offset reproduces sparse
    // files with their holes.
    while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        unpack_failed(archive_message(writer.get()));
      }
    }
    // The loop ends on EOF for a complete entry; any other result is a read error in the entry's
    // data.
    if (r != ARCHIVE_EOF) unpack_failed(archive_message(reader.get()));
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      unpack_failed(archive_message(writer.get()));
    }
  }
  // Closing the writer applies deferred work such as directory times and permissions, so a failure
  // there also counts.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) unpack_failed(archive_message(writer.get()));
  return top_level;
}

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link, even one to an executable, is not
  // accepted; only the owner's execute bit is looked at.
  auto status = fs::symlink_status(path, ec);
  return !ec && fs::is_regular_file(status) &&
         (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

}  // namespace

void install_archive(std::span<const std::uint8_t> archive, const InstallTarget& target) {
  std::error_code ec;
  // canonical resolves symbolic links and fails when the path does not exist, so the staging
  // folder is created beside the real application, not beside a link to it.
  fs::path installed = fs::canonical(target.path, ec);
  if (ec) {
    throw UpdaterError(
        "the update could not be installed: the installed application was not found at " +
        target.path.string());
  }
  bool bundle = fs::is_directory(installed);

  // Created before anything is unpacked, so its destructor removes the unpacked copy and whatever
  // else is left in the folder on every exit from here on.
  StagingFolder staging(installed.parent_path());
  fs::path unpacked = staging.path() / "unpacked";
  fs::create_directory(unpacked, ec);
  if (ec) throw UpdaterError("the update could not be installed: " + ec.message());

  std::set<std::string> top_level = unpack(archive, unpacked);
  // An empty archive, or one holding only "./", gives 0 names; an archive with App and README
  // gives 2; both are refused.
  if (top_level.size() != 1) {
    throw UpdaterError("the update archive must hold exactly one application, found " +
                       std::to_string(top_level.size()) + " entries");
  }
  // The top-level name need not match the installed one; it only locates the new copy.
  fs::path fresh = unpacked / *top_level.begin();

  if (bundle) {
    // is_directory follows links, so the separate is_symlink test keeps a link to some other
    // folder from passing as the application folder.
    if (fs::is_symlink(fresh) || !fs::is_directory(fresh)) {
      throw UpdaterError("the update archive does not hold an application folder");
    }
    // The executable path is taken relative to the new folder, so for "bin/app" a regular
    // owner-executable file must sit at fresh/bin/app.
    if (target.executable_in_bundle && !is_executable_file(fresh / *target.executable_in_bundle)) {
      throw UpdaterError("the update archive's application has no executable " +
                         target.executable_in_bundle->string());
    }
    exchange_folders(fresh, installed);
  } else {
    if (!is_executable_file(fresh)) {
      throw UpdaterError("the update archive does not hold an executable application file");
    }
    replace_file(fresh, installed);
  }
}

}  // namespace orbisk::updater
