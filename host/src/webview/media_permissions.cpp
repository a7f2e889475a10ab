/*
 * Grants a request only when it is for the microphone, the camera, both, or the device list, and
 * the page is on the interface's own origin.
 */
#include "webview/media_permissions.hpp"

#include "webview/navigation.hpp"

namespace orbisk {

PermissionDecision decide_permission(std::string_view page_uri, PermissionKind kind) {
  const bool media = kind == PermissionKind::Microphone || kind == PermissionKind::Camera ||
                     kind == PermissionKind::MicrophoneAndCamera ||
                     kind == PermissionKind::MediaDeviceList;
  return media && is_app_address(page_uri) ? PermissionDecision::Grant : PermissionDecision::Deny;
}

}  // namespace orbisk
