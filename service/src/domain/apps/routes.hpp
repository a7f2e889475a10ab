#pragma once
// Routes of a connection: one destination channel, a set of resources and a
// set of events, stored as one subscription per resource sharing a route id.
// Trello routes keep their list ids and Vercel routes their deployment target.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/apps/providers.hpp"

namespace orbisk::domain::apps::routes {

using nlohmann::json;

struct Save {
  std::string installation_id, channel_id;
  std::optional<std::string> route_id;  // none: a new route
  // Repository ids, Drive resource keys, calendar ids, project ids; Trello: the one board id.
  std::vector<std::string> resources;
  std::optional<std::vector<std::string>> list_ids;  // Trello; none keeps the stored lists
  std::optional<std::string> target;                 // Vercel; none keeps the stored target
  std::vector<std::string> events;
};
// Saves the route and answers the whole connection. 403 when the user cannot
// post in the channel; 404 for another's connection or an unknown route.
json save(SharedState& s, const auth::Session& session, const Provider& provider,
          const Save& input);

void remove_subscription(SharedState& s, const auth::Session& session, const Provider& provider,
                         const std::string& id);
void remove_route(SharedState& s, const auth::Session& session, const Provider& provider,
                  const std::string& route_id);

// 403 "You cannot post in this channel" unless the session's user is a member
// of this live channel of the workspace (direct conversations excluded).
void require_postable(SharedState& s, const auth::Session& session, const std::string& channel_id);

}  // namespace orbisk::domain::apps::routes
