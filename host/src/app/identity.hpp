// The application's identity and main window record, fixed at build time.
#pragma once

#include <string>
#include <string_view>

namespace orbisk {

// The version this binary was built as (the CMake setting ORBISK_VERSION).
std::string_view application_version();

struct Identity {
  std::string product_name = "Orbisk";
  std::string version = std::string(application_version());
  std::string identifier = "com.orbisk.desktop";
};

struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // relative to the private origin
  std::string title = "Orbisk";
  int width = 1100;  // inner size, logical pixels
  int height = 900;
  std::string user_agent =
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/17.4 Safari/605.1.15";
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  bool focused = true;
};

// The private origin that serves the interface file table.
inline constexpr std::string_view kAppScheme = "orbisk";
inline constexpr std::string_view kAppOrigin = "orbisk://localhost";
// The read-only scheme for files inside the recorder's folder.
inline constexpr std::string_view kFileScheme = "orbisk-file";

}  // namespace orbisk
