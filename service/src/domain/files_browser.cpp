/*
 * Answers the files browser in two steps: read_query turns raw query parameters into a validated
 * Query, and list runs a count and a page query over the same kFrom text, then shapes each row
 * into the JSON the clients read. Both queries run under one db lock, so the total and the page
 * come from the same state. list clamps page and limit again, so a Query built without read_query
 * still stays in range.
 */
#include "domain/files_browser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

#include "auth/crypto.hpp"
#include "domain/uploads.hpp"
#include "domain/users.hpp"
#include "http/types.hpp"

namespace orbisk::domain::files_browser {

using http::ApiError;

namespace {

// No stored name is longer than this, so a longer search cannot match.
constexpr std::size_t kMaxNameBytes = 1024;

// Besides "all", these must match the labels of the CASE in kFrom; a kind missing there would
// never match a file.
constexpr std::array<std::string_view, 5> kKinds = {"all", "images", "videos", "audio",
                                                    "documents"};

// The joins and conditions shared by the page and its count. Parameters:
// ?1 workspace, ?2 member, ?3 channel ('' for all), ?4 kind, ?5 name pattern ('' for any).
constexpr const char* kFrom = R"SQL(
FROM attachments a
JOIN messages m ON m.id = a.message_id AND m.channel_id = a.channel_id AND m.deleted = 0
JOIN channels c ON c.id = a.channel_id AND c.org_id = ?1 AND c.deleted_at IS NULL
JOIN channel_members cm ON cm.channel_id = a.channel_id AND cm.user_id = ?2
LEFT JOIN users u ON u.id = a.uploaded_by
WHERE (?3 = '' OR a.channel_id = ?3)
  AND (?4 = 'all' OR (CASE
        WHEN a.content_type LIKE 'image/%' THEN 'images'
        WHEN a.content_type LIKE 'video/%' THEN 'videos'
        WHEN a.content_type LIKE 'audio/%' THEN 'audio'
        ELSE 'documents' END) = ?4)
  AND (?5 = '' OR a.name LIKE ?5 ESCAPE '\')
)SQL";

// Returns an empty string when the text is all whitespace, e.g. "  ab \n" gives "ab" and " \t"
// gives "".
std::string trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(begin, end - begin + 1));
}

// A whole number clamped to [min, max]; any count of digits is accepted.
std::int64_t clamped_number(const std::map<std::string, std::string>& params, const char* key,
                            std::int64_t fallback, std::int64_t min, std::int64_t max) {
  const auto it = params.find(key);
  if (it == params.end()) return fallback;
  const auto text = trimmed(it->second);
  if (text.empty()) return fallback;
  const bool negative = text.front() == '-';
  // Skips one leading sign, if any, by using the bool as the start offset; "+" or "-" alone leaves
  // no digits and is a 400.
  const auto digits = std::string_view(text).substr(text.front() == '-' || text.front() == '+');
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw ApiError(400, std::string("Query parameter ") + key + " must be a whole number");
  // Any negative number, "-0" included, answers min without being parsed.
  if (negative) return min;
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Stops as soon as max is reached, so any count of digits never overflows: for limit
    // "99999999999999999999" the value is 999 after three digits and 100 is returned.
    if (value >= max) return max;
  }
  // Raises zero to min, e.g. page "0" gives 1.
  return std::clamp(value, min, max);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Goes through unsigned char because std::tolower on a negative char is undefined.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The name a direct message shows to `viewer`: the other person's.
std::string dm_name(SharedState& s, const std::string& channel_id, const std::string& viewer) {
  // Picks one member other than the viewer; with none, e.g. a conversation with oneself, the
  // viewer's own name is shown.
  auto other = s.db.query(
      "SELECT user_id FROM channel_members WHERE channel_id = ? AND user_id != ? LIMIT 1",
      channel_id, viewer);
  return users::display_name(s, other.next() ? other.text(0) : viewer);
}

}  // namespace

