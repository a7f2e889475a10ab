// Workspaces: the user's list, creation, details, members and membership
// changes (removal ends the member's access at once, over the socket too).
#include "api/common.hpp"
#include "app/log.hpp"

namespace orbisk::api {
namespace {

std::string require_member(Services& s, const auth::Session& session, const std::string& org_id) {
  if (!s.db.query("SELECT 1 FROM orgs WHERE id = ?", org_id).next())
    throw ApiError(404, "Workspace not found");
  auto role = role_of(s, org_id, session.user_id);
  if (!role) throw ApiError(403, "You do not have access to this workspace");
  return *role;
}

json org_json(Services& s, const std::string& org_id, const std::string& role) {
  auto row =
      s.db.query("SELECT id, name, slug, created_at, team_size FROM orgs WHERE id = ?", org_id);
  if (!row.next()) return nullptr;
  return {{"id", row.text(0)},        {"name", row.text(1)},
          {"slug", row.text(2)},      {"created_at", auth::iso_time(row.integer(3))},
          {"team_size", row.text(4)}, {"role", role}};
}

json members_json(Services& s, const std::string& org_id) {
  auto row = s.db.query(
      "SELECT u.id, u.first_name, u.last_name, u.email, m.role, m.joined_at FROM memberships m "
      "JOIN users u ON u.id = m.user_id WHERE m.org_id = ? ORDER BY m.joined_at, u.email",
      org_id);
  json list = json::array();
  while (row.next()) {
    const auto id = row.text(0);
    list.push_back({{"id", id},
                    {"first_name", row.text(1)},
                    {"last_name", row.text(2)},
                    {"email", row.text(3)},
                    {"role", row.text(4)},
                    {"joined_at", auth::iso_time(row.integer(5))},
                    {"presence", socket::presence_name(s.hub.presence(id))}});
  }
  return list;
}

Response user_orgs(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT o.id, m.role FROM memberships m JOIN orgs o ON o.id = m.org_id WHERE m.user_id = ? "
      "ORDER BY m.joined_at",
      session.user_id);
  std::vector<std::pair<std::string, std::string>> ids;
  while (row.next()) ids.emplace_back(row.text(0), row.text(1));
  json orgs = json::array();
  for (const auto& [id, role] : ids) orgs.push_back(org_json(s, id, role));
  return Response::ok({{"orgs", orgs}, {"repairNeededOrganizations", json::array()}});
}

Response create(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto body = req.json();
  const auto name = trim(text_field(body, "orgName"));
  if (name.size() < 2) throw ApiError(400, "Organization name must be at least 2 characters");
  if (name.size() > 50) throw ApiError(400, "Organization name must be less than 50 characters");
  auto guard = s.db.lock();
  if (org_name_taken(s, name)) {
    throw ApiError(409, "A workspace with this name already exists.",
                   {{"code", "organization_name_taken"}});
  }
  store::Transaction tx(s.db);
  const auto org_id = create_org(s, name, session.user_id, trim(text_field(body, "teamSize")),
                                 trim(text_field(body, "timezone")));
  tx.commit();
  log::line("orgs", "created workspace " + org_id);
  return Response::json(201, {{"orgId", org_id},
                              {"orgName", name},
                              {"token", auth::issue_token(s, session.user_id, org_id)},
                              {"needsWorkspaceRepair", false}});
}

Response details(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  const auto role = require_member(s, session, req.param("orgId"));
  return Response::ok({{"org", org_json(s, req.param("orgId"), role)}});
}

Response rename(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto name = trim(text_field(req.json(), "name"));
  auto guard = s.db.lock();
  const auto& org_id = req.param("orgId");
  const auto role = require_member(s, session, org_id);
  if (role == "member") throw ApiError(403, "Only owners and admins can rename the workspace");
  if (name.size() < 2 || name.size() > 50)
    throw ApiError(400, "Workspace name must be between 2 and 50 characters");
  if (s.db.query("SELECT 1 FROM orgs WHERE slug = ? AND id != ?", slugify(name), org_id).next()) {
    throw ApiError(409, "A workspace with this name already exists.",
                   {{"code", "organization_name_taken"}});
  }
  s.db.exec("UPDATE orgs SET name = ? WHERE id = ?", name, org_id);
  return Response::ok({{"org", org_json(s, org_id, role)}});
}

Response members(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  require_member(s, session, req.param("orgId"));
  return Response::ok({{"members", members_json(s, req.param("orgId"))}});
}

// Takes the user out of the workspace and its channels, then tells their
// sockets bound to it and closes them with 4003.
void remove_member(Services& s, const std::string& org_id, const std::string& user_id) {
  {
    store::Transaction tx(s.db);
    s.db.exec(
        "DELETE FROM channel_members WHERE user_id = ? AND channel_id IN (SELECT id FROM channels "
        "WHERE org_id = ?)",
        user_id, org_id);
    s.db.exec("DELETE FROM memberships WHERE org_id = ? AND user_id = ?", org_id, user_id);
    tx.commit();
  }
  std::string next_org;
  if (auto row = s.db.query(
          "SELECT org_id FROM memberships WHERE user_id = ? ORDER BY joined_at LIMIT 1", user_id);
      row.next()) {
    next_org = row.text(0);
  }
  const auto token = auth::issue_token(s, user_id, next_org);
  s.hub.send_to_user(org_id, user_id,
                     socket::make_frame({{"type", "workspace-access-revoked"},
                                         {"orgId", org_id},
                                         {"replacementToken", token},
                                         {"replacementOrgId",
                                          next_org.empty() ? json(nullptr) : json(next_org)}}));
  s.hub.close_user(org_id, user_id, 4003, "Workspace access revoked");
  log::line("orgs", "removed user " + user_id + " from workspace " + org_id);
}

Response remove(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  const auto& org_id = req.param("orgId");
  const auto& target = req.param("userId");
  const auto role = require_member(s, session, org_id);
  if (role == "member") throw ApiError(403, "Only owners and admins can remove members");
  auto target_role = role_of(s, org_id, target);
  if (!target_role) throw ApiError(404, "Member not found");
  if (*target_role == "owner") throw ApiError(409, "The workspace owner cannot be removed");
  if (target == session.user_id) throw ApiError(409, "Use leave to remove yourself");
  if (*target_role == "admin" && role != "owner")
    throw ApiError(403, "Only the owner can remove an admin");
  remove_member(s, org_id, target);
  return Response::ok({{"success", true}});
}

Response change_role(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto new_role = text_field(req.json(), "role");
  if (new_role != "admin" && new_role != "member")
    throw ApiError(400, "role must be admin or member");
  auto guard = s.db.lock();
  const auto& org_id = req.param("orgId");
  const auto& target = req.param("userId");
  if (require_member(s, session, org_id) == "member")
    throw ApiError(403, "Only owners and admins can change roles");
  auto target_role = role_of(s, org_id, target);
  if (!target_role) throw ApiError(404, "Member not found");
  if (*target_role == "owner") throw ApiError(409, "Transfer ownership to change the owner's role");
  s.db.exec("UPDATE memberships SET role = ? WHERE org_id = ? AND user_id = ?", new_role, org_id,
            target);
  s.hub.send_to_users(
      "", {target},
      socket::make_frame(
          {{"type", "workspace-membership-changed"}, {"orgId", org_id}, {"role", new_role}}));
  return Response::ok({{"success", true}});
}

Response leave(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  const auto& org_id = req.param("orgId");
  const auto role = require_member(s, session, org_id);
  if (role == "owner") {
    auto owners =
        s.db.query("SELECT COUNT(*) FROM memberships WHERE org_id = ? AND role = 'owner'", org_id);
    if (owners.next() && owners.integer(0) <= 1) {
      throw ApiError(409, "Transfer ownership before leaving the workspace");
    }
  }
  remove_member(s, org_id, session.user_id);
  std::string next_org;
  if (auto row =
          s.db.query("SELECT org_id FROM memberships WHERE user_id = ? ORDER BY joined_at LIMIT 1",
                     session.user_id);
      row.next()) {
    next_org = row.text(0);
  }
  return Response::ok({{"token", auth::issue_token(s, session.user_id, next_org)},
                       {"orgId", next_org.empty() ? json(nullptr) : json(next_org)}});
}

}  // namespace

void register_orgs(http::Router& r, Services& s) {
  r.get("/user/orgs", [&s](Request& q) { return user_orgs(s, q); });
  r.post("/organizations", [&s](Request& q) { return create(s, q); });
  r.get("/orgs/{orgId}", [&s](Request& q) { return details(s, q); });
  r.patch("/orgs/{orgId}", [&s](Request& q) { return rename(s, q); });
  r.get("/orgs/{orgId}/members", [&s](Request& q) { return members(s, q); });
  r.get("/orgs/{orgId}/memberships", [&s](Request& q) { return members(s, q); });
  r.del("/orgs/{orgId}/memberships/{userId}", [&s](Request& q) { return remove(s, q); });
  r.patch("/orgs/{orgId}/memberships/{userId}/role",
          [&s](Request& q) { return change_role(s, q); });
  r.post("/orgs/{orgId}/leave", [&s](Request& q) { return leave(s, q); });
}

}  // namespace orbisk::api
