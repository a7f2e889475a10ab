/*
 * Each reader looks its key up once, turns a missing or null entry into the caller's fallback or
 * an empty optional, and turns any other wrong shape into an ApiError. required_text is text_field
 * followed by domain::trim. The JSON message_id passes strings to the text overload, so ids from
 * paths and from frames are checked the same way. Both message_id overloads answer 404 where the
 * other readers answer 400.
 */
#include "wire/fields.hpp"

#include <charconv>

#include "domain/text.hpp"
#include "http/types.hpp"

namespace orbisk::wire {

using http::ApiError;

std::string text_field(const json& body, const char* key, const std::string& fallback) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw ApiError(400, std::string("Field ") + key + " must be text");
  return it->get<std::string>();
}

std::string required_text(const json& body, const char* key, const char* message) {
  auto value = domain::trim(text_field(body, key));
  if (value.empty()) throw ApiError(400, message);
  return value;
}

std::optional<std::int64_t> integer_field(const json& body, const char* key, std::int64_t min,
                                          std::int64_t max) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  // The message is only formatted when a value is refused. A wrong type and an out-of-range value
  // get the same text, which names both bounds.
  const auto refuse = [&]() -> ApiError {
    return ApiError(400, std::string("Field ") + key + " must be a whole number from " +
                             std::to_string(min) + " to " + std::to_string(max));
  };
  std::int64_t value = 0;
  // nlohmann stores non-negative integers as unsigned, so they are read as uint64 and checked
  // against int64 max first. For example, 18446744073709551615 is refused here instead of wrapping
  // to -1.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw refuse();
    value = static_cast<std::int64_t>(u);
  } else if (it->is_number_integer()) {
    value = it->get<std::int64_t>();
  } else {
    throw refuse();
  }
  // Both branches meet here, so a value such as 7 with min 1 and max 5 is refused after it has
  // been read exactly.
  if (value < min || value > max) throw refuse();
  return value;
}

bool bool_field(const json& body, const char* key, bool fallback) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_boolean())
    throw ApiError(400, std::string("Field ") + key + " must be true or false");
  return it->get<bool>();
}

std::optional<std::int64_t> int_param(const std::map<std::string, std::string>& query,
                                      const char* key) {
  auto it = query.find(key);
  if (it == query.end() || it->second.empty()) return std::nullopt;
  std::int64_t value = 0;
  // from_chars takes a leading minus but no plus sign or spaces, and stops at the first non-digit.
  // "12abc" leaves ptr short of the end and is refused, and an overflow sets ec.
  auto [ptr, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (ec != std::errc{} || ptr != it->second.data() + it->second.size()) {
    throw ApiError(400, std::string("Query parameter ") + key + " must be a whole number");
  }
  return value;
}

std::int64_t message_id(const std::string& text) {
  std::int64_t id = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Zero and negative numbers are handled like unparseable text, so "0" or "-3" reads as a missing
  // message.
  if (ec != std::errc{} || ptr != text.data() + text.size() || id <= 0)
    throw ApiError(404, "Message not found");
  return id;
}

// Floats, booleans, zero and negative numbers fall through to the same 404.
std::int64_t message_id(const json& value) {
  if (value.is_string()) return message_id(value.get<std::string>());
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > 0 && u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  } else if (value.is_number_integer() && value.get<std::int64_t>() > 0) {
    return value.get<std::int64_t>();
  }
  throw ApiError(404, "Message not found");
}

}  // namespace orbisk::wire
