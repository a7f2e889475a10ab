#pragma once
// Outgoing mail. The development outbox (`--dev`) keeps every mail for
// GET /dev/outbox; with --smtp-host each mail also goes to that server. With
// neither, mails are dropped with a log line.
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"

namespace orbisk::domain::mail {

using nlohmann::json;

void send(SharedState& s, const std::string& kind, const std::string& to,
          const std::string& subject, const std::string& body, const json& data);
// The development outbox, oldest first; 404 outside development mode.
json outbox(SharedState& s);

}  // namespace orbisk::domain::mail
