/*
 * Builds the activity feed. The write hooks turn a posted message, reply, edit or reaction into an
 * Event, recipients() decides who gets which kind of item, and insert_items() writes one
 * activity_items row per recipient. Mentions come from the message HTML; keywords come from a
 * cache of every user's keywords, kept in SharedState and marked stale after any keyword insert or
 * delete. The hooks run under a db lock their caller already holds, while list, mark_read,
 * mark_all_read and the keyword functions take the lock themselves. The feed joins each item to
 * its message, channel and membership, so items of deleted messages or of channels the reader has
 * left stay stored but are not shown.
 */
#include "domain/activity.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "domain/notifications.hpp"
#include "domain/text.hpp"
#include "http/types.hpp"
#include "socket/hub.hpp"

namespace orbisk::domain::activity {

using http::ApiError;

namespace {

constexpr std::int64_t kDefaultPage = 30;
constexpr std::int64_t kMaxPage = 100;
// Compared against size() of the trimmed keyword, so it counts bytes.
constexpr std::size_t kMaxKeywordChars = 64;
// add_keyword refuses a new keyword once the user already holds this many.
constexpr std::int64_t kMaxKeywords = 50;
// Keyword matching reads this much of a message's plain text.
constexpr std::size_t kMatchChars = 40'000;
// Mention ids that stand for the whole channel and for the members online now; recipients() looks
// for them among the text's mention ids like any member id.
const char* const kBroadcastChannel = "broadcast:channel";
const char* const kBroadcastHere = "broadcast:here";

// Bytes 0x80 and above count as word bytes, so every byte of a UTF-8 multibyte character joins a
// word, and a keyword never matches inside a non-ASCII word.
bool is_word_byte(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '_';
}

std::unordered_set<std::string> followers_set(const std::vector<std::string>& ids) {
  return {ids.begin(), ids.end()};
}

// Ids go out as strings in the JSON; created_at goes out as the stored integer.
json keyword_json(const store::Row& row) {
  return {{"id", std::to_string(row.integer(0))},
          {"keyword", row.text(1)},
          {"created_at", row.integer(2)}};
}

}  // namespace

// Every user's keywords, in the order they were added: read once, and again after a keyword is
// added or removed. Used under the db lock.
struct KeywordCache {
  // False until the first read, and again after forget_keywords; keyword_cache() then rebuilds
  // by_user from the table.
  bool loaded = false;
  std::unordered_map<std::string, std::vector<std::string>> by_user;
};

namespace {

// Creates the cache on first use and rebuilds it whenever it is stale. A later rebuild clears
// by_user, so a caller copies what it keeps, as member_keywords does.
const KeywordCache& keyword_cache(SharedState& s) {
  if (!s.keywords) s.keywords = std::make_shared<KeywordCache>();
  auto& cache = *s.keywords;
  if (!cache.loaded) {
    cache.by_user.clear();
    auto row = s.db.query("SELECT user_id, keyword FROM activity_keywords ORDER BY id");
    while (row.next()) cache.by_user[row.text(0)].push_back(row.text(1));
    cache.loaded = true;
  }
  return cache;
}

// Only marks the cache stale; the reload waits for the next reader, so several changes in a row
// cost one reload.
void forget_keywords(SharedState& s) {
  if (s.keywords) s.keywords->loaded = false;
}

// The keywords of the members who have any.
std::map<std::string, std::vector<std::string>> member_keywords(
    SharedState& s, const std::vector<std::string>& member_ids) {
  std::map<std::string, std::vector<std::string>> out;
  const auto& cache = keyword_cache(s);
  // No user has any keyword, so the member loop is skipped.
  if (cache.by_user.empty()) return out;
  for (const auto& member : member_ids) {
    if (const auto found = cache.by_user.find(member); found != cache.by_user.end())
      out.emplace(member, found->second);
  }
  return out;
}

bool online(SharedState& s, const std::string& user_id) {
  return s.hub.presence(user_id) == socket::Presence::online;
}

// source_type and source_id name the message or reply that made the item; message_id is the
// channel message the item opens on, which is the parent for a reply or for a reaction to one.
struct Placement {
  std::string source_type;
  std::int64_t source_id = 0;
  std::int64_t message_id = 0;            // where the item opens: a channel message
  std::optional<std::int64_t> thread_id;  // the thread's parent, for replies
  std::optional<std::string> emoji;
};

// Writes one row per recipient, all with the same timestamp; an empty list writes nothing.
void insert_items(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                  const std::vector<Recipient>& to, const Placement& at) {
  const auto now = auth::now_ms();
  for (const auto& r : to) {
    s.db.exec(
        "INSERT INTO activity_items (user_id, org_id, channel_id, kind, source_type, source_id, "
        "message_id, thread_id, actor_user_id, emoji, occurred_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        r.user_id, channel.org_id, channel.id, r.kind, at.source_type, at.source_id, at.message_id,
        at.thread_id, actor_id, at.emoji, now);
  }
}

// The mentions and the members' keywords of a text. The channel's members are left to the caller
// (text_event), so that a text with neither needs no copy of them.
Event text_matches(SharedState& s, const std::string& actor_id, const std::string& html,
                   const std::vector<std::string>& member_ids) {
  Event e;
  e.actor_id = actor_id;
  e.mentions = notifications::mention_ids(html);
  e.keywords = member_keywords(s, member_ids);
  // The plain text is only read to match keywords.
  if (!e.keywords.empty()) e.text = notifications::plain_text(html, kMatchChars);
  return e;
}

Event text_event(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                 const std::string& html) {
  auto members = channels::member_ids(s, channel.id);
  auto e = text_matches(s, actor_id, html, members);
  e.member_ids = std::move(members);
  return e;
}

// Missing name parts become empty and trim drops the joining space, so an actor without a users
// row yields an empty name.
std::string full_name(const store::Row& row, int first, int last) {
  const auto f = row.is_null(first) ? std::string() : row.text(first);
  const auto l = row.is_null(last) ? std::string() : row.text(last);
  return trim(f + " " + l);
}

}  // namespace

// Lowercases both sides and walks every occurrence, accepting one that has a boundary on each
// side. A side where the keyword's own byte is not a word byte needs no boundary. Example: for
// "deploy" in "redeploy deploy!", the hit at 2 fails because 'e' comes before it, and the hit at 9
// matches with a space before and '!' after. "c++" matches in "use c++x" because '+' is not a word
// byte. An empty or all-space keyword never matches.
bool keyword_matches(const std::string& text, const std::string& keyword) {
  const auto needle = lower(trim(keyword));
  if (needle.empty()) return false;
  const auto haystack = lower(text);
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    const auto end = at + needle.size();
    const bool starts = at == 0 || !is_word_byte(static_cast<unsigned char>(haystack[at - 1])) ||
                        !is_word_byte(static_cast<unsigned char>(needle.front()));
    const bool ends = end == haystack.size() ||
                      !is_word_byte(static_cast<unsigned char>(haystack[end])) ||
                      !is_word_byte(static_cast<unsigned char>(needle.back()));
    if (starts && ends) return true;
  }
  return false;
}

