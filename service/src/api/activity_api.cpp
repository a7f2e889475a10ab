// The activity feed: its pages, read marks and the member's notification keywords.
#include <charconv>

#include "api/handler.hpp"
#include "domain/activity.hpp"
#include "domain/text.hpp"

namespace orbisk::api {
namespace {

namespace activity = domain::activity;

// Every failure while checking the read list reports this same 400 message.
constexpr std::size_t kMaxReadIds = 500;
constexpr const char* kBadIds = "ids must be a list of at most 500 activity item ids";

// One id of the read list: a positive whole number or its decimal text; blank texts are skipped.
std::optional<std::int64_t> read_id(const json& value) {
  // Integer ids must be at least 1; zero and negatives fail the whole request instead of being
  // skipped.
  if (value.is_number_integer()) {
    const auto id = value.get<std::int64_t>();
    if (id <= 0) throw ApiError(400, kBadIds);
    return id;
  }
  // Floats, booleans, null, objects and arrays are rejected, because only integers and strings are
  // allowed.
  if (!value.is_string()) throw ApiError(400, kBadIds);
  const auto text = domain::trim(value.get<std::string>());
  // A string that is blank after trimming is dropped, so ["", 5] marks only item 5.
  if (text.empty()) return std::nullopt;
  std::int64_t id = 0;
  // The whole trimmed text must be decimal digits forming a positive id; "12x", "+3" and "-3" all
  // fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id <= 0)
    throw ApiError(400, kBadIds);
  return id;
}

Response mark_read(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  // "all": true wins, and any ids are then ignored.
  if (bool_field(body, "all", false))
    return Response::ok({{"success", true}, {"updated", activity::mark_all_read(s, session)}});
  const auto found = body.find("ids");
  // The 500-entry limit is checked before any entry is parsed; an empty list passes and reaches
  // mark_read with no ids.
  if (found == body.end() || !found->is_array() || found->size() > kMaxReadIds)
    throw ApiError(400, kBadIds);
  std::vector<std::int64_t> ids;
  for (const auto& value : *found) {
    if (const auto id = read_id(value)) ids.push_back(*id);
  }
  return Response::ok({{"success", true}, {"updated", activity::mark_read(s, session, ids)}});
}

// Turns the path segment into a positive id; any malformed text is reported as a 404 rather than a
// 400.
std::int64_t keyword_id(const std::string& text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id <= 0)
    throw ApiError(404, "Keyword not found");
  return id;
}

}  // namespace

void register_activity(http::Router& r, SharedState& s) {
  r.get("/chat/activity", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    activity::PageQuery query;
    query.before = wire::int_param(q.query, "before");
    // "cursor" is read only when "before" is absent, so "before" takes precedence; limit is passed
    // on without checks here.
    if (!query.before) query.before = wire::int_param(q.query, "cursor");
    query.limit = wire::int_param(q.query, "limit");
    return Response::ok(activity::list(s, session, query));
  });
  r.post("/chat/activity/read", [&s](Request& q) { return mark_read(s, q); });
  r.get("/chat/activity/keywords", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"keywords", activity::keywords(s, session)}});
  });
  r.post("/chat/activity/keywords", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    auto added = activity::add_keyword(s, session, text_field(q.json(), "keyword"));
    // 201 means the keyword was created now, and 200 means add_keyword reported that it already
    // existed.
    return Response::json(added.created ? 201 : 200, {{"keyword", added.keyword}});
  });
  r.del("/chat/activity/keywords/{keywordId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    activity::remove_keyword(s, session, keyword_id(q.param("keywordId")));
    return Response::ok({{"success", true}});
  });
}

}  // namespace orbisk::api
