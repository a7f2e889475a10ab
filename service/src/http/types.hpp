#pragma once
// Plain request and response records for the API handlers, free of Beast so
// that api/ files compile quickly. The server converts to and from Beast.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbisk::http {

struct Request {
  std::string method;  // upper case: GET, POST...
  std::string path;    // path as received (still percent-encoded), without the query
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::map<std::string, std::string> params;  // filled by the router from {placeholders}
  std::string client;                         // the caller's IP address (for attempt limits)

  std::string header(const std::string& lower_name) const;
  const std::string& param(const std::string& name) const;
  // Parses the body as a JSON object; throws ApiError 400 otherwise, 415 when a
  // body is not declared as application/json. An empty body is {}.
  nlohmann::json json() const;
};

struct Response;
// Hands over an answer that was not ready when its handler returned.
using Responder = std::function<void(Response)>;

struct Response {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Set (through `later`) by a handler whose work finishes on another thread
  // (a call to an outside service): the server passes it a responder instead
  // of answering now, and the work calls that responder exactly once, so no
  // request thread waits on the outside service.
  std::function<void(Responder)> deferred;

  static Response json(int status, const nlohmann::json& value);
  static Response ok(const nlohmann::json& value) { return json(200, value); }
  static Response error(int status, std::string_view message);
  static Response later(std::function<void(Responder)> start);
};

// Thrown by handlers; the router turns it into {"error": message} (plus `extra` fields).
struct ApiError : std::runtime_error {
  ApiError(int status, const std::string& message, nlohmann::json extra = nlohmann::json::object())
      : std::runtime_error(message), status(status), extra(std::move(extra)) {}
  int status;
  nlohmann::json extra;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. Retry-After
};

std::string percent_decode(std::string_view text, bool plus_as_space);
// Splits "a=1&b=2" into a map (percent-decoded).
std::map<std::string, std::string> parse_query(std::string_view query);

}  // namespace orbisk::http
