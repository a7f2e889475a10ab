// The desktop update feed, read from the folder "releases" inside the data
// folder:
//
//   releases/latest.json            the release record: version, notes, pub_date
//                                   and `platforms` ("linux-x86_64", ...), each
//                                   entry either {url, signature} as given, or
//                                   {file} naming an archive in the folder
//   releases/<file>                 a signed update archive
//   releases/<file>.minisig         its minisign signature file
//
// GET /api/desktop/update?current_version=V&target=T answers the record when
// its version is newer than V, else 204 (also when no release is published).
// Entries given by {file} get the archive's download address on this service
// and the signature file's content as base64.
#include <sodium.h>

#include <charconv>
#include <compare>
#include <fstream>
#include <sstream>

#include "api/common.hpp"

namespace orbisk::api {
namespace {

namespace fs = std::filesystem;

fs::path releases_dir(const Services& s) { return s.config.data_dir / "releases"; }

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Semantic version precedence (build metadata ignored); nothing when malformed.
struct Version {
  std::uint64_t core[3] = {0, 0, 0};
  std::vector<std::string> pre;
};

std::optional<std::uint64_t> number(std::string_view s) {
  std::uint64_t v = 0;
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<Version> parse_version(std::string_view text) {
  text = text.substr(0, text.find('+'));
  Version v;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    std::size_t start = 0;
    while (true) {
      std::size_t dot = pre.find('.', start);
      std::string_view id = pre.substr(start, dot - start);
      if (id.empty()) return std::nullopt;
      v.pre.emplace_back(id);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(text.substr(0, dot));
    if (!n) return std::nullopt;
    v.core[i] = *n;
    text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  }
  return v;
}

bool is_digits(const std::string& s) {
  return s.find_first_not_of("0123456789") == std::string::npos;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  for (int i = 0; i < 3; ++i) {
    if (auto c = a.core[i] <=> b.core[i]; c != 0) return c;
  }
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      if (auto c = x.size() <=> y.size(); c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (auto c = x.compare(y) <=> 0; c != 0) return c;
  }
  return a.pre.size() <=> b.pre.size();
}

// A file name inside the releases folder: no folders, no hidden files.
bool safe_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.front() != '.';
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Response update(const Services& s, const Request& q) {
  auto current_text = q.query.find("current_version");
  std::optional<Version> current;
  if (current_text != q.query.end()) current = parse_version(current_text->second);
  if (!current) throw ApiError(400, "current_version must be a semantic version");

  auto text = read_file(releases_dir(s) / "latest.json");
  if (!text) return Response{204, "", "", {}};
  json record = json::parse(*text, nullptr, false);
  if (!record.is_object() || !record.contains("version") || !record["version"].is_string()) {
    throw ApiError(500, "the published release record is unreadable");
  }
  auto offered = parse_version(record["version"].get<std::string>());
  if (!offered) throw ApiError(500, "the published release has an invalid version");
  if (compare(*offered, *current) <= 0) return Response{204, "", "", {}};

  if (auto platforms = record.find("platforms");
      platforms != record.end() && platforms->is_object()) {
    std::string host = q.header("host");
    for (auto& [key, entry] : platforms->items()) {
      if (!entry.is_object() || !entry.contains("file")) continue;
      std::string file = entry["file"].is_string() ? entry["file"].get<std::string>() : "";
      if (!safe_name(file)) throw ApiError(500, "the release entry " + key + " names no file");
      auto signature = read_file(releases_dir(s) / (file + ".minisig"));
      if (!signature) throw ApiError(500, "the release file " + file + " has no signature");
      entry.erase("file");
      entry["url"] = "http://" + host + "/api/desktop/releases/" + file;
      entry["signature"] = base64(*signature);
    }
  }
  return Response::ok(record);
}

Response download(const Services& s, const Request& q) {
  const std::string name = http::percent_decode(q.param("file"), false);
  if (!safe_name(name) || name.ends_with(".json")) throw ApiError(404, "Not found");
  fs::path path = releases_dir(s) / name;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw ApiError(404, "Not found");
  auto bytes = read_file(path);
  if (!bytes) throw ApiError(404, "Not found");
  return Response{200, std::move(*bytes), "application/octet-stream", {}};
}

}  // namespace

void register_desktop_update(http::Router& r, Services& s) {
  r.get("/api/desktop/update", [&s](Request& q) { return update(s, q); });
  r.get("/api/desktop/releases/{file}", [&s](Request& q) { return download(s, q); });
}

}  // namespace orbisk::api
