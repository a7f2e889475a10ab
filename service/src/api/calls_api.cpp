// Calls of the chat API: start (or join the channel's call), the channel's
// active call, one call, join, decline, leave and end for everyone. Start and
// join wait for the meeting service on the calls module's own threads and
// answer from there.
#include "api/handler.hpp"
#include "domain/calls.hpp"

namespace orbisk::api {
namespace {

namespace calls = domain::calls;

calls::CallService& service(SharedState& s) { return *s.calls; }

Response later(std::function<void(calls::Done)> work) {
  return Response::later([work = std::move(work)](http::Responder respond) {
    work([respond = std::move(respond)](calls::Answer a) {
      respond(Response::json(a.status, a.body));
    });
  });
}

Response start(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto kind = text_field(req.json(), "kind");
  if (kind != "audio" && kind != "video")
    throw ApiError(400, "kind must be \"audio\" or \"video\"");
  // Each start may ask the meeting service for a new room: a member starts a modest number.
  s.limits.take("call-start:user:" + session.user_id, s.config.limits.call_starts_per_user,
                [](std::int64_t wait) {
                  return "You have started too many calls. " + domain::try_again_text(wait);
                });
  const auto channel_id = req.param("channelId");
  return later([&s, session, channel_id, kind](calls::Done done) {
    service(s).start(session, channel_id, kind, std::move(done));
  });
}

Response join(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto call_id = req.param("callId");
  return later([&s, session, call_id](calls::Done done) {
    service(s).join(session, call_id, std::move(done));
  });
}

}  // namespace

void register_calls(http::Router& r, SharedState& s) {
  const auto& c = s.config;
  auto clock = c.call_clock;
  s.calls = std::make_shared<calls::CallService>(s, domain::meetings::make_provider(c),
                                                 std::move(clock), c.call_ring_timeout_ms);
  r.post("/chat/channels/{channelId}/calls", [&s](Request& q) { return start(s, q); });
  r.get("/chat/channels/{channelId}/calls/active", [&s](Request& q) {
    return Response::ok(service(s).active(auth::require_workspace(s, q), q.param("channelId")));
  });
  r.get("/chat/calls/{callId}", [&s](Request& q) {
    return Response::ok(service(s).get(auth::require_workspace(s, q), q.param("callId")));
  });
  r.post("/chat/calls/{callId}/join", [&s](Request& q) { return join(s, q); });
  r.post("/chat/calls/{callId}/decline", [&s](Request& q) {
    return Response::ok(service(s).decline(auth::require_workspace(s, q), q.param("callId")));
  });
  r.post("/chat/calls/{callId}/leave", [&s](Request& q) {
    return Response::ok(service(s).leave(auth::require_workspace(s, q), q.param("callId")));
  });
  r.post("/chat/calls/{callId}/end", [&s](Request& q) {
    return Response::ok(service(s).end(auth::require_workspace(s, q), q.param("callId")));
  });
}

}  // namespace orbisk::api
