/*
 * Matches requests against routes in the order they were added, by exact segment count and literal
 * segments. It fills `params` from `{name}` segments and calls the handler of the first route
 * whose method also matches. Exceptions from handlers become JSON error responses, and paths found
 * only under other methods answer 405.
 */
#include "http/router.hpp"

#include "app/log.hpp"

namespace orbisk::http {

// Empty segments are dropped, so "/a//b/" gives ["a", "b"] and "" or "/" gives none. Running while
// `start <= size` keeps the last segment, which has no slash after it.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

void Router::add(std::string method, const std::string& pattern, Handler handler) {
  // Patterns are split once here, not on every dispatch.
  routes_.push_back(Route{std::move(method), pattern, split_path(pattern), std::move(handler)});
}

Response Router::dispatch(Request& request, std::string& route) const {
  route = "-";
  // Path segments are matched on the raw (still encoded) path pieces so that
  // an encoded "/" inside a parameter cannot create extra segments.
  const auto segments = split_path(request.path);
  bool path_matched = false;
  for (const auto& r : routes_) {
    // There are no wildcards: a route needs exactly as many segments as the path.
    if (r.segments.size() != segments.size()) continue;
    std::map<std::string, std::string> params;
    bool ok = true;
    for (std::size_t i = 0; i < segments.size() && ok; ++i) {
      const auto& want = r.segments[i];
      // "{}" (size 2) is taken as a literal segment, not a parameter.
      if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
        params[want.substr(1, want.size() - 2)] = percent_decode(segments[i], false);
      } else {
        ok = want == segments[i];
      }
    }
    if (!ok) continue;
    // A route with this path but another method makes the final answer 405 instead of 404.
    path_matched = true;
    if (r.method != request.method) continue;
    // Only the chosen route's route text and params are handed to the request.
    route = r.pattern;
    request.params = std::move(params);
    try {
      return r.handler(request);
    } catch (const ApiError& e) {
      // A JSON object in `extra` becomes the body, with "error" set last, so it replaces any
      // "error" key in `extra`. Extra headers are appended.
      nlohmann::json body = e.extra.is_object() ? e.extra : nlohmann::json::object();
      body["error"] = e.what();
      auto res = Response::json(e.status, body);
      res.headers.insert(res.headers.end(), e.headers.begin(), e.headers.end());
      return res;
    } catch (const nlohmann::json::exception& e) {
      // Wrong field types in a request body (e.g. a number where text is expected).
      return Response::error(400, "Invalid request body");
    } catch (const std::exception& e) {
      // The exception text is logged only; the client gets a generic 500.
      log::line("http", "internal error on " + r.pattern + ": " + e.what());
      return Response::error(500, "Internal server error");
    }
  }
  if (path_matched) return Response::error(405, "Method not allowed");
  return Response::error(404, "Not found");
}

}  // namespace orbisk::http
