// The application context: everything fixed before the shell runs.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/identity.hpp"
#include "bridge/permissions.hpp"
#include "scheme/file_table.hpp"

namespace orbisk {

// Per-user folders, derived from the bundle identifier.
struct AppPaths {
  std::filesystem::path data_dir;           // $XDG_DATA_HOME/<identifier>
  std::filesystem::path cache_dir;          // $XDG_CACHE_HOME/<identifier>
  std::filesystem::path config_dir;         // $XDG_CONFIG_HOME/<identifier>
  std::filesystem::path log_dir;            // <data_dir>/logs
  std::filesystem::path recordings_dir;     // <data_dir>/recordings
  std::filesystem::path web_data_dir;       // <data_dir>/webview (local storage and the like)
  std::filesystem::path window_state_file;  // <config_dir>/window-state.json
};

struct BuildSettings {
  std::string base_api_url;    // the workspace API base of this build
  std::string updater_pubkey;  // may be empty
};

struct AppContext {
  Identity identity;
  WindowSettings window;
  PermissionList permissions;
  AppPaths paths;
  FileTable files;
};

AppPaths app_paths_for(const Identity& identity);

// The address the window opens: the window's URL relative to the private
// origin, where "index.html" stands for the origin itself ("orbisk://localhost/"),
// so the interface's router starts on its root route.
std::string start_url_for(const WindowSettings& window);

// The update endpoint template for a workspace API base URL.
std::string update_endpoint_for(std::string_view base_api_url);

// Builds and checks the context; throws std::runtime_error with the reason.
std::unique_ptr<AppContext> build_context(std::span<const EmbeddedFile> files,
                                          const BuildSettings& settings);

// The settings this binary was built with.
BuildSettings compiled_build_settings();

class ThreadCreationError : public std::runtime_error {
 public:
  ThreadCreationError() : std::runtime_error("unable to create thread with 8MiB stack") {}
};

// Runs `build_context` on a helper thread with an 8 MiB stack and waits for it.
// Throws ThreadCreationError when the thread cannot be created, and rethrows
// whatever building the context threw.
std::unique_ptr<AppContext> build_context_on_helper_thread(std::span<const EmbeddedFile> files,
                                                           const BuildSettings& settings);

}  // namespace orbisk
