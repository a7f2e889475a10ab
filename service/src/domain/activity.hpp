#pragma once
// The personal activity feed: an item for a member whenever someone else
// mentions them (or the channel, or the people here), writes one of their
// keywords, replies in a thread they take part in, or reacts to one of their
// messages. Items are written with the message, reply or reaction; only
// members of the channel get them, never the person who acted, and the feed
// shows an item only while its message stands and the reader is still in the
// channel. Each member also keeps a list of notification keywords.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/channels.hpp"

namespace orbisk::domain::activity {

using nlohmann::json;

// What happened, as the recording rules see it.
struct Event {
  enum class Kind { message, reply, reaction };
  Kind kind = Kind::message;
  std::string actor_id;
  std::vector<std::string> member_ids;  // the channel's members
  std::vector<std::string> mentions;    // mention ids of the text (messages and replies)
  std::string text;                     // plain text of the message or reply
  // Replies: the parent's author and everyone who replied before; reactions: the
  // reacted message's author.
  std::vector<std::string> followers;
  std::map<std::string, std::vector<std::string>> keywords;  // member id -> keywords
};

struct Recipient {
  std::string user_id;
  std::string kind;  // "mention", "channel_mention", "here_mention", "keyword", "thread_reply",
                     // "reaction"
  bool operator==(const Recipient&) const = default;
};

// Who gets an item and of which kind, in member order, each member once. A
// direct mention wins over "@channel", which wins over "@here" (online members
// only), then a thread reply, then a keyword.
std::vector<Recipient> recipients(const Event& event,
                                  const std::function<bool(const std::string&)>& is_online);

// Whether `keyword` occurs in `text` as whole words, ignoring letter case.
bool keyword_matches(const std::string& text, const std::string& keyword);

// Hooks of the write paths; the caller holds the db lock.
void record_message(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                    const std::string& html, std::int64_t message_id);
// The same with the channel's members already at hand.
void record_message(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                    const std::string& html, std::int64_t message_id,
                    const std::vector<std::string>& member_ids);
void record_reply(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                  const std::string& html, std::int64_t reply_id, std::int64_t parent_id);
// An edited message or reply, after its new text is stored: a member the new
// text mentions (or whose keyword it now holds) who has no item for it yet gets
// one; nobody gets a second. An unread item the new text no longer earns goes,
// one earned differently (a mention that became a thread reply) changes its
// kind; an item already read stays as it was.
void record_edit(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                 const std::string& html, std::int64_t source_id);
// `added` false takes back the item the reaction made.
void record_reaction(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                     std::int64_t message_id, const std::string& emoji, bool added);

struct PageQuery {
  std::optional<std::int64_t> before;  // item id: only older items
  std::optional<std::int64_t> limit;   // clamped to 1..100, default 30
};
// {activity, next_cursor, has_more}, newest first.
json list(SharedState& s, const auth::Session& session, const PageQuery& query);

// Marks the user's own items read (others' ids change nothing); answers how many changed.
std::int64_t mark_read(SharedState& s, const auth::Session& session,
                       const std::vector<std::int64_t>& ids);
std::int64_t mark_all_read(SharedState& s, const auth::Session& session);

json keywords(SharedState& s, const auth::Session& session);
struct AddedKeyword {
  json keyword;
  bool created = false;
};
AddedKeyword add_keyword(SharedState& s, const auth::Session& session, const std::string& keyword);
void remove_keyword(SharedState& s, const auth::Session& session, std::int64_t keyword_id);
// For the demo data: stores keywords without the checks (caller holds the lock).
void insert_keyword(SharedState& s, const std::string& user_id, const std::string& keyword);

}  // namespace orbisk::domain::activity
