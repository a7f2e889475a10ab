/*
 * Serves the plan catalogue, decides whether a session may use its workspace, and runs checkout
 * sessions kept in checkout_sessions. start_checkout either activates a free plan on the org at
 * once or inserts a session row for a paid one. settle later marks an open session paid or
 * cancelled and, when paid, activates the org's subscription and plan. checkout_status and
 * page_session read that row back for the client and for the payment page.
 */
#include "domain/billing.hpp"

#include <array>
#include <boost/url/parse.hpp>
// Boost.URL is used header-only: its sources are compiled into this one file.
#include <boost/url/src.hpp>
#include <cstdint>

#include "auth/crypto.hpp"
#include "domain/workspaces.hpp"
#include "http/cors.hpp"
#include "http/types.hpp"

namespace orbisk::domain::billing {
namespace {

struct Plan {
  const char* id;
  const char* name;
  const char* description;
  std::int64_t price;           // cents a month
  std::int64_t original_price;  // 0: no discount
  bool popular;
  const char* members;
  const char* storage;
  const char* history;
  // Each plan has exactly four feature lines, sent as a JSON array.
  std::array<const char*, 4> features;
};

// The order here is the order plans() lists them in. Only "team" has an original price, so only it
// gets originalPrice.
constexpr std::array<Plan, 3> kPlans{{
    {"free",
     "Free",
     "For small teams getting started.",
     0,
     0,
     false,
     "10",
     "5 GB",
     "90 days",
     {"Unlimited channels", "Direct messages", "Threads and reactions", "Task boards"}},
    {"team",
     "Team",
     "For growing teams that work together every day.",
     1200,
     1500,
     true,
     "50",
     "100 GB",
     "Unlimited",
     {"Everything in Free", "Audio and video calls", "App integrations", "Priority support"}},
    {"business",
     "Business",
     "For organizations with many teams.",
     2900,
     0,
     false,
     "500",
     "1 TB",
     "Unlimited",
     {"Everything in Team", "Admin controls", "Access requests and audit", "Dedicated support"}},
}};

// Answers nullptr for any id not in kPlans, including an empty one; start_checkout turns that into
// a 400.
const Plan* find_plan(const std::string& id) {
  for (const auto& p : kPlans)
    if (id == p.id) return &p;
  return nullptr;
}

// Formats cents as dollars and drops whole cents. 1200 gives "$12", and 1205 gives "$12.05"
// because the remainder "5" is left-padded to two digits.
std::string money(std::int64_t cents) {
  std::string text = "$" + std::to_string(cents / 100);
  if (cents % 100 != 0) {
    const auto rest = std::to_string(cents % 100);
    text += "." + std::string(2 - rest.size(), '0') + rest;
  }
  return text;
}

// A "trialing" subscription counts as active too.
bool is_active(const std::string& status) { return status == "active" || status == "trialing"; }

// Both callers take the store lock first. The JOIN drops a session whose org row is gone, and an
// unknown id answers nullopt.
std::optional<PageSession> load_page_session(SharedState& s, const std::string& id) {
  auto row = s.db.query(
      "SELECT c.plan_id, c.return_url, c.status, o.name FROM checkout_sessions c "
      "JOIN orgs o ON o.id = c.org_id WHERE c.id = ?",
      id);
  if (!row.next()) return std::nullopt;
  // A plan id missing from kPlans is still shown, with the raw id as its name and an empty price.
  const Plan* plan = find_plan(row.text(0));
  PageSession page{id,
                   plan ? plan->name : row.text(0),
                   plan ? money(plan->price) : "",
                   row.text(1),
                   row.text(2),
                   row.text(3)};
  return page;
}

}  // namespace

// Prices go out in cents; isFree is derived from a price of 0, not stored.
nlohmann::json plans() {
  auto list = nlohmann::json::array();
  for (const auto& p : kPlans) {
    nlohmann::json plan = {{"id", p.id},
                           {"name", p.name},
                           {"description", p.description},
                           {"price", p.price},
                           {"currency", "USD"},
                           {"isFree", p.price == 0},
                           {"isPopular", p.popular},
                           {"memberLimit", p.members},
                           {"storageLimit", p.storage},
                           {"historyLimit", p.history},
                           {"features", p.features}};
    if (p.original_price > 0) plan["originalPrice"] = p.original_price;
    list.push_back(std::move(plan));
  }
  return {{"plans", std::move(list)}};
}

std::string subscription_status(SharedState& s, const std::string& org_id) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT subscription_status FROM orgs WHERE id = ?", org_id);
  // A missing org row reads as "none".
  return row.next() ? row.text(0) : std::string("none");
}

