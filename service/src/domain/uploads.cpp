/*
 * Stores uploaded files on disk under random keys, keeps their attachment rows in the database,
 * and serves them back with headers that keep them inert. An upload checks membership of the
 * target channel or card, decodes the Base64 body and writes the bytes through a ".part" file. It
 * then inserts the row and, for audio that is not MP3 yet, queues the attachment with the shared
 * transcoder. The SQL pieces kColumns and kGone are shared by the readers; kGone assumes the
 * attachments table is aliased "a". Deleted messages and channels are swept by forget_deleted:
 * rows go in one transaction, files only after it commits.
 */
#include "domain/uploads.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <regex>
#include <sstream>

#include "app/log.hpp"
#include "auth/crypto.hpp"
#include "domain/boards.hpp"
#include "domain/transcode.hpp"
#include "http/types.hpp"

namespace orbisk::domain::uploads {

using http::ApiError;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 1024;
// The order here fixes the indexes record reads (0 id … 10 transcode_error), so a column added or
// moved here must be matched there.
constexpr const char* kColumns =
    "id, key, name, size, content_type, uploaded_by, created_at, transcoded_key, "
    "transcoded_content_type, transcode_status, transcode_error";

// An attachment whose message (or thread reply) or channel was deleted: nobody may see it again.
constexpr const char* kGone =
    "(EXISTS (SELECT 1 FROM messages m WHERE m.id = a.message_id AND m.deleted = 1) OR "
    "EXISTS (SELECT 1 FROM channels c WHERE c.id = a.channel_id AND c.deleted_at IS NOT NULL))";

// Every stored file, original or transcoded copy, lies directly in this one folder, named by its
// key alone.
fs::path folder(SharedState& s) { return s.config.data_dir / "uploads"; }

// Keys are made by random_token: URL-safe Base64 letters only.
bool valid_key(const std::string& key) {
  // Limiting keys to letters, digits, '-' and '_' means folder/key always names a file inside the
  // uploads folder: no '/' or '.' can appear.
  return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
  });
}

// The file host is this service's own API port, under the address clients use.
std::string cdn_url(SharedState& s, const std::string& key) {
  const auto base = s.public_url.empty()
                        ? "http://" + s.config.bind_address + ":" + std::to_string(s.config.port)
                        : s.public_url;
  return base + "/cdn/" + key;
}

json record(SharedState& s, const store::Row& row) {
  // The transcoded copy has a URL only once its key is set; until then transcodedUrl is null while
  // transcodeStatus shows progress.
  const auto transcoded_key = row.opt_text(7);
  return json{
      {"id", row.text(0)},
      {"key", row.text(1)},
      {"url", cdn_url(s, row.text(1))},
      {"name", row.text(2)},
      {"size", row.integer(3)},
      {"contentType", row.text(4)},
      {"bucket", "uploads"},
      {"uploadedBy", row.text(5)},
      {"createdAt", auth::iso_time(row.integer(6))},
      {"transcodedUrl", transcoded_key ? json(cdn_url(s, *transcoded_key)) : json(nullptr)},
      {"transcodedContentType", row.is_null(8) ? json(nullptr) : json(row.text(8))},
      {"transcodeStatus", row.is_null(9) ? json(nullptr) : json(row.text(9))},
      {"transcodeError", row.is_null(10) ? json(nullptr) : json(row.text(10))},
  };
}