std::string contains_pattern(std::string_view text) {
  std::string out = "%";
  out.reserve(text.size() * 2 + 2);
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

Query read_query(const std::map<std::string, std::string>& params) {
  Query q;
  q.page = clamped_number(params, "page", 1, 1, kMaxPage);
  q.limit = clamped_number(params, "limit", kDefaultLimit, 1, kMaxLimit);
  // An empty or blank fileType keeps "all"; the kind is matched without regard to case, so
  // "Images" is accepted.
  if (auto it = params.find("fileType"); it != params.end() && !trimmed(it->second).empty()) {
    q.file_type = lower(trimmed(it->second));
    if (std::find(kKinds.begin(), kKinds.end(), q.file_type) == kKinds.end())
      throw ApiError(400, "fileType must be one of all, images, videos, audio or documents");
  }
  // An empty channelId binds '' to ?3, which turns off the channel condition.
  if (auto it = params.find("channelId"); it != params.end()) q.channel_id = trimmed(it->second);
  if (auto it = params.find("searchQuery"); it != params.end()) q.search = trimmed(it->second);
  return q;
}

json list(SharedState& s, const auth::Session& session, const Query& query) {
  const std::int64_t page = std::clamp<std::int64_t>(query.page, 1, kMaxPage);
  const std::int64_t limit = std::clamp<std::int64_t>(query.limit, 1, kMaxLimit);
  auto files = json::array();
  std::int64_t total = 0;
  // A search longer than any stored name matches nothing.
  if (query.search.size() <= kMaxNameBytes) {
    const auto pattern = query.search.empty() ? std::string() : contains_pattern(query.search);
    auto guard = s.db.lock();
    // Both statements bind the same five values in the same order, because kFrom refers to them by
    // number; the page query adds ?6 and ?7.
    auto count = s.db.query(std::string("SELECT COUNT(*) ") + kFrom, session.org_id,
                            session.user_id, query.channel_id, query.file_type, pattern);
    if (count.next()) total = count.integer(0);
    // a.created_at and a.rowid break ties between files of one message, so pages neither repeat
    // nor skip rows. For page 3 with limit 20 the offset is 40.
    auto row =
        s.db.query(std::string("SELECT a.id, a.key, a.name, a.size, a.content_type, a.uploaded_by, "
                               "a.created_at, m.id, m.parent_id, c.id, c.name, c.is_dm, "
                               "u.first_name, u.last_name, u.email ") +
                       kFrom + " ORDER BY m.id DESC, a.created_at, a.rowid LIMIT ?6 OFFSET ?7",
                   session.org_id, session.user_id, query.channel_id, query.file_type, pattern,
                   limit, (page - 1) * limit);
    // Caches each direct message's name for this call, so every peer is looked up once however
    // many files the conversation has.
    std::unordered_map<std::string, std::string> dm_names;
    while (row.next()) {
      const auto channel_id = row.text(9);
      const bool is_dm = row.boolean(11);
      std::string channel_name = row.text(10);
      if (is_dm) {
        auto known = dm_names.find(channel_id);
        if (known == dm_names.end())
          known = dm_names.emplace(channel_id, dm_name(s, channel_id, session.user_id)).first;
        channel_name = known->second;
      }
      // The email column is null only when the left-joined user row is missing. Otherwise the
      // trimmed first and last name are used, and the email when both are empty.
      std::string uploader = "Unknown User";
      if (!row.is_null(14)) {
        uploader = trimmed(row.text(12) + " " + row.text(13));
        if (uploader.empty()) uploader = row.text(14);
      }
      files.push_back({
          {"id", row.text(0)},
          {"key", row.text(1)},
          {"url", uploads::file_url(s, row.text(1))},
          {"name", row.text(2)},
          {"size", row.integer(3)},
          {"content_type", row.text(4)},
          {"bucket", "uploads"},
          {"uploaded_by", row.text(5)},
          {"uploaded_at", auth::iso_time(row.integer(6))},
          {"message_id", std::to_string(row.integer(7))},
          {"parent_message_id",
           row.is_null(8) ? json(nullptr) : json(std::to_string(row.integer(8)))},
          {"channel_id", channel_id},
          {"channel_name", channel_name},
          {"channel_type", is_dm ? "dm" : "channel"},
          {"uploader_name", uploader},
          {"uploader_avatar", nullptr},
      });
    }
  }
  // Ceiling division, at least 1: a total of 41 with limit 20 gives 3 pages, and a total of 0
  // gives 1.
  const std::int64_t total_pages = std::max<std::int64_t>(1, (total + limit - 1) / limit);
  return {{"files", std::move(files)},
          {"pagination",
           {{"page", page},
            {"limit", limit},
            {"total", total},
            {"totalPages", total_pages},
            {"hasMore", page < total_pages}}}};
}

}  // namespace orbisk::domain::files_browser