// Walks member_ids once and gives each member at most one kind, chosen by the first rule that
// holds. Example: members [a, b, c, d], actor a, mentions {b, broadcast:here}, and only d online:
// b gets mention, d gets here_mention, c gets nothing. Mentioned ids that are not members get
// nothing.
std::vector<Recipient> recipients(const Event& event,
                                  const std::function<bool(const std::string&)>& is_online) {
  const std::unordered_set<std::string> mentioned(event.mentions.begin(), event.mentions.end());
  const bool everyone = mentioned.count(kBroadcastChannel) > 0;
  const bool here = mentioned.count(kBroadcastHere) > 0;
  const auto followers = followers_set(event.followers);
  std::vector<Recipient> out;
  std::unordered_set<std::string> seen;
  for (const auto& member : event.member_ids) {
    // The actor never gets an item for their own act, and a repeated member id is handled once.
    if (member == event.actor_id || !seen.insert(member).second) continue;
    // A reaction earns an item only for a follower, whatever the mentions or keywords.
    if (event.kind == Event::Kind::reaction) {
      if (followers.count(member) > 0) out.push_back({member, "reaction"});
      continue;
    }
    if (mentioned.count(member) > 0) {
      out.push_back({member, "mention"});
    } else if (everyone) {
      out.push_back({member, "channel_mention"});
    } else if (here && is_online(member)) {
      out.push_back({member, "here_mention"});
    } else if (event.kind == Event::Kind::reply && followers.count(member) > 0) {
      out.push_back({member, "thread_reply"});
    } else if (const auto found = event.keywords.find(member); found != event.keywords.end()) {
      const bool hit = std::any_of(found->second.begin(), found->second.end(),
                                   [&](const auto& k) { return keyword_matches(event.text, k); });
      if (hit) out.push_back({member, "keyword"});
    }
  }
  return out;
}

