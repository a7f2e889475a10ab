// The invoke bridge's host side: checks each payload, then the permission
// list, then hands the call to the operation's handler. Every call settles.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/page_key.hpp"
#include "bridge/permissions.hpp"
#include "bridge/reply.hpp"

namespace orbisk {

// Errors a service reports to the page; the text is what the promise rejects with.
class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer to a call that does not carry the page key.
inline constexpr std::string_view kCallerNotAllowed =
    "not allowed: native operations are only available to the interface's own pages";

class Router {
 public:
  using Handler = std::function<void(const Json& args, Reply reply)>;

  // Payloads above this size are refused before they are parsed.
  static constexpr std::size_t kMaxPayloadBytes = 1024 * 1024;

  explicit Router(const PermissionList& permissions) : permissions_(permissions) {}

  // Registers `operation` ("service/command"); throws std::logic_error on a duplicate.
  void add(std::string operation, Handler handler);

  // From now on every payload given as JSON text must carry the page key.
  void require_page_key(PageKey key) { key_.emplace(std::move(key)); }

  // A payload as JSON text: {"cmd": "service/command", "args": {...}, "options": {...},
  // "key": "<page key>"}. Without the page key (when one is required) nothing
  // of it is looked at beyond the key: the call is refused as not allowed.
  void invoke_json(std::string_view window, std::string_view payload, Reply reply) const;
  void invoke(std::string_view window, const Json& payload, Reply reply) const;

  bool has(std::string_view operation) const;

 private:
  const PermissionList& permissions_;
  std::optional<PageKey> key_;
  std::unordered_map<std::string, Handler> handlers_;
};

}  // namespace orbisk
