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

#include <fstream>
#include <sstream>

#include "api/handler.hpp"
#include "semver/semver.hpp"

namespace orbisk::api {
namespace {

namespace fs = std::filesystem;

fs::path releases_dir(const SharedState& s) { return s.config.data_dir / "releases"; }

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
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

Response update(const SharedState& s, const Request& q) {
  auto current_text = q.query.find("current_version");
  std::optional<SemVer> current;
  if (current_text != q.query.end()) current = SemVer::parse(current_text->second);
  if (!current) throw ApiError(400, "current_version must be a semantic version");

  auto text = read_file(releases_dir(s) / "latest.json");
  if (!text) return Response{204, "", "", {}};
  json record = json::parse(*text, nullptr, false);
  if (!record.is_object() || !record.contains("version") || !record["version"].is_string()) {
    throw ApiError(500, "the published release record is unreadable");
  }
  auto offered = SemVer::parse(record["version"].get<std::string>());
  if (!offered) throw ApiError(500, "the published release has an invalid version");
  if (*offered <= *current) return Response{204, "", "", {}};

  if (auto platforms = record.find("platforms");
      platforms != record.end() && platforms->is_object()) {
    for (auto& [key, entry] : platforms->items()) {
      if (!entry.is_object() || !entry.contains("file")) continue;
      std::string file = entry["file"].is_string() ? entry["file"].get<std::string>() : "";
      if (!safe_name(file)) throw ApiError(500, "the release entry " + key + " names no file");
      auto signature = read_file(releases_dir(s) / (file + ".minisig"));
      if (!signature) throw ApiError(500, "the release file " + file + " has no signature");
      entry.erase("file");
      entry["url"] = s.public_url + "/api/desktop/releases/" + file;
      entry["signature"] = base64(*signature);
    }
  }
  return Response::ok(record);
}

Response download(const SharedState& s, const Request& q) {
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

void register_desktop_update(http::Router& r, SharedState& s) {
  r.get("/api/desktop/update", [&s](Request& q) { return update(s, q); });
  r.get("/api/desktop/releases/{file}", [&s](Request& q) { return download(s, q); });
}

}  // namespace orbisk::api
