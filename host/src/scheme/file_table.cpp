/*
 * Indexes the embedded interface files by path without the leading slash and answers
 * private-scheme requests from that index. serve normalizes the request path and tries fallbacks
 * when the exact file is missing. It then decompresses the chosen entry on every request and picks
 * its MIME type from the table path and the bytes.
 */
#include "scheme/file_table.hpp"

#include <brotli/decode.h>

#include <memory>
#include <stdexcept>

#include "scheme/mime.hpp"
#include "scheme/percent.hpp"

namespace orbisk {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::string brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) throw std::runtime_error("brotli: cannot create a decoder");
  std::string out;
  std::size_t available_in = compressed.size();
  auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  uint8_t chunk[64 * 1024];
  // Decodes in 64 KiB passes, appending what each pass produced; 150 KiB of output takes three
  // passes of 64, 64 and 22 KiB.
  for (;;) {
    std::size_t available_out = sizeof chunk;
    uint8_t* next_out = chunk;
    const auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input is supplied up front, so a decoder still asking for more means the stream ends
    // early.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      throw std::runtime_error("brotli: truncated stream");
    }
    throw std::runtime_error(std::string("brotli: ") +
                             BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

FileTable::FileTable(std::span<const EmbeddedFile> files) {
  for (const auto& file : files) {
    auto key = file.path;
    if (key.starts_with('/')) key.remove_prefix(1);
    // Keys view each entry's path and values point into the span, so the span must outlive the
    // table. A duplicate path keeps its first entry.
    index_.emplace(key, &file);
  }
}

const EmbeddedFile* FileTable::find(std::string_view key) const {
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : found->second;
}

bool FileTable::contains(std::string_view table_path) const {
  if (table_path.starts_with('/')) table_path.remove_prefix(1);
  return find(table_path) != nullptr;
}

std::optional<ServedFile> FileTable::serve(std::string_view request_path,
                                           const DebugLog& debug) const {
  // "/docs/" becomes "docs" and is tried as "docs", "docs.html", "docs/index.html" and
  // "index.html"; an empty path serves "index.html" directly.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const EmbeddedFile* file = find(path);
  if (file == nullptr) {
    // The last candidate makes any unknown path answer with index.html, so nullopt comes only from
    // a table lacking it. The debug line is written before each try, giving up to three lines per
    // request.
    const std::string candidates[] = {path + ".html", path + "/index.html", "index.html"};
    for (const auto& candidate : candidates) {
      if (debug) debug("asset `" + path + "` not found; fallback to " + candidate);
      file = find(candidate);
      if (file != nullptr) break;
    }
  }
  if (file == nullptr) return std::nullopt;

  ServedFile served;
  served.path = std::string(file->path);
  served.bytes = brotli_decompress(file->compressed);
  served.mime = mime_type_for(served.path, served.bytes);
  return served;
}

}  // namespace orbisk
