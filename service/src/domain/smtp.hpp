#pragma once
// Delivery of one mail to an SMTP server through libcurl. STARTTLS is
// required unless the server is on this machine (a development server).
#include <string>

#include "app/config.hpp"

namespace orbisk::domain::smtp {

struct Mail {
  std::string to, subject, body;
};

// Whether the server may be spoken to without TLS: only a loopback address.
bool is_loopback_server(const std::string& host);

// The message as sent: headers (From, To, Subject, Date, Message-ID, MIME) and
// the body with CRLF line ends. CR and LF never reach a header from its value.
std::string compose(const SmtpSettings& settings, const Mail& mail, long long now_seconds);

// Sends in the background; the outcome is logged (never the password).
void deliver(const SmtpSettings& settings, Mail mail, const std::string& kind);

}  // namespace orbisk::domain::smtp
