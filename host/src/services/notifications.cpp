/*
 * Registers the notification operations. The three permission queries always answer granted.
 * notify checks its options on the calling thread, then shows the notification on a worker queue
 * and settles the reply from there.
 */
#include "services/notifications.hpp"

namespace orbisk {

void NotificationService::register_operations(Router& router) {
  // The freedesktop service has no per-application permission: notifications
  // are allowed whenever the desktop shows them.
  router.add("notifications/is-permission-granted",
             [](const Json&, Reply reply) { reply.resolve(true); });
  router.add("notifications/request-permission",
             [](const Json&, Reply reply) { reply.resolve("granted"); });
  router.add("notifications/permission-state",
             [](const Json&, Reply reply) { reply.resolve("granted"); });
  router.add("notifications/notify", [this](const Json& args, Reply reply) {
    const auto options = args.find("options");
    if (options == args.end() || !options->is_object()) {
      throw NotificationError("notifications/notify: the argument \"options\" must be an object");
    }
    std::string title = text_argument(*options, "title", "notifications/notify");
    std::string body;
    // A missing or null body is treated as empty; any other value goes through text_argument's
    // checks.
    if (const auto found = options->find("body"); found != options->end() && !found->is_null()) {
      body = text_argument(*options, "body", "notifications/notify");
    }
    // The reply moves into a shared pointer so the queued task, run later on the worker, can
    // resolve or reject it once show returns or throws.
    auto shared = std::make_shared<Reply>(std::move(reply));
    worker_.post([this, title = std::move(title), body = std::move(body), shared] {
      try {
        notifier_->show(title, body);
        shared->resolve();
      } catch (const std::exception& error) {
        shared->reject(error.what());
      }
    });
  });
}

}  // namespace orbisk
