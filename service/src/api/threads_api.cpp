// Thread replies of a channel message: the page of replies, posting,
// editing and deleting a reply.
#include "api/handler.hpp"
#include "domain/threads.hpp"
#include "domain/uploads.hpp"

namespace orbisk::api {
namespace {

namespace threads = domain::threads;

// The same cap of 20 that the message post route applies to its attachments.
constexpr std::size_t kMaxAttachments = 20;

// A missing or null field gives an empty list. A value that is not an array, or has more than 20
// entries, or holds anything but texts, is a 400.
std::vector<std::string> attachment_ids(const json& body) {
  std::vector<std::string> ids;
  const auto found = body.find("attachmentIds");
  if (found == body.end() || found->is_null()) return ids;
  if (!found->is_array() || found->size() > kMaxAttachments)
    throw ApiError(400, "attachmentIds must be a list of at most 20 attachment ids");
  for (const auto& id : *found) {
    if (!id.is_string()) throw ApiError(400, "attachmentIds must hold attachment ids as text");
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

Response list(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  threads::PageQuery query;
  // Only before and limit page the replies; missing values stay unset for the domain to fill in.
  query.before = wire::int_param(req.query, "before");
  query.limit = wire::int_param(req.query, "limit");
  return Response::ok(threads::list(s, session, req.param("channelId"),
                                    wire::message_id(req.param("parentMessageId")), query));
}

Response add(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  const auto parent = body.find("parentMessageId");
  // A null parent counts as missing.
  if (parent == body.end() || parent->is_null()) throw ApiError(400, "parentMessageId is required");
  // Braced initializers run left to right, so a bad parent id fails before the text and attachment
  // checks.
  threads::NewReply in{wire::message_id(*parent), text_field(body, "text"), attachment_ids(body)};
  return Response::json(201, threads::add(s, session, req.param("channelId"), in));
}

// The reply is addressed by threadId, parsed with the same rules as a message id.
Response edit(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto text = text_field(req.json(), "text");
  auto reply = threads::edit(s, session, req.param("channelId"),
                             wire::message_id(req.param("threadId")), text);
  return Response::ok({{"success", true}, {"thread", reply}});
}

}  // namespace

void register_threads(http::Router& r, SharedState& s) {
  r.get("/chat/channels/{channelId}/messages/{parentMessageId}/threads",
        [&s](Request& q) { return list(s, q); });
  r.post("/chat/channels/{channelId}/threads", [&s](Request& q) { return add(s, q); });
  r.post("/chat/channels/{channelId}/threads/{threadId}/edit",
         [&s](Request& q) { return edit(s, q); });
  // The reply is removed before uploads::forget_deleted runs for the channel, so it sees the
  // deletion.
  r.del("/chat/channels/{channelId}/threads/{threadId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    threads::remove(s, session, q.param("channelId"), wire::message_id(q.param("threadId")));
    domain::uploads::forget_deleted(s, q.param("channelId"));
    return Response::ok({{"success", true}});
  });
}

}  // namespace orbisk::api
