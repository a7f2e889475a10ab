/*
 * Sends outgoing mail over SMTP when a host is configured and, in development mode, also stores
 * every mail in the outbox table that outbox reads back. Outside development mode the outbox is
 * never written.
 */
#include "domain/mail.hpp"

#include "app/log.hpp"
#include "domain/smtp.hpp"
#include "http/types.hpp"

namespace orbisk::domain::mail {

void send(SharedState& s, const std::string& kind, const std::string& to,
          const std::string& subject, const std::string& body, const json& data) {
  const bool smtp_server = !s.config.smtp.host.empty();
  // Delivery is attempted before the development check, so in development mode a mail can both go
  // out and be stored.
  if (smtp_server) smtp::deliver(s.config.smtp, {to, subject, body}, kind);
  if (!s.config.dev) {
    if (!smtp_server) {
      log::line("mail", "no mailer configured; dropped " + kind +
                            " mail (start with --dev for the outbox, or name --smtp-host)");
    }
    return;
  }
  // The lock is taken only for the outbox insert, not around SMTP delivery.
  auto guard = s.db.lock();
  s.db.exec(
      "INSERT INTO outbox (kind, to_email, subject, body, data, created_at) VALUES (?, ?, ?, ?, ?, "
      "?)",
      kind, to, subject, body, data.dump(), auth::now_ms());
  log::line("mail", "queued " + kind + " mail in the development outbox");
}

json outbox(SharedState& s) {
  if (!s.config.dev) throw http::ApiError(404, "Not found");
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
  return list;
}

}  // namespace orbisk::domain::mail
