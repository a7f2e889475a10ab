/*
 * Picks a MIME type for served bytes. mime_type_for looks up the lowercased extension of the last
 * path component in a fixed table. When the extension is missing or unknown, sniff inspects the
 * content: binary signatures first, then a rough text test, then markup at the start of the text.
 * Sniffing ends at text/plain or application/octet-stream when nothing else fits.
 */
#include "scheme/mime.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace orbisk {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kByExtension{{
    {"html", "text/html"},        {"htm", "text/html"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"css", "text/css"},          {"json", "application/json"},
    {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},     {"png", "image/png"},
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},         {"webp", "image/webp"},
    {"avif", "image/avif"},       {"ico", "image/vnd.microsoft.icon"},
    {"woff", "font/woff"},        {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},          {"otf", "font/otf"},
    {"wasm", "application/wasm"}, {"txt", "text/plain"},
    {"csv", "text/csv"},          {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},        {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},         {"webm", "video/webm"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool starts_with_bytes(std::string_view content, std::string_view magic) {
  return content.substr(0, magic.size()) == magic;
}

std::string_view skip_space(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  return text;
}

// A rough text test: no NUL and few control bytes in the first kilobyte.
bool looks_like_text(std::string_view content) {
  const auto head = content.substr(0, 1024);
  std::size_t control = 0;
  for (unsigned char c : head) {
    if (c == 0) return false;
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') ++control;
  }
  // At most one control byte in twenty passes: a full 1024-byte head is text with 51 and binary
  // with 52. Empty content counts as text.
  return control * 20 <= head.size();
}

std::string_view sniff(std::string_view content) {
  using namespace std::string_view_literals;
  if (starts_with_bytes(content, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(content, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with_bytes(content, "GIF87a"sv) || starts_with_bytes(content, "GIF89a"sv)) {
    return "image/gif";
  }
  if (starts_with_bytes(content, "RIFF"sv) && content.substr(8, 4) == "WEBP"sv) {
    return "image/webp";
  }
  if (starts_with_bytes(content, "RIFF"sv) && content.substr(8, 4) == "WAVE"sv) {
    return "audio/wav";
  }
  if (starts_with_bytes(content, "\0\0\1\0"sv)) return "image/vnd.microsoft.icon";
  if (starts_with_bytes(content, "wOF2"sv)) return "font/woff2";
  if (starts_with_bytes(content, "wOFF"sv)) return "font/woff";
  if (starts_with_bytes(content, "\0asm"sv)) return "application/wasm";
  if (starts_with_bytes(content, "%PDF-"sv)) return "application/pdf";
  // Only content that passes the text test is examined for HTML or SVG markup.
  if (!looks_like_text(content)) return "application/octet-stream";
  // Leading whitespace within the first 256 bytes is skipped and the rest lowercased, so "
  // <!DOCTYPE HTML>" is recognized as HTML.
  const std::string head = lower(skip_space(content.substr(0, 256)));
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "text/html";
  // An XML prolog counts as SVG only when "<svg" appears within the same 256-byte head.
  if (head.starts_with("<svg") ||
      (head.starts_with("<?xml") && head.find("<svg") != std::string::npos)) {
    return "image/svg+xml";
  }
  return "text/plain";
}

}  // namespace

std::string mime_type_for(std::string_view path, std::string_view content) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name ending in a dot has no extension. A dot-file such as ".wav" yields "wav", since dot may
  // be 0, and lowercasing maps "Logo.PNG" to image/png.
  if (dot != std::string_view::npos && dot + 1 < name.size()) {
    const std::string extension = lower(name.substr(dot + 1));
    for (const auto& [known, type] : kByExtension) {
      if (known == extension) return std::string(type);
    }
  }
  // Unknown or missing extensions fall to content; empty content ends as text/plain because the
  // text test passes on zero bytes.
  return std::string(sniff(content));
}

}  // namespace orbisk