void record_message(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                    const std::string& html, std::int64_t message_id) {
  // Reads the channel's members and hands over to the overload below.
  record_message(s, channel, actor_id, html, message_id, channels::member_ids(s, channel.id));
}

void record_message(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                    const std::string& html, std::int64_t message_id,
                    const std::vector<std::string>& member_ids) {
  auto event = text_matches(s, actor_id, html, member_ids);
  // A channel message makes items only through a mention or a keyword: most posts have neither,
  // and need no list of recipients.
  if (event.mentions.empty() && event.keywords.empty()) return;
  // The member list is copied only once an item may be made.
  event.member_ids = member_ids;
  event.kind = Event::Kind::message;
  // An @here item depends on presence at the moment of posting; a member who comes online later
  // gets none.
  const auto to = recipients(event, [&s](const std::string& id) { return online(s, id); });
  insert_items(s, channel, actor_id, to, {"message", message_id, message_id, std::nullopt, {}});
}

void record_reply(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                  const std::string& html, std::int64_t reply_id, std::int64_t parent_id) {
  auto event = text_event(s, channel, actor_id, html);
  event.kind = Event::Kind::reply;
  // Followers are the parent's author plus the authors of the parent's other live replies; UNION
  // drops duplicate ids, and the reply being recorded is left out.
  auto row = s.db.query(
      "SELECT user_id FROM messages WHERE id = ? UNION SELECT user_id FROM messages WHERE "
      "parent_id = ? AND id != ? AND deleted = 0",
      parent_id, parent_id, reply_id);
  while (row.next()) event.followers.push_back(row.text(0));
  const auto to = recipients(event, [&s](const std::string& id) { return online(s, id); });
  // The item opens on the parent and names it as the thread, so the reader lands in the thread.
  insert_items(s, channel, actor_id, to, {"thread_reply", reply_id, parent_id, parent_id, {}});
}

void record_edit(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                 const std::string& html, std::int64_t source_id) {
  // An unknown source id records nothing; a non-null parent_id marks the source as a reply, which
  // brings in the thread_reply rule.
  auto source = s.db.query("SELECT parent_id FROM messages WHERE id = ?", source_id);
  if (!source.next()) return;
  const auto parent = source.opt_integer(0);
  auto event = text_event(s, channel, actor_id, html);
  event.kind = parent ? Event::Kind::reply : Event::Kind::message;
  if (parent) {
    // Only replies older than the edited one (id < source_id) make someone a follower.
    auto row = s.db.query(
        "SELECT user_id FROM messages WHERE id = ? UNION SELECT user_id FROM messages WHERE "
        "parent_id = ? AND id < ? AND deleted = 0",
        *parent, *parent, source_id);
    while (row.next()) event.followers.push_back(row.text(0));
  }
  // Maps each user to the kind the edited text earns now; recipients() names each user once, so
  // emplace drops nobody.
  std::map<std::string, std::string> earned;
  for (auto& r : recipients(event, [&s](const std::string& id) { return online(s, id); }))
    earned.emplace(std::move(r.user_id), std::move(r.kind));

  struct Held {
    std::int64_t id;
    std::string kind;
    bool read;
  };
  // Holds the source's existing non-reaction items; if a user has several rows, emplace keeps the
  // first one read.
  std::map<std::string, Held> held;
  auto items = s.db.query(
      "SELECT id, user_id, kind, read_at FROM activity_items WHERE source_id = ? AND kind != "
      "'reaction'",
      source_id);
  while (items.next())
    held.emplace(items.text(1), Held{items.integer(0), items.text(2), !items.is_null(3)});

  for (const auto& [user, item] : held) {
    // A read item is left untouched, whatever the new text earns.
    if (item.read) continue;
    const auto now = earned.find(user);
    if (now == earned.end()) {
      s.db.exec("DELETE FROM activity_items WHERE id = ?", item.id);
    } else if (now->second != item.kind) {
      s.db.exec("UPDATE activity_items SET kind = ? WHERE id = ?", now->second, item.id);
    }
  }
  // Thread replies are earned by replying, not by the text: an edit never adds one.
  std::vector<Recipient> added;
  for (const auto& [user, kind] : earned) {
    // A user who already holds any item for this source, read or unread, gets no second one.
    if (held.count(user) == 0 && kind != "thread_reply") added.push_back({user, kind});
  }
  if (parent) {
    insert_items(s, channel, actor_id, added, {"thread_reply", source_id, *parent, *parent, {}});
  } else {
    insert_items(s, channel, actor_id, added, {"message", source_id, source_id, std::nullopt, {}});
  }
}

