#pragma once
// Shared pieces of the API handlers: field readers, the records they answer
// (users, channels, messages), access checks, and the workspace operations
// that several resource families need.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "auth/session.hpp"
#include "http/router.hpp"
#include "http/types.hpp"

namespace orbisk::api {

using http::ApiError;
using http::Request;
using http::Response;
using nlohmann::json;

// Each resource family registers its routes here (one file per family).
void register_auth(http::Router& r, Services& s);
void register_orgs(http::Router& r, Services& s);
void register_invitations(http::Router& r, Services& s);
void register_billing(http::Router& r, Services& s);
void register_users(http::Router& r, Services& s);
void register_channels(http::Router& r, Services& s);
void register_messages(http::Router& r, Services& s);
void register_presence(http::Router& r, Services& s);
void register_dev(http::Router& r, Services& s);
void register_desktop_update(http::Router& r, Services& s);
inline void register_all(http::Router& r, Services& s) {
  register_auth(r, s);
  register_orgs(r, s);
  register_invitations(r, s);
  register_billing(r, s);
  register_users(r, s);
  register_channels(r, s);
  register_messages(r, s);
  register_presence(r, s);
  register_dev(r, s);
  register_desktop_update(r, s);
}

// ---- request fields ----
// A text field; absent or null gives `fallback`; any other type is a 400.
std::string text_field(const json& body, const char* key, const std::string& fallback = "");
std::string required_text(const json& body, const char* key, const char* message);
std::string trim(std::string text);
std::string lower(std::string text);
bool valid_email(const std::string& email);
// Parses a positive integer query value; nothing when absent or malformed.
std::optional<std::int64_t> int_param(const Request& r, const char* key);

// ---- records ----
json user_json(Services& s, const std::string& user_id);  // {id,email,first_name,last_name,...}
std::string display_name(Services& s, const std::string& user_id);
std::optional<std::string> role_of(Services& s, const std::string& org_id,
                                   const std::string& user_id);

inline constexpr const char* kMessageColumns =
    "id, channel_id, user_id, text, created_at, edited_at, deleted";
json message_json(const store::Row& row);  // from a row of kMessageColumns
std::optional<json> load_message(Services& s, std::int64_t id);
json channel_json(Services& s, const std::string& channel_id, const std::string& viewer_id);

struct Channel {
  std::string id;
  std::string org_id;
  std::string name;
  bool is_dm = false;
  bool is_public = false;
};
// The channel as the session may see it: 404 when it does not exist, lies in
// another workspace or the user is not a member; 410 when it was deleted.
Channel require_channel(Services& s, const auth::Session& session, const std::string& channel_id);
std::vector<std::string> channel_member_ids(Services& s, const std::string& channel_id);
std::int64_t unread_count(Services& s, const std::string& channel_id, const std::string& user_id);
// Counts again from the read positions (one member, or all when nothing is given).
void recount_unread(Services& s, const std::string& channel_id,
                    const std::optional<std::string>& user_id);
std::int64_t latest_seq(Services& s, const std::string& channel_id);

// ---- pushes ----
// Sends the event to every member of the channel (author included).
void push_to_channel(Services& s, const Channel& channel, const json& event);
// "unread-count-update" to every member with their own count.
void push_unread_counts(Services& s, const Channel& channel);

// ---- workspace operations (caller holds the db lock) ----
std::string create_org(Services& s, const std::string& name, const std::string& creator_id,
                       const std::string& team_size, const std::string& timezone);
bool org_name_taken(Services& s, const std::string& name);
// Adds the user to the workspace and to its public channels.
void add_org_member(Services& s, const std::string& org_id, const std::string& user_id,
                    const std::string& role);
std::string create_channel(Services& s, const std::string& org_id, const std::string& name,
                           const std::optional<std::string>& description, bool is_public,
                           const std::string& creator_id);
void add_channel_member(Services& s, const std::string& channel_id, const std::string& user_id);
std::string create_user(Services& s, const std::string& email, const std::string& password_hash,
                        const std::string& first, const std::string& last,
                        const std::string& timezone);
std::string slugify(const std::string& name);

// Development outbox: mails are stored for GET /dev/outbox in development mode only.
void send_mail(Services& s, const std::string& kind, const std::string& to,
               const std::string& subject, const std::string& body, const json& data);

}  // namespace orbisk::api
