// The read-only local-file scheme: serves files inside one folder (the
// recorder's) and nothing else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "scheme/file_table.hpp"

namespace orbisk {

class LocalFileScope {
 public:
  explicit LocalFileScope(std::filesystem::path root);

  // The URL path of the scheme ("/" followed by the percent-encoded absolute
  // file path) resolved to a regular file inside the root; nullopt for
  // anything else, including paths that leave the root through "..",
  // encoded separators or symbolic links.
  std::optional<std::filesystem::path> resolve(std::string_view url_path) const;

  // Reads the resolved file; nullopt when it is not found or not inside the root.
  std::optional<ServedFile> serve(std::string_view url_path) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The URL of the local-file scheme for an absolute path, as the page's
// convertFileSrc builds it.
std::string local_file_url(const std::filesystem::path& path);

}  // namespace orbisk
