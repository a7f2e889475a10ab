// Shared helpers of the updater tests: temporary folders, real minisign keys
// and signatures made by Debian's minisign, and archives written with
// libarchive (so that tests can also build hostile ones).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orbisk::updater::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& content, bool executable = false);
std::vector<std::uint8_t> bytes_of(const std::string& text);
std::string base64(const std::string& text);

// Names of the entries in `folder` (not recursive), sorted.
std::vector<std::string> list_folder(const fs::path& folder);

// A minisign key pair made by the minisign tool in its own folder.
class MinisignKeyPair {
 public:
  MinisignKeyPair();
  // The updater setting: base64 of the public key file.
  std::string public_key_setting() const;
  std::string public_key_file_text() const;
  // Signs `data` and answers the signature file's text. `legacy` makes an
  // "Ed" signature of the data itself, otherwise a prehashed "ED" one.
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = "file:update.tar.gz") const;

 private:
  TempDir dir_;
};

struct ArchiveEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
  std::string path;
  Kind kind = Kind::File;
  std::string content;  // file content, or the link target
  int mode = 0755;
};

// A gzip-compressed tar archive holding exactly `entries`, names unchanged.
std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

}  // namespace orbisk::updater::testing
