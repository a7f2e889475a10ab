// The shell's read-only queries the page may make: the window (size,
// position, state flags, title, theme, scale factor, monitors, cursor), the
// application (bundle type, shell version) and the app's own folders, plus
// the plain path helpers. Operations that exist only on other desktops
// answer why they do not apply here.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/context.hpp"
#include "services/service.hpp"
#include "webview/shell.hpp"

namespace orbisk {

class ShellQueryService final : public Service {
 public:
  // Runs `use` on the main loop with a snapshot of the window (nullopt when
  // there is no window).
  using Inspect = std::function<void(std::function<void(std::optional<WindowSnapshot>)> use)>;

  struct Settings {
    AppPaths paths;
    std::string shell_version;
    std::filesystem::path executable;
  };

  ShellQueryService(Settings settings, Inspect inspect)
      : settings_(std::move(settings)), inspect_(std::move(inspect)) {}
  std::string_view name() const override { return "shell"; }
  void register_operations(Router& router) override;

  // The folder a `path/resolve-directory` name stands for; throws ServiceError.
  std::filesystem::path directory(std::string_view name) const;

 private:
  void query(Router& router, const std::string& operation,
             std::function<Json(const WindowSnapshot&, const Json& args)> answer);

  Settings settings_;
  Inspect inspect_;
};

// A monitor as the page sees it: {name, size, position, workArea, scaleFactor}.
Json monitor_json(const MonitorInfo& monitor);

}  // namespace orbisk
