/*
 * Implements the notifier with libnotify. The library is set up lazily with the app name on the
 * first notification. Each show builds and sends one notification, and the destructor tears the
 * library down if it was set up.
 */
#include <libnotify/notify.h>

#include "services/notifications.hpp"
#include "util/glib_ptr.hpp"

namespace orbisk {
namespace {

class FreedesktopNotifier final : public Notifier {
 public:
  explicit FreedesktopNotifier(const std::string& app_name) : app_name_(app_name) {}
  ~FreedesktopNotifier() override {
    if (notify_is_initted()) notify_uninit();
  }

  void show(const std::string& title, const std::string& body) override {
    // Setup is tried again on every show until it succeeds, so a service missing at one call does
    // not block later ones.
    if (!notify_is_initted() && !notify_init(app_name_.c_str())) {
      throw NotificationError("the notification service is not available");
    }
    GObjectPtr<NotifyNotification> notification(
        notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr));
    ErrorSlot error;
    if (!notify_notification_show(notification.get(), error.out())) {
      throw NotificationError("could not show the notification: " + error.message());
    }
  }

 private:
  std::string app_name_;
};

}  // namespace

std::unique_ptr<Notifier> make_freedesktop_notifier(const std::string& app_name) {
  return std::make_unique<FreedesktopNotifier>(app_name);
}

}  // namespace orbisk
