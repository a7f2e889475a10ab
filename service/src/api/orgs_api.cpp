// Workspaces: the user's list, creation, details, members and membership changes.
#include "api/handler.hpp"
#include "domain/workspaces.hpp"

namespace orbisk::api {
namespace {

namespace workspaces = domain::workspaces;

// Lists the workspaces of the signed-in user, taken from the session, not from any parameter.
Response user_orgs(SharedState& s, const Request& req) {
  return Response::ok(workspaces::list_for(s, auth::require_session(s, req).user_id));
}

// The three fields go to the domain as text without checks here. The reply has status 201 and
// carries the new workspace's id, name and a token for it; needsWorkspaceRepair is always false on
// this path.
Response create(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto body = req.json();
  const auto made = workspaces::create(s, session.user_id, text_field(body, "orgName"),
                                       text_field(body, "teamSize"), text_field(body, "timezone"));
  return Response::json(201, {{"orgId", made.org_id},
                              {"orgName", made.name},
                              {"token", made.token},
                              {"needsWorkspaceRepair", false}});
}

// Access to the workspace is checked by the domain with the caller's user id.
Response details(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok({{"org", workspaces::details(s, session.user_id, req.param("orgId"))}});
}

// The body's name goes unchecked to the domain, and the renamed workspace is returned.
Response rename(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto name = text_field(req.json(), "name");
  return Response::ok({{"org", workspaces::rename(s, session.user_id, req.param("orgId"), name)}});
}

// Serves both the members and memberships routes.
Response members(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  return Response::ok({{"members", workspaces::members(s, session.user_id, req.param("orgId"))}});
}

// The member to remove is the path's userId, which may differ from the caller's.
Response remove(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  workspaces::remove_member(s, session.user_id, req.param("orgId"), req.param("userId"));
  return Response::ok({{"success", true}});
}

// role is any text here; which values are allowed is the domain's rule.
Response change_role(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto role = text_field(req.json(), "role");
  workspaces::change_role(s, session.user_id, req.param("orgId"), req.param("userId"), role);
  return Response::ok({{"success", true}});
}

// A missing or empty memberId is rejected before the domain is called.
Response transfer_ownership(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto member_id = required_text(req.json(), "memberId", "memberId is required");
  workspaces::transfer_ownership(s, session.user_id, req.param("orgId"), member_id);
  return Response::ok({{"success", true}});
}

// The reply carries a new token and the workspace to switch to. When there is none, next_org_id is
// empty and orgId is sent as JSON null, not as "".
Response leave(SharedState& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto left = workspaces::leave(s, session.user_id, req.param("orgId"));
  return Response::ok(
      {{"token", left.token},
       {"orgId", left.next_org_id.empty() ? json(nullptr) : json(left.next_org_id)}});
}

}  // namespace

// Both "/orgs/{orgId}/members" and "/orgs/{orgId}/memberships" lead to the same handler.
void register_orgs(http::Router& r, SharedState& s) {
  r.get("/user/orgs", [&s](Request& q) { return user_orgs(s, q); });
  r.post("/organizations", [&s](Request& q) { return create(s, q); });
  r.get("/orgs/{orgId}", [&s](Request& q) { return details(s, q); });
  r.patch("/orgs/{orgId}", [&s](Request& q) { return rename(s, q); });
  r.get("/orgs/{orgId}/members", [&s](Request& q) { return members(s, q); });
  r.get("/orgs/{orgId}/memberships", [&s](Request& q) { return members(s, q); });
  r.del("/orgs/{orgId}/memberships/{userId}", [&s](Request& q) { return remove(s, q); });
  r.patch("/orgs/{orgId}/memberships/{userId}/role",
          [&s](Request& q) { return change_role(s, q); });
  r.post("/orgs/{orgId}/transfer-ownership", [&s](Request& q) { return transfer_ownership(s, q); });
  r.post("/orgs/{orgId}/leave", [&s](Request& q) { return leave(s, q); });
}

}  // namespace orbisk::api
