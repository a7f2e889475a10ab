// Reactions, pins and bookmarks of messages.
#include "api/handler.hpp"
#include "domain/bookmarks.hpp"
#include "domain/pins.hpp"
#include "domain/reactions.hpp"

namespace orbisk::api {
namespace {

namespace reactions = domain::reactions;
namespace pins = domain::pins;
namespace bookmarks = domain::bookmarks;

// A message id in a body: a positive whole number or its decimal text.
std::int64_t body_message_id(const json& body) {
  // A missing or null id is a 400 "required". Booleans, fractions, arrays and objects are a 400
  // too. Only a string or an integer reaches wire::message_id, which checks the value itself.
  const auto it = body.find("messageId");
  if (it == body.end() || it->is_null()) throw ApiError(400, "messageId is required");
  if (!it->is_string() && !it->is_number_integer())
    throw ApiError(400, "messageId must be a message id");
  return wire::message_id(*it);
}

Response toggle_reaction(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  reactions::Toggle in;
  in.message_id = body_message_id(body);
  in.emoji = text_field(body, "emoji");
  // A missing op means "add". Any other text than "add" or "remove" is rejected, so in.add is
  // exactly op == "add".
  const auto op = text_field(body, "op", "add");
  if (op != "add" && op != "remove") throw ApiError(400, "op must be \"add\" or \"remove\"");
  in.add = op == "add";
  auto answer = reactions::toggle(s, session, req.param("channelId"), in);
  // The domain's answer is returned with "success" added to it.
  answer["success"] = true;
  return Response::ok(answer);
}

Response add_bookmark(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  // The channel comes from the body, because this route has no channel in its path.
  const auto channel_id = required_text(body, "channelId", "channelId is required");
  auto added = bookmarks::add(s, session, channel_id, body_message_id(body));
  // 201 when a new bookmark was made, 200 when added.created is false, so adding the same message
  // again is not an error.
  return Response::json(added.created ? 201 : 200, {{"bookmark", added.bookmark}});
}

// Any parse failure of the path id is reported as 404 Bookmark not found, so "abc" and "-1" look
// like an absent bookmark.
std::int64_t bookmark_id(const std::string& text) {
  try {
    return wire::message_id(text);
  } catch (const ApiError&) {
    throw ApiError(404, "Bookmark not found");
  }
}

}  // namespace

void register_reactions_pins(http::Router& r, SharedState& s) {
  r.post("/chat/channels/{channelId}/reactions",
         [&s](Request& q) { return toggle_reaction(s, q); });
  r.get("/chat/channels/{channelId}/messages/{messageId}/reactions", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"reactions", reactions::list(s, session, q.param("channelId"),
                                                       wire::message_id(q.param("messageId")))}});
  });

  r.get("/chat/channels/{channelId}/pins", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"pins", pins::of_channel(s, session, q.param("channelId"))}});
  });
  r.post("/chat/channels/{channelId}/pins", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    // Answers 201 for a new pin and 200 when pinned.created is false.
    auto pinned = pins::pin(s, session, q.param("channelId"), body_message_id(q.json()));
    return Response::json(pinned.created ? 201 : 200, {{"pin", pinned.pin}});
  });
  // The message to unpin comes from the path, not the body.
  r.del("/chat/channels/{channelId}/pins/{messageId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    pins::unpin(s, session, q.param("channelId"), wire::message_id(q.param("messageId")));
    return Response::ok({{"success", true}});
  });
  r.get("/chat/pins", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"pins", pins::of_workspace(s, session)}});
  });

  r.get("/chat/channels/{channelId}/bookmarks", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"messageIds", bookmarks::message_ids(s, session, q.param("channelId"))}});
  });
  r.get("/chat/bookmarks", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"bookmarks", bookmarks::of_user(s, session)}});
  });
  r.post("/chat/bookmarks", [&s](Request& q) { return add_bookmark(s, q); });
  r.del("/chat/bookmarks/{bookmarkId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    bookmarks::remove(s, session, bookmark_id(q.param("bookmarkId")));
    return Response::ok({{"success", true}});
  });
}

}  // namespace orbisk::api
