/*
 * Keeps workspace invitations and access requests in the database and mails invitation links.
 * Every path that mails a link goes through create, which inserts a pending row with a fresh token
 * and a seven-day expiry and marks older pending rows for the same workspace and address as
 * replaced. find reads a row by token and works out the reason it cannot be used; use and validate
 * build on it, and use calls accept_for to record the acceptance. The public entry points other
 * than reason_text and accept_for take the database lock first, and those writing several rows
 * commit them in one transaction.
 */
#include "domain/invitations.hpp"

#include "app/log.hpp"
#include "domain/mail.hpp"
#include "domain/roles.hpp"
#include "domain/text.hpp"
#include "domain/users.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"

namespace orbisk::domain::invitations {

using http::ApiError;

namespace {

// 7 × 24 × 3600 × 1000 = 604,800,000 ms; the LL suffix keeps the product in 64 bits.
constexpr std::int64_t kInvitationTtlMs = 7LL * 24 * 3600 * 1000;

// Creates an invitation (replacing an older pending one for the same address) and mails it.
std::string create(SharedState& s, const std::string& org_id, const std::string& inviter_id,
                   const std::string& email) {
  const auto id = auth::random_uuid();
  const auto token = auth::random_token(24);
  s.db.exec(
      "INSERT INTO invitations (id, token, org_id, inviter_id, email, status, created_at, "
      "expires_at) VALUES (?, ?, ?, ?, ?, 'pending', ?, ?)",
      id, token, org_id, inviter_id, email, auth::now_ms(), auth::now_ms() + kInvitationTtlMs);
  // Runs after the insert so replaced_by can point at the new row; `id != ?` keeps the new row
  // pending while every older pending row for the address in that workspace now names it as its
  // replacement, which find reports as replacement_token.
  s.db.exec(
      "UPDATE invitations SET status = 'replaced', replaced_by = ? "
      "WHERE org_id = ? AND email = ? AND status = 'pending' AND id != ?",
      id, org_id, email, id);
  // Stays empty when the workspace row is missing, and the mail then names no workspace.
  std::string org_name;
  if (auto o = s.db.query("SELECT name FROM orgs WHERE id = ?", org_id); o.next())
    org_name = o.text(0);
  const auto inviter = users::display_name(s, inviter_id);
  mail::send(s, "invitation", email, inviter + " invited you to " + org_name + " on Orbisk",
             inviter + " invited you to join " + org_name + ". Open /?inviteToken=" + token +
                 " to accept.",
             {{"token", token},
              {"orgId", org_id},
              {"organizationName", org_name},
              {"inviterName", inviter}});
  // The new token; the callers in this file do not use it.
  return token;
}

}  // namespace

// Codes not listed here, the empty string included, fall through to the generic retry sentence at
// the end.
std::string reason_text(const std::string& reason) {
  if (reason == "expired")
    return "This invitation has expired. Ask a workspace admin to send you a new invite.";
  if (reason == "not_found" || reason == "missing_token") {
    return "This invite link is invalid or no longer available. Check for a newer invite email or "
           "ask for a fresh invite.";
  }
  if (reason == "already_used") {
    return "This invitation was already used. Sign in if you already joined this workspace, or ask "
           "for a new invite if you still need access.";
  }
  if (reason == "workspace_unavailable") {
    return "This workspace is not currently available. It may have been paused or deactivated. Ask "
           "a workspace admin for help or a new invite once it is available again.";
  }
  if (reason == "inviter_unavailable") {
    return "This invitation is no longer valid because the original inviter is no longer part of "
           "this workspace. Ask another workspace admin to send you a new invite.";
  }
  if (reason == "replaced_by_newer") {
    return "This invite link was replaced by a newer invite for the same workspace. Review the "
           "updated invite before continuing.";
  }
  return "We could not validate this invitation right now. Please try again in a moment.";
}

std::optional<Invitation> find(SharedState& s, const std::string& token) {
  // Empty tokens and tokens over 200 characters are refused without a query.
  if (token.empty() || token.size() > 200) return std::nullopt;
  auto guard = s.db.lock();
  // The inner join with orgs makes an invitation whose workspace row is gone look unknown; the
  // subquery yields the replacing invitation's token, or NULL when replaced_by is not set.
  auto row = s.db.query(
      "SELECT i.id, i.token, i.org_id, o.name, i.inviter_id, i.email, i.status, i.created_at, "
      "i.expires_at, i.accepted_at, (SELECT r.token FROM invitations r WHERE r.id = i.replaced_by) "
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
  inv.inviter_name = users::display_name(s, inv.inviter_id);
  // Status is checked before expiry, so an accepted invitation that has since expired reports
  // already_used; any status other than accepted, replaced or pending reports not_found. A pending
  // invitation is usable only while unexpired and while its inviter still has a role in the
  // workspace; reason stays empty then.
  if (inv.status == "accepted") {
    inv.reason = "already_used";
  } else if (inv.status == "replaced") {
    inv.reason = "replaced_by_newer";
  } else if (inv.status != "pending") {
    inv.reason = "not_found";
  } else if (inv.expires_at < auth::now_ms()) {
    inv.reason = "expired";
  } else if (!workspaces::role_of(s, inv.org_id, inv.inviter_id)) {
    inv.reason = "inviter_unavailable";
  }
  return inv;
}

// A user who already has a role keeps it; only a non-member is added, with the role "member".
void accept_for(SharedState& s, const Invitation& inv, const std::string& user_id) {
  if (!workspaces::role_of(s, inv.org_id, user_id))
    workspaces::add_member(s, inv.org_id, user_id, "member");
  s.db.exec(
      "UPDATE invitations SET status = 'accepted', accepted_at = ?, accepted_by = ? WHERE id = ?",
      auth::now_ms(), user_id, inv.id);
}

std::string use(SharedState& s, const std::string& token, const std::string& user_id,
                const std::string& email, Via via) {
  auto guard = s.db.lock();
  auto inv = find(s, token);
  // An unknown token answers 400 on the sign-in path and 404 with the not-found text otherwise.
  if (!inv) {
    if (via == Via::sign_in) throw ApiError(400, "Invalid invitation token");
    throw ApiError(404, reason_text("not_found"));
  }
  // Only the caller's address is trimmed; both sides are lowercased before comparing.
  if (lower(inv->email) != lower(trim(email))) {
    throw ApiError(403, via == Via::sign_in ? "This invitation is tied to " + inv->email +
                                                  ". Sign in with this email to continue."
                                            : "This invitation was sent to " + inv->email +
                                                  ". Sign in with that email to accept it.");
  }
  const bool member = workspaces::role_of(s, inv->org_id, user_id).has_value();
  // The one refusal let through is already_used for someone who is already a member: that call
  // accepts nothing, announces nothing and just answers the workspace id.
  if (!inv->reason.empty() && !(member && inv->reason == "already_used")) {
    throw ApiError(400, reason_text(inv->reason));
  }
  // Membership and the accepted status are written together; the announcement waits until after
  // the commit so it follows stored membership.
  store::Transaction tx(s.db);
  if (inv->reason.empty()) accept_for(s, *inv, user_id);
  tx.commit();
  if (inv->reason.empty()) workspaces::announce_membership(s, inv->org_id, user_id);
  return inv->org_id;
}

std::optional<json> validate(SharedState& s, const std::string& token) {
  auto guard = s.db.lock();
  auto inv = find(s, token);
  if (!inv) return std::nullopt;
  // Looked up by the invitation's address, not by any signed-in user.
  const auto existing_user = users::id_by_email(s, inv->email);
  const bool member =
      existing_user && workspaces::role_of(s, inv->org_id, *existing_user).has_value();
  json out{{"valid", inv->reason.empty()},
           {"organizationName", inv->org_name},
           {"organizationId", inv->org_id},
           {"inviterName", inv->inviter_name},
           {"email", inv->email},
           {"userExists", existing_user.has_value()},
           {"alreadyMember", member},
           {"replacedByNewerInvitation", inv->replacement_token.has_value()}};
  if (!inv->reason.empty()) out["reason"] = inv->reason;
  // accepted_at is stored in milliseconds and answered in seconds.
  if (inv->accepted_at) out["acceptedAt"] = *inv->accepted_at / 1000;
  if (inv->replacement_token) out["replacementToken"] = *inv->replacement_token;
  return out;
}

SendResult send(SharedState& s, const auth::Session& session, const std::string& org_id,
                const json& emails) {
  if (!emails.is_array()) throw ApiError(400, "emails must be a list");
  if (emails.size() > 100) throw ApiError(400, "At most 100 invitations at once");
  auto guard = s.db.lock();
  // Any role in the workspace is enough to send invitations; no manager check is made here.
  if (!workspaces::role_of(s, org_id, session.user_id))
    throw ApiError(403, "You are not a member of this workspace");
  SendResult out;
  store::Transaction tx(s.db);
  for (const auto& item : emails) {
    // Non-string items become "", which fails valid_email; the failure entry echoes the original
    // string, or "" for a non-string.
    const auto email = item.is_string() ? lower(trim(item.get<std::string>())) : std::string();
    if (!valid_email(email)) {
      out.failed.push_back(
          {{"email", item.is_string() ? item : json("")}, {"error", "Invalid email address"}});
      continue;
    }
    // People who already belong to the workspace are reported as failed rather than invited.
    if (auto existing = users::id_by_email(s, email);
        existing && workspaces::role_of(s, org_id, *existing)) {
      out.failed.push_back({{"email", email}, {"error", "Already a member of this workspace"}});
      continue;
    }
    create(s, org_id, session.user_id, email);
    out.results.push_back({{"email", email}});
    ++out.sent;
  }
  // One commit covers every invitation created in the loop.
  tx.commit();
  return out;
}

json pending_for(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  // Matches the user by exact address, drops expired rows and workspaces the user already belongs
  // to, and lists newest first.
  auto row = s.db.query(
      "SELECT i.token, o.name, i.inviter_id, i.expires_at, i.id, i.org_id FROM invitations i "
      "JOIN orgs o ON o.id = i.org_id JOIN users u ON u.email = i.email AND u.id = ? "
      "WHERE i.status = 'pending' AND i.expires_at > ? "
      "AND NOT EXISTS (SELECT 1 FROM memberships m WHERE m.org_id = i.org_id AND m.user_id = u.id) "
      "ORDER BY i.created_at DESC",
      user_id, auth::now_ms());
  // Rows are read into memory first, so the display_name lookups below run after the query has
  // been read to its end.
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
    // Whole days rounded up: 1 ms left gives (1 + 86,399,999) / 86,400,000 = 1; 86,400,001 ms
    // gives 2.
    const auto days = (i.expires - auth::now_ms() + 86'399'999) / 86'400'000;
    list.push_back({{"id", i.id},
                    {"token", i.token},
                    {"organizationId", i.org_id},
                    {"organizationName", i.org_name},
                    {"inviterName", users::display_name(s, i.inviter)},
                    {"expiresInDays", days}});
  }
  return list;
}

// The address is normalized and checked before the lock is taken.
void resend_to(SharedState& s, const std::string& raw_email) {
  const auto email = lower(trim(raw_email));
  if (!valid_email(email)) throw ApiError(400, "Please enter a valid email address");
  auto guard = s.db.lock();
  // One row per distinct workspace and inviter; if two people invited the same address to one
  // workspace, both pairs are re-created and the later create replaces the earlier one, leaving
  // one pending link.
  auto row = s.db.query(
      "SELECT DISTINCT org_id, inviter_id FROM invitations WHERE email = ? AND status = 'pending' "
      "AND expires_at > ?",
      email, auth::now_ms());
  std::vector<std::pair<std::string, std::string>> pairs;
  while (row.next()) pairs.emplace_back(row.text(0), row.text(1));
  store::Transaction tx(s.db);
  // Each new invitation keeps its original inviter and replaces the previous link for that
  // address.
  for (const auto& [org, inviter] : pairs) create(s, org, inviter, email);
  tx.commit();
}

namespace {

// The caller's role after checking they may manage the workspace's invitations
// or review its access requests; a workspace they are not in is "not found".
void require_manager(SharedState& s, const std::string& user_id, const std::string& org_id,
                     roles::Action action) {
  // A caller with no role sees the same 404 as for a workspace that does not exist.
  const auto role = workspaces::role_of(s, org_id, user_id);
  if (!role) throw ApiError(404, "Workspace not found");
  roles::require(action, *role, roles::standing_of(roles::role_or_member(*role), false));
}

struct Found {
  std::string org_id, email, status;
  std::int64_t expires_at = 0;
};

// The invitation by id, after checking the caller manages its workspace.
Found managed_invitation(SharedState& s, const std::string& user_id, const std::string& id) {
  // No lock of its own; the callers already hold it.
  auto row =
      s.db.query("SELECT org_id, email, status, expires_at FROM invitations WHERE id = ?", id);
  if (!row.next()) throw ApiError(404, "Invitation not found");
  Found f{row.text(0), row.text(1), row.text(2), row.integer(3)};
  // An invitation in a workspace the caller is not in answers the same 404 as an unknown id.
  if (!workspaces::role_of(s, f.org_id, user_id)) throw ApiError(404, "Invitation not found");
  require_manager(s, user_id, f.org_id, roles::Action::manage_invitations);
  return f;
}

std::string pending_request_email(SharedState& s, const std::string& org_id,
                                  const std::string& request_id) {
  auto row = s.db.query(
      "SELECT email FROM access_requests WHERE id = ? AND org_id = ? AND status = 'pending'",
      request_id, org_id);
  // Requests already approved, denied or belonging to another workspace all answer this 404.
  if (!row.next()) throw ApiError(404, "This access request was already reviewed or withdrawn.");
  return row.text(0);
}

void close_request(SharedState& s, const std::string& request_id, const std::string& status,
                   const std::string& reviewer) {
  // The pending guard makes a second close of the same request change nothing.
  s.db.exec(
      "UPDATE access_requests SET status = ?, reviewed_at = ?, reviewed_by = ? WHERE id = ? AND "
      "status = 'pending'",
      status, auth::now_ms(), reviewer, request_id);
}

}  // namespace

json list_for_workspace(SharedState& s, const std::string& user_id, const std::string& org_id) {
  auto guard = s.db.lock();
  require_manager(s, user_id, org_id, roles::Action::manage_invitations);
  const auto now = auth::now_ms();
  // Replaced invitations are left out; at most the newest 500 rows are listed.
  auto row = s.db.query(
      "SELECT id, email, status, created_at, expires_at, inviter_id FROM invitations "
      "WHERE org_id = ? AND status IN ('pending', 'accepted', 'revoked') "
      "ORDER BY created_at DESC LIMIT 500",
      org_id);
  struct Item {
    std::string id, email, status, inviter;
    std::int64_t created, expires;
  };
  std::vector<Item> items;
  while (row.next()) {
    items.push_back(
        {row.text(0), row.text(1), row.text(2), row.text(5), row.integer(3), row.integer(4)});
  }
  json list = json::array();
  for (const auto& i : items) {
    // Unlike find, an invitation expiring exactly now counts as expired here, with remainingDays
    // 0; otherwise days are rounded up as in pending_for.
    const bool expired = i.expires <= now;
    list.push_back({{"id", i.id},
                    {"invitee_email", i.email},
                    {"status", i.status},
                    {"isExpired", expired},
                    {"remainingDays", expired ? 0 : (i.expires - now + 86'399'999) / 86'400'000},
                    {"created_at", auth::iso_time(i.created)},
                    {"expires_at", auth::iso_time(i.expires)},
                    {"inviter_name", users::display_name(s, i.inviter)}});
  }
  return list;
}

void revoke(SharedState& s, const std::string& user_id, const std::string& invitation_id) {
  auto guard = s.db.lock();
  const auto found = managed_invitation(s, user_id, invitation_id);
  // One statement: an acceptance racing with this either came first (no row
  // changes) or finds the invitation revoked.
  if (s.db.exec("UPDATE invitations SET status = 'revoked', revoked_at = ? WHERE id = ? AND "
                "status = 'pending'",
                auth::now_ms(), invitation_id) == 1) {
    log::line("invitations", "revoked invitation " + invitation_id);
    return;
  }
  // Reached when no row changed: the row is re-read to tell why. A missing row gives "" and the
  // generic 409.
  auto now = s.db.query("SELECT status FROM invitations WHERE id = ?", invitation_id);
  const auto status = now.next() ? now.text(0) : std::string();
  // Revoking twice succeeds quietly.
  if (status == "revoked") return;
  if (status == "accepted") {
    throw ApiError(409,
                   found.email +
                       " already accepted this invitation and is a member now. Remove them from "
                       "the workspace instead.");
  }
  throw ApiError(409, "This invitation is no longer pending. Reload the list and try again.");
}

std::string resend(SharedState& s, const std::string& user_id, const std::string& invitation_id) {
  auto guard = s.db.lock();
  const auto found = managed_invitation(s, user_id, invitation_id);
  // Only status is checked, so a pending invitation past its expiry can still be resent.
  if (found.status != "pending") {
    throw ApiError(409, found.status == "accepted"
                            ? found.email + " already accepted this invitation."
                            : "This invitation is no longer pending. Send a new one instead.");
  }
  store::Transaction tx(s.db);
  // The caller becomes the inviter of the new link, and the old row is marked replaced.
  create(s, found.org_id, user_id, found.email);
  tx.commit();
  return found.email;
}

json access_requests(SharedState& s, const std::string& user_id, const std::string& org_id) {
  auto guard = s.db.lock();
  require_manager(s, user_id, org_id, roles::Action::review_access_requests);
  auto row = s.db.query(
      "SELECT id, email, created_at FROM access_requests WHERE org_id = ? AND status = 'pending' "
      "ORDER BY created_at DESC LIMIT 500",
      org_id);
  json list = json::array();
  while (row.next()) {
    // updated_at carries the request's creation time in Unix seconds.
    list.push_back({{"id", row.text(0)},
                    {"requester_email", row.text(1)},
                    {"status", "pending"},
                    {"updated_at", row.integer(2) / 1000}});
  }
  return list;
}

Review approve_access(SharedState& s, const std::string& user_id, const std::string& org_id,
                      const std::string& request_id) {
  auto guard = s.db.lock();
  require_manager(s, user_id, org_id, roles::Action::review_access_requests);
  const auto email = pending_request_email(s, org_id, request_id);
  store::Transaction tx(s.db);
  // The request is closed as approved even when the requester turns out to be a member already.
  close_request(s, request_id, "approved", user_id);
  Review out;
  if (auto existing = users::id_by_email(s, email);
      existing && workspaces::role_of(s, org_id, *existing)) {
    out.message = email + " is already a member of this workspace.";
  } else {
    // An active pending invitation is about to be replaced by create, so its old link stops
    // working; the warning tells the manager so.
    if (s.db.query("SELECT 1 FROM invitations WHERE org_id = ? AND email = ? AND status = "
                   "'pending' AND expires_at > ?",
                   org_id, email, auth::now_ms())
            .next()) {
      out.warning = "Their earlier invitation link no longer works; the new one replaces it.";
    }
    create(s, org_id, user_id, email);
    out.message = "Access approved. An invitation was sent to " + email + ".";
  }
  tx.commit();
  // Logged after the commit, so only an approval that was stored is logged.
  log::line("invitations", "approved access request " + request_id);
  return out;
}

Review deny_access(SharedState& s, const std::string& user_id, const std::string& org_id,
                   const std::string& request_id) {
  auto guard = s.db.lock();
  require_manager(s, user_id, org_id, roles::Action::review_access_requests);
  const auto email = pending_request_email(s, org_id, request_id);
  // A single guarded update, so no transaction is opened; the returned warning is empty.
  close_request(s, request_id, "denied", user_id);
  log::line("invitations", "denied access request " + request_id);
  return {"The access request from " + email + " was denied.", ""};
}

}  // namespace orbisk::domain::invitations
