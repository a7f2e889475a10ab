// Desktop notifications. The page's notification constructor (replaced by the
// bridge script) ends up in `notifications/notify`.
#pragma once

#include <memory>
#include <string>

#include "services/service.hpp"
#include "util/work_queue.hpp"

namespace orbisk {

class NotificationError : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

// The platform seam: shows one notification or throws NotificationError.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void show(const std::string& title, const std::string& body) = 0;
};

// The freedesktop notification service on the session bus (libnotify).
std::unique_ptr<Notifier> make_freedesktop_notifier(const std::string& app_name);

class NotificationService final : public Service {
 public:
  explicit NotificationService(std::unique_ptr<Notifier> notifier)
      : notifier_(std::move(notifier)) {}
  std::string_view name() const override { return "notifications"; }
  void register_operations(Router& router) override;

 private:
  std::unique_ptr<Notifier> notifier_;
  WorkQueue worker_;  // session-bus calls block; keep them off the main loop
};

}  // namespace orbisk