void record_reaction(SharedState& s, const channels::Channel& channel, const std::string& actor_id,
                     std::int64_t message_id, const std::string& emoji, bool added) {
  // Removal deletes only this actor's item for this emoji on this message, so the same actor's
  // other emoji keep their items.
  if (!added) {
    s.db.exec(
        "DELETE FROM activity_items WHERE kind = 'reaction' AND source_id = ? AND "
        "actor_user_id = ? AND emoji = ?",
        message_id, actor_id, emoji);
    return;
  }
  auto row = s.db.query("SELECT user_id, parent_id FROM messages WHERE id = ?", message_id);
  if (!row.next()) return;
  Event event;
  event.kind = Event::Kind::reaction;
  event.actor_id = actor_id;
  event.member_ids = channels::member_ids(s, channel.id);
  // The message's author is the only follower, so only that author can get an item, and only when
  // they are a channel member and not the actor.
  event.followers = {row.text(0)};
  const auto parent = row.opt_integer(1);
  // The reaction rule returns before presence is consulted, so the callback only has to answer
  // something.
  const auto to = recipients(event, [](const std::string&) { return false; });
  insert_items(s, channel, actor_id, to,
               {"reaction", message_id, parent.value_or(message_id), parent, emoji});
}

json list(SharedState& s, const auth::Session& session, const PageQuery& query) {
  // Example: a limit of 0 becomes 1, 500 becomes 100, and none becomes 30; a before of 0 or less
  // means start from the newest item.
  const auto limit = std::clamp<std::int64_t>(query.limit.value_or(kDefaultPage), 1, kMaxPage);
  const std::int64_t before = std::max<std::int64_t>(query.before.value_or(0), 0);
  auto guard = s.db.lock();
  // Asks for one row more than the page holds: if that row arrives, more items exist.
  auto row = s.db.query(
      "SELECT a.id, a.kind, a.source_type, a.source_id, a.channel_id, c.name, c.is_dm, "
      "a.message_id, a.thread_id, a.actor_user_id, u.first_name, u.last_name, u.email, m.text, "
      "a.emoji, a.occurred_at, a.read_at "
      "FROM activity_items a "
      "JOIN messages m ON m.id = a.source_id AND m.deleted = 0 "
      "JOIN channels c ON c.id = a.channel_id AND c.deleted_at IS NULL "
      "JOIN channel_members cm ON cm.channel_id = a.channel_id AND cm.user_id = a.user_id "
      "LEFT JOIN users u ON u.id = a.actor_user_id "
      "WHERE a.user_id = ? AND a.org_id = ? AND (? = 0 OR a.id < ?) "
      "ORDER BY a.id DESC LIMIT ?",
      session.user_id, session.org_id, before, before, limit + 1);
  json items = json::array();
  while (row.next()) {
    items.push_back(
        {{"id", std::to_string(row.integer(0))},
         {"kind", row.text(1)},
         {"sourceType", row.text(2)},
         {"sourceId", std::to_string(row.integer(3))},
         {"channelId", row.text(4)},
         {"channelName", row.text(5)},
         {"isDm", row.boolean(6)},
         {"messageId", std::to_string(row.integer(7))},
         {"threadId", row.is_null(8) ? json(nullptr) : json(std::to_string(row.integer(8)))},
         {"actorUserId", row.text(9)},
         {"actorName", full_name(row, 10, 11)},
         {"actorEmail", row.is_null(12) ? json(nullptr) : json(row.text(12))},
         {"previewText", row.text(13)},
         {"emoji", row.is_null(14) ? json(nullptr) : json(row.text(14))},
         {"occurredAt", row.integer(15)},
         {"unread", row.is_null(16)}});
  }
  // With a limit of 30 and 31 rows, the 31st is dropped and the cursor is the 30th item's id,
  // which the next call passes as before.
  const bool has_more = static_cast<std::int64_t>(items.size()) > limit;
  if (has_more) items.erase(items.end() - 1);
  const json cursor = has_more ? items.back()["id"] : json(nullptr);
  return {{"activity", items}, {"next_cursor", cursor}, {"has_more", has_more}};
}