// Checks run in order: no workspace, not a member (403), billing open, active subscription, then a
// plan is required. For example, a "member" with no subscription under required billing gets
// allowed=false and reason plan_required_by_admin.
nlohmann::json access(SharedState& s, const auth::Session& session) {
  if (session.org_id.empty()) {
    return {{"allowed", false}, {"requiresPlanSelection", false}, {"reason", "no_workspace"}};
  }
  const auto role = workspaces::role_of(s, session.org_id, session.user_id);
  if (!role) throw http::ApiError(403, "You do not have access to this workspace");
  if (s.config.billing == BillingMode::open) {
    return {{"allowed", true}, {"requiresPlanSelection", false}, {"reason", "billing_open"}};
  }
  if (is_active(subscription_status(s, session.org_id))) {
    return {{"allowed", true}, {"requiresPlanSelection", false}, {"reason", "subscription_active"}};
  }
  // Owners and admins stay allowed so they can reach plan selection; other roles are blocked until
  // one of them chooses a plan.
  const bool may_choose = *role == "owner" || *role == "admin";
  return {{"allowed", may_choose},
          {"requiresPlanSelection", true},
          {"reason", may_choose ? "plan_required" : "plan_required_by_admin"}};
}

std::string checkout_status(SharedState& s, const auth::Session& session,
                            const std::string& session_id) {
  auto guard = s.db.lock();
  std::string status;
  {
    // The org_id filter makes another workspace's session look like none (404). The inner scope
    // ends this row before subscription_status runs its own query.
    auto row = s.db.query("SELECT status FROM checkout_sessions WHERE id = ? AND org_id = ?",
                          session_id, session.org_id);
    if (!row.next()) throw http::ApiError(404, "Checkout session not found");
    status = row.text(0);
  }
  // A paid session reports the org's current status, such as "active", rather than "paid".
  if (status == "paid") return subscription_status(s, session.org_id);
  if (status == "cancelled") return "payment_cancelled";
  // Any other stored status, such as "open", reads as "pending".
  return "pending";
}

bool is_interface_address(const Config& config, const std::string& url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return false;
  const auto& u = *parsed;
  const auto scheme = u.scheme();
  if (scheme != "http" && scheme != "orbisk") return false;
  if (!u.has_authority() || u.has_userinfo() || u.encoded_host().empty()) return false;
  if (!u.encoded_path().starts_with("/")) return false;
  std::string origin = std::string(scheme) + "://" + std::string(u.encoded_host_and_port());
  return http::CorsPolicy(config, config.ui_port).allowed(origin);
}

Checkout start_checkout(SharedState& s, const auth::Session& session, const std::string& plan_id,
                        const std::string& return_url) {
  // The plan and return address are checked before the lock, so bad input fails without touching
  // the store.
  const Plan* plan = find_plan(plan_id);
  if (!plan) throw http::ApiError(400, "Unknown plan. Choose one of the listed plans.");
  if (!is_interface_address(s.config, return_url))
    throw http::ApiError(400, "The return address must be an address of the Orbisk app.");
  auto guard = s.db.lock();
  const auto role = workspaces::role_of(s, session.org_id, session.user_id);
  if (!role) throw http::ApiError(403, "You do not have access to this workspace");
  if (*role != "owner" && *role != "admin")
    throw http::ApiError(403, "Only an owner or admin can choose the workspace's plan.");
  // A free plan skips checkout: the org becomes active at once and the answer has is_free set and
  // no session id.
  if (plan->price == 0) {
    s.db.exec("UPDATE orgs SET subscription_status = 'active', plan_id = ? WHERE id = ?", plan->id,
              session.org_id);
    return {true, ""};
  }
  Checkout checkout{false, "cks_" + auth::random_token(24)};
  s.db.exec(
      "INSERT INTO checkout_sessions (id, org_id, user_id, plan_id, return_url, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      checkout.session_id, session.org_id, session.user_id, plan->id, return_url,
      auth::now_seconds());
  return checkout;
}

std::optional<PageSession> page_session(SharedState& s, const std::string& session_id) {
  auto guard = s.db.lock();
  return load_page_session(s, session_id);
}

// One transaction changes the session's status and the org's subscription together. Only an "open"
// session changes, so settling a paid or cancelled session again leaves it as it is and just
// answers its page. An unknown id returns before commit.
std::optional<PageSession> settle(SharedState& s, const std::string& session_id, bool paid) {
  auto guard = s.db.lock();
  store::Transaction tx(s.db);
  std::string org_id, plan_id, status;
  {
    auto row = s.db.query("SELECT org_id, plan_id, status FROM checkout_sessions WHERE id = ?",
                          session_id);
    if (!row.next()) return std::nullopt;
    org_id = row.text(0);
    plan_id = row.text(1);
    status = row.text(2);
  }
  if (status == "open") {
    s.db.exec("UPDATE checkout_sessions SET status = ?, settled_at = ? WHERE id = ?",
              paid ? "paid" : "cancelled", auth::now_seconds(), session_id);
    if (paid) {
      s.db.exec("UPDATE orgs SET subscription_status = 'active', plan_id = ? WHERE id = ?", plan_id,
                org_id);
    }
  }
  tx.commit();
  // Read back after the commit, so the page shows the settled status.
  return load_page_session(s, session_id);
}

}  // namespace orbisk::domain::billing
