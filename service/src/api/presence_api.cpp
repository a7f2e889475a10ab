// Presence query: who of these workspace members is online.
#include "api/handler.hpp"
#include "domain/presence.hpp"

namespace orbisk::api {

void register_presence(http::Router& r, SharedState& s) {
  r.post("/chat/presence/query", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    const auto ids = body.contains("userIds") ? body["userIds"] : json(nullptr);
    return Response::ok({{"users", domain::presence::query(s, session, ids)}});
  });
}

}  // namespace orbisk::api
