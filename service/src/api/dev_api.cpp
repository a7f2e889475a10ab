// Development pages (only with --dev): the mail outbox that tests read.
#include "api/common.hpp"

namespace orbisk::api {
namespace {

Response outbox(Services& s, const Request&) {
  if (!s.config.dev) throw ApiError(404, "Not found");
  auto guard = s.db.lock();
  auto row = s.db.query(
      "SELECT id, kind, to_email, subject, body, data, created_at FROM outbox ORDER BY id");
  json list = json::array();
  while (row.next()) {
    list.push_back({{"id", row.integer(0)},
                    {"kind", row.text(1)},
                    {"to", row.text(2)},
                    {"subject", row.text(3)},
                    {"body", row.text(4)},
                    {"data", json::parse(row.text(5), nullptr, false)},
                    {"createdAt", row.integer(6)}});
  }
  return Response::ok({{"messages", list}});
}

}  // namespace

void register_dev(http::Router& r, Services& s) {
  r.get("/dev/outbox", [&s](Request& q) { return outbox(s, q); });
  r.get("/health", [](Request&) { return Response::ok({{"status", "ok"}}); });
}

}  // namespace orbisk::api
