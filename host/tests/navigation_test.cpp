// Where the window's web view may go (the main view's own loads are refused
// unless they stay on the private origin; see webview/shell_gtk.cpp).
#include "webview/navigation.hpp"

#include <gtest/gtest.h>

namespace orbisk {
namespace {

// App means only the private origin itself; hosts that extend it, userinfo tricks and other orbisk
// hosts are refused. http and https in any case, about, data and blob count as Web; mailto and tel
// go External; file, the orbisk-file scheme, javascript and text without a scheme are refused.
TEST(Navigation, SortsAddressesByWhereTheyMayLoad) {
  const std::pair<const char*, NavigationKind> cases[] = {
      {"orbisk://localhost/", NavigationKind::App},
      {"orbisk://localhost", NavigationKind::App},
      {"orbisk://localhost/select-workspace?x=1", NavigationKind::App},
      {"orbisk://localhost.evil.example/", NavigationKind::Refused},
      {"orbisk://localhost@evil.example/", NavigationKind::Refused},
      {"orbisk://other/", NavigationKind::Refused},
      {"https://orbisk.dev/", NavigationKind::Web},
      {"http://127.0.0.1:8787/", NavigationKind::Web},
      {"HTTPS://orbisk.dev/", NavigationKind::Web},
      {"about:blank", NavigationKind::Web},
      {"data:text/html,<p>x</p>", NavigationKind::Web},
      {"blob:orbisk://localhost/1234", NavigationKind::Web},
      {"mailto:demo@orbisk.dev", NavigationKind::External},
      {"tel:+4930123456", NavigationKind::External},
      {"file:///etc/passwd", NavigationKind::Refused},
      {"orbisk-file://localhost/%2Fetc%2Fpasswd", NavigationKind::Refused},
      {"javascript:alert(1)", NavigationKind::Refused},
      {"no scheme at all", NavigationKind::Refused},
  };
  for (const auto& [uri, kind] : cases) {
    EXPECT_EQ(classify_navigation(uri), kind) << uri;
  }
}

}  // namespace
}  // namespace orbisk
