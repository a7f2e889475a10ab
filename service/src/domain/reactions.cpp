/*
 * Validates reaction emojis with ICU, and stores, lists and toggles reactions per message. toggle
 * checks the emoji before taking the database lock and confirms the message with
 * messages::require_live. It then enforces the distinct-emoji cap on additions, writes, and
 * rebuilds the full list with of_message. Only a write that changed a row is pushed to the channel
 * and recorded as activity.
 */
#include "domain/reactions.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "domain/activity.hpp"
#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "http/types.hpp"

namespace orbisk::domain::reactions {

using http::ApiError;

namespace {

// The longest emoji sequences (families, flags of subdivisions) stay well
// under this; it bounds the work done on a client's text.
constexpr std::size_t kMaxEmojiBytes = 64;
// Distinct emojis one message may carry.
constexpr std::int64_t kMaxKinds = 50;
constexpr const char* kNotEmoji = "A reaction must be a single emoji";

// UTF-16 of valid UTF-8, or nothing.
std::optional<std::u16string> utf16(const std::string& text) {
  // UTF-16 never needs more units than UTF-8 has bytes, so text within kMaxEmojiBytes fits in the
  // buffer. A reported length beyond the buffer is refused.
  std::array<UChar, kMaxEmojiBytes + 2> buffer{};
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(buffer.data(), static_cast<int32_t>(buffer.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) || length <= 0 || length > static_cast<int32_t>(buffer.size()))
    return std::nullopt;
  return std::u16string(buffer.begin(), buffer.begin() + length);
}

// True only when the whole string is one RGI emoji sequence, by ICU's string property.
bool is_rgi_emoji(const std::u16string& text) {
  return u_stringHasBinaryProperty(reinterpret_cast<const UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()), UCHAR_RGI_EMOJI) != 0;
}

}  // namespace

// Cheap checks run first: empty, byte length, then valid UTF-8, then the RGI test. Only a single
// code point that fails that test gets the selector fallback.
std::string checked_emoji(const std::string& text) {
  if (text.empty()) throw ApiError(400, "emoji is required");
  if (text.size() > kMaxEmojiBytes)
    throw ApiError(400, "A reaction must be a single emoji (this one is " +
                            std::to_string(text.size()) + " bytes long)");
  const auto units = utf16(text);
  if (!units) throw ApiError(400, kNotEmoji);
  if (is_rgi_emoji(*units)) return text;
  // A lone emoji character written without its emoji presentation selector
  // (U+2764 instead of U+2764 U+FE0F) counts as that emoji.
  UChar32 c = 0;
  int32_t i = 0;
  // U16_NEXT moves i past the first code point, so i at the end means exactly one code point.
  // U+2764 alone passes as U+2764 U+FE0F and is returned with the selector's UTF-8 bytes appended.
  U16_NEXT(units->data(), i, static_cast<int32_t>(units->size()), c);
  if (i == static_cast<int32_t>(units->size()) && u_hasBinaryProperty(c, UCHAR_EMOJI) &&
      is_rgi_emoji(*units + u'\uFE0F'))
    return text + "\xEF\xB8\x8F";
  throw ApiError(400, kNotEmoji);
}

json of_message(SharedState& s, std::int64_t message_id) {
  auto guard = s.db.lock();
  // The subquery gives each emoji its first rowid, so rows arrive grouped by emoji in first-use
  // order, and within an emoji in reaction order; the loop opens an entry whenever the emoji
  // changes.
  auto row = s.db.query(
      "SELECT r.emoji, r.user_id FROM reactions r JOIN (SELECT emoji, MIN(rowid) AS first FROM "
      "reactions WHERE message_id = ? GROUP BY emoji) k ON k.emoji = r.emoji "
      "WHERE r.message_id = ? ORDER BY k.first, r.rowid",
      message_id, message_id);
  json list = json::array();
  while (row.next()) {
    const auto emoji = row.text(0);
    if (list.empty() || list.back()["emoji"] != emoji)
      list.push_back({{"emoji", emoji}, {"count", 0}, {"userIds", json::array()}});
    auto& entry = list.back();
    entry["userIds"].push_back(row.text(1));
    entry["count"] = entry["userIds"].size();
  }
  return list;
}

json list(SharedState& s, const auth::Session& session, const std::string& channel_id,
          std::int64_t message_id) {
  auto guard = s.db.lock();
  // The message is checked before its reactions are read, so an unreadable message answers 404
  // rather than an empty list.
  messages::require_live(s, session, channel_id, message_id);
  return of_message(s, message_id);
}

json toggle(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const Toggle& input) {
  const auto emoji = checked_emoji(input.emoji);
  auto guard = s.db.lock();
  const auto channel = messages::require_live(s, session, channel_id, input.message_id);
  int changes = 0;
  if (input.add) {
    // The cap applies only to a new emoji: at 50 kinds, users can still react with any of the
    // existing ones.
    const bool new_kind = !s.db.query("SELECT 1 FROM reactions WHERE message_id = ? AND emoji = ?",
                                      input.message_id, emoji)
                               .next();
    if (new_kind) {
      auto kinds = s.db.query("SELECT COUNT(DISTINCT emoji) FROM reactions WHERE message_id = ?",
                              input.message_id);
      if (kinds.next() && kinds.integer(0) >= kMaxKinds)
        throw ApiError(400, "This message already has " + std::to_string(kMaxKinds) +
                                " different reactions; react with one of them instead");
    }
    // A reaction the table already holds is ignored and counts 0 changes, as does deleting an
    // absent one; then changed is false and nothing is pushed or recorded.
    changes = s.db.exec(
        "INSERT OR IGNORE INTO reactions (message_id, user_id, emoji, created_at) "
        "VALUES (?, ?, ?, ?)",
        input.message_id, session.user_id, emoji, auth::now_ms());
  } else {
    changes = s.db.exec("DELETE FROM reactions WHERE message_id = ? AND user_id = ? AND emoji = ?",
                        input.message_id, session.user_id, emoji);
  }
  const bool changed = changes > 0;
  // Read after the write and under the same lock, so the push and the reply both show this change.
  auto reactions = of_message(s, input.message_id);
  if (changed) {
    channels::push(s, channel,
                   {{"type", "reaction-toggled"},
                    {"channelId", channel.id},
                    {"messageId", input.message_id},
                    {"reactions", reactions},
                    {"userId", session.user_id},
                    {"emoji", emoji},
                    {"op", input.add ? "add" : "remove"}});
    activity::record_reaction(s, channel, session.user_id, input.message_id, emoji, input.add);
  }
  return {{"messageId", input.message_id}, {"reactions", reactions}, {"changed", changed}};
}

}  // namespace orbisk::domain::reactions
