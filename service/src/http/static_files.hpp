#pragma once
#include <filesystem>

#include "http/types.hpp"

namespace orbisk::http {

// Serves the web build of the interface. Files are looked up under `root`
// only (never outside it: ".." and encoded tricks are refused); a deep path
// without a file falls back to index.html so that routes reload.
class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  Response serve(const Request& request) const;

 private:
  std::filesystem::path root_;
};

}  // namespace orbisk::http
