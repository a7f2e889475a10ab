#pragma once
// The state every request handler, socket session and domain operation
// shares: the options, the database, the socket hub and the token secret.
// One instance lives inside `Service` (the whole process object).
#include "app/config.hpp"
#include "auth/crypto.hpp"
#include "socket/hub.hpp"
#include "store/database.hpp"

namespace orbisk {

struct SharedState {
  const Config& config;
  store::Database& db;
  socket::Hub& hub;
  auth::Secret secret;
};

}  // namespace orbisk
