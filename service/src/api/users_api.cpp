// Other people's profiles, visible to users who share a workspace with them.
#include "api/handler.hpp"
#include "domain/users.hpp"

namespace orbisk::api {

void register_users(http::Router& r, SharedState& s) {
  r.get("/users/{userId}", [&s](Request& q) {
    const auto session = auth::require_session(s, q);
    return Response::ok(
        {{"user", domain::users::profile_for(s, session.user_id, q.param("userId"))}});
  });
}

}  // namespace orbisk::api