std::int64_t mark_read(SharedState& s, const auth::Session& session,
                       const std::vector<std::int64_t>& ids) {
  // All updates share one transaction. An id counts only when the item is this user's, in this
  // workspace and still unread, so a repeated or foreign id adds 0.
  auto guard = s.db.lock();
  store::Transaction tx(s.db);
  const auto now = auth::now_ms();
  std::int64_t changed = 0;
  for (const auto id : ids) {
    changed += s.db.exec(
        "UPDATE activity_items SET read_at = ? WHERE id = ? AND user_id = ? AND org_id = ? AND "
        "read_at IS NULL",
        now, id, session.user_id, session.org_id);
  }
  tx.commit();
  return changed;
}

// Limited to the session's workspace, so the user's items in other workspaces stay unread.
std::int64_t mark_all_read(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  return s.db.exec(
      "UPDATE activity_items SET read_at = ? WHERE user_id = ? AND org_id = ? AND read_at IS NULL",
      auth::now_ms(), session.user_id, session.org_id);
}

// Reads the table directly, not the cache.
json keywords(SharedState& s, const auth::Session& session) {
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT id, keyword, created_at FROM activity_keywords WHERE user_id = ? ORDER BY id",
      session.user_id);
  json list = json::array();
  while (row.next()) list.push_back(keyword_json(row));
  return list;
}

AddedKeyword add_keyword(SharedState& s, const auth::Session& session, const std::string& keyword) {
  // The keyword is stored trimmed, and both checks run on the trimmed text.
  const auto text = trim(keyword);
  if (text.empty()) throw ApiError(400, "keyword is required");
  if (text.size() > kMaxKeywordChars)
    throw ApiError(400, "A keyword must be at most 64 characters long");
  auto guard = s.db.lock();
  // A duplicate that differs only in letter case returns the stored row with created false instead
  // of failing.
  auto existing = s.db.query(
      "SELECT id, keyword, created_at FROM activity_keywords WHERE user_id = ? AND keyword = ? "
      "COLLATE NOCASE",
      session.user_id, text);
  if (existing.next()) return {keyword_json(existing), false};
  // The duplicate check runs first, so re-adding an existing keyword at the limit still succeeds.
  if (auto count =
          s.db.query("SELECT COUNT(*) FROM activity_keywords WHERE user_id = ?", session.user_id);
      count.next() && count.integer(0) >= kMaxKeywords) {
    throw ApiError(400, "You already have 50 keywords; remove one before adding another");
  }
  // insert_keyword also marks the cache stale.
  insert_keyword(s, session.user_id, text);
  auto row = s.db.query("SELECT id, keyword, created_at FROM activity_keywords WHERE id = ?",
                        s.db.last_insert_id());
  if (!row.next()) throw ApiError(500, "The keyword could not be read back");
  return {keyword_json(row), true};
}

void remove_keyword(SharedState& s, const auth::Session& session, std::int64_t keyword_id) {
  auto guard = s.db.lock();
  // Scoped to the user, so another user's keyword id answers 404 like an unknown id.
  if (s.db.exec("DELETE FROM activity_keywords WHERE id = ? AND user_id = ?", keyword_id,
                session.user_id) == 0)
    throw ApiError(404, "Keyword not found");
  // The cache is marked stale only after a row was really deleted.
  forget_keywords(s);
}

// OR IGNORE makes an insert refused by a table constraint write nothing without an error; the
// cache is marked stale either way.
void insert_keyword(SharedState& s, const std::string& user_id, const std::string& keyword) {
  s.db.exec(
      "INSERT OR IGNORE INTO activity_keywords (user_id, keyword, created_at) VALUES (?, ?, ?)",
      user_id, keyword, auth::now_ms());
  forget_keywords(s);
}

}  // namespace orbisk::domain::activity
