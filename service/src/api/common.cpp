#include "api/common.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/log.hpp"

namespace orbisk::api {

std::string text_field(const json& body, const char* key, const std::string& fallback) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw ApiError(400, std::string("Field ") + key + " must be text");
  return it->get<std::string>();
}

std::string required_text(const json& body, const char* key, const char* message) {
  auto value = trim(text_field(body, key));
  if (value.empty()) throw ApiError(400, message);
  return value;
}

std::string trim(std::string text) {
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
  text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
  return text;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool valid_email(const std::string& email) {
  if (email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos)
    return false;
  const auto domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  if (dot == 0 || dot == std::string::npos || domain.back() == '.') return false;
  return std::none_of(email.begin(), email.end(),
                      [](unsigned char c) { return std::isspace(c) || c < 32; });
}

std::optional<std::int64_t> int_param(const Request& r, const char* key) {
  auto it = r.query.find(key);
  if (it == r.query.end() || it->second.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (ec != std::errc{} || ptr != it->second.data() + it->second.size()) {
    throw ApiError(400, std::string("Query parameter ") + key + " must be a whole number");
  }
  return value;
}

json user_json(Services& s, const std::string& user_id) {
  auto row = s.db.query(
      "SELECT id, email, first_name, last_name, timezone, created_at, last_seen_at, status_text, "
      "status_emoji, "
      "pause_notifications FROM users WHERE id = ?",
      user_id);
  if (!row.next()) return nullptr;
  const auto first = row.text(2), last = row.text(3);
  auto full = trim(first + " " + last);
  return json{{"id", row.text(0)},
              {"email", row.text(1)},
              {"first_name", first},
              {"last_name", last},
              {"firstName", first},
              {"lastName", last},
              {"fullName", full},
              {"timezone", row.text(4)},
              {"createdAt", auth::iso_time(row.integer(5))},
              {"created_at", auth::iso_time(row.integer(5))},
              {"lastSeenAt", row.is_null(6) ? json(nullptr) : json(row.integer(6))},
              {"workspaceStatus",
               {{"statusText", row.is_null(7) ? json(nullptr) : json(row.text(7))},
                {"statusEmoji", row.is_null(8) ? json(nullptr) : json(row.text(8))},
                {"pauseNotifications", row.boolean(9)}}}};
}

std::string display_name(Services& s, const std::string& user_id) {
  auto row = s.db.query("SELECT first_name, last_name, email FROM users WHERE id = ?", user_id);
  if (!row.next()) return "Unknown User";
  auto name = trim(row.text(0) + " " + row.text(1));
  return name.empty() ? row.text(2) : name;
}

std::optional<std::string> role_of(Services& s, const std::string& org_id,
                                   const std::string& user_id) {
  auto row =
      s.db.query("SELECT role FROM memberships WHERE org_id = ? AND user_id = ?", org_id, user_id);
  if (!row.next()) return std::nullopt;
  return row.text(0);
}

json message_json(const store::Row& row) {
  const auto id = row.integer(0);
  const bool deleted = row.boolean(6);
  return json{{"id", id},
              {"message_seq", id},
              {"channel_id", row.text(1)},
              {"user_id", row.text(2)},
              {"text", deleted ? std::string() : row.text(3)},
              {"timestamp", row.integer(4)},
              {"created_at", auth::iso_time(row.integer(4))},
              {"edited", !row.is_null(5)},
              {"edited_at", row.is_null(5) ? json(nullptr) : json(row.integer(5))},
              {"deleted", deleted},
              {"is_bot", false},
              {"attachments", json::array()},
              {"reactions_agg", json::array()},
              {"thread_count", 0},
              {"thread_participant_ids", json::array()}};
}

std::optional<json> load_message(Services& s, std::int64_t id) {
  auto row =
      s.db.query(std::string("SELECT ") + kMessageColumns + " FROM messages WHERE id = ?", id);
  if (!row.next()) return std::nullopt;
  return message_json(row);
}

std::int64_t unread_count(Services& s, const std::string& channel_id, const std::string& user_id) {
  auto row =
      s.db.query("SELECT unread_count FROM channel_members WHERE channel_id = ? AND user_id = ?",
                 channel_id, user_id);
  return row.next() ? row.integer(0) : 0;
}

void recount_unread(Services& s, const std::string& channel_id,
                    const std::optional<std::string>& user_id) {
  s.db.exec(
      "UPDATE channel_members SET unread_count = (SELECT COUNT(*) FROM messages m "
      "WHERE m.channel_id = channel_members.channel_id AND m.id > channel_members.last_read_seq "
      "AND m.user_id != channel_members.user_id AND m.deleted = 0) "
      "WHERE channel_id = ? AND (? IS NULL OR user_id = ?)",
      channel_id, user_id, user_id);
}

std::int64_t latest_seq(Services& s, const std::string& channel_id) {
  auto row = s.db.query("SELECT MAX(id) FROM messages WHERE channel_id = ?", channel_id);
  return row.next() && !row.is_null(0) ? row.integer(0) : 0;
}

json channel_json(Services& s, const std::string& channel_id, const std::string& viewer_id) {
  auto c = s.db.query(
      "SELECT id, org_id, name, description, is_public, is_dm, created_by, created_at FROM "
      "channels WHERE id = ?",
      channel_id);
  if (!c.next()) return nullptr;
  const bool is_dm = c.boolean(5);
  json out{{"id", c.text(0)},
           {"org_id", c.text(1)},
           {"name", c.text(2)},
           {"description", c.is_null(3) ? json(nullptr) : json(c.text(3))},
           {"is_public", c.boolean(4)},
           {"is_dm", is_dm},
           {"created_by", c.text(6)},
           {"created_at", auth::iso_time(c.integer(7))},
           {"unread_count", 0},
           {"last_read_at", nullptr},
           {"last_read_seq", 0},
           {"last_message_id", nullptr},
           {"last_message_text", nullptr},
           {"last_message_user_id", nullptr},
           {"last_message_timestamp", nullptr},
           {"last_message_seq", 0}};
  if (auto m = s.db.query("SELECT last_read_seq, last_read_at FROM channel_members WHERE "
                          "channel_id = ? AND user_id = ?",
                          channel_id, viewer_id);
      m.next()) {
    out["last_read_seq"] = m.integer(0);
    if (!m.is_null(1)) out["last_read_at"] = auth::iso_time(m.integer(1));
  }
  if (auto last = s.db.query(
          "SELECT id, user_id, text, created_at FROM messages WHERE channel_id = ? AND deleted = 0 "
          "ORDER BY id DESC LIMIT 1",
          channel_id);
      last.next()) {
    out["last_message_id"] = std::to_string(last.integer(0));
    out["last_message_seq"] = last.integer(0);
    out["last_message_user_id"] = last.text(1);
    out["last_message_text"] = last.text(2);
    out["last_message_timestamp"] = last.integer(3);
  }
  out["unread_count"] = unread_count(s, channel_id, viewer_id);
  if (auto count =
          s.db.query("SELECT COUNT(*) FROM channel_members WHERE channel_id = ?", channel_id);
      count.next()) {
    out["member_count"] = count.integer(0);
  }
  if (is_dm) {
    std::string other = viewer_id;
    if (auto o = s.db.query(
            "SELECT user_id FROM channel_members WHERE channel_id = ? AND user_id != ? LIMIT 1",
            channel_id, viewer_id);
        o.next()) {
      other = o.text(0);
    }
    const auto name = display_name(s, other);
    out["name"] = "DM-" + name;
    out["dm_other_user_id"] = other;
    out["dm_other_user_name"] = name;
    if (auto e = s.db.query("SELECT email FROM users WHERE id = ?", other); e.next()) {
      out["dm_other_user_email"] = e.text(0);
    }
  }
  return out;
}

Channel require_channel(Services& s, const auth::Session& session, const std::string& channel_id) {
  auto row =
      s.db.query("SELECT id, org_id, name, is_dm, is_public, deleted_at FROM channels WHERE id = ?",
                 channel_id);
  if (!row.next() || row.text(1) != session.org_id) throw ApiError(404, "Channel not found");
  const bool member =
      s.db.query("SELECT 1 FROM channel_members WHERE channel_id = ? AND user_id = ?", channel_id,
                 session.user_id)
          .next();
  if (!member) throw ApiError(404, "Channel not found");
  if (!row.is_null(5)) throw ApiError(410, "This channel was deleted");
  return Channel{row.text(0), row.text(1), row.text(2), row.boolean(3), row.boolean(4)};
}

std::vector<std::string> channel_member_ids(Services& s, const std::string& channel_id) {
  std::vector<std::string> out;
  auto row = s.db.query("SELECT user_id FROM channel_members WHERE channel_id = ?", channel_id);
  while (row.next()) out.push_back(row.text(0));
  return out;
}

void push_to_channel(Services& s, const Channel& channel, const json& event) {
  s.hub.send_to_users(channel.org_id, channel_member_ids(s, channel.id), socket::make_frame(event));
}

void push_unread_counts(Services& s, const Channel& channel) {
  const auto latest = latest_seq(s, channel.id);
  auto row = s.db.query("SELECT user_id, unread_count FROM channel_members WHERE channel_id = ?",
                        channel.id);
  while (row.next()) {
    s.hub.send_to_user(channel.org_id, row.text(0),
                       socket::make_frame({{"type", "unread-count-update"},
                                           {"channelId", channel.id},
                                           {"unreadCount", row.integer(1)},
                                           {"lastMessageSeq", latest}}));
  }
}

std::string slugify(const std::string& name) {
  std::string out;
  bool dash = false;
  for (unsigned char c : lower(trim(name))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !out.empty()) out.push_back('-');
      out.push_back(static_cast<char>(c));
      dash = false;
    } else {
      dash = true;
    }
  }
  return out.empty() ? "workspace" : out;
}

