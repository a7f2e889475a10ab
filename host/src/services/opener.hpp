// The link opener: hands URLs to the desktop's default handler.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/service.hpp"

namespace orbisk {

class OpenerError : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

// The platform seam; both throw OpenerError.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual void open(const std::string& url) = 0;
  // Shows the folder holding `path` in the file browser.
  virtual void reveal(const std::string& path) = 0;
};

// GIO's default handlers (the desktop's mimeapps settings).
std::unique_ptr<UrlLauncher> make_gio_launcher();

// Opens links that parse cleanly (services/link_address.hpp), and shows in
// the file browser only items inside the app's own folders.
class OpenerService final : public Service {
 public:
  OpenerService(std::unique_ptr<UrlLauncher> launcher,
                std::vector<std::filesystem::path> revealable_folders)
      : launcher_(std::move(launcher)), revealable_folders_(std::move(revealable_folders)) {}
  std::string_view name() const override { return "opener"; }
  void register_operations(Router& router) override;

 private:
  // The item's real path when it lies inside one of the folders; else nullopt.
  std::optional<std::filesystem::path> revealable(const std::string& path) const;

  std::unique_ptr<UrlLauncher> launcher_;
  std::vector<std::filesystem::path> revealable_folders_;
};

}  // namespace orbisk
