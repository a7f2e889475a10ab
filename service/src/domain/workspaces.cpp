/*
 * Manages workspaces (rows of `orgs`) and their memberships: creation with an owner and a #general
 * channel, listing, details, renaming, member lists, role changes, removal, ownership transfer and
 * leaving. Each changing operation first resolves the caller's role with `require_member`. It then
 * asks `roles::require` with that role and the standing of the affected member, and writes under
 * the db lock. Only after releasing the lock does it call `announce_membership`, which sends
 * frames through `s.hub`. Removal and leaving go through `take_out`, which deletes the membership
 * in a transaction, hands the user a replacement token and closes their sockets for the workspace.
 * Helpers such as `role_of` take the lock again while their callers hold it.
 */
#include "domain/workspaces.hpp"

#include <vector>

#include "app/log.hpp"
#include "auth/session.hpp"
#include "domain/channels.hpp"
#include "domain/roles.hpp"
#include "domain/text.hpp"
#include "http/types.hpp"

namespace orbisk::domain::workspaces {

using http::ApiError;

namespace {

// A renamed workspace's name may be longer than a new one's (50 at creation).
constexpr std::size_t kSettingsNameLimit = 80;

// Trims and turns every run of white space into one space.
std::string collapse_spaces(const std::string& text) {
  // A space is marked as pending only once `out` has content, so leading white space vanishes. A
  // pending space is written only before a following character, so trailing white space vanishes
  // too: "  Acme \t Labs  " becomes "Acme Labs".
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// Characters, not bytes: continuation bytes of UTF-8 are not counted.
std::size_t utf8_length(const std::string& text) {
  std::size_t n = 0;
  // Only bytes of the form 10xxxxxx are skipped, so "é" (two bytes) counts as one character.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// An empty result means the name is acceptable. A name that was only white space arrives here
// empty after `collapse_spaces`.
std::string settings_name_problem(const std::string& name) {
  if (name.empty()) return "Workspace name is required";
  if (utf8_length(name) > kSettingsNameLimit)
    return "Workspace name must be 80 characters or fewer";
  return {};
}

// The caller holds the lock. Gives null for a missing workspace. The `role` is the caller's own
// role, added to the row's fields.
json org_json(SharedState& s, const std::string& org_id, const std::string& role) {
  auto row =
      s.db.query("SELECT id, name, slug, created_at, team_size FROM orgs WHERE id = ?", org_id);
  if (!row.next()) return nullptr;
  return {{"id", row.text(0)},        {"name", row.text(1)},
          {"slug", row.text(2)},      {"created_at", auth::iso_time(row.integer(3))},
          {"team_size", row.text(4)}, {"role", role}};
}

// Takes the user out of the workspace and its channels, then tells their
// sockets bound to it and closes them with 4003.
void take_out(SharedState& s, const std::string& org_id, const std::string& user_id) {
  {
    // Both deletions commit together, so a user is never left in channels of a workspace they no
    // longer belong to.
    store::Transaction tx(s.db);
    s.db.exec(
        "DELETE FROM channel_members WHERE user_id = ? AND channel_id IN (SELECT id FROM channels "
        "WHERE org_id = ?)",
        user_id, org_id);
    s.db.exec("DELETE FROM memberships WHERE org_id = ? AND user_id = ?", org_id, user_id);
    tx.commit();
  }
  // This runs after the commit, so `first_of` sees only the remaining memberships: the oldest one
  // left, or "" when none remain.
  const auto next_org = first_of(s, user_id);
  const auto token = auth::issue_token(s, user_id, next_org);
  // The frame goes out before the close, so the user's sockets for this workspace receive the
  // replacement token and the next workspace (null when none) before they are closed with code
  // 4003.
  s.hub.send_to_user(org_id, user_id,
                     socket::make_frame({{"type", "workspace-access-revoked"},
                                         {"orgId", org_id},
                                         {"replacementToken", token},
                                         {"replacementOrgId",
                                          next_org.empty() ? json(nullptr) : json(next_org)}}));
  s.hub.close_user(org_id, user_id, 4003, "Workspace access revoked");
  log::line("orgs", "removed user " + user_id + " from workspace " + org_id);
}

// How the rules see a member: their role, or the owner nobody else shares
// the workspace with. Caller holds the db lock.
roles::Standing standing(SharedState& s, const std::string& org_id, const std::string& role) {
  // A non-owner's role text goes through `role_or_member`, with the sole-owner flag false. For an
  // owner the flag is true only when the count is at most 1: two owners give a count of 2 and
  // false. A missing count row also gives false.
  if (role != "owner") return roles::standing_of(roles::role_or_member(role), false);
  auto owners =
      s.db.query("SELECT COUNT(*) FROM memberships WHERE org_id = ? AND role = 'owner'", org_id);
  return roles::standing_of(roles::Role::owner, owners.next() && owners.integer(0) <= 1);
}

std::string target_role(SharedState& s, const std::string& org_id, const std::string& target_id) {
  // A target who is not a member ends the request with 404 before any rule is checked.
  auto role = role_of(s, org_id, target_id);
  if (!role) throw ApiError(404, "This person is not a member of the workspace.");
  return *role;
}

}  // namespace

void announce_membership(SharedState& s, const std::string& org_id, const std::string& user_id) {
  // Members and roles are copied out under the lock, and the frames are sent after it is released.
  // A user just removed is no longer in memberships, so this loop sends them nothing; `take_out`
  // already told them.
  std::vector<std::pair<std::string, std::string>> members;
  {
    auto guard = s.db.lock();
    auto row = s.db.query("SELECT user_id, role FROM memberships WHERE org_id = ?", org_id);
    while (row.next()) members.emplace_back(row.text(0), row.text(1));
  }
  for (const auto& [member, role] : members) {
    // The member whose place changed hears it on every socket (their workspace
    // list shows the role); the others on the sockets of this workspace.
    s.hub.send_to_user(member == user_id ? std::string() : org_id, member,
                       socket::make_frame({{"type", "workspace-membership-changed"},
                                           {"orgId", org_id},
                                           {"role", role},
                                           {"userId", user_id}}));
  }
}

std::optional<std::string> role_of(SharedState& s, const std::string& org_id,
                                   const std::string& user_id) {
  // Gives nullopt for a non-member, otherwise the stored role text.
  auto guard = s.db.lock();
  auto row =
      s.db.query("SELECT role FROM memberships WHERE org_id = ? AND user_id = ?", org_id, user_id);
  if (!row.next()) return std::nullopt;
  return row.text(0);
}

std::string require_member(SharedState& s, const std::string& org_id, const std::string& user_id) {
  auto guard = s.db.lock();
  // The workspace's existence is checked first, so a missing workspace answers 404 rather than
  // 403.
  if (!s.db.query("SELECT 1 FROM orgs WHERE id = ?", org_id).next())
    throw ApiError(404, "Workspace not found");
  auto role = role_of(s, org_id, user_id);
  if (!role) throw ApiError(403, "You do not have access to this workspace");
  return *role;
}

bool name_taken(SharedState& s, const std::string& name) {
  auto guard = s.db.lock();
  // Names are compared by slug, so two names with the same slug count as the same name.
  return s.db.query("SELECT 1 FROM orgs WHERE slug = ?", slugify(name)).next();
}

std::string first_of(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  // Rows are ordered by `joined_at`, so this gives the earliest join; "" when the user has no
  // workspace.
  auto row = s.db.query(
      "SELECT org_id FROM memberships WHERE user_id = ? ORDER BY joined_at LIMIT 1", user_id);
  return row.next() ? row.text(0) : std::string();
}

std::string only_one_of(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  auto row =
      s.db.query("SELECT org_id FROM memberships WHERE user_id = ? ORDER BY joined_at", user_id);
  std::vector<std::string> orgs;
  while (row.next()) orgs.push_back(row.text(0));
  // Both zero and two or more workspaces give "".
  return orgs.size() == 1 ? orgs.front() : std::string();
}

std::string insert(SharedState& s, const std::string& name, const std::string& creator_id,
                   const std::string& team_size, const std::string& timezone) {
  // This takes neither the lock nor a transaction; the caller provides both. The name is stored
  // trimmed, and the subscription status depends on the billing mode.
  const auto id = auth::random_uuid();
  s.db.exec(
      "INSERT INTO orgs (id, name, slug, team_size, timezone, created_by, created_at, "
      "subscription_status) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      id, trim(name), slugify(name), team_size, timezone, creator_id, auth::now_ms(),
      s.config.billing == BillingMode::open ? "active" : "none");
  // The creator becomes the first and only owner.
  s.db.exec("INSERT INTO memberships (org_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)",
            id, creator_id, auth::now_ms());
  // The trailing `true` and `creator_id` are passed as given to `channels::insert` for #general.
  channels::insert(s, id, "general",
                   std::string("Company-wide announcements and work-based matters"), true,
                   creator_id);
  return id;
}

void add_member(SharedState& s, const std::string& org_id, const std::string& user_id,
                const std::string& role) {
  // `INSERT OR IGNORE` leaves an existing membership with its role and `joined_at` unchanged, but
  // the public channels below are still added.
  s.db.exec(
      "INSERT OR IGNORE INTO memberships (org_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)",
      org_id, user_id, role, auth::now_ms());
  // Only public, non-DM, undeleted channels. Their ids are read out in full before
  // `channels::add_member` runs its own statements.
  auto rows = s.db.query(
      "SELECT id FROM channels WHERE org_id = ? AND is_public = 1 AND is_dm = 0 AND deleted_at IS "
      "NULL",
      org_id);
  std::vector<std::string> ids;
  while (rows.next()) ids.push_back(rows.text(0));
  for (const auto& c : ids) channels::add_member(s, c, user_id);
}

Created create(SharedState& s, const std::string& user_id, const std::string& raw_name,
               const std::string& team_size, const std::string& timezone) {
  // The limits count bytes after trimming. This is unlike `rename`, which collapses white space
  // and counts UTF-8 characters up to 80.
  const auto name = trim(raw_name);
  if (name.size() < 2) throw ApiError(400, "Organization name must be at least 2 characters");
  if (name.size() > 50) throw ApiError(400, "Organization name must be less than 50 characters");
  // The name check and the insert run under one lock hold, so two creates with the same slug are
  // serialised and the second sees the first.
  auto guard = s.db.lock();
  if (name_taken(s, name)) {
    throw ApiError(409, "A workspace with this name already exists.",
                   {{"code", "organization_name_taken"}});
  }
  // The workspace, its owner membership and #general commit together or not at all.
  store::Transaction tx(s.db);
  const auto org_id = insert(s, name, user_id, team_size, timezone);
  tx.commit();
  log::line("orgs", "created workspace " + org_id);
  // The token is issued for the new workspace, so the client can switch to it at once.
  return Created{org_id, name, auth::issue_token(s, user_id, org_id)};
}

json list_for(SharedState& s, const std::string& user_id) {
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT o.id, m.role FROM memberships m JOIN orgs o ON o.id = m.org_id WHERE m.user_id = ? "
      "ORDER BY m.joined_at",
      user_id);
  // The ids are collected first, and `org_json` then runs one query per workspace after this
  // cursor is done.
  std::vector<std::pair<std::string, std::string>> ids;
  while (row.next()) ids.emplace_back(row.text(0), row.text(1));
  json orgs = json::array();
  for (const auto& [id, role] : ids) orgs.push_back(org_json(s, id, role));
  // `repairNeededOrganizations` is always an empty array here.
  return {{"orgs", orgs}, {"repairNeededOrganizations", json::array()}};
}

json details(SharedState& s, const std::string& user_id, const std::string& org_id) {
  auto guard = s.db.lock();
  // `require_member` throws 404 or 403 before any JSON is built, and its role becomes the `role`
  // field.
  return org_json(s, org_id, require_member(s, org_id, user_id));
}

json rename(SharedState& s, const std::string& user_id, const std::string& org_id,
            const std::string& raw_name) {
  // The name is collapsed before validation, so "   " becomes "" and gets "Workspace name is
  // required".
  const auto name = collapse_spaces(raw_name);
  json org;
  {
    auto guard = s.db.lock();
    const auto role = require_member(s, org_id, user_id);
    // The rules see the actor's own standing, because the workspace itself is the target.
    roles::require(roles::Action::rename_workspace, role, standing(s, org_id, role));
    if (const auto problem = settings_name_problem(name); !problem.empty())
      throw ApiError(400, problem);
    // Only another workspace's slug conflicts, so renaming to a name with the current slug is
    // allowed.
    if (s.db.query("SELECT 1 FROM orgs WHERE slug = ? AND id != ?", slugify(name), org_id).next()) {
      throw ApiError(409, "A workspace with this name already exists.",
                     {{"code", "organization_name_taken"}});
    }
    s.db.exec("UPDATE orgs SET name = ? WHERE id = ?", name, org_id);
    org = org_json(s, org_id, role);
  }
  // Every member's workspace list shows the name: they reload it on this event.
  announce_membership(s, org_id, user_id);
  return org;
}

json members(SharedState& s, const std::string& user_id, const std::string& org_id) {
  auto guard = s.db.lock();
  // The returned role is discarded; the call is only there to throw 404 or 403.
  require_member(s, org_id, user_id);
  auto row = s.db.query(
      "SELECT u.id, u.first_name, u.last_name, u.email, m.role, m.joined_at FROM memberships m "
      "JOIN users u ON u.id = m.user_id WHERE m.org_id = ? ORDER BY m.joined_at, u.email",
      org_id);
  json list = json::array();
  while (row.next()) {
    const auto id = row.text(0);
    // Presence comes from the socket hub, not the database.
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

void remove_member(SharedState& s, const std::string& user_id, const std::string& org_id,
                   const std::string& target_id) {
  {
    auto guard = s.db.lock();
    const auto role = require_member(s, org_id, user_id);
    // Removing oneself is refused here, so it must go through `leave`, where the rules check
    // `Action::leave` instead.
    if (target_id == user_id) throw ApiError(409, "Use Leave workspace to remove yourself.");
    const auto target = target_role(s, org_id, target_id);
    // The rules see the target's standing, including whether they are the sole owner.
    roles::require(roles::Action::remove_member, role, standing(s, org_id, target));
    take_out(s, org_id, target_id);
  }
  // This reaches the remaining members only, because the target's membership row is already gone.
  announce_membership(s, org_id, target_id);
}

void change_role(SharedState& s, const std::string& user_id, const std::string& org_id,
                 const std::string& target_id, const std::string& new_role) {
  // "owner" is not accepted here; ownership moves only through `transfer_ownership`. The check
  // runs before the lock.
  if (new_role != "admin" && new_role != "member")
    throw ApiError(400, "role must be admin or member");
  {
    auto guard = s.db.lock();
    const auto role = require_member(s, org_id, user_id);
    const auto target = target_role(s, org_id, target_id);
    roles::require(roles::Action::change_role, role, standing(s, org_id, target));
    // The role is written without comparing it to the current one, so setting the same role still
    // announces.
    s.db.exec("UPDATE memberships SET role = ? WHERE org_id = ? AND user_id = ?", new_role, org_id,
              target_id);
  }
  announce_membership(s, org_id, target_id);
}

void transfer_ownership(SharedState& s, const std::string& user_id, const std::string& org_id,
                        const std::string& target_id) {
  {
    auto guard = s.db.lock();
    const auto role = require_member(s, org_id, user_id);
    const auto target = target_role(s, org_id, target_id);
    roles::require(roles::Action::transfer_ownership, role, standing(s, org_id, target));
    // The target is promoted and the actor demoted in one transaction, so a committed state never
    // lacks the new owner's row.
    store::Transaction tx(s.db);
    s.db.exec("UPDATE memberships SET role = 'owner' WHERE org_id = ? AND user_id = ?", org_id,
              target_id);
    s.db.exec("UPDATE memberships SET role = 'admin' WHERE org_id = ? AND user_id = ?", org_id,
              user_id);
    tx.commit();
    log::line("orgs", "ownership of workspace " + org_id + " passed to user " + target_id);
  }
  // Both changed members are announced, and each one hears it on all of their sockets.
  announce_membership(s, org_id, target_id);
  announce_membership(s, org_id, user_id);
}

Left leave(SharedState& s, const std::string& user_id, const std::string& org_id) {
  Left left;
  {
    auto guard = s.db.lock();
    const auto role = require_member(s, org_id, user_id);
    // The rules see the actor's own standing, so they know whether the one leaving is the sole
    // owner.
    roles::require(roles::Action::leave, role, standing(s, org_id, role));
    take_out(s, org_id, user_id);
    // This reads the memberships left after `take_out`, the same choice `take_out` already sent
    // over the socket.
    left.next_org_id = first_of(s, user_id);
    // A second token, for the HTTP answer. It is separate from the one `take_out` sent to the
    // sockets.
    left.token = auth::issue_token(s, user_id, left.next_org_id);
  }
  // This reaches the remaining members; the one who left is no longer among them.
  announce_membership(s, org_id, user_id);
  return left;
}

}  // namespace orbisk::domain::workspaces
