// Other people's profiles, visible to users who share a workspace with them,
// and the signed-in user's own names.
#include <string>
#include <vector>

#include "api/handler.hpp"
#include "domain/users.hpp"
#include "domain/workspaces.hpp"

namespace orbisk::api {

void register_users(http::Router& r, SharedState& s) {
  r.get("/users/{userId}", [&s](Request& q) {
    const auto session = auth::require_session(s, q);
    return Response::ok(
        {{"user", domain::users::profile_for(s, session.user_id, q.param("userId"))}});
  });
  r.put("/profile", [&s](Request& q) {
    const auto session = auth::require_session(s, q);
    const auto body = q.json();
    auto user = domain::users::update_names(s, session.user_id, text_field(body, "firstName"),
                                            text_field(body, "lastName"));
    // Member lists of every workspace the user is in show the new name.
    std::vector<std::string> orgs;
    for (const auto& org : domain::workspaces::list_for(s, session.user_id)["orgs"])
      orgs.push_back(org["id"].get<std::string>());
    for (const auto& org : orgs) domain::workspaces::announce_membership(s, org, session.user_id);
    return Response::ok({{"user", user}});
  });
}

}  // namespace orbisk::api
