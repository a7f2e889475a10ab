// The window's permission list: named permission sets (each granting a list
// of operations, optionally limited to URL patterns) and capabilities that
// grant sets to windows. Checked before any service code runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/reply.hpp"

namespace orbisk {

struct PermissionSet {
  std::string identifier;               // e.g. "opener:allow-open-url"
  std::vector<std::string> operations;  // e.g. "opener/open-url"
  std::vector<std::string> url_scope;   // glob patterns on the "url" argument; empty: any
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;      // window labels
  std::vector<std::string> permissions;  // PermissionSet identifiers
};

class PermissionList {
 public:
  // Throws std::invalid_argument when a capability names an unknown set.
  PermissionList(std::vector<PermissionSet> sets, std::vector<Capability> capabilities);

  // nullopt when `window` may call `operation` with `args`; else the refusal text.
  std::optional<std::string> check(std::string_view window, std::string_view operation,
                                   const Json& args) const;

  const std::vector<PermissionSet>& sets() const { return sets_; }

 private:
  std::vector<PermissionSet> sets_;
  std::vector<Capability> capabilities_;
};

// "*" matches any run of characters; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The permission list of the main window, as this build grants it.
PermissionList main_window_permissions();

}  // namespace orbisk
