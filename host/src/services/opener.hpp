// The link opener: hands URLs to the desktop's default handler.
#pragma once

#include <memory>
#include <string>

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

class OpenerService final : public Service {
 public:
  explicit OpenerService(std::unique_ptr<UrlLauncher> launcher) : launcher_(std::move(launcher)) {}
  std::string_view name() const override { return "opener"; }
  void register_operations(Router& router) override;

 private:
  std::unique_ptr<UrlLauncher> launcher_;
};

}  // namespace orbisk
