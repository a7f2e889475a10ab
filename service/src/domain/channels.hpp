#pragma once
// Channels and direct messages of a workspace: the access check every
// channel request goes through, the channel record, creation, renaming,
// deletion, members and pushes to a channel's members.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::channels {

using nlohmann::json;

struct Channel {
  std::string id;
  std::string org_id;
  std::string name;
  bool is_dm = false;
  bool is_public = false;
  bool is_general = false;  // the workspace's own channel: never deleted or left
  std::string created_by;
};

// The channel as the session may see it: 404 when it does not exist, lies in
// another workspace or the user is not a member; 410 when it was deleted.
Channel require(SharedState& s, const auth::Session& session, const std::string& channel_id);
// The record the clients read, as `viewer_id` sees it (unread count, DM peer).
json record(SharedState& s, const std::string& channel_id, const std::string& viewer_id);
std::vector<std::string> member_ids(SharedState& s, const std::string& channel_id);
// Sends the event to every member of the channel (author included).
void push(SharedState& s, const Channel& channel, const json& event);

// Inserts a channel; a public one includes every workspace member, a private
// one its creator. Caller holds the db lock.
std::string insert(SharedState& s, const std::string& org_id, const std::string& name,
                   const std::optional<std::string>& description, bool is_public,
                   const std::string& creator_id);
// Inserts a direct conversation between two users (caller holds the db lock).
std::string insert_dm(SharedState& s, const std::string& org_id, const std::string& a,
                      const std::string& b);
// Adds a member with everything already posted marked read (caller holds the lock).
void add_member(SharedState& s, const std::string& channel_id, const std::string& user_id);

json list_for(SharedState& s, const auth::Session& session);
struct NewChannel {
  std::string name;
  std::string description;
  bool is_public = true;
};
json create(SharedState& s, const auth::Session& session, const NewChannel& input);
json get(SharedState& s, const auth::Session& session, const std::string& channel_id);
struct ChannelChanges {
  std::optional<std::string> name, description;
};
json update(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const ChannelChanges& changes);
void remove(SharedState& s, const auth::Session& session, const std::string& channel_id);
json members(SharedState& s, const auth::Session& session, const std::string& channel_id);
void invite(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const std::string& user_id);
// Takes a member out of a channel: themselves (leaving) or, for the creator or
// an admin, someone else from a private channel. The person loses the channel
// at once ("channel-membership-removed"); the others get "channel-members-changed".
void remove_member(SharedState& s, const auth::Session& session, const std::string& channel_id,
                   const std::string& user_id);
// The workspace's public channels the user is not in (left, or made before
// they joined), oldest first: the ones they may join by themselves.
json joinable(SharedState& s, const auth::Session& session);
// Joins a public channel of the session's workspace (a channel the user is
// already in answers as it is); a private channel or a direct message answers
// 404 like any channel the user may not see, a deleted one 410.
json join(SharedState& s, const auth::Session& session, const std::string& channel_id);
struct Opened {
  json channel;
  bool created = false;
};
Opened open_dm(SharedState& s, const auth::Session& session, const std::string& other_user_id);

}  // namespace orbisk::domain::channels
