// App integrations of the chat API: the catalogue, connections, the
// connection flow (install address and completion), resource lists, routes
// and their subscriptions.
#include "api/handler.hpp"
#include "domain/apps/consent.hpp"
#include "domain/apps/installations.hpp"
#include "domain/apps/providers.hpp"
#include "domain/apps/routes.hpp"
#include "domain/apps/standins.hpp"

namespace orbisk::api {
namespace {

namespace apps = domain::apps;

// Resolves the {piece} path segment to a provider; an unknown piece is a 404.
const apps::Provider& provider_of(const Request& req) {
  const auto* provider = apps::by_piece(req.param("piece"));
  if (!provider) throw ApiError(404, "Unknown app");
  return *provider;
}

// Only the development stand-ins connect; the real providers need credentials this service lacks.
bool configured(const SharedState& s) { return s.config.dev; }

// Gives 409 with the provider's name whenever the server is not in dev mode; only install_url and
// complete call it, so saving routes and listing resources do not.
void require_configured(const SharedState& s, const apps::Provider& provider) {
  if (!configured(s)) {
    throw ApiError(409, provider.name + " is not available on this server: it has no " +
                            provider.name + " app credentials.");
  }
}

// An absent or null key gives an empty list, or a 400 when required. Integer items become decimal
// text, so [12, "12"] gives "12" twice, and any other item type is a 400.
std::vector<std::string> text_list(const json& body, const char* key, bool required) {
  std::vector<std::string> out;
  if (!body.contains(key) || body[key].is_null()) {
    if (required) throw ApiError(400, std::string(key) + " is required");
    return out;
  }
  const auto& list = body[key];
  if (!list.is_array()) throw ApiError(400, std::string(key) + " must be a list");
  for (const auto& item : list) {
    // GitHub repository ids arrive as numbers or texts; both mean the same id.
    if (item.is_string()) {
      out.push_back(item.get<std::string>());
    } else if (item.is_number_integer()) {
      out.push_back(std::to_string(item.get<std::int64_t>()));
    } else {
      throw ApiError(400, std::string(key) + " must be a list of texts");
    }
  }
  return out;
}

// An integer id becomes its decimal text. Anything else must be a non-empty text, or the 400 reads
// "<key> is required".
std::string id_text(const json& body, const char* key) {
  if (body.contains(key) && body[key].is_number_integer())
    return std::to_string(body[key].get<std::int64_t>());
  return required_text(body, key, (std::string(key) + " is required").c_str());
}

json catalog(const SharedState& s) {
  json apps_list = json::array();
  for (const auto& p : apps::providers()) {
    const bool stand_in = configured(s);
    apps_list.push_back(
        {{"provider", p.id},
         {"name", p.name},
         {"configured", stand_in},
         {"devStandIn", stand_in},
         {"description", stand_in ? apps::standins::description(p) : p.fallback_description}});
  }
  return {{"apps", apps_list}};
}

Response install_url(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto& provider = provider_of(req);
  require_configured(s, provider);
  const auto body = req.json();
  auto return_url = text_field(body, "returnUrl");
  // Without returnUrl, the request's Origin header plus "/?view=apps" is used; with neither, the
  // request fails.
  if (return_url.empty()) {
    const auto origin = req.header("origin");
    if (origin.empty()) throw ApiError(400, "returnUrl is required");
    return_url = origin + "/?view=apps";
  }
  const auto started = apps::consent::start(s, session, provider, return_url);
  // The install address leads to this service's own dev consent page, carrying the state that
  // complete must later send back.
  return Response::ok({{"state", started.state},
                       {"installUrl", s.public_url + "/dev/apps/" + provider.piece +
                                          "/consent?state=" + started.state},
                       {"expiresAt", started.expires_at}});
}

Response complete(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto& provider = provider_of(req);
  require_configured(s, provider);
  const auto body = req.json();
  // state is required before the grant is read, for every grant type.
  const auto state = required_text(body, "state", "state is required");
  std::string grant;
  // The provider decides which body field carries the grant: an installation id, which may be a
  // number or text, an authorization code, or a token.
  switch (provider.grant) {
    case apps::Grant::installation_id:
      grant = id_text(body, "installationId");
      break;
    case apps::Grant::code:
      grant = required_text(body, "code", "code is required");
      break;
    case apps::Grant::token:
      grant = required_text(body, "token", "token is required");
      break;
  }
  return Response::ok(apps::installations::complete(s, session, provider, state, grant));
}

// Builds a route from the body: installationId, channelId and events are required, and an empty
// routeId counts as none.
Response save(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto& provider = provider_of(req);
  const auto body = req.json();
  apps::routes::Save in;
  in.installation_id = id_text(body, "installationId");
  in.channel_id = id_text(body, "channelId");
  if (const auto route = text_field(body, "routeId"); !route.empty()) in.route_id = route;
  // Trello takes a single boardId and optional listIds, and an absent or null list leaves list_ids
  // unset. Other providers read their list from the field their provider names.
  if (provider.key == apps::ProviderId::trello) {
    in.resources = {id_text(body, "boardId")};
    if (body.contains("listIds") && !body["listIds"].is_null())
      in.list_ids = text_list(body, "listIds", true);
  } else {
    in.resources = text_list(body, provider.resources_field.c_str(), true);
  }
  // Only Vercel reads target, and only when the key is present and not null.
  if (provider.key == apps::ProviderId::vercel && body.contains("target") &&
      !body["target"].is_null())
    in.target = text_field(body, "target");
  in.events = text_list(body, "events", true);
  return Response::ok(apps::routes::save(s, session, provider, in));
}

// Gives a 204 with no content type, used by the three delete routes.
Response no_content() {
  Response r;
  r.status = 204;
  r.content_type.clear();
  return r;
}

}  // namespace

void register_apps(http::Router& r, SharedState& s) {
  r.get("/chat/apps/catalog", [&s](Request& q) {
    // The session is not used, but a workspace session is still required to see the catalogue.
    auth::require_workspace(s, q);
    return Response::ok(catalog(s));
  });
  r.get("/chat/apps/installations", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"installations", apps::installations::list(s, session)}});
  });
  r.del("/chat/apps/installations/{installationId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    apps::installations::remove(s, session, q.param("installationId"));
    return no_content();
  });
  r.post("/chat/apps/{piece}/install-url", [&s](Request& q) { return install_url(s, q); });
  r.post("/chat/apps/{piece}/complete", [&s](Request& q) { return complete(s, q); });
  // The {list} segment goes to resources unchanged, to pick which resource list of the
  // installation is returned.
  r.get("/chat/apps/{piece}/installations/{installationId}/{list}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok(apps::installations::resources(s, session, provider_of(q),
                                                       q.param("installationId"), q.param("list")));
  });
  r.post("/chat/apps/{piece}/subscriptions", [&s](Request& q) { return save(s, q); });
  r.del("/chat/apps/{piece}/subscriptions/{subscriptionId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    apps::routes::remove_subscription(s, session, provider_of(q), q.param("subscriptionId"));
    return no_content();
  });
  r.del("/chat/apps/{piece}/routes/{routeId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    apps::routes::remove_route(s, session, provider_of(q), q.param("routeId"));
    return no_content();
  });
}

}  // namespace orbisk::api
