/*
 * Request lookups return empty values for missing names. json() enforces a JSON content type
 * before parsing. The Response factories build JSON bodies, {"error": message} bodies and deferred
 * answers. percent_decode and parse_query turn URL text into decoded strings and a query map.
 */
#include "http/types.hpp"

#include <cctype>

namespace orbisk::http {

// Header keys are stored lower case, so the name must be passed lower case. A missing header
// returns an empty copy.
std::string Request::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

const std::string& Request::param(const std::string& name) const {
  // A function-local static lets a missing name return a reference that stays valid.
  static const std::string empty;
  auto it = params.find(name);
  return it == params.end() ? empty : it->second;
}

nlohmann::json Request::json() const {
  if (body.empty()) return nlohmann::json::object();
  // Only JSON may carry fields: a form or text/plain body (what any web page
  // may send without a preflight) is refused.
  auto type = header("content-type");
  // Parameters and trailing spaces are stripped and the type lower-cased, so "Application/JSON;
  // charset=utf-8" passes.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type != "application/json")
    throw ApiError(415, "Send the request body as JSON (Content-Type: application/json)");
  // Parsing runs without exceptions, and a failure yields a discarded value that maps to 400.
  nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) throw ApiError(400, "Invalid JSON body");
  if (!value.is_object()) throw ApiError(400, "JSON body must be an object");
  return value;
}

Response Response::json(int status, const nlohmann::json& value) {
  Response r;
  r.status = status;
  // The body is compact, and invalid UTF-8 in strings is replaced instead of throwing.
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response Response::error(int status, std::string_view message) {
  return json(status, {{"error", std::string(message)}});
}

Response Response::later(std::function<void(Responder)> start) {
  Response r;
  r.deferred = std::move(start);
  return r;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Escapes that are incomplete or not hex, such as "%zz" or "%4", are copied literally.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // A decoded byte may be NUL, which is why callers such as StaticFiles::serve check for it.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_as_space && c == '+' ? ' ' : c);
  }
  return out;
}

// Empty parts from "&&" are skipped, and a key without '=' maps to an empty string. Duplicates
// keep the first value because emplace does not overwrite, so "a=1&a=2" gives a="1".
std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto part = query.substr(0, amp);
    if (!part.empty()) {
      const auto eq = part.find('=');
      auto key = percent_decode(part.substr(0, eq), true);
      auto value =
          eq == std::string_view::npos ? std::string() : percent_decode(part.substr(eq + 1), true);
      out.emplace(std::move(key), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace orbisk::http
