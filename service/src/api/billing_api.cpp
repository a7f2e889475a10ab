// Billing: the plan list, the access verdict, checkout and the subscription
// state; and the hosted payment page, the local stand-in for the payment
// provider's checkout. "Pay" settles the session as the provider's webhook
// would and returns the browser to the app's return address.
#include <algorithm>
#include <string_view>
#include <utility>

#include "api/handler.hpp"
#include "api/html_page.hpp"
#include "domain/billing.hpp"
#include "domain/text.hpp"

namespace orbisk::api {
namespace {

using domain::html_escape;

// The payment page's address: the service's public address, never a name taken from the request.
std::string page_address(const SharedState& s, const std::string& session_id) {
  // Joins public_url, "/checkout/" and the session id.
  return s.public_url + "/checkout/" + session_id;
}

// Wraps html_page with the narrow style used by the payment pages.
Response html(int status, const std::string& title, std::string body) {
  return html_page(status, {.title = title,
                            .body = std::move(body),
                            .style = "main{width:360px}h1{margin:0 0 4px}"
                                     ".price{font-size:32px;font-weight:600;color:#18181b}"
                                     "form{display:inline}"});
}

// Serves as the 404 for both viewing and settling an unknown checkout id.
Response not_found_page() {
  return html(404, "Checkout not found",
              "<h1>Checkout not found</h1><p>This checkout link is not valid. Start checkout "
              "again from Orbisk.</p>");
}

// Back to the app with the session id, or a closing note when the app lives
// in the desktop window (the browser cannot open its private address).
Response return_to_app(const domain::billing::PageSession& page) {
  const std::string& url = page.return_url;
  if (url.starts_with("http://")) {
    Response r;
    r.status = 303;
    r.content_type = "text/plain; charset=utf-8";
    // Picks '?' or '&' so the id joins any existing query: "/billing?tab=1" becomes
    // "/billing?tab=1&session_id=ID".
    const char joint = url.find('?') == std::string::npos ? '?' : '&';
    r.headers.emplace_back("Location", url + joint + "session_id=" + page.id);
    return r;
  }
  // Any status other than "paid" is shown as cancelled.
  const bool paid = page.status == "paid";
  return html(200, paid ? "Payment complete" : "Checkout cancelled",
              std::string("<h1>") + (paid ? "Payment complete" : "Checkout cancelled") +
                  "</h1><p>You can close this page and return to Orbisk.</p>");
}

}  // namespace

void register_billing(http::Router& r, SharedState& s) {
  // Plans are public and need no session.
  r.get("/api/billing/plans", [](Request&) { return Response::ok(domain::billing::plans()); });

  r.get("/billing/access", [&s](Request& q) {
    return Response::ok(domain::billing::access(s, auth::require_session(s, q)));
  });

  r.post("/billing/checkout", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    const auto plan_id = required_text(body, "planId", "Choose a plan to continue.");
    const auto return_url = required_text(body, "returnUrl", "The return address is missing.");
    const auto checkout = domain::billing::start_checkout(s, session, plan_id, return_url);
    // A free plan skips the payment page, so the answer carries empty checkoutUrl and sessionId
    // with isFree set.
    if (checkout.is_free) {
      return Response::ok({{"checkoutUrl", ""}, {"sessionId", ""}, {"isFree", true}});
    }
    return Response::ok({{"checkoutUrl", page_address(s, checkout.session_id)},
                         {"sessionId", checkout.session_id},
                         {"isFree", false}});
  });

  r.get("/billing/status", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto it = q.query.find("sessionId");
    // An absent or empty sessionId returns the workspace's subscription status; otherwise the
    // status of that checkout.
    const auto status = it == q.query.end() || it->second.empty()
                            ? domain::billing::subscription_status(s, session.org_id)
                            : domain::billing::checkout_status(s, session, it->second);
    return Response::ok({{"subscriptionStatus", status}});
  });

  // No session is required here: the id in the path alone selects the checkout, and every field
  // shown is HTML-escaped.
  r.get("/checkout/{session}", [&s](Request& q) {
    const auto page = domain::billing::page_session(s, q.param("session"));
    if (!page) return not_found_page();
    const auto id = html_escape(page->id);
    std::string body = "<p>Orbisk · " + html_escape(page->workspace_name) + "</p><h1>" +
                       html_escape(page->plan_name) + " plan</h1><p class=\"price\">" +
                       html_escape(page->price_text) + "<small>/month</small></p>";
    // Pay and Cancel appear only while the checkout is open; a settled one shows its outcome
    // instead.
    if (page->status == "open") {
      body += "<form method=\"post\" action=\"/checkout/" + id +
              "/pay\"><button class=\"primary\" type=\"submit\">Pay</button></form>"
              "<form method=\"post\" action=\"/checkout/" +
              id + "/cancel\"><button type=\"submit\">Cancel</button></form>";
    } else {
      body += std::string("<p>") +
              (page->status == "paid" ? "This checkout is paid." : "This checkout was cancelled.") +
              "</p>";
    }
    return html(200, "Checkout · " + page->plan_name, body);
  });

  // Registers the pay and cancel routes from one lambda, with paid captured by value to tell them
  // apart.
  for (const bool paid : {true, false}) {
    r.post(std::string("/checkout/{session}/") + (paid ? "pay" : "cancel"), [&s, paid](Request& q) {
      const auto page = domain::billing::settle(s, q.param("session"), paid);
      if (!page) return not_found_page();
      // Paying a checkout that was already cancelled answers 409 instead of returning to the app.
      if (paid && page->status == "cancelled") {
        return html(409, "Checkout cancelled",
                    "<h1>Checkout cancelled</h1><p>This checkout was cancelled and cannot be "
                    "paid. Start checkout again from Orbisk.</p>");
      }
      return return_to_app(*page);
    });
  }
}

}  // namespace orbisk::api
