// Which permission requests the window grants (the web view's handler in
// webview/shell_gtk.cpp asks this and does what it answers).
#include "webview/media_permissions.hpp"

#include <gtest/gtest.h>

namespace orbisk {
namespace {

TEST(MediaPermissions, MicrophoneAndCameraOnlyForTheInterfacesOwnPages) {
  using K = PermissionKind;
  using D = PermissionDecision;
  // K and D are local aliases for PermissionKind and PermissionDecision, keeping each row short.
  struct Case {
    const char* page;
    K kind;
    D decision;
  };
  const Case cases[] = {
      {"orbisk://localhost/?view=channel&channelId=c1", K::Microphone, D::Grant},
      {"orbisk://localhost/", K::Camera, D::Grant},
      {"orbisk://localhost", K::MicrophoneAndCamera, D::Grant},
      {"orbisk://localhost/", K::MediaDeviceList, D::Grant},
      {"orbisk://localhost/", K::DisplayCapture, D::Deny},
      {"orbisk://localhost/", K::Other, D::Deny},
      {"https://meet.example.com/", K::Microphone, D::Deny},
      {"http://127.0.0.1:8788/", K::Camera, D::Deny},
      {"orbisk://localhost.evil.example/", K::MicrophoneAndCamera, D::Deny},
      {"orbisk://localhost@evil.example/", K::Microphone, D::Deny},
      {"orbisk://other/", K::Camera, D::Deny},
      {"https://meet.example.com/", K::MediaDeviceList, D::Deny},
      {"about:blank", K::Microphone, D::Deny},
      {"data:text/html,<p>x</p>", K::Camera, D::Deny},
      {"", K::Microphone, D::Deny},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_permission(c.page, c.kind), c.decision)
        << c.page << " kind " << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace orbisk
