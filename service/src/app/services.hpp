#pragma once
// What every handler may use: the options, the database, the socket hub and
// the token secret.
#include "app/config.hpp"
#include "auth/crypto.hpp"
#include "socket/hub.hpp"
#include "store/database.hpp"

namespace orbisk {

struct Services {
  const Config& config;
  store::Database& db;
  socket::Hub& hub;
  auth::Secret secret;
};

}  // namespace orbisk
