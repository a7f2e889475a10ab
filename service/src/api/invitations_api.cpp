// Workspace invitations: validation of a link, sending, accepting, the
// signed-in user's pending list, and re-sending to an address.
#include "api/invitations.hpp"

#include "app/log.hpp"

namespace orbisk::api {
namespace {
constexpr std::int64_t kInvitationTtlMs = 7LL * 24 * 3600 * 1000;
}

std::string invitation_reason_text(const std::string& reason) {
  if (reason == "expired")
    return "This invitation has expired. Ask a workspace admin to send you a new invite.";
  if (reason == "not_found" || reason == "missing_token") {
    return "This invite link is invalid or no longer available. Check for a newer invite email or "
           "ask for a fresh "
           "invite.";
  }
  if (reason == "already_used") {
    return "This invitation was already used. Sign in if you already joined this workspace, or ask "
           "for a new invite "
           "if you still need access.";
  }
  if (reason == "workspace_unavailable") {
    return "This workspace is not currently available. It may have been paused or deactivated. Ask "
           "a workspace admin "
           "for help or a new invite once it is available again.";
  }
  if (reason == "inviter_unavailable") {
    return "This invitation is no longer valid because the original inviter is no longer part of "
           "this workspace. Ask "
           "another workspace admin to send you a new invite.";
  }
  if (reason == "replaced_by_newer") {
    return "This invite link was replaced by a newer invite for the same workspace. Review the "
           "updated invite before "
           "continuing.";
  }
  return "We could not validate this invitation right now. Please try again in a moment.";
}

std::optional<Invitation> find_invitation(Services& s, const std::string& token) {
  if (token.empty() || token.size() > 200) return std::nullopt;
  auto row = s.db.query(
      "SELECT i.id, i.token, i.org_id, o.name, i.inviter_id, i.email, i.status, i.created_at, "
      "i.expires_at, "
      "i.accepted_at, (SELECT r.token FROM invitations r WHERE r.id = i.replaced_by) "
      "FROM invitations i JOIN orgs o ON o.id = i.org_id WHERE i.token = ?",
      token);
  if (!row.next()) return std::nullopt;
  Invitation inv;
  inv.id = row.text(0);
  inv.token = row.text(1);
  inv.org_id = row.text(2);
  inv.org_name = row.text(3);
  inv.inviter_id = row.text(4);
  inv.email = row.text(5);
  inv.status = row.text(6);
  inv.created_at = row.integer(7);
  inv.expires_at = row.integer(8);
  inv.accepted_at = row.opt_integer(9);
  inv.replacement_token = row.opt_text(10);
  inv.inviter_name = display_name(s, inv.inviter_id);
  if (inv.status == "accepted") {
    inv.reason = "already_used";
  } else if (inv.status == "replaced") {
    inv.reason = "replaced_by_newer";
  } else if (inv.status != "pending") {
    inv.reason = "not_found";
  } else if (inv.expires_at < auth::now_ms()) {
    inv.reason = "expired";
  } else if (!role_of(s, inv.org_id, inv.inviter_id)) {
    inv.reason = "inviter_unavailable";
  }
  return inv;
}

void accept_invitation(Services& s, const Invitation& inv, const std::string& user_id) {
  if (!role_of(s, inv.org_id, user_id)) add_org_member(s, inv.org_id, user_id, "member");
  s.db.exec(
      "UPDATE invitations SET status = 'accepted', accepted_at = ?, accepted_by = ? WHERE id = ?",
      auth::now_ms(), user_id, inv.id);
}

std::string create_invitation(Services& s, const std::string& org_id, const std::string& inviter_id,
                              const std::string& email) {
  const auto id = auth::random_uuid();
  const auto token = auth::random_token(24);
  s.db.exec(
      "INSERT INTO invitations (id, token, org_id, inviter_id, email, status, created_at, "
      "expires_at) "
      "VALUES (?, ?, ?, ?, ?, 'pending', ?, ?)",
      id, token, org_id, inviter_id, email, auth::now_ms(), auth::now_ms() + kInvitationTtlMs);
  s.db.exec(
      "UPDATE invitations SET status = 'replaced', replaced_by = ? "
      "WHERE org_id = ? AND email = ? AND status = 'pending' AND id != ?",
      id, org_id, email, id);
  std::string org_name;
  if (auto o = s.db.query("SELECT name FROM orgs WHERE id = ?", org_id); o.next())
    org_name = o.text(0);
  const auto inviter = display_name(s, inviter_id);
  send_mail(s, "invitation", email, inviter + " invited you to " + org_name + " on Orbisk",
            inviter + " invited you to join " + org_name + ". Open /?inviteToken=" + token +
                " to accept.",
            {{"token", token},
             {"orgId", org_id},
             {"organizationName", org_name},
             {"inviterName", inviter}});
  return token;
}

namespace {

Response validate(Services& s, const Request& req) {
  auto guard = s.db.lock();
  auto inv = find_invitation(s, req.param("token"));
  if (!inv) {
    return Response::json(404, {{"valid", false},
                                {"reason", "not_found"},
                                {"error", invitation_reason_text("not_found")}});
  }
  std::optional<std::string> existing_user;
  if (auto u = s.db.query("SELECT id FROM users WHERE email = ?", inv->email); u.next())
    existing_user = u.text(0);
  const bool member = existing_user && role_of(s, inv->org_id, *existing_user).has_value();
  json out{{"valid", inv->reason.empty()},
           {"organizationName", inv->org_name},
           {"organizationId", inv->org_id},
           {"inviterName", inv->inviter_name},
           {"email", inv->email},
           {"userExists", existing_user.has_value()},
           {"alreadyMember", member},
           {"replacedByNewerInvitation", inv->replacement_token.has_value()}};
  if (!inv->reason.empty()) out["reason"] = inv->reason;
  if (inv->accepted_at) out["acceptedAt"] = *inv->accepted_at / 1000;
  if (inv->replacement_token) out["replacementToken"] = *inv->replacement_token;
  return Response::ok(out);
}

Response send(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto body = req.json();
  const auto org_id = required_text(body, "orgId", "orgId is required");
  if (!body.contains("emails") || !body["emails"].is_array())
    throw ApiError(400, "emails must be a list");
  if (body["emails"].size() > 100) throw ApiError(400, "At most 100 invitations at once");
  auto guard = s.db.lock();
  if (!role_of(s, org_id, session.user_id))
    throw ApiError(403, "You are not a member of this workspace");
  json results = json::array(), failed = json::array();
  int sent = 0;
  store::Transaction tx(s.db);
  for (const auto& item : body["emails"]) {
    const auto email = item.is_string() ? lower(trim(item.get<std::string>())) : std::string();
    if (!valid_email(email)) {
      failed.push_back(
          {{"email", item.is_string() ? item : json("")}, {"error", "Invalid email address"}});
      continue;
    }
    if (auto u = s.db.query("SELECT id FROM users WHERE email = ?", email); u.next()) {
      if (role_of(s, org_id, u.text(0))) {
        failed.push_back({{"email", email}, {"error", "Already a member of this workspace"}});
        continue;
      }
    }
    create_invitation(s, org_id, session.user_id, email);
    results.push_back({{"email", email}});
    ++sent;
  }
  tx.commit();
  return Response::ok({{"sent", sent}, {"results", results}, {"failed", failed}});
}

Response accept(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  const auto token = required_text(req.json(), "token", "token is required");
  auto guard = s.db.lock();
  auto inv = find_invitation(s, token);
  if (!inv) throw ApiError(404, invitation_reason_text("not_found"));
  std::string email;
  if (auto u = s.db.query("SELECT email FROM users WHERE id = ?", session.user_id); u.next())
    email = u.text(0);
  if (lower(email) != lower(inv->email)) {
    throw ApiError(403, "This invitation was sent to " + inv->email +
                            ". Sign in with that email to accept it.");
  }
  const bool member = role_of(s, inv->org_id, session.user_id).has_value();
  if (!inv->reason.empty() && !(member && inv->reason == "already_used")) {
    throw ApiError(400, invitation_reason_text(inv->reason));
  }
  store::Transaction tx(s.db);
  if (inv->reason.empty()) accept_invitation(s, *inv, session.user_id);
  tx.commit();
  return Response::ok(
      {{"token", auth::issue_token(s, session.user_id, inv->org_id)}, {"orgId", inv->org_id}});
}

Response pending(Services& s, const Request& req) {
  const auto session = auth::require_session(s, req);
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT i.token, o.name, i.inviter_id, i.expires_at, i.id, i.org_id FROM invitations i "
      "JOIN orgs o ON o.id = i.org_id JOIN users u ON u.email = i.email AND u.id = ? "
      "WHERE i.status = 'pending' AND i.expires_at > ? "
      "AND NOT EXISTS (SELECT 1 FROM memberships m WHERE m.org_id = i.org_id AND m.user_id = u.id) "
      "ORDER BY i.created_at DESC",
      session.user_id, auth::now_ms());
  struct Item {
    std::string token, org_name, inviter, id, org_id;
    std::int64_t expires;
  };
  std::vector<Item> items;
  while (row.next()) {
    items.push_back(
        {row.text(0), row.text(1), row.text(2), row.text(4), row.text(5), row.integer(3)});
  }
  json list = json::array();
  for (const auto& i : items) {
    const auto days = (i.expires - auth::now_ms() + 86'399'999) / 86'400'000;
    list.push_back({{"id", i.id},
                    {"token", i.token},
                    {"organizationId", i.org_id},
                    {"organizationName", i.org_name},
                    {"inviterName", display_name(s, i.inviter)},
                    {"expiresInDays", days}});
  }
  return Response::ok({{"invitations", list}});
}

Response recover(Services& s, const Request& req) {
  const auto email = lower(trim(text_field(req.json(), "email")));
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT DISTINCT org_id, inviter_id FROM invitations WHERE email = ? AND status = 'pending' "
      "AND expires_at > ?",
      email, auth::now_ms());
  std::vector<std::pair<std::string, std::string>> pairs;
  while (row.next()) pairs.emplace_back(row.text(0), row.text(1));
  store::Transaction tx(s.db);
  for (const auto& [org, inviter] : pairs) create_invitation(s, org, inviter, email);
  tx.commit();
  return Response::ok(
      {{"message",
        "If any active invitations exist for that email, they will be re-sent shortly."}});
}

}  // namespace

void register_invitations(http::Router& r, Services& s) {
  r.get("/invitations/validate/{token}", [&s](Request& q) { return validate(s, q); });
  r.post("/invitations/send", [&s](Request& q) { return send(s, q); });
  r.post("/invitations/accept", [&s](Request& q) { return accept(s, q); });
  r.get("/invitations/pending", [&s](Request& q) { return pending(s, q); });
  r.post("/invitations/recover", [&s](Request& q) { return recover(s, q); });
}

}  // namespace orbisk::api
