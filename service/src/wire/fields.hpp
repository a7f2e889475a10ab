#pragma once
// Readers for the fields of JSON request bodies, socket frames and query
// strings. Each refuses a wrong type with ApiError 400 and a text naming the
// field; numbers are accepted only as whole numbers inside the given range
// (a float such as 1e300 is refused, never converted).
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orbisk::wire {

using nlohmann::json;

// A text field; absent or null gives `fallback`; any other type is a 400.
std::string text_field(const json& body, const char* key, const std::string& fallback = "");
// A text field that must not be empty after trimming (400 with `message`).
std::string required_text(const json& body, const char* key, const char* message);
// A whole-number field inside [min, max]; nothing when absent or null.
std::optional<std::int64_t> integer_field(
    const json& body, const char* key, std::int64_t min = std::numeric_limits<std::int64_t>::min(),
    std::int64_t max = std::numeric_limits<std::int64_t>::max());
// A true/false field; absent or null gives `fallback`.
bool bool_field(const json& body, const char* key, bool fallback);
// A whole-number query parameter; nothing when absent or empty, 400 when malformed.
std::optional<std::int64_t> int_param(const std::map<std::string, std::string>& query,
                                      const char* key);
// A message id from a path or a frame: a positive whole number, else 404 "Message not found".
std::int64_t message_id(const std::string& text);
std::int64_t message_id(const json& value);

}  // namespace orbisk::wire
