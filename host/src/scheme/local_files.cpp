/*
 * Serves files from one root folder through the local-file scheme. resolve decodes the URL path
 * into an absolute path, canonicalizes it and the root, and accepts only a regular file strictly
 * below the root. serve then opens that file without following links, checks again that it is
 * regular and reads it whole. local_file_url builds the URL that resolve takes apart.
 */
#include "scheme/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "scheme/mime.hpp"
#include "scheme/percent.hpp"

namespace orbisk {
namespace fs = std::filesystem;

namespace {

// Every component of root must lead candidate, with at least one more after it, so the root folder
// itself does not count as inside.
bool is_inside(const fs::path& candidate, const fs::path& root) {
  auto [root_end, candidate_end] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return root_end == root.end() && candidate_end != candidate.end();
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

LocalFileScope::LocalFileScope(fs::path root) : root_(std::move(root)) {}

std::optional<fs::path> LocalFileScope::resolve(std::string_view url_path) const {
  if (url_path.starts_with('/')) url_path.remove_prefix(1);
  const std::string decoded = percent_decode(url_path);
  if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
  const fs::path requested(decoded);
  // After decoding, the path must be absolute: "%2Fhome%2Fa.png" decodes to "/home/a.png", while a
  // bare "a.png" is refused.
  if (!requested.is_absolute()) return std::nullopt;

  std::error_code error;
  const fs::path root = fs::canonical(root_, error);
  if (error) return std::nullopt;
  // canonical() resolves "..", "." and every symbolic link, so a link inside
  // the folder that points elsewhere ends up outside it.
  const fs::path resolved = fs::canonical(requested, error);
  if (error || !is_inside(resolved, root)) return std::nullopt;
  if (!fs::is_regular_file(fs::symlink_status(resolved, error)) || error) return std::nullopt;
  return resolved;
}

std::optional<ServedFile> LocalFileScope::serve(std::string_view url_path) const {
  const auto path = resolve(url_path);
  if (!path) return std::nullopt;
  FileDescriptor fd(::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

  ServedFile served;
  served.path = path->string();
  // The fstat size bounds the read. A file that grows meanwhile is cut at that size; one that
  // shrinks stops at end of file, and the buffer is trimmed to the bytes read.
  served.bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < served.bytes.size()) {
    const ssize_t n = ::read(fd.get(), served.bytes.data() + done, served.bytes.size() - done);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  served.bytes.resize(done);
  served.mime = mime_type_for(served.path, served.bytes);
  return served;
}

std::string local_file_url(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "orbisk-file://localhost/";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

}  // namespace orbisk
