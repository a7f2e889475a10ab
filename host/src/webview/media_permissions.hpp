// Which permission requests of the window's web view are granted. Microphone
// and camera go to the interface's own pages only (a call's meeting room needs
// them where the engine has WebRTC, and the names of the devices for its
// pickers); screen capture, other pages and every
// other kind of request are denied. Notifications never come this way: the
// interface shows them through the host's notification service.
#pragma once

#include <string_view>

namespace orbisk {

enum class PermissionKind {
  Microphone,
  Camera,
  MicrophoneAndCamera,
  MediaDeviceList,  // names of the microphones and cameras, for the device pickers
  DisplayCapture,   // the screen or a window
  Other,            // notifications, geolocation, clipboard, storage access, ...
};

enum class PermissionDecision { Grant, Deny };

// `page_uri`: the address of the page that asks (the view's main frame).
PermissionDecision decide_permission(std::string_view page_uri, PermissionKind kind);

}  // namespace orbisk
