// Messages of a channel: the bootstrap page, paging by sequence number in
// both directions, posting, editing and deleting.
#include "api/handler.hpp"
#include "domain/messages.hpp"
#include "domain/uploads.hpp"
#include "socket/fanout.hpp"

namespace orbisk::api {
namespace {

namespace messages = domain::messages;

// afterSeq and beforeSeq bound the page. When beforeId is also given it replaces beforeSeq. A
// missing parameter stays unset, and the domain's page picks the defaults.
Response paginated(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  messages::PageQuery query;
  query.after = wire::int_param(req.query, "afterSeq");
  query.before = wire::int_param(req.query, "beforeSeq");
  // Ids are sequence numbers.
  if (auto before_id = wire::int_param(req.query, "beforeId")) query.before = before_id;
  query.limit = wire::int_param(req.query, "limit");
  return Response::ok(messages::page(s, session, req.param("channelId"), query));
}

Response post(SharedState& s, const Request& req) {
  // Taken before the session and body checks and moved into post_grouped at the end. If any check
  // throws first, it is dropped with the other locals.
  auto announced = s.db.announce_grouped();
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  messages::NewMessage in{text_field(body, "text"), {}};
  const auto attachments = body.find("attachmentIds");
  if (attachments != body.end() && !attachments->is_null()) {
    // A missing or null list means no attachments; otherwise it must be an array of at most 20
    // texts, so 21 ids or one numeric id gives 400.
    if (!attachments->is_array() || attachments->size() > 20)
      throw ApiError(400, "attachmentIds must be a list of at most 20 attachment ids");
    for (const auto& id : *attachments) {
      if (!id.is_string()) throw ApiError(400, "attachmentIds must hold attachment ids as text");
      in.attachment_ids.push_back(id.get<std::string>());
    }
  }
  const auto client_id = body.find("clientMessageId");
  // Optional: a missing or null clientMessageId leaves in.client_id empty, while any other
  // non-text value is a 400.
  if (client_id != body.end() && !client_id->is_null()) {
    if (!client_id->is_string()) throw ApiError(400, "clientMessageId must be text");
    in.client_id = client_id->get<std::string>();
  }
  // While most sockets are behind with their frames, a post waits (up to --socket-lag-wait) for
  // them to catch up, so a burst slows its senders instead of piling frames up. Never under the db
  // lock.
  s.hub.await_room(std::chrono::milliseconds(s.config.socket_lag_wait_ms));
  return Response::json(201, {{"message", messages::post_grouped(s, session, req.param("channelId"),
                                                                 in, std::move(announced))}});
}

// messageId from the path goes through wire::message_id, which rejects an id that is not a valid
// message id.
Response edit(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto text = text_field(req.json(), "text");
  auto message = messages::edit(s, session, req.param("channelId"),
                                wire::message_id(req.param("messageId")), text);
  return Response::ok({{"success", true}, {"message", message}});
}

}  // namespace

void register_messages(http::Router& r, SharedState& s) {
  r.get("/chat/channels/{channelId}/bootstrap", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok(
        messages::bootstrap(s, session, q.param("channelId"), wire::int_param(q.query, "limit")));
  });
  r.get("/chat/channels/{channelId}/messages/paginated",
        [&s](Request& q) { return paginated(s, q); });
  r.post("/chat/channels/{channelId}/messages", [&s](Request& q) { return post(s, q); });
  r.post("/chat/channels/{channelId}/messages/{messageId}/edit",
         [&s](Request& q) { return edit(s, q); });
  // The message is removed first, and only then does uploads::forget_deleted run for the channel,
  // so it sees the deletion.
  r.del("/chat/channels/{channelId}/messages/{messageId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    messages::remove(s, session, q.param("channelId"), wire::message_id(q.param("messageId")));
    domain::uploads::forget_deleted(s, q.param("channelId"));
    return Response::ok({{"success", true}});
  });
}

}  // namespace orbisk::api
