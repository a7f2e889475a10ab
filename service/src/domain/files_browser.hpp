#pragma once
// The files browser: the files shared in the messages of the channels and
// direct messages a member belongs to, newest message first, filtered by
// channel, by kind and by name, one page at a time. Files of channels the
// member left or never joined, of deleted channels and of deleted messages
// are never listed.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::files_browser {

using nlohmann::json;

constexpr std::int64_t kDefaultLimit = 20;
constexpr std::int64_t kMaxLimit = 100;
// Pages past this one are answered as this one (keeps the offset arithmetic small).
constexpr std::int64_t kMaxPage = 1'000'000;

struct Query {
  std::int64_t page = 1;
  std::int64_t limit = kDefaultLimit;
  std::string file_type = "all";  // "all", "images", "videos", "audio" or "documents"
  std::string channel_id;         // empty: every channel
  std::string search;             // trimmed; empty: any name
};

// Reads `page`, `limit`, `fileType`, `channelId` and `searchQuery`. Page and
// limit out of range (zero, negative, beyond the maximum, too many digits)
// are clamped; text that is not a whole number and an unknown kind are a 400.
Query read_query(const std::map<std::string, std::string>& params);

// A LIKE pattern (with ESCAPE '\') that matches names containing `text`
// literally: %, _ and \ stand for themselves.
std::string contains_pattern(std::string_view text);

// {files: [...], pagination: {page, limit, total, totalPages, hasMore}}.
json list(SharedState& s, const auth::Session& session, const Query& query);

}  // namespace orbisk::domain::files_browser
