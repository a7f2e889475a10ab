/*
 * Registers the "core" service's page operations on a router. Three identity getters answer fixed
 * strings. The event operations forward to the shared event hub, and the last operation closes
 * resource handles. Argument checks throw ServiceError, which the router is left to turn into a
 * rejection.
 */
#include "services/core.hpp"

namespace orbisk {
namespace {

// Accepts only a non-negative JSON integer that fits in 32 bits. For example, -1, 3.5 and
// 4294967296 are each refused with a message naming the operation and the key.
std::uint32_t number_argument(const Json& args, const char* key, std::string_view operation) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_number_unsigned() ||
      found->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    throw ServiceError(std::string(operation) + ": the argument \"" + key +
                       "\" must be a resource number");
  }
  return found->get<std::uint32_t>();
}

}  // namespace

void CoreService::register_operations(Router& router) {
  router.add("app/name", [this](const Json&, Reply r) { r.resolve(identity_.product_name); });
  router.add("app/version", [this](const Json&, Reply r) { r.resolve(identity_.version); });
  router.add("app/identifier", [this](const Json&, Reply r) { r.resolve(identity_.identifier); });

  router.add("event/listen", [this](const Json& args, Reply reply) {
    const auto& event = text_argument(args, "event", "event/listen");
    reply.resolve(events_->listen(event, number_argument(args, "handler", "event/listen")));
  });
  router.add("event/unlisten", [this](const Json& args, Reply reply) {
    events_->unlisten(text_argument(args, "event", "event/unlisten"),
                      number_argument(args, "eventId", "event/unlisten"));
    reply.resolve();
  });
  router.add("event/emit", [this](const Json& args, Reply reply) {
    // A missing payload is emitted as JSON null rather than refused.
    const auto payload = args.find("payload");
    events_->emit(text_argument(args, "event", "event/emit"),
                  payload == args.end() ? Json(nullptr) : *payload);
    reply.resolve();
  });

  router.add("resources/close", [this](const Json& args, Reply reply) {
    const auto rid = number_argument(args, "rid", "resources/close");
    // close answering false, for an unknown or already closed number, becomes an error instead of
    // a silent success.
    if (!resources_->close(rid)) {
      throw ServiceError("resources/close: no resource with the number " + std::to_string(rid));
    }
    reply.resolve();
  });
}

}  // namespace orbisk
