// Development stand-ins of the app providers (only with --dev): each
// provider's consent page with Approve and Deny, which sends the browser back
// to the app with exactly the parameters the real provider sends, and the
// endpoint that injects a provider event so its routes post into channels.
#include <utility>

#include "api/handler.hpp"
#include "api/html_page.hpp"
#include "domain/apps/consent.hpp"
#include "domain/apps/deliveries.hpp"
#include "domain/apps/providers.hpp"
#include "domain/apps/standins.hpp"
#include "domain/text.hpp"

namespace orbisk::api {
namespace {

namespace apps = domain::apps;
using domain::html_escape;

// Wraps html_page with the style shared by the consent page and its error pages: the tag class
// draws the yellow development badge, and the select fills the 400px column.
Response page(int status, const std::string& title, std::string body) {
  return html_page(status,
                   {.title = title,
                    .body = std::move(body),
                    .style = "main{width:400px}h1{margin:0 0 8px}"
                             ".tag{display:inline-block;font-size:12px;background:#fef3c7;"
                             "color:#92400e;border-radius:6px;padding:2px 8px}"
                             "label{display:block;margin:16px 0 4px;font-size:14px}"
                             "select{font:inherit;padding:6px;width:100%;margin-bottom:16px}"});
}

// Shows an ApiError from the consent checks as an HTML page that keeps the error's own status,
// with the message escaped because it may quote request input.
Response error_page(const http::ApiError& e) {
  return page(e.status, "Connection request",
              "<h1>Connection request</h1><p>" + html_escape(e.what()) + "</p>");
}

// Serves the GET consent page: it resolves the provider from the {piece} path segment, checks that
// the state names a pending request, and renders a form that posts back to this same path for
// decide to handle.
Response consent_page(SharedState& s, const Request& req) {
  const auto* provider = apps::by_piece(req.param("piece"));
  if (!provider) return page(404, "Not found", "<h1>Not found</h1><p>There is no such app.</p>");
  const auto it = req.query.find("state");
  // A missing state becomes an empty string, and consent::pending then judges it like any other
  // value.
  const auto state = it == req.query.end() ? std::string() : it->second;
  try {
    // The result is not kept: this call only rejects an unknown state before the form is shown,
    // and decide repeats the check when the form is posted.
    apps::consent::pending(s, *provider, state);
  } catch (const http::ApiError& e) {
    return error_page(e);
  }
  const auto name = html_escape(provider->name);
  std::string options;
  for (const auto& a : apps::standins::accounts())
    options += "<option value=\"" + html_escape(a.id) + "\">" + html_escape(a.label) + "</option>";
  // The state goes back as a hidden field, and the two submit buttons share the name "decision"
  // with the values "approve" and "deny", which decide compares against.
  return page(
      200, "Development stand-in for " + provider->name,
      "<span class=\"tag\">Development stand-in</span><h1>Connect " + name +
          " to Orbisk</h1><p>Development stand-in for " + name + ": no real " + name +
          " account is involved. Approve connects a sample account; Deny returns without one.</p>"
          "<form method=\"post\" action=\"/dev/apps/" +
          html_escape(provider->piece) +
          "/consent\"><input type=\"hidden\" name=\"state\" value=\"" + html_escape(state) +
          "\"><label for=\"account\">Account</label><select id=\"account\" name=\"account\">" +
          options +
          "</select><button class=\"primary\" type=\"submit\" name=\"decision\" "
          "value=\"approve\">Approve</button><button type=\"submit\" name=\"decision\" "
          "value=\"deny\">Deny</button></form>");
}

// Handles the posted consent form by re-validating the pending request, then building the
// provider's return parameters and redirecting the browser to the app's return address.
Response decide(SharedState& s, const Request& req) {
  const auto* provider = apps::by_piece(req.param("piece"));
  if (!provider) return page(404, "Not found", "<h1>Not found</h1><p>There is no such app.</p>");
  auto form = http::parse_query(req.body);
  const auto state = form["state"];
  const auto decision = form["decision"];
  apps::consent::Pending pending;
  try {
    // The pending check comes before the decision is read, so an unknown state gets the error page
    // whatever button was pressed.
    pending = apps::consent::pending(s, *provider, state);
  } catch (const http::ApiError& e) {
    return error_page(e);
  }
  apps::standins::ReturnParams params;
  if (decision == "approve") {
    const auto* account = apps::standins::account(form["account"]);
    if (!account)
      return page(400, "Connection request",
                  "<h1>Connection request</h1><p>Choose an account.</p>");
    // GitHub names the installation (stable per account); the others issue a one-time code or
    // token.
    const auto grant = provider->grant == apps::Grant::installation_id
                           ? apps::standins::installation_number(account->id)
                           : auth::random_token(24);
    // Becomes true when this org, user and provider already hold an installation for the chosen
    // account, and standins::approved receives it.
    bool reconnect = false;
    {
      // The guard lives only in this block, so the database lock is released before record_grant
      // runs.
      auto guard = s.db.lock();
      reconnect = s.db.query(
                          "SELECT 1 FROM app_installations WHERE org_id = ? AND user_id = ? AND "
                          "provider = ? AND external_account_id = ?",
                          pending.org_id, pending.user_id, provider->id, account->id)
                      .next();
    }
    // Stores the chosen account and grant under this state before the redirect, so the app's
    // return leg can use them.
    apps::consent::record_grant(s, state, account->id, grant);
    params = apps::standins::approved(*provider, state, grant, reconnect);
  } else if (decision == "deny") {
    params = apps::standins::denied(*provider, state);
  } else {
    // Any decision other than "approve" or "deny" answers 400 and records nothing.
    return page(400, "Connection request",
                "<h1>Connection request</h1><p>Choose Approve or Deny.</p>");
  }
  Response r;
  // 303 makes the browser follow the Location with a GET to the return address, with params added
  // to pending.return_url.
  r.status = 303;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", apps::standins::return_address(pending.return_url, params));
  return r;
}

// Requires a workspace session and builds a provider event from the JSON body, then hands it to
// deliveries::deliver and returns that result.
Response inject(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto* provider = apps::by_piece(req.param("piece"));
  // This is a JSON endpoint, so an unknown app is thrown as an ApiError rather than rendered as a
  // page.
  if (!provider) throw ApiError(404, "Unknown app");
  const auto body = req.json();
  apps::deliveries::ProviderEvent event;
  event.installation_id = required_text(body, "installationId", "installationId is required");
  // resourceId may be a JSON integer or text: for example, 42 becomes "42", and any other type
  // falls to required_text.
  if (body.contains("resourceId") && body["resourceId"].is_number_integer())
    event.resource_id = std::to_string(body["resourceId"].get<std::int64_t>());
  else
    event.resource_id = required_text(body, "resourceId", "resourceId is required");
  event.event = required_text(body, "event", "event is required");
  event.title = text_field(body, "title");
  // listId is set only when non-empty, so an empty string counts as absent.
  if (const auto list = text_field(body, "listId"); !list.empty()) event.list_id = list;
  // target defaults to "production" when the body omits it.
  event.target = text_field(body, "target", "production");
  return Response::ok(apps::deliveries::deliver(s, session, *provider, event));
}

}  // namespace

void register_apps_dev(http::Router& r, SharedState& s) {
  // Outside dev mode none of these routes exist, so their paths fall through to the router's
  // default handling.
  if (!s.config.dev) return;
  r.get("/dev/apps/{piece}/consent", [&s](Request& q) { return consent_page(s, q); });
  r.post("/dev/apps/{piece}/consent", [&s](Request& q) { return decide(s, q); });
  r.post("/dev/apps/{piece}/events", [&s](Request& q) { return inject(s, q); });
}

}  // namespace orbisk::api