bool org_name_taken(Services& s, const std::string& name) {
  return s.db.query("SELECT 1 FROM orgs WHERE slug = ?", slugify(name)).next();
}

std::string create_user(Services& s, const std::string& email, const std::string& password_hash,
                        const std::string& first, const std::string& last,
                        const std::string& timezone) {
  const auto id = auth::random_uuid();
  s.db.exec(
      "INSERT INTO users (id, email, password_hash, first_name, last_name, timezone, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      id, lower(trim(email)), password_hash, first, last, timezone.empty() ? "UTC" : timezone,
      auth::now_ms());
  return id;
}

std::string create_org(Services& s, const std::string& name, const std::string& creator_id,
                       const std::string& team_size, const std::string& timezone) {
  const auto id = auth::random_uuid();
  s.db.exec(
      "INSERT INTO orgs (id, name, slug, team_size, timezone, created_by, created_at, "
      "subscription_status) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      id, trim(name), slugify(name), team_size, timezone, creator_id, auth::now_ms(),
      s.config.billing == BillingMode::open ? "active" : "none");
  s.db.exec("INSERT INTO memberships (org_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)",
            id, creator_id, auth::now_ms());
  create_channel(s, id, "general", std::string("Company-wide announcements and work-based matters"),
                 true, creator_id);
  return id;
}

