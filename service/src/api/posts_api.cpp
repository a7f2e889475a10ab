// Posts of the workspace and their comments, on the workspace API.
#include "api/handler.hpp"
#include "domain/posts.hpp"

namespace orbisk::api {
namespace {

namespace posts = domain::posts;

// A text field that must be present as text (emptiness is the domain's check).
std::string text_of(const json& body, const char* key) {
  // A missing or null field gives "<key> is required", but an empty string passes, so "title": ""
  // reaches the domain.
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) throw ApiError(400, std::string(key) + " is required");
  return text_field(body, key);
}

}  // namespace

void register_posts(http::Router& r, SharedState& s) {
  // Every post and comment route needs a session bound to a workspace.
  r.get("/posts", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"posts", posts::list_posts(s, session)}});
  });
  r.post("/posts", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    return Response::json(201, {{"post", posts::create_post(s, session, text_of(body, "title"),
                                                            text_of(body, "content"))}});
  });
  r.get("/posts/{postId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"post", posts::load_post(s, session, q.param("postId"))}});
  });
  // The update needs both title and content each time; leaving one out is a 400, not a partial
  // change.
  r.put("/posts/{postId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    return Response::ok(
        {{"post", posts::update_post(s, session, q.param("postId"), text_of(body, "title"),
                                     text_of(body, "content"))}});
  });
  r.del("/posts/{postId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    posts::delete_post(s, session, q.param("postId"));
    return Response::ok({{"success", true}});
  });

  r.get("/posts/{postId}/comments", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"comments", posts::list_comments(s, session, q.param("postId"))}});
  });
  // Only the content is taken from the body; the post comes from the path.
  r.post("/posts/{postId}/comments", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::json(201, {{"comment", posts::add_comment(s, session, q.param("postId"),
                                                               text_of(q.json(), "content"))}});
  });
  // The comment is found by its id alone, without the post's id.
  r.put("/comments/{commentId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"comment", posts::update_comment(s, session, q.param("commentId"),
                                                           text_of(q.json(), "content"))}});
  });
  r.del("/comments/{commentId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    posts::delete_comment(s, session, q.param("commentId"));
    return Response::ok({{"success", true}});
  });
}

}  // namespace orbisk::api
