// The interface file table: path rules of the private scheme and decompression.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scheme/embedded_file.hpp"

namespace orbisk {

struct ServedFile {
  std::string path;  // the table path that answered, e.g. "/index.html"
  std::string mime;
  std::string bytes;
};

class FileTable {
 public:
  using DebugLog = std::function<void(const std::string&)>;

  explicit FileTable(std::span<const EmbeddedFile> files);

  // Answers a request path of the private scheme (as in the URL, still
  // percent-encoded), following the fallbacks to ".html", "/index.html" and
  // finally "index.html". Each fallback is reported through `debug`.
  std::optional<ServedFile> serve(std::string_view request_path, const DebugLog& debug) const;

  bool contains(std::string_view table_path) const;
  std::size_t size() const { return index_.size(); }

 private:
  const EmbeddedFile* find(std::string_view key) const;

  std::unordered_map<std::string_view, const EmbeddedFile*> index_;
};

// Decompresses one brotli stream; throws std::runtime_error on a corrupt stream.
std::string brotli_decompress(std::string_view compressed);

}  // namespace orbisk
