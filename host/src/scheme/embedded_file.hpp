// One entry of the interface file table compiled into the binary.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orbisk {

struct EmbeddedFile {
  std::string_view path;        // begins with "/", e.g. "/index.html"
  std::string_view compressed;  // brotli stream
};

// The generated table of the interface build (see host/tools/file_table_gen.cpp).
std::span<const EmbeddedFile> interface_files();

}  // namespace orbisk
