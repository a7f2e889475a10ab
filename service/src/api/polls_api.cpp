// Polls of the chat API: creating one in a channel and voting.
#include "api/handler.hpp"
#include "domain/polls.hpp"

namespace orbisk::api {
namespace {

namespace polls = domain::polls;

Response create(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  polls::NewPoll in;
  in.question = text_field(body, "question");
  // A body without "options" gives a poll with an empty option list, which is left to
  // polls::create. When present, it must be an array of at most polls::kMaxOptions texts; the size
  // is checked before any element's type.
  if (body.contains("options")) {
    const auto& options = body["options"];
    if (!options.is_array()) throw ApiError(400, "options must be a list of texts");
    if (options.size() > polls::kMaxOptions) throw ApiError(400, "Maximum 10 options allowed");
    for (const auto& option : options) {
      if (!option.is_string()) throw ApiError(400, "options must be a list of texts");
      in.options.push_back(option.get<std::string>());
    }
  }
  return Response::json(201, {{"message", polls::create(s, session, req.param("channelId"), in)}});
}

// The poll message is found by messageId only; the channel comes from no path parameter.
Response vote(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  if (!body.contains("messageId")) throw ApiError(400, "messageId is required");
  // A present but unusable messageId fails inside wire::message_id.
  const auto message_id = wire::message_id(body["messageId"]);
  const auto action_id = required_text(body, "actionId", "actionId is required");
  std::string value;
  // An integer value becomes its decimal text, so 3 becomes "3". Any other value, or none, goes
  // through text_field.
  if (body.contains("value") && body["value"].is_number_integer())
    value = std::to_string(body["value"].get<std::int64_t>());
  else
    value = text_field(body, "value");
  return Response::ok(polls::vote(s, session, message_id, action_id, value));
}

}  // namespace

void register_polls(http::Router& r, SharedState& s) {
  r.post("/chat/channels/{channelId}/polls", [&s](Request& q) { return create(s, q); });
  r.post("/chat/polls/vote", [&s](Request& q) { return vote(s, q); });
}

}  // namespace orbisk::api
