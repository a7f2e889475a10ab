/*
 * Sorts each URI into one of four navigation kinds: first by an exact prefix match on the
 * interface's origin, then by its scheme compared without regard to case.
 */
#include "webview/navigation.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "app/identity.hpp"

namespace orbisk {
namespace {

std::string lower_scheme(std::string_view uri) {
  const auto colon = uri.find(':');
  // Without a colon the scheme is empty, which matches none of the lists below, so such a URI is
  // Refused.
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

}  // namespace

bool is_app_address(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/';
}

NavigationKind classify_navigation(std::string_view uri) {
  if (is_app_address(uri)) return NavigationKind::App;
  const std::string scheme = lower_scheme(uri);
  static constexpr std::array<std::string_view, 5> kWeb = {"http", "https", "about", "data",
                                                           "blob"};
  if (std::find(kWeb.begin(), kWeb.end(), scheme) != kWeb.end()) return NavigationKind::Web;
  // Only these two schemes become External; an upper-case "MAILTO:" also matches, as the scheme
  // was lowered.
  if (scheme == "mailto" || scheme == "tel") return NavigationKind::External;
  return NavigationKind::Refused;
}

}  // namespace orbisk
