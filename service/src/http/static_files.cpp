/*
 * Serves files under a canonical root for GET and HEAD. serve percent-decodes and splits the
 * request path, refuses ".", "..", NUL and backslash, maps a directory to its index.html, and
 * sends a miss without an extension (or ending in .html) to the root index.html. The chosen file
 * is canonicalized and must lie under the root. A fresh brotli or gzip sibling is then picked by
 * the Accept-Encoding weights, unless a Range header is present. The helpers supply the content
 * type, the body bytes and the Cache-Control choice: no-cache for HTML and fallbacks, one year for
 * hashed assets, one hour otherwise.
 */
#include "http/static_files.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "http/router.hpp"

namespace orbisk::http {
namespace {

// Matching is exact and case-sensitive on the extension including its dot, so "APP.JS" or a file
// without an extension gets application/octet-stream.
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

// Reads the whole file in binary mode and returns false only when it cannot be opened, leaving
// `out` unchanged in that case.
bool read_file(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The weight an Accept-Encoding list gives one coding: its own entry, else
// the "*" entry, else 0 (not acceptable). A malformed weight counts as 0.
double coding_weight(std::string_view accept, std::string_view coding) {
  // Each comma item is split at its first ';', and only a lone "q=" parameter is read. Any other
  // parameter zeroes the weight. Examples: "gzip;q=0.5, br" gives br 1.0 and gzip 0.5, while
  // "gzip;level=1" gives gzip 0. A later entry for the same name overrides an earlier one.
  std::optional<double> own, any;
  while (!accept.empty()) {
    const auto comma = accept.find(',');
    auto item = accept.substr(0, comma);
    accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    const auto semi = item.find(';');
    const auto name = lower(trim(item.substr(0, semi)));
    double q = 1.0;
    if (semi != std::string_view::npos) {
      const auto param = trim(item.substr(semi + 1));
      if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') {
        q = 0.0;
      } else {
        try {
          std::size_t used = 0;
          const std::string value(trim(param.substr(2)));
          q = std::stod(value, &used);
          // The whole value must be consumed and lie in [0, 1], so "0.5x" or "2" count as 0.
          if (used != value.size() || q < 0.0 || q > 1.0) q = 0.0;
        } catch (const std::exception&) {
          q = 0.0;
        }
      }
    }
    if (name == coding) own = q;
    if (name == "*") any = q;
  }
  // An explicit entry wins even at 0: with "*, br;q=0", br is refused.
  return own ? *own : any.value_or(0.0);
}

// A precompressed copy beside `original` is used only when it is a regular
// file inside the root and at least as new as the original (a stale copy
// would serve an old build).
std::optional<std::filesystem::path> fresh_sibling(const std::filesystem::path& original,
                                                   const std::string& suffix,
                                                   const std::string& root_text) {
  std::error_code ec;
  // The sibling's name is the original's with the suffix appended, e.g. "app.js" becomes
  // "app.js.br".
  const std::filesystem::path candidate = original.string() + suffix;
  if (!std::filesystem::is_regular_file(candidate, ec)) return std::nullopt;
  const auto real = std::filesystem::canonical(candidate, ec);
  // The copy's canonical path must start with the root plus "/", so a symlinked copy leading
  // outside is ignored. Any filesystem error also skips the copy.
  if (ec || real.string().rfind(root_text, 0) != 0) return std::nullopt;
  const auto copy_time = std::filesystem::last_write_time(real, ec);
  if (ec) return std::nullopt;
  const auto original_time = std::filesystem::last_write_time(original, ec);
  // Equal timestamps count as fresh.
  if (ec || copy_time < original_time) return std::nullopt;
  return real;
}

// The bundler names its output "assets/<name>-<8 character hash>.<ext>": such
// a name changes whenever the content does, so it may be cached for good.
bool has_content_hash(const std::filesystem::path& relative) {
  const auto parent = relative.parent_path();
  // Only the first component must be "assets", so "assets/sub/x-12345678.js" also qualifies.
  if (parent.empty() || parent.begin()->string() != "assets") return false;
  const auto stem = relative.stem().string();
  constexpr std::size_t kHash = 8;
  // The stem needs at least ten characters with '-' right before the last eight. For example,
  // "index-a1B2c3D4" passes and "a1B2c3D4" does not.
  if (stem.size() < kHash + 2 || stem[stem.size() - kHash - 1] != '-') return false;
  return std::all_of(stem.end() - kHash, stem.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

}  // namespace

StaticFiles::StaticFiles(std::filesystem::path root) {
  std::error_code ec;
  // Canonicalization fails on a missing folder, for example; then the path is kept as given.
  root_ = std::filesystem::canonical(root, ec);
  if (ec) root_ = std::move(root);
}

Response StaticFiles::serve(const Request& request) const {
  if (request.method != "GET" && request.method != "HEAD")
    return Response::error(405, "Method not allowed");
  // Plus stays literal here. Decoding before the checks means "%2e%2e", "%00" and "%5C" are
  // refused like their plain forms.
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
  // An empty path or a directory resolves to that folder's index.html.
  if (relative.empty() || std::filesystem::is_directory(file, ec)) {
    file /= "index.html";
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    // A deep route ("/login", "/select-workspace") reloads the interface; a
    // missing asset ("/assets/x.js") stays a 404.
    if (relative.has_extension() && relative.extension() != ".html")
      return Response::error(404, "Not found");
    file = root_ / "index.html";
    // Marking the fallback forces no-cache below, since index.html then answers a different URL.
    fallback = true;
  }
  // Symbolic links must not lead outside the folder.
  const auto real = std::filesystem::canonical(file, ec);
  if (ec) return Response::error(404, "Not found");
  // The trailing "/" keeps a sibling folder such as "/srv/web-old" from passing as inside
  // "/srv/web".
  const auto root_text = root_.string() + "/";
  if (real.string().rfind(root_text, 0) != 0) return Response::error(404, "Not found");
  // Pick a precompressed copy the client accepts (brotli before gzip at equal
  // weight). Range requests get the original, whose byte offsets they mean.
  std::filesystem::path body_file = real;
  std::string coding;
  // Siblings are looked up even for range requests, so Vary is still sent.
  const auto br = fresh_sibling(real, ".br", root_text);
  const auto gz = fresh_sibling(real, ".gz", root_text);
  if (request.header("range").empty()) {
    const auto accept = request.header("accept-encoding");
    const double br_weight = br ? coding_weight(accept, "br") : 0.0;
    const double gz_weight = gz ? coding_weight(accept, "gzip") : 0.0;
    // Ties go to brotli. "gzip, br" picks br, while "br;q=0.4, gzip;q=0.8" picks gzip.
    if (br_weight > 0.0 && br_weight >= gz_weight) {
      body_file = *br;
      coding = "br";
    } else if (gz_weight > 0.0) {
      body_file = *gz;
      coding = "gzip";
    }
  }
  Response r;
  // A file that passed the checks but cannot be read still answers 404.
  if (!read_file(body_file, r.body)) return Response::error(404, "Not found");
  // The type comes from the original's extension, not ".br" or ".gz".
  r.content_type = mime_type(real);
  if (!coding.empty()) r.headers.emplace_back("Content-Encoding", coding);
  // Vary is sent whenever a compressed copy exists, even when the original is served, so caches
  // key on Accept-Encoding.
  if (br || gz) r.headers.emplace_back("Vary", "Accept-Encoding");
  const bool is_html = real.extension() == ".html";
  const char* cache = "public, max-age=3600";
  if (is_html || fallback) {
    cache = "no-cache";
  } else if (has_content_hash(std::filesystem::relative(real, root_))) {
    cache = "public, max-age=31536000, immutable";
  }
  r.headers.emplace_back("Cache-Control", cache);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace orbisk::http
