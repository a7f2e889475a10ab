/*
 * Decides whether a window may call an operation. The constructor checks that each permission a
 * capability grants names a known set. check walks the capabilities that list the window and the
 * sets they grant. A set that lists the operation allows the call when it has no URL scope, or
 * when its url argument matches one of its glob patterns after the scheme is lowercased.
 * main_window_permissions builds the list this build uses.
 */
#include "bridge/permissions.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace orbisk {

// Single-star backtracking: after a mismatch following a '*', the star swallows one more text
// character and matching restarts just after it. Trace of "a*c" on "abcbc": 'a' matches and '*' is
// noted. 'c' fails on 'b', so the star takes "b". 'c' then matches at index 2, but text remains,
// so the star grows to "bc" and then to "bcb", and the final 'c' ends both strings together.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// The URL with its scheme in lower case, or nullopt when it has no valid scheme.
std::optional<std::string> normalized_url(std::string_view url) {
  const auto colon = url.find(':');
  // The scheme is everything before the first ':'; it must be non-empty and start with a letter.
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  // A control byte anywhere after the scheme, such as a tab or newline, refuses the URL outright;
  // otherwise a pattern's '*' would match it.
  for (unsigned char c : url.substr(colon)) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  out.append(url.substr(colon));
  return out;
}

// A scoped set needs a "url" argument that is text with a valid scheme; a missing or non-text url
// is refused, never passed.
bool scope_allows(const PermissionSet& set, const Json& args) {
  if (set.url_scope.empty()) return true;
  const auto url = args.find("url");
  if (url == args.end() || !url->is_string()) return false;
  const auto normalized = normalized_url(url->get_ref<const std::string&>());
  if (!normalized) return false;
  return std::any_of(set.url_scope.begin(), set.url_scope.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, *normalized); });
}

}  // namespace

PermissionList::PermissionList(std::vector<PermissionSet> sets,
                               std::vector<Capability> capabilities)
    : sets_(std::move(sets)), capabilities_(std::move(capabilities)) {
  // Validating here lets check dereference the find_if result for each granted name without
  // testing for end.
  for (const auto& capability : capabilities_) {
    for (const auto& name : capability.permissions) {
      const bool known = std::any_of(sets_.begin(), sets_.end(),
                                     [&](const PermissionSet& s) { return s.identifier == name; });
      if (!known) {
        throw std::invalid_argument("capability `" + capability.identifier +
                                    "` grants the unknown permission `" + name + "`");
      }
    }
  }
}

std::optional<std::string> PermissionList::check(std::string_view window,
                                                 std::string_view operation,
                                                 const Json& args) const {
  // Tells a scope refusal apart from a missing grant, so the page gets the matching refusal text.
  bool named = false;
  for (const auto& capability : capabilities_) {
    if (std::find(capability.windows.begin(), capability.windows.end(), window) ==
        capability.windows.end()) {
      continue;
    }
    for (const auto& name : capability.permissions) {
      const auto set = std::find_if(sets_.begin(), sets_.end(),
                                    [&](const PermissionSet& s) { return s.identifier == name; });
      if (std::find(set->operations.begin(), set->operations.end(), operation) ==
          set->operations.end()) {
        continue;
      }
      named = true;
      // The first granting set whose scope passes allows the call; an operation listed by several
      // sets needs only one of them to accept the url.
      if (scope_allows(*set, args)) return std::nullopt;
    }
  }
  if (named) {
    return std::string(operation) + " not allowed: the arguments are outside the permitted scope";
  }
  return std::string(operation) + " not allowed on window \"" + std::string(window) +
         "\" by the permission list";
}

PermissionList main_window_permissions() {
  std::vector<PermissionSet> sets{
      {"core:default",
       {// window and web view queries
        "window/inner-size", "window/outer-size", "window/inner-position", "window/outer-position",
        "window/is-fullscreen", "window/is-minimized", "window/is-maximized", "window/is-focused",
        "window/is-decorated", "window/is-resizable", "window/is-maximizable",
        "window/is-minimizable", "window/is-closable", "window/is-visible", "window/is-enabled",
        "window/title", "window/theme", "window/request-attention", "window/scale-factor",
        "window/current-monitor", "window/primary-monitor", "window/monitor-from-point",
        "window/available-monitors", "window/cursor-position", "webview/webview-size",
        "webview/webview-position", "webview/internal-toggle-devtools",
        "window/internal-toggle-maximize",
        // events
        "event/emit", "event/emit-to", "event/listen", "event/unlisten",
        // application
        "app/name", "app/version", "app/identifier", "app/bundle-type", "app/shell-version",
        "app/register-listener", "app/remove-listener",
        // images
        "image/new", "image/from-bytes", "image/from-path", "image/rgba", "image/size",
        // application and tray menus
        "menu/new", "menu/append", "menu/prepend", "menu/insert", "menu/remove", "menu/remove-at",
        "menu/items", "menu/get", "menu/popup", "menu/create-default", "menu/set-as-app-menu",
        "menu/set-as-window-menu", "menu/text", "menu/set-text", "menu/is-enabled",
        "menu/set-enabled", "menu/set-accelerator", "menu/is-checked", "menu/set-checked",
        "menu/set-icon",
        // tray icon
        "tray/new", "tray/get-by-id", "tray/remove-by-id", "tray/set-icon", "tray/set-menu",
        "tray/set-tooltip", "tray/set-title", "tray/set-visible", "tray/set-temp-dir-path",
        "tray/set-icon-as-template", "tray/set-show-menu-on-left-click",
        // paths
        "path/resolve-directory", "path/resolve", "path/normalize", "path/join", "path/dirname",
        "path/extname", "path/basename", "path/is-absolute",
        // resource handles
        "resources/close"},
       {}},
      {"notifications:default",
       {"notifications/is-permission-granted", "notifications/request-permission",
        "notifications/notify", "notifications/permission-state", "notifications/check-permissions",
        "notifications/show", "notifications/batch", "notifications/cancel",
        "notifications/get-pending", "notifications/get-active", "notifications/remove-active",
        "notifications/register-action-types", "notifications/register-listener",
        "notifications/create-channel", "notifications/delete-channel",
        "notifications/list-channels"},
       {}},
      {"opener:allow-open-url",
       {"opener/open-url"},
       {"http://*", "https://*", "mailto:*", "tel:*"}},
      {"opener:allow-reveal-item-in-dir", {"opener/reveal-item-in-dir"}, {}},
      {"process:default", {"process/restart", "process/exit"}, {}},
      {"updater:default",
       {"updater/check", "updater/download", "updater/install", "updater/download-and-install"},
       {}},
      {"recorder:default", {"recorder/start", "recorder/stop"}, {}},
  };
  // One capability grants all seven sets to the window labelled "main"; any other label matches no
  // capability and is refused every operation. Only opener:allow-open-url limits its url argument.
  std::vector<Capability> capabilities{
      {"default",
       {"main"},
       {"core:default", "notifications:default", "opener:allow-open-url",
        "opener:allow-reveal-item-in-dir", "process:default", "updater:default",
        "recorder:default"}}};
  // The constructor throws std::invalid_argument if a granted name above matches no set
  // identifier.
  return PermissionList(std::move(sets), std::move(capabilities));
}

}  // namespace orbisk
