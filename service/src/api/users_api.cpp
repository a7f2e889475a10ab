// Other people's profiles, visible to users who share a workspace with them.
#include "api/common.hpp"

namespace orbisk::api {
namespace {

Response user(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  const auto& id = req.param("userId");
  const bool visible =
      id == session.user_id ||
      s.db.query(
              "SELECT 1 FROM memberships a JOIN memberships b ON a.org_id = b.org_id "
              "WHERE a.user_id = ? AND b.user_id = ? LIMIT 1",
              session.user_id, id)
          .next();
  auto record = visible ? user_json(s, id) : json(nullptr);
  if (record.is_null()) throw ApiError(404, "User not found");
  return Response::ok({{"user", record}});
}

}  // namespace

void register_users(http::Router& r, Services& s) {
  r.get("/users/{userId}", [&s](Request& q) { return user(s, q); });
}

}  // namespace orbisk::api
