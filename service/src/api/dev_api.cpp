// Development pages (only with --dev): the mail outbox that tests read; and
// the health check.
#include "api/handler.hpp"
#include "domain/mail.hpp"

namespace orbisk::api {

void register_dev(http::Router& r, SharedState& s) {
  r.get("/dev/outbox", [&s](Request&) {
    return Response::ok({{"messages", domain::mail::outbox(s)}});
  });
  r.get("/health", [](Request&) { return Response::ok({{"status", "ok"}}); });
}

}  // namespace orbisk::api
