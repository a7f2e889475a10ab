// Presence query: who of these workspace members is online.
#include "api/common.hpp"

namespace orbisk::api {
namespace {

Response query(Services& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  if (!body.contains("userIds") || !body["userIds"].is_array())
    throw ApiError(400, "userIds must be a list");
  json users = json::array();
  auto guard = s.db.lock();
  std::size_t count = 0;
  for (const auto& id : body["userIds"]) {
    if (!id.is_string() || ++count > 250) continue;
    const auto user_id = id.get<std::string>();
    if (!role_of(s, session.org_id, user_id)) continue;  // only members of the session's workspace
    users.push_back(
        {{"userId", user_id}, {"presence", socket::presence_name(s.hub.presence(user_id))}});
  }
  return Response::ok({{"users", users}});
}

}  // namespace

void register_presence(http::Router& r, Services& s) {
  r.post("/chat/presence/query", [&s](Request& q) { return query(s, q); });
}

}  // namespace orbisk::api