void add_org_member(Services& s, const std::string& org_id, const std::string& user_id,
                    const std::string& role) {
  s.db.exec(
      "INSERT OR IGNORE INTO memberships (org_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)",
      org_id, user_id, role, auth::now_ms());
  auto channels = s.db.query(
      "SELECT id FROM channels WHERE org_id = ? AND is_public = 1 AND is_dm = 0 AND deleted_at IS "
      "NULL",
      org_id);
  std::vector<std::string> ids;
  while (channels.next()) ids.push_back(channels.text(0));
  for (const auto& c : ids) add_channel_member(s, c, user_id);
}

std::string create_channel(Services& s, const std::string& org_id, const std::string& name,
                           const std::optional<std::string>& description, bool is_public,
                           const std::string& creator_id) {
  const auto id = auth::random_uuid();
  s.db.exec(
      "INSERT INTO channels (id, org_id, name, description, is_public, is_dm, created_by, "
      "created_at) "
      "VALUES (?, ?, ?, ?, ?, 0, ?, ?)",
      id, org_id, name, description, is_public, creator_id, auth::now_ms());
  if (is_public) {
    std::vector<std::string> members;
    auto row = s.db.query("SELECT user_id FROM memberships WHERE org_id = ?", org_id);
    while (row.next()) members.push_back(row.text(0));
    for (const auto& m : members) add_channel_member(s, id, m);
  } else {
    add_channel_member(s, id, creator_id);
  }
  return id;
}

void add_channel_member(Services& s, const std::string& channel_id, const std::string& user_id) {
  // A new member starts with everything already posted marked read.
  s.db.exec(
      "INSERT OR IGNORE INTO channel_members (channel_id, user_id, joined_at, last_read_seq) "
      "VALUES (?, ?, ?, (SELECT IFNULL(MAX(id), 0) FROM messages WHERE channel_id = ?))",
      channel_id, user_id, auth::now_ms(), channel_id);
}

void send_mail(Services& s, const std::string& kind, const std::string& to,
               const std::string& subject, const std::string& body, const json& data) {
  if (!s.config.dev) {
    log::line("mail",
              "no mailer configured; dropped " + kind + " mail (start with --dev for the outbox)");
    return;
  }
  s.db.exec(
      "INSERT INTO outbox (kind, to_email, subject, body, data, created_at) VALUES (?, ?, ?, ?, ?, "
      "?)",
      kind, to, subject, body, data.dump(), auth::now_ms());
  log::line("mail", "queued " + kind + " mail in the development outbox");
}

}  // namespace orbisk::api