std::string lower_trimmed(const std::string& text) {
  // A string of only spaces, tabs or line breaks gives an empty result, which callers treat as a
  // missing type.
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  std::string out = text.substr(begin, end - begin + 1);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A MIME type with optional parameters, as given by browsers (audio/webm;codecs=opus).
std::string stored_type(const std::string& given) {
  // The type is lowercased before matching, so the pattern only needs lowercase letters; quoted
  // parameter values may hold anything but quotes and line breaks.
  static const std::regex pattern(
      R"(^[a-z0-9!#$&^_.+-]+/[a-z0-9!#$&^_.+-]+(\s*;\s*[a-z0-9!#$&^_.+-]+=("[^"\r\n]*"|[a-z0-9!#$&^_.+-]+))*$)");
  // E.g. " Audio/WebM; codecs=opus " becomes "audio/webm; codecs=opus" and matches; "text html"
  // fails and is stored as application/octet-stream.
  const auto type = lower_trimmed(given);
  if (type.empty() || type.size() > 255 || !std::regex_match(type, pattern))
    return "application/octet-stream";
  return type;
}

std::string base_type(const std::string& type) {
  // With no ';' find gives npos and the whole type is kept, so "audio/webm;codecs=opus" gives
  // "audio/webm" and "audio/mpeg" stays as it is.
  return lower_trimmed(type.substr(0, type.find(';')));
}

void write_file(const fs::path& path, const std::string& bytes) {
  // Writing to key + ".part" and renaming afterwards means a file appears under its key only once
  // all its bytes are written.
  const auto partial = fs::path(path).concat(".part");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before testing the stream makes a failed final flush, e.g. on a full disk, show up
    // as an error here.
    out.close();
    if (!out)
      throw ApiError(500, "Could not store the file; check the free space of the data folder");
  }
  // The stored file is made readable and writable by the service's owner only, replacing whatever
  // mode the stream created it with.
  fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  fs::rename(partial, path);
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

// Content-Disposition with an ASCII fallback name and the exact name in UTF-8.
std::string disposition(bool inline_shown, const std::string& name) {
  std::string ascii, encoded;
  for (unsigned char c : name) {
    // The quoted fallback name swaps each byte outside printable ASCII, and the quote, backslash,
    // slash and semicolon, for '_'. So "résumé.pdf", whose é is two UTF-8 bytes, becomes
    // "r__sum__.pdf".
    ascii += (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '/' || c == ';')
                 ? '_'
                 : static_cast<char>(c);
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      // Four bytes hold "%XX" and the terminating NUL; the same é becomes "%C3%A9" in the
      // filename* form.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  // A name whose bytes were all replaced still has underscores, so this only applies to an empty
  // name.
  if (ascii.empty()) ascii = "file";
  return std::string(inline_shown ? "inline" : "attachment") + "; filename=\"" + ascii +
         "\"; filename*=UTF-8''" + encoded;
}

std::optional<std::uint64_t> number(std::string_view text) {
  // At most 19 digits always fit in 64 bits; from_chars also refuses signs, spaces and trailing
  // text, so "12a" and "-5" give nothing.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void prepare(SharedState& s) {
  std::error_code ec;
  fs::create_directories(folder(s), ec);
  if (ec)
    throw std::runtime_error("Could not create the uploads folder " + folder(s).string() + ": " +
                             ec.message());
  // The start-up sweep (empty channel id) runs before the transcoder starts, so files of messages
  // deleted before a stop are gone before any work resumes.
  forget_deleted(s, "");
  // The transcoder is created only after the folder exists; upload skips queueing while
  // s.transcoder is still empty.
  s.transcoder = std::make_shared<transcode::Transcoder>(s);
  s.transcoder->resume_unfinished();
}

fs::path files_folder(SharedState& s) { return folder(s); }

std::string file_url(SharedState& s, const std::string& key) { return cdn_url(s, key); }

std::optional<std::string> decode_base64(const std::string& text) {
  // Only padded Base64 is taken: a length that is not a multiple of 4 is refused before decoding.
  if (text.size() % 4 != 0) return std::nullopt;
  // Every 4 characters give at most 3 bytes, so this buffer always suffices; length then drops the
  // bytes that padding stood for.
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string too_large_text(std::size_t limit_bytes) {
  std::ostringstream out;
  const double mb = static_cast<double>(limit_bytes) / (1024.0 * 1024.0);
  out << std::fixed << std::setprecision(2) << mb;
  auto text = out.str();
  // Trailing zeros and then a bare point are cut: 52428800 bytes gives "50.00", then "50"; 1.5 MB
  // gives "1.50", then "1.5".
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return "File is too large (limit " + text + " MB)";
}

std::size_t request_body_limit(std::size_t limit_bytes) {
  // Base64 needs 4 characters per started 3 bytes, rounded up by the +2; 64 KiB is added for the
  // JSON fields around it. A limit of 1000 bytes gives 334 × 4 + 65536 = 66872.
  return (limit_bytes + 2) / 3 * 4 + 64 * 1024;
}

json upload(SharedState& s, const auth::Session& session, const NewFile& file) {
  const bool for_card = file.target_type == "task-card";
  if (!for_card && file.target_type != "channel" && file.target_type != "dm" &&
      file.target_type != "thread")
    throw ApiError(400, "targetType must be \"channel\", \"dm\", \"thread\" or \"task-card\"");
  if (file.name.size() > kMaxNameBytes)
    throw ApiError(400, "fileName is too long (at most 1024 bytes)");
  // The cheap checks come first: membership, then the size the Base64 text implies.
  std::optional<std::string> channel_id, card_id;
  {
    // The lock is held only for the membership check and released before decoding, so a large body
    // is never decoded under it.
    auto guard = s.db.lock();
    if (for_card)
      card_id = boards::require_card(s, session, file.target_id).id;
    else
      channel_id = channels::require(s, session, file.target_id).id;
  }
  const auto limit = s.config.upload_limit;
  // Four Base64 characters decode to at most 3 bytes, and padding can make the true size up to 2
  // bytes less. The +2 keeps this early check from refusing a file exactly at the limit; the exact
  // size is checked again after decoding.
  if (file.data_base64.size() / 4 * 3 > limit + 2) throw ApiError(413, too_large_text(limit));
  auto bytes = decode_base64(file.data_base64);
  if (!bytes) throw ApiError(400, "fileData is not valid Base64");
  if (bytes->size() > limit) throw ApiError(413, too_large_text(limit));

  const auto key = auth::random_token(24);
  // The bytes are on disk before the row exists, so every row that is inserted names a file
  // already fully stored.
  write_file(folder(s) / key, *bytes);
  const auto id = auth::random_uuid();
  const auto type = stored_type(file.content_type);
  const bool transcoded = transcode::wanted(type);
  json answer;
  {
    auto guard = s.db.lock();
    s.db.exec(
        "INSERT INTO attachments (id, key, channel_id, card_id, target_type, name, size, "
        "content_type, uploaded_by, created_at, transcode_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)",
        id, key, channel_id, card_id, file.target_type,
        file.name.empty() ? std::string("file") : file.name,
        static_cast<std::int64_t>(bytes->size()), type, session.user_id, auth::now_ms(),
        transcoded ? std::optional<std::string>("pending") : std::nullopt);
    auto row = s.db.query(std::string("SELECT ") + kColumns + " FROM attachments WHERE id = ?", id);
    row.next();
    answer = record(s, row);
  }
  // The attachment is queued after the row is committed and the lock released, so the worker can
  // find the row when it reads it.
  if (transcoded && s.transcoder) s.transcoder->enqueue(id);
  return answer;
}

void check_linkable(SharedState& s, const auth::Session& session, const channels::Channel& channel,
                    const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    // Each id must name a file in this channel uploaded by this user that no message holds yet;
    // the first failing id ends the check with 400.
    auto row = s.db.query(
        "SELECT 1 FROM attachments WHERE id = ? AND channel_id = ? AND uploaded_by = ? AND "
        "message_id IS NULL",
        id, channel.id, session.user_id);
    if (!row.next())
      throw ApiError(400,
                     "Attachment " + id + " was not found; upload the file to this channel again");
  }
}

void link(SharedState& s, const std::vector<std::string>& ids, std::int64_t message_id) {
  // No check is made here; every id must first have passed check_linkable under the same lock.
  for (const auto& id : ids)
    s.db.exec("UPDATE attachments SET message_id = ? WHERE id = ?", message_id, id);
}

json of_message(SharedState& s, std::int64_t message_id) {
  auto list = json::array();
  // rowid breaks ties between attachments created in the same millisecond, keeping upload order
  // stable.
  auto row = s.db.query(std::string("SELECT ") + kColumns +
                            " FROM attachments WHERE message_id = ? ORDER BY created_at, rowid",
                        message_id);
  while (row.next()) list.push_back(record(s, row));
  return list;
}

json of_card(SharedState& s, const std::string& card_id) {
  auto list = json::array();
  auto row = s.db.query(std::string("SELECT ") + kColumns +
                            " FROM attachments WHERE card_id = ? AND card_attached_at IS NOT NULL "
                            "ORDER BY card_attached_at, rowid",
                        card_id);
  while (row.next()) list.push_back(record(s, row));
  return list;
}

std::vector<std::string> card_file_keys(SharedState& s, CardScope scope, const std::string& id) {
  const char* sql = nullptr;
  switch (scope) {
    case CardScope::card:
      sql = "SELECT key, transcoded_key FROM attachments WHERE card_id = ?";
      break;
    case CardScope::list:
      sql =
          "SELECT a.key, a.transcoded_key FROM attachments a JOIN task_cards c ON c.id = "
          "a.card_id WHERE c.list_id = ?";
      break;
    case CardScope::board:
      sql =
          "SELECT a.key, a.transcoded_key FROM attachments a JOIN task_cards c ON c.id = "
          "a.card_id WHERE c.board_id = ?";
      break;
  }
  std::vector<std::string> keys;
  auto row = s.db.query(sql, id);
  while (row.next()) {
    keys.push_back(row.text(0));
    // A transcoded copy is its own stored file, so its key is returned next to the original's and
    // both get removed.
    if (auto transcoded = row.opt_text(1)) keys.push_back(*transcoded);
  }
  return keys;
}

void remove_stored(SharedState& s, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    // Keys that fail valid_key are skipped, so no path outside the uploads folder is ever removed.
    if (!valid_key(key)) continue;
    std::error_code ec;
    fs::remove(folder(s) / key, ec);
    if (ec) log::line("uploads", "could not remove stored file " + key + ": " + ec.message());
  }
}

void forget_deleted(SharedState& s, const std::string& channel_id) {
  // ?1 is the channel, or '' for every channel.
  const std::string gone =
      std::string(" FROM attachments a WHERE ") +
      (channel_id.empty() ? "a.channel_id IS NOT NULL AND ?1 = ''" : "a.channel_id = ?1") +
      " AND " + kGone;
  std::vector<std::string> keys;
  try {
    auto guard = s.db.lock();
    store::Transaction tx(s.db);
    {
      // Keys are read inside the same transaction as the delete, so the files removed later match
      // exactly the rows deleted.
      auto row = s.db.query("SELECT a.key, a.transcoded_key" + gone, channel_id);
      while (row.next()) {
        keys.push_back(row.text(0));
        if (auto transcoded = row.opt_text(1)) keys.push_back(*transcoded);
      }
    }
    // With nothing to forget it returns before the delete and leaves the transaction uncommitted.
    if (keys.empty()) return;
    s.db.exec("DELETE FROM attachments WHERE id IN (SELECT a.id" + gone + ")", channel_id);
    tx.commit();
  } catch (const std::exception& e) {
    log::line("uploads", std::string("could not forget the files of deleted messages (") +
                             e.what() + "); the next start tries again");
    // On failure no file is removed, so rows and files stay together until a later call.
    return;
  }
  // Files go only after the commit and once the lock is released, so a failed delete never leaves
  // a row whose file is missing.
  remove_stored(s, keys);
}

bool shown_inline(const std::string& content_type) {
  const auto type = base_type(content_type);
  if (type == "image/svg+xml") return false;
  // rfind with position 0 tests for a prefix, e.g. "video/mp4" or "image/png"; SVG is refused just
  // above.
  return type.rfind("image/", 0) == 0 || type.rfind("audio/", 0) == 0 ||
         type.rfind("video/", 0) == 0;
}

std::string served_type(const std::string& content_type) {
  const auto stored = stored_type(content_type);
  const auto type = base_type(stored);
  static const std::vector<std::string> active{"text/html",
                                               "application/xhtml+xml",
                                               "image/svg+xml",
                                               "text/xml",
                                               "application/xml",
                                               "text/javascript",
                                               "application/javascript",
                                               "application/ecmascript",
                                               "text/ecmascript",
                                               "application/x-javascript",
                                               "text/xsl",
                                               "multipart/x-mixed-replace"};
  // Any "+xml" type counts as active too: "application/atom+xml" is served as
  // application/octet-stream.
  const bool xml_suffix = type.size() > 4 && type.compare(type.size() - 4, 4, "+xml") == 0;
  if (xml_suffix || std::find(active.begin(), active.end(), type) != active.end())
    return "application/octet-stream";
  return stored;
}

std::optional<ByteRange> parse_range(const std::string& header, std::uint64_t size,
                                     bool& satisfiable) {
  satisfiable = true;
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string spec = header.substr(prefix.size());
  // Several ranges, a missing dash or a bad number all give nothing with satisfiable true, so the
  // whole file is served with 200.
  if (spec.find(',') != std::string::npos) return std::nullopt;  // several ranges: whole file
  const auto dash = spec.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const auto first_text = std::string_view(spec).substr(0, dash);
  const auto last_text = std::string_view(spec).substr(dash + 1);
  ByteRange r;
  if (first_text.empty()) {
    const auto suffix = number(last_text);
    if (!suffix) return std::nullopt;
    if (*suffix == 0 || size == 0) {
      satisfiable = false;
      return std::nullopt;
    }
    // A suffix range counts from the end: "bytes=-500" on 1000 bytes gives 500–999, and on 200
    // bytes gives the whole file, 0–199.
    r.first = size - std::min(*suffix, size);
    r.last = size - 1;
    return r;
  }
  const auto first = number(first_text);
  if (!first) return std::nullopt;
  std::optional<std::uint64_t> last;
  if (!last_text.empty()) {
    last = number(last_text);
    if (!last || *last < *first) return std::nullopt;
  }
  if (*first >= size) {
    satisfiable = false;
    return std::nullopt;
  }
  r.first = *first;
  // An end past the file is cut back: "bytes=100-5000" on 1000 bytes gives 100–999; "bytes=1000-"
  // on 1000 bytes is unsatisfiable above.
  r.last = std::min(last.value_or(size - 1), size - 1);
  return r;
}

Served serve(SharedState& s, const std::string& key, const std::string& range) {
  if (!valid_key(key)) throw ApiError(404, "File not found");
  std::string name, type;
  {
    auto guard = s.db.lock();
    // The key is looked up among both original and transcoded keys; the third column marks which
    // one matched, and a deleted message or channel hides both.
    auto row = s.db.query(std::string("SELECT a.name, a.content_type, 0 FROM attachments a WHERE "
                                      "a.key = ?1 AND NOT ") +
                              kGone +
                              " UNION ALL SELECT a.name, a.transcoded_content_type, 1 FROM "
                              "attachments a WHERE a.transcoded_key = ?1 AND NOT " +
                              kGone,
                          key);
    if (!row.next()) throw ApiError(404, "File not found");
    name = row.text(0);
    // A transcoded copy whose type is not yet set is served as application/octet-stream.
    type = row.is_null(1) ? std::string("application/octet-stream") : row.text(1);
    if (row.boolean(2)) {  // the transcoded copy: its own extension
      const auto dot = name.rfind('.');
      // "voice.webm" is served as "voice.mp3", "clip" as "clip.mp3", and ".hidden", whose only dot
      // is its first character, as ".hidden.mp3".
      name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".mp3";
    }
  }
  auto bytes = read_file(folder(s) / key);
  if (!bytes) throw ApiError(404, "File not found");

  Served out;
  const bool inline_shown = shown_inline(type);
  // Only types not shown inline go through served_type, which turns active types such as HTML or
  // SVG into application/octet-stream.
  out.content_type = inline_shown ? stored_type(type) : served_type(type);
  out.headers = {
      {"Accept-Ranges", "bytes"},
      {"Cache-Control", "private, max-age=31536000, immutable"},
      {"ETag", "\"" + key + "\""},
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy", "default-src 'none'; sandbox"},
      {"Content-Disposition", disposition(inline_shown, name)},
  };
  const auto size = static_cast<std::uint64_t>(bytes->size());
  bool satisfiable = true;
  const auto r = range.empty() ? std::nullopt : parse_range(range, size, satisfiable);
  if (!satisfiable) {
    out.status = 416;
    out.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return out;
  }
  if (r) {
    out.status = 206;
    out.headers.emplace_back("Content-Range", "bytes " + std::to_string(r->first) + "-" +
                                                  std::to_string(r->last) + "/" +
                                                  std::to_string(size));
    // The range is inclusive, so 100–199 sends 100 bytes and "Content-Range: bytes 100-199/1000".
    out.body = bytes->substr(r->first, r->last - r->first + 1);
    return out;
  }
  out.body = std::move(*bytes);
  return out;
}

}  // namespace orbisk::domain::uploads
