// Channels and direct messages of the session's workspace (chat API).
#include "api/handler.hpp"
#include "domain/channels.hpp"

namespace orbisk::api {
namespace {

namespace channels = domain::channels;

// A body may name the workspace; it must be the session's.
void check_org_body(const json& body, const auth::Session& session) {
  const auto org = text_field(body, "orgId");
  if (!org.empty() && org != session.org_id)
    throw ApiError(403, "You do not have access to this workspace");
}

Response create(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  check_org_body(body, session);
  channels::NewChannel in{text_field(body, "name"), text_field(body, "description"),
                          bool_field(body, "isPublic", true)};
  return Response::json(201, {{"channel", channels::create(s, session, in)}});
}

Response update(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  channels::ChannelChanges changes;
  if (body.contains("name")) changes.name = text_field(body, "name");
  if (body.contains("description")) changes.description = text_field(body, "description");
  return Response::ok({{"channel", channels::update(s, session, req.param("channelId"), changes)}});
}

Response create_dm(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  check_org_body(body, session);
  const auto other = required_text(body, "otherUserId", "otherUserId is required");
  const auto opened = channels::open_dm(s, session, other);
  return Response::json(opened.created ? 201 : 200, {{"channel", opened.channel}});
}

}  // namespace

void register_channels(http::Router& r, SharedState& s) {
  r.get("/chat/channels", [&s](Request& q) {
    return Response::ok({{"channels", channels::list_for(s, auth::require_workspace(s, q))}});
  });
  r.post("/chat/channels", [&s](Request& q) { return create(s, q); });
  r.get("/chat/channels/{channelId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"channel", channels::get(s, session, q.param("channelId"))}});
  });
  r.patch("/chat/channels/{channelId}", [&s](Request& q) { return update(s, q); });
  r.del("/chat/channels/{channelId}", [&s](Request& q) {
    channels::remove(s, auth::require_workspace(s, q), q.param("channelId"));
    return Response::ok({{"success", true}});
  });
  r.get("/chat/channels/{channelId}/members", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"members", channels::members(s, session, q.param("channelId"))}});
  });
  r.post("/chat/channels/{channelId}/invite", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto user_id = required_text(q.json(), "userId", "userId is required");
    channels::invite(s, session, q.param("channelId"), user_id);
    return Response::ok({{"success", true}});
  });
  // A member leaves with their own id; the creator or an admin removes others.
  r.del("/chat/channels/{channelId}/members/{userId}", [&s](Request& q) {
    channels::remove_member(s, auth::require_workspace(s, q), q.param("channelId"),
                            q.param("userId"));
    return Response::ok({{"success", true}});
  });
  r.post("/chat/channels/{channelId}/leave", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    channels::remove_member(s, session, q.param("channelId"), session.user_id);
    return Response::ok({{"success", true}});
  });
  r.get("/chat/public-channels", [&s](Request& q) {
    return Response::ok({{"channels", channels::joinable(s, auth::require_workspace(s, q))}});
  });
  r.post("/chat/channels/{channelId}/join", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"channel", channels::join(s, session, q.param("channelId"))}});
  });
  r.post("/chat/dms", [&s](Request& q) { return create_dm(s, q); });
}

}  // namespace orbisk::api
