#include "http/static_files.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include "http/router.hpp"

namespace orbisk::http {
namespace {

std::string mime_type(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".webm", "video/webm"},
      {".wasm", "application/wasm"},
  };
  auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

bool read_file(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

StaticFiles::StaticFiles(std::filesystem::path root) {
  std::error_code ec;
  root_ = std::filesystem::canonical(root, ec);
  if (ec) root_ = std::move(root);
}

Response StaticFiles::serve(const Request& request) const {
  if (request.method != "GET" && request.method != "HEAD")
    return Response::error(405, "Method not allowed");
  const auto decoded = percent_decode(request.path, false);
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) {
    return Response::error(400, "Bad path");
  }
  std::filesystem::path relative;
  for (const auto& seg : split_path(decoded)) {
    if (seg == ".." || seg == ".") return Response::error(400, "Bad path");
    relative /= seg;
  }
  std::filesystem::path file = root_ / relative;
  std::error_code ec;
  bool fallback = false;
  if (relative.empty() || std::filesystem::is_directory(file, ec)) {
    file /= "index.html";
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    // A deep route ("/login", "/select-workspace") reloads the interface; a
    // missing asset ("/assets/x.js") stays a 404.
    if (relative.has_extension() && relative.extension() != ".html")
      return Response::error(404, "Not found");
    file = root_ / "index.html";
    fallback = true;
  }
  // Symbolic links must not lead outside the folder.
  const auto real = std::filesystem::canonical(file, ec);
  if (ec) return Response::error(404, "Not found");
  const auto root_text = root_.string() + "/";
  if (real.string().rfind(root_text, 0) != 0) return Response::error(404, "Not found");
  Response r;
  if (!read_file(real, r.body)) return Response::error(404, "Not found");
  r.content_type = mime_type(real);
  const bool is_html = real.extension() == ".html";
  r.headers.emplace_back("Cache-Control",
                         is_html || fallback ? "no-cache" : "public, max-age=3600");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace orbisk::http
