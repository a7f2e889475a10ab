#pragma once
// Connections (installations) of a workspace member to one provider account:
// the records the app reads, finishing a connection from a redeemed consent
// state, removal with every route, and the connection's resource lists.
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/apps/providers.hpp"

namespace orbisk::domain::apps::installations {

using nlohmann::json;

// The user's own connections in the session's workspace, and other members'
// connections that route into channels the user belongs to (read-only, only
// those subscriptions). Newest first.
json list(SharedState& s, const auth::Session& session);
// One connection as this user sees it (caller may hold the lock).
json record(SharedState& s, const auth::Session& session, const std::string& id);

// Redeems the state and creates the connection, or updates the user's earlier
// connection of the same provider account. `grant`: installation id, code or token.
json complete(SharedState& s, const auth::Session& session, const Provider& provider,
              const std::string& state, const std::string& grant);

// Removes the user's connection and all its routes and subscriptions.
void remove(SharedState& s, const auth::Session& session, const std::string& id);

struct Owned {
  std::string id, account_id;
  bool dev_stand_in = false;
};
// The user's own connection of this provider in the session's workspace; 404 otherwise.
Owned require_owned(SharedState& s, const auth::Session& session, const Provider& provider,
                    const std::string& id);

// {<list>: [...]} for the resource list endpoint; `list` must be the provider's.
json resources(SharedState& s, const auth::Session& session, const Provider& provider,
               const std::string& id, const std::string& list);

}  // namespace orbisk::domain::apps::installations
